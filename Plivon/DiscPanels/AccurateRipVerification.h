#pragma once
// One verification run of the AccurateRip panel on a thread of its own. The thread holds the disc (a
// std::shared_ptr<const AudioDisc>, so an eject cannot pull it away), runs the core's verification and hands every
// progress event and the outcome to `deliver` from that thread; it never touches a view. The owner wraps `deliver`
// so that it posts to the GUI thread.
//
// Lifecycle: the constructor starts the thread. cancel() asks the run to stop (the core ends it within
// milliseconds, between two reads or during the download), after which nothing more is delivered but what was
// already handed over. The destructor cancels and waits for the thread, so no delivery outlives the run object.
// A cancelled run delivers no outcome at all.

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>
#include <variant>

#include "PlivonKit/AccurateRip/DatabaseSettings.h"
#include "PlivonKit/AccurateRip/VerifiedDisc.h"
#include "PlivonKit/AccurateRip/VerifyProgress.h"

namespace PlivonKit {
class AudioDisc;
}

namespace Plivon {

class AccurateRipVerification {
public:
    /// The offset radius the panel verifies with, in frames either way.
    static constexpr int64_t offsetRadius = 2940;

    /// How a run ended in an error: the error's own description.
    struct Failure {
        std::string description;
        bool operator==(const Failure&) const = default;
    };
    using Event = std::variant<PlivonKit::AccurateRip::VerifyProgress, PlivonKit::AccurateRip::VerifiedDisc, Failure>;

    struct Settings {
        PlivonKit::AccurateRip::DatabaseSettings database;
        /// Checksum threads; 0: one per core.
        size_t threadCount = 0;
    };

    /// Starts verifying `disc` (not null). `deliver` is called on the run's thread, once per event, in order.
    AccurateRipVerification(std::shared_ptr<const PlivonKit::AudioDisc> disc, Settings settings,
                            std::function<void(Event)> deliver);
    ~AccurateRipVerification();
    AccurateRipVerification(const AccurateRipVerification&) = delete;
    AccurateRipVerification& operator=(const AccurateRipVerification&) = delete;

    void cancel() { thread_.request_stop(); }

    /// The text of an error caught on the run's thread: the message of its alert (AlertText::forError), so that
    /// the panel words every error as the alerts do.
    static std::string describe(const std::exception_ptr& error);

private:
    std::jthread thread_;
};

} // namespace Plivon
