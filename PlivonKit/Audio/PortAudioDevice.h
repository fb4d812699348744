#pragma once
// The default output device through PortAudio (ALSA; the fallback where no sound server answers): interleaved
// float32, stereo (mono where the device has one channel), at the graph's rate when the device takes it, else at the
// device's own. PortAudio calls the engine from its real-time callback thread; that callback only copies frames out
// of the engine's ring (AudioDevice::Client::readOutput). PortAudio is initialised once per process, on the first
// open; opening and closing the device opens and closes only its stream.

#include <atomic>
#include <memory>

#include "PlivonKit/Audio/AudioDevice.h"

namespace PlivonKit {

class PortAudioDevice final : public AudioDevice {
public:
    PortAudioDevice();
    ~PortAudioDevice() override;

    Kind kind() const override { return Kind::portAudio; }
    std::string name() const override;
    /// Throws AudioEngineError with PortAudio's text when there is no output device or it refuses.
    Configuration open(const AudioFormat& preferred) override;
    void start(Client& client) override;
    void close() noexcept override;
    uint32_t latencyFrames() const noexcept override { return latencyFrames_.load(std::memory_order_relaxed); }

    /// How often PortAudio said the output ran dry since the last start (a callback came too late for the device,
    /// whose recovery drops what its buffer held: through ALSA, the periods handed over and not yet played).
    uint64_t outputUnderflows() const { return underflows_.load(std::memory_order_relaxed); }

    /// How often this process has initialised PortAudio (once, however many devices open and close).
    static int libraryInitializations();

private:
    struct Session; // the initialised library, the chosen device and the open stream
    std::unique_ptr<Session> session_;
    std::atomic<uint32_t> latencyFrames_{0};
    std::atomic<uint64_t> underflows_{0};
};

} // namespace PlivonKit
