// The outputs to real audio systems: the sound server through libpulse, ALSA through PortAudio, and how the
// environment chooses between them. Sound-server tests start a PulseAudio server of their own (no sound card
// needed); PortAudio reaches it through ALSA's pulse plugin.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "PlivonKit/Audio/AudioEngine.h"
#include "PlivonKit/Audio/AudioEngineError.h"
#include "PlivonKit/Audio/PortAudioDevice.h"
#include "PlivonKit/Audio/PulseAudioDevice.h"
#include "PlivonKit/Audio/VirtualAudioDevice.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/SoundServerTest.h"
#include "tests/support/TestAudioDevices.h"
#include "tests/support/WaitFor.h"

using namespace PlivonKit;
using namespace PlivonTest;

namespace {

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

/// The steady clock, but the first time a thread other than the one that made it reads it, `action` runs there first.
class ClockThatActsOnAnotherThread final : public TickClock {
public:
    explicit ClockThatActsOnAnotherThread(std::function<void()> action) : action_(std::move(action)) {}
    TimePoint now() const noexcept override
    {
        if (std::this_thread::get_id() != maker_ && !acted_.exchange(true)) {
            action_();
        }
        return TickClock::steady()->now();
    }

private:
    std::function<void()> action_;
    std::thread::id maker_ = std::this_thread::get_id();
    mutable std::atomic<bool> acted_{false};
};

/// An engine that renders nothing.
class SilentClient final : public AudioDevice::Client {
public:
    void readOutput(float*, uint32_t) noexcept override {}
    void renderGraph(uint32_t) noexcept override {}
    void afterRead() noexcept override {}
    Taken readAvailable(float*, uint32_t) noexcept override { return {}; }
    uint64_t rewriteFrom(uint64_t) noexcept override { return 0; }
    void latencyChanged() noexcept override {}
    void pauseSettled() noexcept override {}
    void deviceFailed() noexcept override {}
};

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
            EXPECT_EQ(AudioDevice::defaultChoice()(nullptr, false)->name(), name) << choice;
        }
    }
}

using SoundServerOutput = SoundServerTest;

TEST_F(SoundServerOutput, ASoundServerThatAnswersIsTheDefaultOutput)
{
    ScopedEnvironment device("PLIVON_AUDIO_DEVICE", std::nullopt);
    EXPECT_EQ(AudioDevice::defaultChoice()(nullptr, false)->name(), "PulseAudio");
}

TEST_F(SoundServerOutput, AServerThatGoesAwayAsTheOutputOpensFailsItsStartWithWhatWentWrong)
{
    // The server ends the moment it has greeted the output: the device's thread reads the clock then, and this clock
    // ends the server there. However that falls against open() (which waits only for the socket), the failure reaches
    // the owner in the server's words: open() throws it, or start() does; never an empty message.
    auto clock = std::make_shared<ClockThatActsOnAnotherThread>([this] { server().kill(); });
    PulseAudioDevice device(clock);
    SilentClient client;
    std::optional<AudioEngineError> error;
    try {
        device.open(AudioFormat{44100, 2});
        ASSERT_TRUE(waitFor([&] { return !device.failure().text.empty(); }, 10))
            << "the server's failure was lost: " << device.failure().text;
        device.start(client);
    } catch (const AudioEngineError& thrown) {
        error = thrown;
    }
    ASSERT_TRUE(error.has_value()) << "started on a server that went away";
    EXPECT_EQ(error->kind(), AudioEngineError::Kind::startFailed);
    const std::string prefix = "PulseAudio: ";
    EXPECT_TRUE(error->detail().rfind(prefix, 0) == 0 && error->detail().size() > prefix.size())
        << "\"" << error->detail() << "\"";
    device.close();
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
    // slower than real time (why the sound server has an output of its own); what arrives must be in order, nothing
    // heard twice. A callback held up past ALSA's buffer (a busy machine) makes ALSA recover from the underrun, which
    // drops what its buffer held (the period handed over last): a frame is left out only where PortAudio says so.
    // The server is up before PortAudio first looks at ALSA's devices in this process.
    if (PortAudioDevice::libraryInitializations() > 0) {
        GTEST_SKIP() << "PortAudio looked at ALSA's devices earlier in this process; ctest runs this test alone";
    }
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer slows ALSA's pulse plugin, which runs in this process, past what its stream allows: on a busy
    // machine it dropped the first period it was given (frames began at 512). The AddressSanitizer build runs this.
    GTEST_SKIP() << "ALSA's pulse plugin cannot keep time under ThreadSanitizer";
#endif
    auto device = std::make_shared<PortAudioDevice>();
    AudioEngine engine(device);
    scheduleIndexed(*engine.playerNode(), 44100);
    engine.start();
    engine.playerNode()->play();
    // Opening ALSA's devices takes long under a sanitizer, while the sink already plays silence: the test waits for
    // the last frame scheduled, not for a time.
    EXPECT_TRUE(server().waitForIndexedFrame(44099, 60)) << "the last frame never arrived";
    engine.stop();
    auto frames = indexedFrames(server().played());
    ASSERT_GT(frames.size(), 4410u) << "less than a tenth of a second arrived through ALSA";
    uint64_t gaps = frames.front() == 0 ? 0 : 1;
    for (size_t i = 1; i < frames.size(); ++i) {
        ASSERT_GT(frames[i], frames[i - 1]) << "heard twice or out of order at " << i;
        gaps += frames[i] == frames[i - 1] + 1 ? 0 : 1;
    }
    EXPECT_LE(gaps, device->outputUnderflows()) << "frames left out with no underflow said";
}

