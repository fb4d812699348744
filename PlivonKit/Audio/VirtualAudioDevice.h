#pragma once
// An output driven by hand, for tests: nothing plays until render() is called, which renders the graph on the
// caller's thread and answers the frames the device would have played. Frame counts are exact (no render-ahead),
// and by default the graph converts rates with the exact linear converter, so a test can predict how many input
// frames a render consumes. It can also be told to fail to open, or to go away while it plays (as a sound server
// that stops answering), with a backend text of the test's choosing.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "PlivonKit/Audio/AudioDevice.h"

namespace PlivonKit {

class VirtualAudioDevice final : public AudioDevice {
public:
    struct Options {
        double sampleRate = 0;     ///< 0: play at the rate the graph prefers
        uint32_t channelCount = 2; ///< 1 or 2
        Varispeed::Converter converter = Varispeed::Converter::exactLinear;
        uint32_t framesPerPeriod = 256;
    };

    VirtualAudioDevice() : VirtualAudioDevice(Options{}) {}
    explicit VirtualAudioDevice(Options options);

    std::string name() const override { return "virtual"; }
    Pacing pacing() const override { return Pacing::hand; }
    Varispeed::Converter converter() const override { return options_.converter; }
    Configuration open(const AudioFormat& preferred) override;
    void start(Client& client) override;
    void close() noexcept override;

    /// Makes open() fail with this backend text from now on; absent lets it succeed again.
    void setFailure(std::optional<std::string> backendText);
    /// Goes away while started: tells the engine once, with `backendText`, and plays only silence until it is
    /// opened again.
    void disconnect(std::string backendText);
    Failure failure() const override;
    /// Renders `frames` frames and answers them interleaved in the device format; silence while not started.
    std::vector<float> render(uint32_t frames);
    /// Reads `frames` frames without rendering first: what a clock-paced device gets when the graph falls behind.
    std::vector<float> readWithoutRendering(uint32_t frames);
    bool isStarted() const;
    /// The format while open; absent otherwise.
    std::optional<AudioFormat> format() const;

private:
    Options options_;
    mutable std::mutex mutex_; // protects the fields below; held while rendering, so close() waits for a render
    std::optional<std::string> failure_;
    std::optional<Failure> lost_; // what a disconnect() said, until the next open()
    std::optional<AudioFormat> format_;
    Client* client_ = nullptr;
};

} // namespace PlivonKit
