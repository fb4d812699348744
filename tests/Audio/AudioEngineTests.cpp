#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <condition_variable>
#include <latch>
#include <mutex>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "PlivonKit/Audio/AudioEngine.h"
#include "PlivonKit/Audio/AudioEngineError.h"
#include "PlivonKit/Audio/NullAudioDevice.h"
#include "PlivonKit/Audio/VirtualAudioDevice.h"
#include "PlivonKit/Platform/Logger.h"
#include "PlivonKit/Platform/ThreadName.h"
#include "PlivonKit/Platform/TickClock.h"
#include "tests/Audio/LockCounter.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/HeardChanges.h"
#include "tests/support/TestAudioDevices.h"
#include "tests/support/WaitFor.h"

using namespace PlivonKit;

namespace {

// Distinct, exactly representable, never zero: frame n of channel 0 is (n + 1) / 65536, channel 1 half of it negated.
float sampleValue(uint32_t frame, uint32_t channel)
{
    return static_cast<float>(frame + 1) / 65536.0f * (channel == 0 ? 1.0f : -0.5f);
}

std::shared_ptr<PcmBuffer> rampBuffer(uint32_t channels, uint32_t frames, uint32_t firstFrame)
{
    auto buffer = PcmBuffer::make(AudioFormat{44100, channels}, frames);
    for (uint32_t c = 0; c < channels; ++c) {
        for (uint32_t i = 0; i < frames; ++i) {
            buffer->channel(c)[i] = sampleValue(firstFrame + i, c);
        }
    }
    buffer->setFrameLength(frames);
    return buffer;
}

std::vector<float> channelOf(const std::vector<float>& interleaved, uint32_t channels, uint32_t channel)
{
    std::vector<float> result;
    for (size_t i = channel; i < interleaved.size(); i += channels) {
        result.push_back(interleaved[i]);
    }
    return result;
}

// Records which completions ran, and where.
class Completions {
public:
    PlayerNode::Completion make(int index)
    {
        return [this, index] {
            std::lock_guard lock(mutex_);
            order_.push_back(index);
            threads_.push_back(currentThreadName());
        };
    }
    std::vector<int> order() const
    {
        std::lock_guard lock(mutex_);
        return order_;
    }
    std::vector<std::string> threads() const
    {
        std::lock_guard lock(mutex_);
        return threads_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<int> order_;
    std::vector<std::string> threads_;
};

struct VirtualGraph {
    explicit VirtualGraph(VirtualAudioDevice::Options options = {}, AudioFormat format = {44100, 2})
        : device(std::make_shared<VirtualAudioDevice>(options)), engine(device)
    {
        engine.connect(format);
    }
    PlayerNode& node() { return *engine.playerNode(); }
    /// Schedules `count` consecutive ramp buffers of `frames` frames, starting at frame `first`.
    void scheduleRamp(Completions& completions, int count, uint32_t frames, uint32_t first = 0)
    {
        for (int i = 0; i < count; ++i) {
            node().scheduleBuffer(rampBuffer(engine.format().channelCount, frames, first + i * frames),
                                  completions.make(i));
        }
    }
    std::vector<float> render(uint32_t frames)
    {
        auto output = device->render(frames);
        engine.waitForCompletions();
        return output;
    }

