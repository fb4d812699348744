#pragma once
// The default output device through PortAudio (which reaches PipeWire or PulseAudio through ALSA): interleaved
// float32, stereo (mono where the device has one channel), at the graph's rate when the device takes it, else at the
// device's own. PortAudio calls the engine from its real-time callback thread; that callback only copies frames out
// of the engine's ring (AudioDevice::Client::readOutput).

#include <memory>

#include "PlivonKit/Platform/AudioDevice.h"

namespace PlivonKit {

class PortAudioDevice final : public AudioDevice {
public:
    PortAudioDevice();
    ~PortAudioDevice() override;

    std::string name() const override;
    /// Throws AudioEngineError with PortAudio's text when there is no output device or it refuses.
    Configuration open(const AudioFormat& preferred) override;
    void start(Client& client) override;
    void close() noexcept override;

private:
    struct Session; // the initialised library, the chosen device and the open stream
    std::unique_ptr<Session> session_;
};

} // namespace PlivonKit
