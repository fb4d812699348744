#pragma once
// An output that plays into nothing, paced by the clock like a sound card, for headless runs and CI.
// Its thread ("audioNullDevice") reads one period from the engine at every tick of a steady clock and throws the
// frames away; it never renders, logs or allocates, and waits only for its next tick, or, while paused, until it
// plays again (a paused device costs nothing). It asks for real-time priority as it starts (RealtimePriority).

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "PlivonKit/Audio/AudioDevice.h"
#include "PlivonKit/Audio/RealtimePriority.h"

namespace PlivonKit {

class NullAudioDevice final : public AudioDevice {
public:
    /// Frames per tick unless told otherwise: about 93 ms at 44.1 kHz, like a sound server's longest period when it
    /// saves power. Nobody listens, so a long period delays nothing anyone hears; every tick wakes the device, and
    /// every other one the render thread, the notifier, the buffering engine and the player's owner, so a short one
    /// (512 frames: 86 ticks a second) costs several thread wake-ups for every buffer played.
    static constexpr uint32_t defaultFramesPerPeriod = 4096;

    /// Plays at the preferred rate (or `sampleRate` when given), stereo, `framesPerPeriod` frames per tick.
    explicit NullAudioDevice(double sampleRate = 0, uint32_t framesPerPeriod = defaultFramesPerPeriod);
    ~NullAudioDevice() override;

    Kind kind() const override { return Kind::null; }
    std::string name() const override { return "null"; }
    Configuration open(const AudioFormat& preferred) override;
    void start(Client& client) override;
    void close() noexcept override;
    void pause() noexcept override;
    void resume() noexcept override;

private:
    void tick(Client& client);

    double sampleRate_;
    uint32_t framesPerPeriod_;
    Configuration configuration_;
    std::vector<float> scratch_;
    std::mutex mutex_; // protects stopping_ and paused_
    std::condition_variable wake_;
    bool stopping_ = false;
    bool paused_ = false;
    RealtimePriority::Request priority_; // made by start() and withdrawn by close(); asked by the thread
    std::thread thread_;
};

} // namespace PlivonKit