    std::shared_ptr<VirtualAudioDevice> device;
    AudioEngine engine;
};

std::vector<int> range(int count)
{
    std::vector<int> result;
    for (int i = 0; i < count; ++i) {
        result.push_back(i);
    }
    return result;
}

} // namespace

TEST(AudioEngine, BuffersPlayBackToBackAndCompleteOnceInOrderOnTheNotifierThread)
{
    VirtualGraph graph;
    Completions completions;
    graph.scheduleRamp(completions, 5, 100);
    graph.engine.start();
    graph.node().play();

    auto first = graph.render(250);
    EXPECT_EQ(completions.order(), range(2));
    auto second = graph.render(300);
    EXPECT_EQ(completions.order(), range(5));
    graph.render(100);
    EXPECT_EQ(completions.order(), range(5));
    for (const auto& thread : completions.threads()) {
        EXPECT_EQ(thread, "audioNotifier");
    }

    // At rate 1 with equal rates the samples pass unchanged, one buffer straight after the other.
    first.insert(first.end(), second.begin(), second.end());
    for (uint32_t frame = 0; frame < 550; ++frame) {
        float left = frame < 500 ? sampleValue(frame, 0) : 0.0f;
        float right = frame < 500 ? sampleValue(frame, 1) : 0.0f;
        ASSERT_EQ(first[2 * frame], left) << frame;
        ASSERT_EQ(first[2 * frame + 1], right) << frame;
    }
    EXPECT_EQ(graph.engine.underrunCount(), 0u);
}

TEST(AudioEngine, BuffersScheduledWhileStoppedWaitForTheEngineAndTheNode)
{
    VirtualGraph graph;
    Completions completions;
    graph.node().play(); // on a stopped engine: harmless
    graph.scheduleRamp(completions, 3, 100);
    graph.node().pause();
    EXPECT_TRUE(graph.device->render(100) == std::vector<float>(200, 0.0f)); // not started: nothing is read
    graph.engine.start();
    EXPECT_EQ(graph.render(150), std::vector<float>(300, 0.0f)); // node paused
    EXPECT_TRUE(completions.order().empty());
    graph.node().play();
    auto output = graph.render(300);
    EXPECT_EQ(completions.order(), range(3));
    for (uint32_t frame = 0; frame < 300; ++frame) {
        ASSERT_EQ(output[2 * frame], sampleValue(frame, 0)) << frame;
    }
}

TEST(AudioEngine, StopDropsPendingBuffersWithoutCompletingThem)
{
    VirtualGraph graph;
    Completions completions;
    graph.scheduleRamp(completions, 3, 100);
    graph.engine.start();
    graph.node().play();
    graph.render(150);
    EXPECT_EQ(completions.order(), range(1));

    graph.node().stop();
    EXPECT_FALSE(graph.node().isPlaying());
    EXPECT_EQ(graph.render(300), std::vector<float>(600, 0.0f));
    graph.node().play();
    EXPECT_EQ(graph.render(300), std::vector<float>(600, 0.0f)); // the schedule is gone, not paused
    EXPECT_EQ(completions.order(), range(1));

    // A new schedule starts at its own first frame.
    graph.node().scheduleBuffer(rampBuffer(2, 100, 1000), completions.make(10));
    auto output = graph.render(100);
    EXPECT_EQ(output[0], sampleValue(1000, 0));
    EXPECT_EQ(output[198], sampleValue(1099, 0));
    EXPECT_EQ(completions.order(), (std::vector<int>{0, 10}));
}

TEST(AudioEngine, TheLastBuffersScheduledAreTakenBackUnlessTheGraphHasBegunThem)
{
    VirtualGraph graph;
    Completions completions;
    graph.scheduleRamp(completions, 4, 100);
    graph.engine.start();
    graph.node().play();
    graph.render(150); // buffer 0 played, buffer 1 half
    // Three asked back: 3 and 2 come back; 1 has begun and stays, and so does everything before it.
    EXPECT_EQ(graph.node().unscheduleLast(3), 2u);
    EXPECT_EQ(graph.node().unscheduleLast(1), 0u);
    graph.node().scheduleBuffer(rampBuffer(2, 100, 5000), completions.make(9));
    auto output = graph.render(250);
    for (uint32_t frame = 0; frame < 50; ++frame) {
        ASSERT_EQ(output[2 * frame], sampleValue(150 + frame, 0)) << frame;
    }
    for (uint32_t frame = 50; frame < 150; ++frame) {
        ASSERT_EQ(output[2 * frame], sampleValue(5000 + frame - 50, 0)) << frame; // right behind, no gap
    }
    EXPECT_EQ(output[2 * 150], 0.0f);
    EXPECT_EQ(completions.order(), (std::vector<int>{0, 1, 9})); // the ones taken back never complete
}

TEST(AudioEngine, StopWaitsForARunningCompletionAndNoOlderOneRunsAfterIt)
{
    VirtualGraph graph;
    std::latch started(1);
    std::latch release(1);
    std::atomic<bool> firstFinished{false};
    std::atomic<int> laterRan{0};
    graph.node().scheduleBuffer(rampBuffer(2, 100, 0), [&] {
        started.count_down();
        release.wait();
        firstFinished = true;
    });
    graph.node().scheduleBuffer(rampBuffer(2, 100, 100), [&] { ++laterRan; });
    graph.node().scheduleBuffer(rampBuffer(2, 100, 200), [&] { ++laterRan; });
    graph.engine.start();
    graph.node().play();
    graph.device->render(200); // both first buffers consumed; the first completion now blocks the notifier
    started.wait();

    std::atomic<bool> finishedWhenStopReturned{false};
    std::thread stopper([&] {
        graph.node().stop();
        finishedWhenStopReturned = firstFinished.load();
    });
    while (graph.node().isPlaying()) { // stop has taken the schedule and the queued completion
        std::this_thread::yield();
    }
    release.count_down();
    stopper.join();
    graph.engine.waitForCompletions();
    EXPECT_TRUE(finishedWhenStopReturned);
    EXPECT_EQ(laterRan, 0);
}

TEST(AudioEngine, StopFromInsideACompletionDropsTheRest)
{
    VirtualGraph graph;
    Completions completions;
    graph.node().scheduleBuffer(rampBuffer(2, 100, 0), [&] {
        completions.make(0)();
        graph.node().stop(); // must not wait for itself
    });
    graph.node().scheduleBuffer(rampBuffer(2, 100, 100), completions.make(1));
    graph.node().scheduleBuffer(rampBuffer(2, 100, 200), completions.make(2));
    graph.engine.start();
    graph.node().play();
    graph.render(200);
    graph.render(200);
    EXPECT_EQ(completions.order(), range(1));
}

TEST(AudioEngine, PauseKeepsThePositionAndResumesAtTheNextFrame)
{
    VirtualGraph graph;
    Completions completions;
    graph.scheduleRamp(completions, 4, 300);
    graph.engine.start();
    graph.node().play();

    auto played = graph.render(450);
    graph.node().pause();
    EXPECT_EQ(graph.render(200), std::vector<float>(400, 0.0f));
    EXPECT_EQ(completions.order(), range(1));
    graph.node().play();
    auto rest = graph.render(800);
    played.insert(played.end(), rest.begin(), rest.begin() + 2 * 750);
    for (uint32_t frame = 0; frame < 1200; ++frame) {
        ASSERT_EQ(played[2 * frame], sampleValue(frame, 0)) << frame;
        ASSERT_EQ(played[2 * frame + 1], sampleValue(frame, 1)) << frame;
    }
    EXPECT_TRUE(std::all_of(rest.begin() + 2 * 750, rest.end(), [](float x) { return x == 0.0f; }));
    EXPECT_EQ(completions.order(), range(4));
}

TEST(AudioEngine, RateTakesInputFramesInProportion)
{
    VirtualGraph graph; // exact linear converter
    Completions completions;
    graph.scheduleRamp(completions, 10, 100);
    graph.engine.start();
    graph.node().play();

    graph.render(250);
    EXPECT_EQ(completions.order(), range(2));
    graph.engine.varispeed()->setRate(2.0f);
    auto doubled = graph.render(125); // takes frames 250..499
    EXPECT_EQ(completions.order(), range(5));
    for (uint32_t k = 0; k < 125; ++k) {
        ASSERT_EQ(doubled[2 * k], sampleValue(250 + 2 * k + 1, 0)) << k; // every second frame: pitch follows speed
    }
    graph.engine.varispeed()->setRate(1.25f);
    graph.render(400); // 1.25 x 400 = 500 frames: the rest
    EXPECT_EQ(completions.order(), range(10));
}

TEST(AudioEngine, SincConverterFollowsTheRateAndConvertsToTheDeviceRate)
{
    // A 441 Hz sine at 44.1 kHz: one period every 100 frames.
    auto sine = PcmBuffer::make(AudioFormat{44100, 2}, 88200);
    for (uint32_t i = 0; i < 88200; ++i) {
        float value = 0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * i / 100.0));
        sine->channel(0)[i] = value;
        sine->channel(1)[i] = value;
    }
    sine->setFrameLength(88200);
    auto crossingsPerSecond = [](const std::vector<float>& interleaved, double rate) {
        auto left = channelOf(interleaved, 2, 0);
        size_t from = left.size() / 4;
        size_t to = left.size() * 3 / 4;
        int crossings = 0;
        for (size_t i = from + 1; i < to; ++i) {
            crossings += left[i - 1] < 0 && left[i] >= 0;
        }
        return crossings * rate / static_cast<double>(to - from);
    };
    struct Case {
        double deviceRate;
        float rate;
        double frequency;
    };
    for (const Case& c : {Case{44100, 2.0f, 882}, Case{44100, 0.5f, 220.5}, Case{48000, 1.0f, 441},
                          Case{48000, 1.25f, 551.25}}) {
        VirtualGraph graph({.sampleRate = c.deviceRate, .converter = Varispeed::Converter::sinc});
        graph.node().scheduleBuffer(sine);
        graph.engine.varispeed()->setRate(c.rate);
        graph.engine.start();
        graph.node().play();
        auto output = graph.render(static_cast<uint32_t>(c.deviceRate / 2)); // half a second
        EXPECT_NEAR(crossingsPerSecond(output, c.deviceRate), c.frequency, c.frequency * 0.02)
            << c.deviceRate << " Hz at rate " << c.rate;
    }

    // Rate 1 at equal rates bypasses the converter: bit for bit.
    VirtualGraph graph({.converter = Varispeed::Converter::sinc});
    graph.node().scheduleBuffer(sine);
    graph.engine.start();
    graph.node().play();
    auto output = graph.render(4410);
    for (uint32_t i = 0; i < 4410; ++i) {
        ASSERT_EQ(output[2 * i], sine->channel(0)[i]) << i;
    }
}

TEST(AudioEngine, ReturningToRateOneLosesNoAudioTheConverterHeld)
{
    // A slow ramp: every frame has its own value, and the converter reproduces it closely.
    constexpr float step = 1.0f / 131072;
    auto ramp = PcmBuffer::make(AudioFormat{44100, 1}, 20000);
    for (uint32_t i = 0; i < 20000; ++i) {
        ramp->channel(0)[i] = static_cast<float>(i) * step;
    }
    ramp->setFrameLength(20000);
    VirtualGraph graph({.converter = Varispeed::Converter::sinc}, AudioFormat{44100, 1});
    graph.node().scheduleBuffer(ramp);
    graph.engine.varispeed()->setRate(1.25f);
    graph.engine.start();
    graph.node().play();
    auto before = channelOf(graph.render(2000), 2, 0);
    graph.engine.varispeed()->setRate(1.0f);
    auto after = channelOf(graph.render(3000), 2, 0);

    // After the converter's tail, the input passes unchanged from the first frame the converter had not taken.
    std::vector<float> played = before;
    played.insert(played.end(), after.begin(), after.end());
    size_t join = before.size();
    while (join < played.size() && !(played[join] == std::floor(played[join] / step) * step &&
                                      played[join + 1] == played[join] + step && played[join + 2] == played[join] + 2 * step)) {
        ++join;
    }
    ASSERT_LT(join, before.size() + 1024) << "no unchanged input after returning to rate 1";
    // Before it, the converter's output ran at 1.25 input frames a frame right up to that input frame. Its last
    // frames ring a little (the converter is emptied as if silence followed), so the count is checked further back:
    // a frame m frames before the join lies within 1.25 (m + 1) and 1.25 m input frames before it.
    float firstPassed = played[join];
    for (size_t m : {32u, 48u, 64u}) {
        EXPECT_NEAR(played[join - 1 - m], firstPassed - 1.25f * (static_cast<float>(m) + 0.5f) * step, 3 * step)
            << "audio went missing at the change of rate (" << m << " frames before the join)";
    }
}