TEST(AudioOutput, AnEngineChoosesItsDeviceAtEachStartAndAgainWhenAskedWhileItRuns)
{
    // The choice it is given stands for the environment's: the device it answers now is the one to play through.
    auto first = std::make_shared<VirtualAudioDevice>();
    auto second = std::make_shared<VirtualAudioDevice>();
    std::shared_ptr<AudioDevice> preferred = first;
    std::vector<std::pair<std::shared_ptr<AudioDevice>, bool>> asked;
    AudioEngine engine([&](const std::shared_ptr<AudioDevice>& current, bool running) {
        asked.emplace_back(current, running);
        return preferred;
    });
    EXPECT_EQ(engine.device(), nullptr) << "chosen before its first start";
    engine.chooseOutputAgain(); // stopped: nothing to choose for
    EXPECT_TRUE(asked.empty());

    engine.start();
    EXPECT_EQ(engine.device(), first);
    EXPECT_TRUE(first->isStarted());
    scheduleIndexed(*engine.playerNode(), 4410);
    engine.playerNode()->play();
    auto heard = indexedFrames(first->render(1000));

    preferred = second; // say, the sound server answers now where PortAudio played
    engine.chooseOutputAgain();
    EXPECT_EQ(engine.device(), second);
    EXPECT_FALSE(first->isStarted());
    EXPECT_TRUE(second->isStarted());
    auto after = indexedFrames(second->render(1000));
    heard.insert(heard.end(), after.begin(), after.end());
    ASSERT_EQ(heard.size(), 2000u);
    for (size_t i = 0; i < heard.size(); ++i) {
        ASSERT_EQ(heard[i], static_cast<int64_t>(i)) << "the node lost its schedule";
    }

    engine.chooseOutputAgain(); // the same device: it plays on
    EXPECT_TRUE(second->isStarted());
    engine.stop();
    preferred = first;
    engine.start();
    EXPECT_EQ(engine.device(), first);
    EXPECT_EQ(asked, (std::vector<std::pair<std::shared_ptr<AudioDevice>, bool>>{
                         {nullptr, false}, {first, true}, {second, true}, {second, false}}));
    engine.stop();

    // A device handed in is kept as it is.
    AudioEngine fixed(second);
    EXPECT_EQ(fixed.device(), second);
    fixed.start();
    fixed.chooseOutputAgain();
    EXPECT_EQ(fixed.device(), second);
    EXPECT_TRUE(second->isStarted());
}
