/*
 * Runs one verification on a std::jthread started by the constructor. The thread owns its own
 * copies of the disc pointer, settings and delivery callback. Every progress event, and then
 * either the result or a Failure, goes through a single guarded hand-off that checks the stop
 * token and swallows exceptions thrown by the callback. The destructor requests stop and joins the
 * thread, so the callback cannot run once the object is gone.
 */
#include "Plivon/DiscPanels/AccurateRipVerification.h"

#include <stdexcept>

#include "Plivon/Platform/DesktopServices.h"
#include "PlivonKit/AccurateRip/Verification.h"
#include "PlivonKit/AccurateRip/VerificationCancelled.h"
#include "PlivonKit/Disc/AudioDisc.h"
#include "PlivonKit/Platform/LocalizedError.h"

namespace Plivon {

namespace AR = PlivonKit::AccurateRip;

AccurateRipVerification::AccurateRipVerification(std::shared_ptr<const PlivonKit::AudioDisc> disc, Settings settings,
                                                 std::function<void(Event)> deliver)
{
    // Both are checked before the thread starts, so a bad call throws in the caller rather than on
    // the worker.
    if (!disc || !deliver) {
        throw std::invalid_argument("AccurateRipVerification needs a disc and a delivery");
    }
    thread_ = std::jthread([disc = std::move(disc), settings = std::move(settings),
                            deliver = std::move(deliver)](std::stop_token stop) {
        // Nothing may leave the thread: a delivery that fails is dropped.
        const auto hand = [&](Event event) noexcept {
            // After stop is requested nothing more is delivered, including a result that completed
            // at the same moment.
            if (stop.stop_requested()) {
                return;
            }
            try {
                deliver(std::move(event));
            } catch (...) {
            }
        };
        try {
            AR::VerifiedDisc verified = AR::verify(
                disc, offsetRadius, AR::ThoroughV2Mode::none,
                [&](const AR::VerifyProgress& event) { hand(event); }, stop, settings.threadCount,
                settings.database);
            hand(std::move(verified));
        } catch (const AR::VerificationCancelled&) {
            // Asked for: nothing to show.
        } catch (...) {
            // Any exception other than cancellation becomes a Failure whose text describe()
            // derives from the exception.
            hand(Failure{describe(std::current_exception())});
        }
    });
}

AccurateRipVerification::~AccurateRipVerification()
{
    // Stop is requested before the join, so the join waits only for the core to notice the stop
    // rather than for the whole verification.
    thread_.request_stop();
    if (thread_.joinable()) {
        thread_.join();
    }
}

std::string AccurateRipVerification::describe(const std::exception_ptr& error)
{
    // The alerts' wording, placeholders of the disc model included, said as sentences.
    return AlertText::forError(error).messageText.toStdString();
}

} // namespace Plivon