TEST(AudioEngine, VolumeAndChannelMapping)
{
    struct Case {
        uint32_t bufferChannels;
        uint32_t deviceChannels;
        float volume;
        float left;  // expected output per unit of channel 0's sample
        float right; // (mono devices: only left)
    };
    // Channel 1 carries -0.5 x channel 0, so a mono device's mean of both is 0.25 x channel 0.
    for (const Case& c : {Case{1, 2, 0.5f, 0.5f, 0.5f}, Case{2, 2, 0.25f, 0.25f, -0.125f}, Case{2, 1, 1.0f, 0.25f, 0},
                          Case{1, 1, 0.75f, 0.75f, 0}}) {
        VirtualGraph graph({.channelCount = c.deviceChannels}, AudioFormat{44100, c.bufferChannels});
        Completions completions;
        graph.scheduleRamp(completions, 1, 64);
        graph.engine.setVolume(c.volume);
        graph.engine.start();
        graph.node().play();
        auto output = graph.render(64);
        ASSERT_EQ(output.size(), 64u * c.deviceChannels);
        for (uint32_t frame = 0; frame < 64; ++frame) {
            float unit = sampleValue(frame, 0);
            ASSERT_EQ(output[frame * c.deviceChannels], c.left * unit) << c.bufferChannels << "->" << c.deviceChannels;
            if (c.deviceChannels == 2) {
                ASSERT_EQ(output[frame * 2 + 1], c.right * unit) << c.bufferChannels << "->" << c.deviceChannels;
            }
        }
    }

    AudioEngine clamping(std::make_shared<VirtualAudioDevice>());
    clamping.setVolume(1.5f);
    EXPECT_EQ(clamping.volume(), 1.0f);
    clamping.setVolume(-1.0f);
    EXPECT_EQ(clamping.volume(), 0.0f);
    clamping.setVolume(std::nanf(""));
    EXPECT_EQ(clamping.volume(), 0.0f);

    // The node outlives its engine (a buffering engine may hold it); it keeps working, nothing renders.
    std::shared_ptr<PlayerNode> node = AudioEngine(std::make_shared<VirtualAudioDevice>()).playerNode();
    node->scheduleBuffer(rampBuffer(2, 10, 0), [] {});
    node->play();
    node->stop();
}

TEST(AudioEngine, ADeviceAheadOfTheGraphGetsSilenceAndAnUnderrunIsCounted)
{
    VirtualGraph graph;
    Completions completions;
    graph.scheduleRamp(completions, 1, 100);
    graph.engine.start();
    graph.node().play();
    auto partial = graph.render(40);
    EXPECT_EQ(graph.device->readWithoutRendering(64), std::vector<float>(128, 0.0f));
    EXPECT_EQ(graph.engine.underrunCount(), 1u);
    auto rest = graph.render(60); // the graph goes on where it was: nothing was taken from the node
    EXPECT_EQ(rest[0], sampleValue(40, 0));
    EXPECT_EQ(completions.order(), range(1));
    graph.engine.stop();
    graph.engine.start();
    EXPECT_EQ(graph.engine.underrunCount(), 0u);
}

TEST(AudioEngine, StartFailsWithTheBackendsTextAndCanBeRetried)
{
    auto device = std::make_shared<VirtualAudioDevice>();
    device->setFailure("Device or resource busy");
    AudioEngine engine(device);
    try {
        engine.start();
        FAIL() << "start succeeded";
    } catch (const AudioEngineError& error) {
        EXPECT_EQ(error.kind(), AudioEngineError::Kind::startFailed);
        EXPECT_EQ(error.localizedDescription(), "The audio output couldn't be started: Device or resource busy");
        EXPECT_TRUE(error.recoverySuggestion().has_value());
    }
    EXPECT_FALSE(engine.isRunning());
    EXPECT_FALSE(engine.outputFormat().has_value());
    device->setFailure(std::nullopt);
    engine.start();
    EXPECT_TRUE(engine.isRunning());
    EXPECT_EQ(engine.outputFormat(), (AudioFormat{44100, 2}));

    for (AudioFormat format : {AudioFormat{0, 2}, AudioFormat{std::nan(""), 2}, AudioFormat{44100, 0},
                               AudioFormat{44100, 129}}) {
        engine.connect(format);
        EXPECT_FALSE(engine.isRunning());
        try {
            engine.start();
            FAIL() << "start succeeded";
        } catch (const AudioEngineError& error) {
            EXPECT_EQ(error.kind(), AudioEngineError::Kind::unsupportedFormat);
        }
        EXPECT_FALSE(engine.isRunning());
    }
}

TEST(AudioEngine, ReconnectingInAnotherFormatStopsUntilStartedAgain)
{
    VirtualGraph graph;
    Completions completions;
    graph.engine.start();
    graph.engine.connect(AudioFormat{44100, 2}); // same format: keeps running
    EXPECT_TRUE(graph.engine.isRunning());
    graph.engine.connect(AudioFormat{48000, 1});
    EXPECT_FALSE(graph.engine.isRunning());
    EXPECT_FALSE(graph.device->isStarted());
    graph.engine.start();
    EXPECT_EQ(graph.engine.outputFormat(), (AudioFormat{48000, 2}));
    EXPECT_EQ(graph.node().format(), (AudioFormat{48000, 1}));
    graph.scheduleRamp(completions, 1, 10);
    graph.node().play();
    auto output = graph.render(10);
    EXPECT_EQ(output[18], sampleValue(9, 0));
    EXPECT_EQ(output[19], sampleValue(9, 0)); // mono on both sides
}

TEST(AudioEngine, AThrowingCompletionIsLoggedAndTheNextOneStillRuns)
{
    ScopedLogCapture capture;
    VirtualGraph graph;
    Completions completions;
    graph.node().scheduleBuffer(rampBuffer(2, 10, 0), [] { throw std::runtime_error("completion failed"); });
    graph.node().scheduleBuffer(rampBuffer(2, 10, 10), completions.make(1));
    graph.engine.start();
    graph.node().play();
    graph.render(20);
    EXPECT_EQ(completions.order(), (std::vector<int>{1}));
    auto lines = capture.lines("AudioEngine");
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.find("completion failed") != std::string::npos; }));
}

TEST(AudioEngine, RunsHeadlessOnTheNullDevice)
{
    // The clock-paced path: render thread, hand-over ring and device thread. Waits for the clock, without timing it.
    AudioEngine engine(std::make_shared<NullAudioDevice>());
    engine.varispeed()->setRate(1.25f);
    std::mutex mutex;
    std::condition_variable finished;
    std::vector<int> order;
    for (int i = 0; i < 4; ++i) {
        engine.playerNode()->scheduleBuffer(rampBuffer(2, 441, i * 441), [&, i] {
            std::lock_guard lock(mutex);
            order.push_back(i);
            finished.notify_all();
        });
    }
    engine.start();
    EXPECT_EQ(engine.outputFormat(), (AudioFormat{44100, 2}));
    engine.playerNode()->play();
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(finished.wait_for(lock, std::chrono::seconds(60), [&] { return order.size() == 4; }));
    }
    EXPECT_EQ(order, range(4));
    engine.playerNode()->stop();
    engine.stop();
    EXPECT_FALSE(engine.isRunning());
}

