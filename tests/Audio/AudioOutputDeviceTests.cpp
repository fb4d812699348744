// The outputs to real audio systems: the sound server through libpulse, ALSA through PortAudio, and how the
// environment chooses between them. Sound-server tests start a PulseAudio server of their own (no sound card
// needed); PortAudio reaches it through ALSA's pulse plugin.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "PlivonKit/Audio/AudioEngine.h"
#include "PlivonKit/Audio/AudioEngineError.h"
#include "PlivonKit/Audio/PortAudioDevice.h"
#include "PlivonKit/Audio/PulseAudioDevice.h"
#include "tests/support/SoundServerTest.h"
#include "tests/support/TestAudioDevices.h"

using namespace PlivonKit;
using namespace PlivonTest;

namespace {

/// Sets an environment variable (absent: unsets it) for the scope.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, std::optional<std::string> value) : name_(name)
    {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        set(std::move(value));
    }
    ~ScopedEnvironment() { set(old_); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    void set(const std::optional<std::string>& value)
    {
        if (value) {
            ::setenv(name_, value->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    const char* name_;
    std::optional<std::string> old_;
};

/// Schedules `frames` self-naming frames in buffers of 4410.
void scheduleIndexed(PlayerNode& node, int64_t frames)
{
    for (int64_t start = 0; start < frames; start += 4410) {
        auto length = static_cast<uint32_t>(std::min<int64_t>(4410, frames - start));
        auto buffer = PcmBuffer::make(AudioFormat{44100, 2}, length);
        for (uint32_t i = 0; i < length; ++i) {
            buffer->channel(0)[i] = indexedLeft(start + i);
            buffer->channel(1)[i] = indexedRight(start + i);
        }
        buffer->setFrameLength(length);
        node.scheduleBuffer(buffer);
    }
}

} // namespace

TEST(AudioOutput, ASoundServerThatDoesNotAnswerIsAClearStartError)
{
    ScopedEnvironment server("PULSE_SERVER", "unix:/nonexistent/plivon-test/native");
    EXPECT_FALSE(PulseAudioDevice::serverAnswers());
    AudioEngine engine(std::make_shared<PulseAudioDevice>());
    try {
        engine.start();
        FAIL() << "started without a server";
    } catch (const AudioEngineError& error) {
        EXPECT_EQ(error.kind(), AudioEngineError::Kind::startFailed);
        EXPECT_EQ(error.localizedDescription().rfind("The audio output couldn't be started: PulseAudio: ", 0), 0u)
            << error.localizedDescription();
    }
    EXPECT_FALSE(engine.isRunning());
}

TEST(AudioOutput, TheEnvironmentChoosesTheOutput)
{
    {
        ScopedEnvironment server("PULSE_SERVER", "unix:/nonexistent/plivon-test/native");
        for (auto [choice, name] : {std::pair{"null", "null"}, std::pair{"pulse", "PulseAudio"},
                                    std::pair{"portaudio", "PortAudio"}, std::pair{"", "PortAudio"}}) {
            ScopedEnvironment device("PLIVON_AUDIO_DEVICE",
                                     *choice ? std::optional<std::string>(choice) : std::nullopt);
            EXPECT_EQ(AudioDevice::makeDefault()->name(), name) << choice;
        }
    }
}

using SoundServerOutput = SoundServerTest;

TEST_F(SoundServerOutput, ASoundServerThatAnswersIsTheDefaultOutput)
{
    ScopedEnvironment device("PLIVON_AUDIO_DEVICE", std::nullopt);
    EXPECT_EQ(AudioDevice::makeDefault()->name(), "PulseAudio");
}

TEST(AudioOutput, PortAudioIsInitialisedOncePerProcess)
{
    // Every insertion after an eject and every change of format opens the device again.
    for (int round = 0; round < 3; ++round) {
        PortAudioDevice device;
        try {
            device.open(AudioFormat{44100, 2});
        } catch (const AudioEngineError&) {
            // No output here (no sound card, no server): only the initialisation counts.
        }
        device.close();
    }
    EXPECT_EQ(PortAudioDevice::libraryInitializations(), 1);
}

TEST_F(SoundServerOutput, PortAudioPlaysThroughALSAInOrder)
{
    // ALSA's default device reaches the test's sound server through ALSA's pulse plugin. That path may deliver
    // slower than real time (why the sound server has an output of its own); what arrives must be in order. The
    // server is up before PortAudio first looks at ALSA's devices in this process.
    if (PortAudioDevice::libraryInitializations() > 0) {
        GTEST_SKIP() << "PortAudio looked at ALSA's devices earlier in this process; ctest runs this test alone";
    }
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer slows ALSA's pulse plugin, which runs in this process, past what its stream allows: on a busy
    // machine it dropped the first period it was given (frames began at 512). The AddressSanitizer build runs this.
    GTEST_SKIP() << "ALSA's pulse plugin cannot keep time under ThreadSanitizer";
#endif
    AudioEngine engine(std::make_shared<PortAudioDevice>());
    scheduleIndexed(*engine.playerNode(), 44100);
    engine.start();
    engine.playerNode()->play();
    // Opening ALSA's devices takes long under a sanitizer, while the sink already plays silence: the test waits for
    // the last frame scheduled, not for a time.
    EXPECT_TRUE(server().waitForIndexedFrame(44099, 60)) << "the last frame never arrived";
    engine.stop();
    auto frames = indexedFrames(server().played());
    ASSERT_GT(frames.size(), 4410u) << "less than a tenth of a second arrived through ALSA";
    for (size_t i = 0; i < frames.size(); ++i) {
        ASSERT_EQ(frames[i], static_cast<int64_t>(i)) << "out of order at " << i;
    }
}