namespace {

/// The first output frame whose left sample is `value`; absent when none is.
std::optional<size_t> frameHolding(const std::vector<float>& interleaved, float value)
{
    for (size_t frame = 0; frame * 2 < interleaved.size(); ++frame) {
        if (interleaved[frame * 2] == value) {
            return frame;
        }
    }
    return std::nullopt;
}

/// Reads `device` `frames` at a time, as its clock would, handing each read to `each`, until `done` holds or 30 s
/// pass; answers whether it held. Between reads the render and notifier threads get a moment: how many reads they
/// need depends on how busy the machine is, so only a deadline bounds the wait.
template <typename Each, typename Done>
bool readUntil(PlivonTest::ManualClockDevice& device, uint32_t frames, Each each, Done done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        each(device.read(frames));
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

/// A read handler for readUntil that keeps every read in `played`.
auto appendingTo(std::vector<float>& played)
{
    return [&played](const std::vector<float>& output) { played.insert(played.end(), output.begin(), output.end()); };
}

/// Waits until `condition` holds or 30 s pass; answers whether it held.
bool waitFor(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace

TEST(AudioEngine, ABufferCompletesOnceTheDeviceHasPlayedOutItsLastFrame)
{
    // A clock-paced device driven by the test: the render thread renders far ahead of it into the ring.
    auto device = std::make_shared<PlivonTest::ManualClockDevice>(256);
    device->setLatency(300); // frames the device holds before they are heard
    AudioEngine engine(device);
    engine.start();
    std::vector<float> played;
    std::atomic<uint64_t> readWhenCompleted{0};
    std::atomic<bool> completed{false};
    engine.playerNode()->scheduleBuffer(rampBuffer(2, 100, 0), [&] {
        readWhenCompleted = device->framesRead();
        completed = true;
        completed.notify_all();
    });
    engine.playerNode()->play();
    ASSERT_TRUE(readUntil(*device, 256, appendingTo(played), [&] { return completed.load(); }))
        << "the buffer never completed";
    auto last = frameHolding(played, sampleValue(99, 0));
    ASSERT_TRUE(last.has_value()) << "the buffer was never played";
    // Rendered long before: only once the device read its last frame and the latency passed does it count.
    EXPECT_GE(readWhenCompleted.load(), *last + 1 + 300);
    engine.stop();
}

TEST(AudioEngine, TheFrameBeingHeardIsTheOneAfterWhatTheDeviceHasPlayedOut)
{
    // A device that holds 300 frames before they are heard, and buffers whose positions jump after the twentieth (as
    // the buffering engine's do where a repeat goes back): the frame being heard is the one after what the device
    // has played out, not after what it took or what the graph rendered ahead, in the positions the buffers came
    // with; a paused output holds it.
    auto device = std::make_shared<PlivonTest::ManualClockDevice>(256);
    device->setLatency(300);
    AudioEngine engine(device);
    EXPECT_EQ(engine.positionBeingHeard(), std::nullopt) << "stopped";
    engine.start();
    const auto positionOf = [](int64_t frame) { return frame < 20000 ? 100000 + frame : 500000 + frame - 20000; };
    for (uint32_t i = 0; i < 40; ++i) {
        engine.playerNode()->scheduleBuffer(rampBuffer(2, 1000, i * 1000), {}, {}, positionOf(int64_t{i} * 1000));
    }
    engine.playerNode()->play();
    EXPECT_EQ(engine.positionBeingHeard(), positionOf(0)) << "nothing played yet";

    std::vector<int64_t> heard; // the source frames read, silence left out
    ASSERT_TRUE(readUntil(
        *device, 256,
        [&](const std::vector<float>& output) {
            for (size_t i = 0; i < output.size(); i += 2) {
                if (output[i] != 0.0f) {
                    heard.push_back(std::lround(output[i] * 65536.0) - 1);
                }
            }
        },
        [&] { return heard.size() >= 25100; }));
    // This device knows where it stopped when it pauses: told at once.
    std::atomic<bool> told{false};
    std::optional<int64_t> toldPosition;
    engine.pauseOutputAndTellPosition([&](std::optional<int64_t> position) {
        toldPosition = position;
        told = true;
    });
    const auto read = static_cast<int64_t>(heard.size());
    ASSERT_EQ(heard.back() + 1, read) << "a gap or a repeat";
    EXPECT_EQ(engine.positionBeingHeard(), positionOf(read - 300));
    ASSERT_TRUE(waitFor([&] { return told.load(); }));
    EXPECT_EQ(toldPosition, positionOf(read - 300));
    device->read(1024); // paused: silence, nothing taken
    EXPECT_EQ(engine.positionBeingHeard(), positionOf(read - 300));
    engine.stop();
}

TEST(AudioEngine, ANewRateIsHeardFromTheFrameAfterTheLastOneTheDeviceTook)
{
    // The rate stage sits before the ring: a new rate was heard only after what the ring held at the old one. With
    // the exact linear converter at rate 2 every other source frame comes out unchanged, so the device's reads show
    // where the new rate began. This device goes on playing what it took (it cannot be paused), so the new rate
    // starts right after that.
    auto device = std::make_shared<PlivonTest::ManualClockDevice>(256, Varispeed::Converter::exactLinear);
    AudioEngine engine(device);
    engine.start();
    for (uint32_t i = 0; i < 40; ++i) {
        engine.playerNode()->scheduleBuffer(rampBuffer(2, 1000, i * 1000));
    }
    engine.playerNode()->play();
    // The source frames the device read, in order; silence left out. The output stays silent until the render side
    // has filled the ring and the notifier has let the device play (after the start and after the change), which
    // takes a moment the test waits for, however many reads it takes.
    std::vector<int64_t> heard;
    auto readAtLeast = [&](size_t count) {
        return readUntil(
            *device, 256,
            [&](const std::vector<float>& output) {
                for (size_t i = 0; i < output.size(); i += 2) {
                    if (output[i] != 0.0f) {
                        heard.push_back(std::lround(output[i] * 65536.0) - 1);
                    }
                }
            },
            [&] { return heard.size() >= count; });
    };
    ASSERT_TRUE(readAtLeast(4096));
    const int64_t last = heard.back();
    const size_t before = heard.size();
    EXPECT_EQ(last + 1, static_cast<int64_t>(before)) << "a gap or a repeat before the change";

    engine.setRate(2.0f);
    ASSERT_TRUE(readAtLeast(before + 2048)) << "only silence after the change";
    // At rate 2 the converter's first frame is the second one it takes.
    EXPECT_EQ(heard[before], last + 2) << "the old rate went on after the change, or frames were left out";
    for (size_t i = before + 1; i < heard.size(); ++i) {
        ASSERT_EQ(heard[i], heard[i - 1] + 2) << i - before << " frames after the change";
    }
    engine.stop();
}

/// Holds the engine's render thread at a point of a render pass, once armed, until released: the test's own thread
/// is never held.
class RenderHold {
public:
    enum class Point {
        beforeItsClaim, ///< before a pass claims the node, so before it takes what was asked of it
        afterItsAsks,   ///< inside a pass, after it took what was asked of it and before it renders
    };

    void arm(Point point)
    {
        std::lock_guard lock(mutex_);
        armed_ = point;
    }
    /// The render side comes to `point`.
    void reached(Point point)
    {
        if (std::this_thread::get_id() == testThread_) {
            return;
        }
        std::unique_lock lock(mutex_);
        if (armed_ != point) {
            return;
        }
        armed_.reset();
        held_ = true;
        changed_.notify_all();
        changed_.wait(lock, [&] { return !held_; });
    }
    bool waitUntilHeld()
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return held_; });
    }
    /// Lets the held thread go on (to the next point armed, if any).
    void release()
    {
        std::lock_guard lock(mutex_);
        held_ = false;
        changed_.notify_all();
    }
    /// Holds nothing more.
    void end()
    {
        std::lock_guard lock(mutex_);
        armed_.reset();
        held_ = false;
        changed_.notify_all();
    }

private:
    const std::thread::id testThread_ = std::this_thread::get_id();
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<Point> armed_;
    bool held_ = false;
};

/// An engine on a sound server in miniature (RewritingAudioDevice): it keeps 8192 frames ahead of a sink that takes
/// 512 at a time, and follows the sound-server output's own rules on a clock that moves only as the sink plays. Its
/// device keeps up to `keepableFrames` of new audio aside for one write (0: the engine's ring) and asks for a ring of
/// `ringFrames` (0: what the server keeps and a read more). `hold` can hold the render thread in a pass.
struct RewritingRig {
    static constexpr uint32_t bufferFrames = 4410;

    /// Plays `buffers` buffers of 0.1 s of ramp frames.
    explicit RewritingRig(uint32_t buffers = 100, uint32_t keepableFrames = 0, uint32_t ringFrames = 0)
        : clock(std::make_shared<ManualTickClock>()),
          device(std::make_shared<PlivonTest::RewritingAudioDevice>(8192, 512, clock, keepableFrames, ringFrames)),
          engine(device, clock)
    {
        device->setHeardProbe([hold = hold] { hold->reached(RenderHold::Point::afterItsAsks); });
        engine.playerNode()->setClaimHookForTesting(
            [hold = hold] { hold->reached(RenderHold::Point::beforeItsClaim); });
        engine.start();
        schedule(buffers);
        engine.playerNode()->play();
        // The device plays once the ring holds the node's first audio, which the render thread may fill.
        EXPECT_TRUE(waitFor([&] { return !device->isPaused(); })) << "the output never played";
    }
    ~RewritingRig()
    {
        hold->end();
        engine.stop();
    }

    /// Schedules `buffers` more buffers, the ramp going on from the last one.
    void schedule(uint32_t buffers)
    {
        for (uint32_t end = scheduled + buffers; scheduled < end; ++scheduled) {
            auto buffer = PcmBuffer::make(AudioFormat{44100, 2}, bufferFrames);
            for (uint32_t k = 0; k < bufferFrames; ++k) {
                buffer->channel(0)[k] = PlivonTest::rampLeft(scheduled * bufferFrames + k);
                buffer->channel(1)[k] = PlivonTest::rampRight(scheduled * bufferFrames + k);
            }
            buffer->setFrameLength(bufferFrames);
            engine.playerNode()->scheduleBuffer(std::move(buffer), {}, {}, int64_t{scheduled} * bufferFrames);
        }
    }

    /// The sink plays `seconds`, the server topped up as it goes. Answers the frames played so far. The device's
    /// tick (a timing reply) comes every 300 frames, out of step with the sink's 512-frame blocks, so that the
    /// replies show the block.
    size_t play(double seconds, bool topUp = true)
    {
        for (auto periods = static_cast<int>(seconds * 44100 / 300); periods > 0; --periods) {
            EXPECT_TRUE(device->play(300, topUp)) << "the engine did not render";
        }
        return device->played().size() / 2;
    }

    std::shared_ptr<RenderHold> hold = std::make_shared<RenderHold>();
    std::shared_ptr<ManualTickClock> clock;
    std::shared_ptr<PlivonTest::RewritingAudioDevice> device;
    AudioEngine engine;
    uint32_t scheduled = 0;
};

TEST(AudioEngine, ANewRateOnADeviceThatRewritesIsHeardFromJustAheadOfTheFrameBeingHeard)
{
    // The device holds 8192 frames ahead of what its sink plays, as a sound server does, and rewrites them for a new
    // rate from a margin beyond where its sink reads (its block and the slack). The engine renders again from the
    // frame the device names, not from what the device took (8192 frames further on, which would leave out what lay
    // between), and primes the converter with the frames before it: the sound goes on with nothing left out or
    // repeated, no break and no tick, into the new rate and back.
    RewritingRig rig;
    std::vector<size_t> playedAtChange;
    playedAtChange.push_back(rig.play(0.8));
    rig.engine.setRate(1.05f);
    playedAtChange.push_back(rig.play(0.8));
    rig.engine.setRate(1.0f);
    rig.play(0.5);
    EXPECT_EQ(rig.device->rewrites(), 2);
    EXPECT_EQ(rig.device->framesLostBehindTheSink(), 0u);

    std::string why;
    const auto changes = PlivonTest::heardChanges(rig.device->played(), {1.0, 1.05, 1.0}, &why);
    ASSERT_TRUE(changes.has_value()) << why;
    for (size_t k = 0; k < changes->size(); ++k) {
        const auto& change = (*changes)[k];
        // Heard from the margin on (the sink's block and the slack, after the server's next answer), not after the
        // 8192 frames the device held.
        EXPECT_GT(change.recordingFrame, playedAtChange[k] + 512) << PlivonTest::describe(change);
        EXPECT_LT(change.recordingFrame, playedAtChange[k] + 300 + 2 * 1024 + 1024) << PlivonTest::describe(change);
        EXPECT_LE(std::abs(change.skipped()), 1.5) << PlivonTest::describe(change);
        EXPECT_EQ(change.silentFrames, 0u) << PlivonTest::describe(change);
        EXPECT_LE(change.transient, 2.0) << "a tick: " << PlivonTest::describe(change);
    }
}

TEST(AudioEngine, ANewRateWhoseAudioComesTooLateForItsPlaceStartsLaterWithNothingHeardTwice)
{
    // The new audio reaches the device after the sink has moved on by more than the slack allowed (a render thread
    // held up, a server slow to take it): written at its place it would land where the sink has read already, and a
    // server loses what it writes there. The device asks the server again instead: the new rate starts later, and
    // nothing is heard twice or left out.
    RewritingRig rig;
    const size_t before = rig.play(0.8);
    rig.engine.setRate(1.05f);
    rig.play(0.07, false); // the sink plays on; nothing reaches the server
    const size_t late = rig.device->played().size() / 2;
    rig.play(0.8);
    EXPECT_EQ(rig.device->framesLostBehindTheSink(), 0u) << "new audio was written where the sink had read";

    std::string why;
    const auto changes = PlivonTest::heardChanges(rig.device->played(), {1.0, 1.05}, &why);
    ASSERT_TRUE(changes.has_value()) << why;
    const auto& change = changes->front();
    EXPECT_GT(change.recordingFrame, late) << "heard at the place the late audio was meant for: "
                                           << PlivonTest::describe(change);
    EXPECT_GT(change.recordingFrame, before);
    EXPECT_LE(std::abs(change.skipped()), 1.5) << PlivonTest::describe(change);
    EXPECT_EQ(change.silentFrames, 0u) << PlivonTest::describe(change);
    EXPECT_LE(change.transient, 2.0) << "a tick: " << PlivonTest::describe(change);
}

TEST(AudioEngine, ANewRateLeavesNothingOfTheOldAudioTheServerHeldToBeHeardAfterIt)
{
    // A server keeps what lies beyond the frames a write at a place covers, and its sink plays it unless it is written
    // over too. The new audio goes over all the server held from its place before the device writes anything else:
    // when nothing more reaches the server for a while (its thread held up), the sink plays the new rate to the end
    // of what it holds, and no audio of the old rate after it, nor any of the new twice.
    struct Case {
        const char* what;
        uint32_t keepableFrames;
        double late;  // seconds the sink plays on before anything reaches the server after the change
        double stall; // seconds the sink plays on with nothing written, once the new audio went out
    };
    const Case cases[] = {
        {"new audio kept aside until it covers all the server held, then written; the sink plays on short of its "
         "end",
         0, 0, 0.1},
        {"new audio written as far as the device keeps aside (2000 frames, not a whole number of its reads), then "
         "the rest over what the server held",
         2000, 0, 0.1},
        {"the sink plays all the server held and runs dry before the device writes again", 0, 0, 0.5},
        {"new audio too late for its place is written nowhere; the sink plays all the server held", 0, 0.07, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RewritingRig rig(100, c.keepableFrames);
        rig.play(0.8);
        rig.engine.setRate(1.05f);
        if (c.late > 0) {
            rig.play(c.late, false);
        }
        rig.play(300.0 / 44100); // the server's answer places the new audio, and the device writes it
        rig.play(c.stall, false);
        rig.play(0.5);
        EXPECT_EQ(rig.device->framesLostBehindTheSink(), 0u);

        const auto played = rig.device->played();
        const auto isSilent = [&](size_t frame) { return played[2 * frame] == 0.0f && played[2 * frame + 1] == 0.0f; };
        size_t frame = 0;
        while (frame < played.size() / 2 && isSilent(frame)) {
            ++frame; // before the output first played
        }
        size_t silent = 0;
        for (; frame < played.size() / 2; ++frame) {
            silent += isSilent(frame) ? 1 : 0;
        }
        const bool runsDry = c.stall * 44100 > 8192;
        EXPECT_EQ(silent > 0, runsDry) << "the sink ran dry " << silent << " frames";
        std::string why;
        const auto changes = PlivonTest::heardChanges(played, {1.0, 1.05}, &why);
        ASSERT_TRUE(changes.has_value()) << "the old rate heard after the new one? " << why;
        const auto& change = changes->front();
        EXPECT_LE(std::abs(change.skipped()), 1.5) << PlivonTest::describe(change);
        EXPECT_EQ(change.silentFrames, 0u) << PlivonTest::describe(change);
    }
}

TEST(AudioEngine, TheFrameBeingHeardIsTheOneAfterWhatTheSinkPlayedOut)
{
    // The sound server in miniature tells which frame its sink plays: once the stream is corked, the frame being
    // heard is the one after the last the sink played (in the positions the buffers came with, here their frames),
    // not after what the server holds.
    RewritingRig rig;
    rig.play(0.5);
    rig.engine.pauseOutput();
    rig.play(0.1); // corked: nothing plays
    const std::vector<float> played = rig.device->played();
    std::optional<double> last;
    for (size_t frame = played.size() / 2; frame-- > 0 && !last;) {
        last = PlivonTest::heardPosition(played[2 * frame], played[2 * frame + 1]);
    }
    ASSERT_TRUE(last.has_value()) << "nothing was heard";
    EXPECT_EQ(rig.engine.positionBeingHeard(), std::lround(*last) + 1);
}

TEST(AudioEngine, WhereTheOutputStoppedIsToldOnceTheDeviceHasSaidIt)
{
    // A sound server says which frame its stream stopped at only when it answers the cork; until then the device has
    // what the server said at its last tick, here 4000 frames behind what the sink played. The position is told on
    // the notifier thread once the answer has come, to the frame, to every request made meanwhile; the owner's
    // thread waits for nothing. When no answer is to come, the wait ends all the same, with the best position known.
    const std::thread::id testThread = std::this_thread::get_id();
    enum class End { answer, resume, failure, stop };
    struct Case {
        const char* what;
        End end;
    };
    const Case cases[] = {
        {"the server answers the cork", End::answer},
        {"the output plays again before the answer", End::resume},
        {"the server goes away (or leaves the cork unanswered, which the device reports so)", End::failure},
        {"the engine stops", End::stop},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RewritingRig rig;
        rig.play(0.5);
        ASSERT_TRUE(rig.device->play(4000, true, false)) << "the engine did not render"; // no tick: not said
        const std::optional<int64_t> published = rig.engine.positionBeingHeard();
        std::mutex mutex;
        std::vector<std::optional<int64_t>> told;
        bool onTheTestsThread = false;
        const auto tell = [&](std::optional<int64_t> position) {
            std::lock_guard lock(mutex);
            told.push_back(position);
            onTheTestsThread = onTheTestsThread || std::this_thread::get_id() == testThread;
        };
        rig.engine.pauseOutputAndTellPosition(tell);
        rig.engine.pauseOutputAndTellPosition(tell); // asked again while the first waits
        ASSERT_TRUE(rig.device->corkAwaitsAnswer());
        std::this_thread::sleep_for(std::chrono::milliseconds(100)); // room for a wrong early answer to show
        {
            std::lock_guard lock(mutex);
            EXPECT_TRUE(told.empty()) << "told before the device said where it stopped";
        }
        const std::vector<float> played = rig.device->played();
        std::optional<double> last;
        for (size_t frame = played.size() / 2; frame-- > 0 && !last;) {
            last = PlivonTest::heardPosition(played[2 * frame], played[2 * frame + 1]);
        }
        ASSERT_TRUE(last.has_value()) << "nothing was heard";
        const int64_t stoppedAt = std::lround(*last) + 1;
        ASSERT_LT(published, stoppedAt) << "what the server said at its last tick is behind";

        switch (c.end) {
        case End::answer: rig.device->answer(); break;
        case End::resume: rig.engine.resumeOutput(); break;
        case End::failure: rig.device->fail(); break;
        case End::stop: rig.engine.stop(); break;
        }
        ASSERT_TRUE(waitFor([&] {
            std::lock_guard lock(mutex);
            return told.size() >= 2;
        })) << "the wait never ended";
        rig.engine.waitForCompletions();
        std::lock_guard lock(mutex);
        EXPECT_EQ(told.size(), 2u) << "each request is told once";
        EXPECT_FALSE(onTheTestsThread);
        if (c.end == End::answer) {
            EXPECT_EQ(told[0], stoppedAt);
            EXPECT_EQ(told[1], stoppedAt);
        } else if (c.end != End::resume) {
            EXPECT_EQ(told[0], published) << "the best position known";
        }
    }
}

TEST(AudioEngine, ANewRateAfterTheNodeRanDryAtAnotherRateIsHeardFromTheFrameBeingHeard)
{
    // The buffers come late (a busy machine) while the rate is not 1: the node runs dry and the converter takes its
    // silence as it takes audio. That silence is no source frame: counted as one, it led a later rewrite to render
    // again from as far beyond the frame being heard as the converter had read on (up to a render cycle and its
    // look-ahead), and that much was left out at the change.
    RewritingRig rig(10);
    rig.play(0.5);
    rig.engine.setRate(1.05f);
    const size_t dry = rig.play(0.8); // the node's second of audio ends about 0.45 s in
    rig.schedule(30);
    const size_t changed = rig.play(1.2); // the sound comes back once the device has played the silence it held
    rig.engine.setRate(1.0f);
    rig.play(0.5);
    EXPECT_EQ(rig.device->rewrites(), 2);

    const auto played = rig.device->played();
    const auto silent = [&](size_t frame) { return played[frame * 2] == 0.0f && played[frame * 2 + 1] == 0.0f; };
    ASSERT_TRUE(silent(dry - 1)) << "the node never ran dry";
    // From a little after the sound last came back before the change (a busy machine may hold the node's next
    // buffers back once more), for the converter rings into and out of a break in the sound.
    size_t back = changed;
    while (back > dry && !silent(back - 1)) {
        --back;
    }
    const size_t from = back + 2048;
    ASSERT_LT(from + 2048, changed) << "the sound was not back long enough before the change";
    std::string why;
    const auto changes = PlivonTest::heardChanges(
        std::vector<float>(played.begin() + static_cast<std::ptrdiff_t>(from * 2), played.end()), {1.05, 1.0}, &why);
    ASSERT_TRUE(changes.has_value()) << why;
    const auto& change = changes->front();
    EXPECT_LE(std::abs(change.skipped()), 1.5) << PlivonTest::describe(change);
    EXPECT_EQ(change.silentFrames, 0u) << PlivonTest::describe(change);
    EXPECT_LE(change.transient, 2.0) << "a tick: " << PlivonTest::describe(change);
}

TEST(AudioEngine, RateChangesWhilePausedPlayOnFromTheFramePausedOn)
{
    // Paused, the sink plays nothing: the device drops what the server holds and the engine renders again from the
    // frame the sink stopped at. A second change while still paused starts from that same frame, not from the end of
    // what was written before the pause (which would leave out all the server held).
    RewritingRig rig;
    rig.play(0.5);
    rig.engine.pauseOutput();
    rig.play(0.1); // corked: nothing plays
    rig.engine.setRate(1.05f);
    rig.device->answer();
    rig.engine.setRate(1.1f);
    rig.device->answer();
    rig.engine.resumeOutput();
    rig.play(0.8);
    EXPECT_EQ(rig.device->rewrites(), 2);

    std::string why;
    const auto changes = PlivonTest::heardChanges(rig.device->played(), {1.0, 1.1}, &why);
    ASSERT_TRUE(changes.has_value()) << why;
    const auto& change = changes->front();
    EXPECT_LE(std::abs(change.skipped()), 1.5) << "left out or heard twice at the resume: "
                                                << PlivonTest::describe(change);
    EXPECT_EQ(change.silentFrames, 0u) << PlivonTest::describe(change);
    EXPECT_LE(change.transient, 2.0) << "a tick: " << PlivonTest::describe(change);
}

TEST(AudioEngine, ARewriteAskedWhileTheRenderThreadFillsTheRingIsTakenBeforeMoreOfTheOldRate)
{
    // The server's reply asks the engine to render again while its render thread is in a pass, past the point where
    // the pass looked for asks (a busy machine holds it there). The device drops what it reads until the new audio
    // comes, which leaves room in the ring. A pass that filled that room at the old rate before it took the ask made
    // the new audio that much later, and rendered on for as long as the device read: the frame the server named then
    // fell out of the render cycles that lead back to its node frame, and the rewrite went back to the start of the
    // first buffer not yet heard, which was heard again (a buffer and more). So it did on a ring holding more cycles
    // than were kept, however soon the ask was taken.
    struct Case {
        const char* what;
        uint32_t ringFrames;
    };
    const Case cases[] = {
        {"a ring of what the server keeps", 0},
        {"a ring of seven seconds, some three hundred of the render thread's cycles", 300'000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RewritingRig rig(100, 0, c.ringFrames);
        rig.play(0.8);
        rig.hold->arm(RenderHold::Point::afterItsAsks);
        rig.device->wakeRenderer();
        ASSERT_TRUE(rig.hold->waitUntilHeld()) << "the render thread never came to a pass";
        rig.engine.setRate(1.05f);
        rig.device->answer(); // the reply places the new audio: the engine is asked to render again
        for (int reads = 0; rig.engine.renderedAheadFrames() > 0 && reads < 1000; ++reads) {
            rig.device->writeOnce(); // all the ring holds is of before the ask: dropped
        }
        ASSERT_EQ(rig.engine.renderedAheadFrames(), 0u);
        const uint64_t droppedBefore = rig.device->framesDropped();
        // The pass goes on, and the render thread is held again before its next one.
        rig.hold->arm(RenderHold::Point::beforeItsClaim);
        rig.hold->release();
        ASSERT_TRUE(rig.hold->waitUntilHeld()) << "the pass never ended";
        rig.device->writeOnce();
        EXPECT_EQ(rig.device->framesDropped(), droppedBefore)
            << "the pass rendered at the old rate after the ask (" << rig.engine.renderedAheadFrames()
            << " frames ahead)";
        rig.hold->release();
        rig.play(0.8);
        EXPECT_EQ(rig.device->framesLostBehindTheSink(), 0u);

        std::string why;
        const auto changes = PlivonTest::heardChanges(rig.device->played(), {1.0, 1.05}, &why);
        ASSERT_TRUE(changes.has_value()) << why;
        const auto& change = changes->front();
        EXPECT_LE(std::abs(change.skipped()), 1.5) << "heard twice or left out: " << PlivonTest::describe(change);
        EXPECT_EQ(change.silentFrames, 0u) << PlivonTest::describe(change);
        EXPECT_LE(change.transient, 2.0) << "a tick: " << PlivonTest::describe(change);
    }
}

TEST(AudioEngine, ANodeThatStartsPlayingIsRenderedAndLetPlayOnTheThreadThatStartsIt)
{
    // After a seek the device waits for the ring to hold the new audio. The render thread filled it and the notifier
    // then let the device play, two thread wake-ups after the node was told to play; on a busy machine each took a
    // millisecond or more, heard as that much more delay before the new position.
    auto device = std::make_shared<PlivonTest::ManualClockDevice>(256);
    AudioEngine engine(device);
    engine.start();
    for (uint32_t i = 0; i < 20; ++i) {
        engine.playerNode()->scheduleBuffer(rampBuffer(2, 1000, i * 1000));
    }
    EXPECT_EQ(engine.outputPhase(), AudioOutputState::Phase::priming);
    engine.playerNode()->play();
    EXPECT_EQ(engine.outputPhase(), AudioOutputState::Phase::playing) << "the device still waits for the ring";
    EXPECT_GE(engine.renderedAheadFrames(), 256u);
    auto output = device->read(256);
    for (uint32_t frame = 0; frame < 256; ++frame) {
        ASSERT_EQ(output[2 * frame], sampleValue(frame, 0)) << frame;
    }
    engine.stop();
}

TEST(AudioEngine, ARunOfRateChangesRestartsTheOutputOnceByTheEnginesClock)
{
    // A drag of the rate slider: each change within the gap of the one before goes through what is rendered ahead;
    // only the first, and the first after a pause longer than the gap, restart the output. The engine's clock says
    // what the gap is, not the time the test takes.
    auto clock = std::make_shared<ManualTickClock>();
    auto device = std::make_shared<PlivonTest::ManualClockDevice>(256);
    AudioEngine engine(device, clock);
    engine.start();
    for (uint32_t i = 0; i < 10; ++i) {
        engine.playerNode()->scheduleBuffer(rampBuffer(2, 1000, i * 1000));
    }
    engine.playerNode()->play();
    // Playing on, the device is paused only by a restart.
    const uint64_t pausesBefore = device->pauses();
    engine.setRate(1.1f);
    EXPECT_EQ(device->pauses() - pausesBefore, 1u);
    for (int step = 1; step <= 10; ++step) {
        clock->advance(std::chrono::milliseconds(100));
        engine.setRate(1.1f + 0.01f * static_cast<float>(step));
    }
    EXPECT_EQ(device->pauses() - pausesBefore, 1u) << "a change within the run restarted the output";
    clock->advance(std::chrono::milliseconds(200));
    engine.setRate(1.5f);
    EXPECT_EQ(device->pauses() - pausesBefore, 2u) << "the change after the run did not restart the output";
    engine.setRate(1.5f); // no change: nothing
    EXPECT_EQ(device->pauses() - pausesBefore, 2u);
    engine.stop();
}

TEST(AudioEngine, ADrainPlaysOutWhatTheDeviceHoldsUnlessPlayCutsItShort)
{
    // A device that holds 8192 frames. Drained, it plays them out although the node stops meanwhile, then idles;
    // drained again and cut short by a new schedule and play, it drops the rest of the old audio before the new.
    auto device = std::make_shared<PlivonTest::HoldingAudioDevice>(8192, 0);
    AudioEngine engine(device);
    engine.start();
    PlayerNode& node = *engine.playerNode();
    auto scheduleFrom = [&](uint32_t first) {
        for (uint32_t i = 0; i < 20; ++i) {
            node.scheduleBuffer(rampBuffer(2, 1000, first + i * 1000));
        }
        node.play();
    };
    auto heard = [&] {
        std::vector<int64_t> frames;
        auto played = device->played();
        for (size_t i = 0; i < played.size(); i += 2) {
            if (played[i] != 0.0f) {
                frames.push_back(std::lround(played[i] * 65536.0) - 1);
            }
        }
        return frames;
    };
    scheduleFrom(0);
    ASSERT_TRUE(waitFor([&] { return heard().size() > 4096; }));
    engine.drainOutput();
    node.stop();
    ASSERT_TRUE(waitFor([&] { return device->isIdle(); }));
    auto drained = heard();
    ASSERT_FALSE(drained.empty());
    EXPECT_EQ(drained.back() + 1, static_cast<int64_t>(drained.size())) << "a gap or a repeat";
    EXPECT_GE(drained.size(), 4096u + 8192u) << "what the device held was not played out";

    engine.resumeOutput();
    scheduleFrom(100000);
    ASSERT_TRUE(waitFor([&] { return heard().size() > drained.size() + 4096; }));
    const size_t before = heard().size();
    engine.drainOutput();
    node.stop();
    const uint64_t flushesBefore = device->flushes().first;
    scheduleFrom(200000);
    engine.resumeOutput();
    const auto [flushes, cutAt] = device->flushes();
    ASSERT_TRUE(waitFor([&] { return heard().size() > before + 8192 + 4096; }));
    auto frames = heard();
    auto firstNew = std::find(frames.begin(), frames.end(), 200000);
    ASSERT_NE(firstNew, frames.end()) << "the new schedule did not start whole";
    EXPECT_TRUE(std::all_of(firstNew, frames.end(), [](int64_t frame) { return frame >= 200000; }))
        << "old audio after the new";
    // Cut short: the device dropped what it still held of the old audio, and played none of it after the cut. (How
    // much it had played by then depends on how soon this thread got to the cut, which no test can tell.)
    ASSERT_EQ(flushes, flushesBefore + 1) << "the drain was not cut short";
    const auto played = device->played();
    for (size_t i = cutAt * 2; i < played.size(); i += 2) {
        if (played[i] != 0.0f) {
            ASSERT_GE(std::lround(played[i] * 65536.0) - 1, 200000) << "old audio after the cut, at frame " << i / 2;
        }
    }
    engine.stop();
}

TEST(AudioEngine, ARenderPassBeforeTheOutputTakesAStopLeavesNoSilenceBeforeTheNewAudio)
{
    // The render side sees a node stop at once, the output a moment later, once the stopping thread has paused the
    // device. A render pass in between saw the output still playing and filled the ring with the stopped node's
    // silence, which the device played before the new schedule: through a sound server, a seek in some fifty was
    // heard 93 ms late. The test has a pass of the render thread begin in that moment, from the device's pause.
    auto device = std::make_shared<PlivonTest::ManualClockDevice>(256);
    AudioEngine engine(device);
    PlayerNode& node = *engine.playerNode();
    std::atomic<int> passes{0};
    device->setLatencyProbe([&] { passes.fetch_add(1); });
    bool passInTheMoment = false;
    device->setPauseProbe([&] {
        if (!std::exchange(passInTheMoment, false)) {
            return;
        }
        const int before = passes.load();
        device->wakeRenderer();
        // Once the pass has asked the latency, it has read the output's view and seen the stop: what it renders
        // now goes into the ring whenever it finishes.
        waitFor([&] { return passes.load() != before; });
    });
    for (uint32_t i = 0; i < 4; ++i) {
        node.scheduleBuffer(rampBuffer(2, 1000, i * 1000));
    }
    engine.start();
    node.play();
    ASSERT_EQ(device->read(256)[0], sampleValue(0, 0));

    passInTheMoment = true;
    node.stop();
    ASSERT_FALSE(passInTheMoment) << "the stop did not pause the device";
    constexpr uint32_t target = 30000;
    for (uint32_t i = 0; i < 20; ++i) {
        node.scheduleBuffer(rampBuffer(2, 1000, target + i * 1000));
    }
    node.play();
    auto output = device->read(256);
    EXPECT_EQ(output[0], sampleValue(target, 0)) << "silence or the old audio before the new schedule";
    engine.stop();
}

TEST(AudioEngine, AStopRightAfterTheLastCompletionCutsNothingThatWasScheduled)
{
    // What the player does at the end of a disc: the last buffer's completion leads to a stop of the node.
    auto device = std::make_shared<PlivonTest::ManualClockDevice>(256);
    AudioEngine engine(device);
    engine.start();
    std::atomic<bool> stopped{false};
    for (uint32_t i = 0; i < 3; ++i) {
        engine.playerNode()->scheduleBuffer(rampBuffer(2, 700, i * 700), [&, i] {
            if (i == 2) {
                engine.playerNode()->stop();
                stopped = true;
                stopped.notify_all();
            }
        });
    }
    engine.playerNode()->play();
    std::vector<float> played;
    ASSERT_TRUE(readUntil(*device, 256, appendingTo(played), [&] { return stopped.load(); }));
    auto first = frameHolding(played, sampleValue(0, 0));
    ASSERT_TRUE(first.has_value());
    for (uint32_t frame = 0; frame < 2100; ++frame) {
        ASSERT_LT(2 * (*first + frame), played.size()) << "cut after " << frame << " frames";
        ASSERT_EQ(played[2 * (*first + frame)], sampleValue(frame, 0)) << frame;
    }
    engine.stop();
}

TEST(AudioEngine, ASeekWhileTheGraphRendersLosesNothingOfTheNewSchedule)
{
    // A render pass must see a stop under the same claim of the node's render state that renders: a seek (stop,
    // schedule, play) landing between a stop check and the rendering after it would have the new schedule rendered
    // behind what the old one left in the ring, and the next pass would throw both away. The test seeks on the render
    // thread itself, just before a claim: the first claim after the pass asked the device's latency for one step, the
    // second for the next. A pass that took two claims, one for the stop check and one for rendering, would have
    // every other seek land between them, whichever claim asks the latency. Each step is a buffer of its own
    // constant level, rendered at a converting rate, followed by silence; a step is over once it has been read out.
    auto device = std::make_shared<PlivonTest::ManualClockDevice>(256);
    AudioEngine engine(device);
    engine.varispeed()->setRate(1.25f);
    PlayerNode& node = *engine.playerNode();
    constexpr int steps = 40;
    constexpr uint32_t length = 2048;
    auto level = [](int i) { return 0.05f + 0.02f * static_cast<float>(i); };
    auto scheduleStep = [&](int i) {
        auto buffer = PcmBuffer::make(AudioFormat{44100, 2}, length);
        std::fill(buffer->channel(0).begin(), buffer->channel(0).end(), level(i));
        std::fill(buffer->channel(1).begin(), buffer->channel(1).end(), level(i));
        buffer->setFrameLength(length);
        auto silence = PcmBuffer::make(AudioFormat{44100, 2}, 4096);
        silence->setFrameLength(4096);
        node.scheduleBuffer(buffer);
        node.scheduleBuffer(silence);
    };
    std::atomic<int> step{0};      // the step scheduled; written on the render side
    std::atomic<int> readOut{-1};  // the last step read out completely
    std::atomic<int> claimsToSeek{0};  // claims until the next seek, 0 for none
    std::atomic<bool> seeking{false};  // the seek's own play renders (and claims) on the render thread
    device->setLatencyProbe([&] {
        int current = step.load();
        if (!seeking && claimsToSeek == 0 && readOut.load() == current && current + 1 < steps) {
            claimsToSeek = 1 + current % 2;
        }
    });
    node.setClaimHookForTesting([&] {
        if (!seeking && claimsToSeek > 0 && --claimsToSeek == 0) {
            seeking = true;
            node.stop();
            scheduleStep(step.load() + 1);
            node.play();
            step.fetch_add(1);
            seeking = false;
        }
    });
    scheduleStep(0);
    engine.start();
    node.play();
    std::vector<float> played;
    int levelFrames = 0;   // frames of the current step's level read
    int silentFrames = 0;  // silent frames read since, with no underrun among them
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (readOut.load() < steps - 1 && std::chrono::steady_clock::now() < deadline) {
        uint64_t underruns = engine.underrunCount();
        auto output = device->read(256);
        played.insert(played.end(), output.begin(), output.end());
        if (engine.underrunCount() != underruns) {
            silentFrames = 0; // silence of a graph behind is no end of a step
        }
        int current = step.load();
        if (readOut.load() == current) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            continue;
        }
        for (size_t frame = 0; frame * 2 < output.size(); ++frame) {
            float sample = output[frame * 2];
            if (std::abs(sample - level(current)) < 0.002f) {
                ++levelFrames;
                silentFrames = 0;
            } else if (std::abs(sample) < 1e-6f && levelFrames > 0) {
                ++silentFrames;
            }
        }
        if (silentFrames >= 1024) {
            levelFrames = 0;
            silentFrames = 0;
            readOut.store(current);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    engine.stop();
    ASSERT_EQ(step.load(), steps - 1);
    // A buffer of constant level comes out of the converter at that level, 2048 / 1.25 frames of it, less the
    // converter's transients at both ends.
    for (int i = 0; i < steps; ++i) {
        int atLevel = 0;
        for (size_t frame = 0; frame * 2 < played.size(); ++frame) {
            atLevel += std::abs(played[frame * 2] - level(i)) < 0.002f;
        }
        EXPECT_GT(atLevel, 1500) << "step " << i << " lost its start";
    }
}

TEST(AudioEngine, TheRenderThreadNeverAllocatesLocksOrLogs)
{
    // Its log lines go through the notifier instead; the sink notes the thread of every line.
    class ThreadNotingSink final : public LogSink {
    public:
        bool isEnabled(const std::string&, const std::string&, LogLevel) const override { return true; }
        void write(const LogEntry& entry) override
        {
            std::lock_guard lock(mutex_);
            lines_.push_back(currentThreadName() + ": " + entry.text);
        }
        std::vector<std::string> lines() const
        {
            std::lock_guard lock(mutex_);
            return lines_;
        }

    private:
        mutable std::mutex mutex_;
        std::vector<std::string> lines_;
    };
    auto sink = std::make_shared<ThreadNotingSink>();
    auto previous = setLogSink(sink);
    {
        auto device = std::make_shared<PlivonTest::ManualClockDevice>(512);
        AudioEngine engine(device);
        engine.varispeed()->setRate(1.25f); // through the converter too
        PlivonTest::AllocationCounter allocations("audioRender");
        PlivonTest::LockCounter locks("audioRender");
        engine.start();
        std::atomic<int> completed{0};
        for (uint32_t i = 0; i < 60; ++i) {
            engine.playerNode()->scheduleBuffer(rampBuffer(2, 882, i * 882), [&] { ++completed; });
        }
        engine.playerNode()->play();
        // A second and more of output, some of it read faster than the graph can render (underruns), and on until
        // buffers have completed.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (int read = 0; (read < 120 || completed.load() == 0 || engine.underrunCount() == 0) &&
                           std::chrono::steady_clock::now() < deadline;
             ++read) {
            device->read(read % 10 == 0 ? 4096 : 512);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_GT(engine.underrunCount(), 0u);
        EXPECT_GT(completed.load(), 0);
        // The thread asked for real-time priority as it started, and was answered (by the desktop, where asked, within
        // its time-out).
        EXPECT_TRUE(PlivonTest::waitFor([&] { return engine.renderThreadIsRealtime().has_value(); }));
        if (PlivonTest::AllocationCounter::available()) {
            EXPECT_EQ(allocations.count(), 0);
        }
        if (PlivonTest::LockCounter::available()) {
            EXPECT_EQ(locks.count(), 0) << "the render thread took a lock";
        }
        engine.stop();
    }
    setLogSink(previous);
    bool underrunsLogged = false;
    for (const auto& line : sink->lines()) {
        EXPECT_NE(line.rfind("audioRender", 0), 0u) << line;
        underrunsLogged = underrunsLogged || line.find("underruns since start") != std::string::npos;
    }
    EXPECT_TRUE(underrunsLogged);
}
