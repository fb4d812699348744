#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <numeric>
#include <thread>

#include "PlivonKit/Audio/AudioEngine.h"
#include "PlivonKit/Audio/VirtualAudioDevice.h"
#include "PlivonKit/Disc/AudioDiscData.h"
#include "PlivonKit/Platform/Logger.h"
#include "PlivonKit/Platform/ManualSerialQueue.h"
#include "PlivonKit/Platform/ReadAheadFile.h"
#include "PlivonKit/Playback/AudioBufferEngine.h"
#include "PlivonKit/Playback/ReadAheadRun.h"
#include "tests/support/PlaybackTestSupport.h"
#include "tests/support/SystemReadProbe.h"
#include "tests/support/TestAudioDevices.h"

using namespace PlivonKit;
using namespace PlivonTest;
using Strings = std::vector<std::string>;

namespace {

/// An engine on manual queues feeding the node of an audio engine on the virtual device, with its events recorded.
struct EngineHarness {
    std::shared_ptr<ManualSerialQueue> ioQueue = std::make_shared<ManualSerialQueue>("AudioBufferEngine.ioQueue");
    std::shared_ptr<ManualSerialQueue> schedulingQueue =
        std::make_shared<ManualSerialQueue>("AudioBufferEngine.schedulingQueue");
    std::shared_ptr<VirtualAudioDevice> device = std::make_shared<VirtualAudioDevice>();
    AudioEngine audio{device};
    /// The engine's time: it stands still until the test moves it.
    std::shared_ptr<ManualTickClock> clock = std::make_shared<ManualTickClock>();
    AudioBufferEngine engine{ioQueue, schedulingQueue, {}, clock};

    std::mutex mutex; // protects the records below (events arrive on the scheduling queue)
    std::vector<uint32_t> consumedLengths;
    std::vector<int64_t> positions;
    std::vector<double> levels;
    std::vector<uint64_t> generations;
    std::optional<std::vector<std::chrono::milliseconds>> retryDelays;
    std::function<void(AudioBufferEngine::ReadFailure)> onReadFailed;
    /// The stalls reported, in order (absent: one ended).
    std::vector<std::optional<AudioBufferEngine::ReadStall>> stalls;

    ~EngineHarness() { engine.tearDown(); }

    void configure(std::shared_ptr<const AudioDisc> disc, BufferReserve reserve, AudioBlock block,
                   BufferLevelGranularity granularity = BufferLevelGranularity::second, bool withNode = true,
                   std::shared_ptr<AudioDiscData> stream = nullptr)
    {
        AudioBufferEngine::Configuration configuration;
        if (withNode) {
            audio.connect(disc->processingFormat());
            audio.start();
            configuration.audioPlayerNode = audio.playerNode();
        }
        configuration.disc = disc;
        configuration.dataReadSession =
            stream ? stream
                   : std::make_shared<AudioDiscData>(disc->audioFileURLs(), disc->artificialPregapFrameLength());
        configuration.reserve = reserve;
        configuration.block = block;
        configuration.dequeCapacity = AudioBufferEngine::reserveBufferCount(reserve, block) - 3;
        configuration.levelCallbackGranularity = granularity;
        configuration.onBufferConsumed = [this](std::shared_ptr<PcmBuffer> buffer, uint64_t generation) {
            std::lock_guard lock(mutex);
            consumedLengths.push_back(buffer->frameLength());
            generations.push_back(generation);
        };
        configuration.onAbsolutePositionChanged = [this](int64_t position, std::optional<int64_t>, uint64_t) {
            std::lock_guard lock(mutex);
            positions.push_back(position);
        };
        configuration.onBufferingLevelChanged = [this](double level, Timecode, uint64_t) {
            std::lock_guard lock(mutex);
            levels.push_back(level);
        };
        configuration.onReadFailed = [this](AudioBufferEngine::ReadFailure failure, uint64_t) {
            if (onReadFailed) {
                onReadFailed(std::move(failure));
            }
        };
        configuration.onReadStalled = [this](std::optional<AudioBufferEngine::ReadStall> stall, uint64_t) {
            std::lock_guard lock(mutex);
            stalls.push_back(std::move(stall));
        };
        if (retryDelays) {
            configuration.readRetryDelays = *retryDelays;
        }
        engine.configure(std::move(configuration));
    }

    void pump()
    {
        while (ioQueue->runUntilIdle() + schedulingQueue->runUntilIdle() > 0) {
        }
    }

    void render(uint32_t frames)
    {
        device->render(frames);
        audio.waitForCompletions();
        pump();
    }

    /// Plays `frames` frames in small steps, so that the node is kept supplied; answers what was heard.
    std::vector<float> play(int64_t frames)
    {
        std::vector<float> heard;
        for (int64_t done = 0; done < frames; done += 441) {
            auto played = device->render(static_cast<uint32_t>(std::min<int64_t>(441, frames - done)));
            heard.insert(heard.end(), played.begin(), played.end());
            audio.waitForCompletions();
            pump();
        }
        return heard;
    }

    /// At most `rounds` rounds of both queues; answers whether they became idle. For tests where a fault would
    /// keep the queues busy for ever.
    bool pumpBounded(int rounds = 50)
    {
        for (int round = 0; round < rounds; ++round) {
            if (ioQueue->runPending() + schedulingQueue->runPending() == 0) {
                return true;
            }
        }
        return false;
    }
};

std::shared_ptr<const AudioDisc> silentDisc(const TempDir& folder, int64_t frames, const std::vector<CueAt>& cues,
                                            uint32_t rate = 44100)
{
    auto wave = writeWave(folder, "silence.wav", frames, rate, false);
    return makeDisc({{wave, frames}}, cues, rate);
}

/// A thread that runs the input queue while the probe holds a read. Joined at the latest as it goes, once the probe has
/// let its reads go: a check that fails while the read is held ends the test, not the whole program.
class ReadingThread {
public:
    ReadingThread(SystemReadProbe& probe, ManualSerialQueue& queue)
        : probe_(probe), thread_([&queue] { queue.runUntilIdle(); })
    {
    }
    ~ReadingThread()
    {
        probe_.release();
        join();
    }
    ReadingThread(const ReadingThread&) = delete;
    ReadingThread& operator=(const ReadingThread&) = delete;

    void join()
    {
        if (thread_.joinable()) {
            thread_.join();
        }
    }

private:
    SystemReadProbe& probe_;
    std::thread thread_;
};

} // namespace

TEST(AudioBufferEngine, ReserveBufferCounts)
{
    struct Row {
        BufferReserve reserve;
        AudioBlock block;
        int count;
    };
    for (auto row : {Row{BufferReserve::fifteenSeconds, AudioBlock::fiftyPerSecond, 750},
                     Row{BufferReserve::fiveMinutes, AudioBlock::seventyFivePerSecond, 22500},
                     Row{BufferReserve::oneMinute, AudioBlock::fivePerSecond, 300},
                     Row{BufferReserve::thirtySeconds, AudioBlock::twentyFivePerSecond, 750}}) {
        EXPECT_EQ(AudioBufferEngine::reserveBufferCount(row.reserve, row.block), row.count);
    }
    EngineHarness harness;
    EXPECT_EQ(harness.engine.snapshot().dequeCapacity, 747); // 15 s x 50 - 3 before any configuration
}

TEST(AudioBufferEngine, BuffersEndAtCueKeyFrames)
{
    TempDir folder;
    auto disc = silentDisc(folder, 44100, {{0, 0, 1}, {1000, 0, 2}, {1500, 1, 1}});
    struct Row {
        int64_t position;
        uint32_t length;
    };
    for (auto row : {Row{0, 588}, Row{588, 412}, Row{1000, 500}, Row{1500, 588}, Row{43900, 588}}) {
        EXPECT_EQ(AudioBufferEngine::nextBufferLength(*disc, row.position, 588), row.length) << row.position;
    }
    EXPECT_EQ(AudioBufferEngine::framesPerBuffer(*disc, AudioBlock::seventyFivePerSecond), 588u);
    EXPECT_EQ(AudioBufferEngine::framesPerBuffer(*disc, AudioBlock::fivePerSecond), 8820u);

    // Played through the node, in this order.
    EngineHarness harness;
    harness.configure(disc, BufferReserve::fifteenSeconds, AudioBlock::seventyFivePerSecond);
    harness.engine.reset(0);
    harness.engine.start();
    harness.pump();
    harness.audio.playerNode()->play();
    for (int step = 0; step < 4; ++step) {
        harness.render(525);
    }
    std::lock_guard lock(harness.mutex);
    ASSERT_GE(harness.consumedLengths.size(), 4u);
    EXPECT_EQ(std::vector<uint32_t>(harness.consumedLengths.begin(), harness.consumedLengths.begin() + 4),
              (std::vector<uint32_t>{588, 412, 500, 588}));
    EXPECT_EQ(std::vector<int64_t>(harness.positions.begin(), harness.positions.begin() + 4),
              (std::vector<int64_t>{588, 1000, 1500, 2088}));
}

TEST(AudioBufferEngine, FullReserveIsLevelOneWithItsLogLine)
{
    TempDir folder;
    auto disc = silentDisc(folder, 44100 * 16, {{0, 0, 1}});
    EngineHarness harness;
    ScopedLogCapture log;
    harness.configure(disc, BufferReserve::fifteenSeconds, AudioBlock::fiftyPerSecond);
    harness.engine.reset(0);
    harness.engine.start();
    harness.pump();
    auto snapshot = harness.engine.snapshot();
    EXPECT_EQ(snapshot.dequeCount, 747u); // reading paused at the capacity...
    EXPECT_EQ(snapshot.currentlyScheduledBuffers, 3);   // ...with three on the node
    EXPECT_EQ(snapshot.buffersInMemory, 750);
    EXPECT_EQ(snapshot.currentBufferingPosition, 750 * 882);
    EXPECT_FALSE(snapshot.isIOPopulating);
    {
        std::lock_guard lock(harness.mutex);
        ASSERT_EQ(harness.levels.size(), 15u); // one per second of buffers
        EXPECT_EQ(harness.levels.back(), 1.0);
    }
    auto lines = log.lines("AudioBufferEngine");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Buffering Level: 00:15 / 00:15");
    EXPECT_EQ(lines.front(), "Buffering engine reset.");

    // A full reserve reads again once half a second of buffers has played, and fills all of their places.
    harness.audio.playerNode()->play();
    harness.render(882);
    snapshot = harness.engine.snapshot();
    EXPECT_EQ(snapshot.buffersInMemory, 749);
    EXPECT_EQ(snapshot.playbackPosition, 882);
    EXPECT_EQ(snapshot.currentBufferingPosition, 750 * 882);
    for (int i = 0; i < 23; ++i) {
        harness.render(882);
    }
    EXPECT_EQ(harness.engine.snapshot().currentBufferingPosition, 750 * 882);
    harness.render(882);
    snapshot = harness.engine.snapshot();
    EXPECT_EQ(snapshot.buffersInMemory, 750);
    EXPECT_EQ(snapshot.playbackPosition, 25 * 882);
    EXPECT_EQ(snapshot.currentBufferingPosition, 775 * 882);
}

TEST(AudioBufferEngine, LevelStepsFollowTheGranularity)
{
    TempDir folder;
    auto disc = silentDisc(folder, 44100 * 4, {{0, 0, 1}});
    struct Row {
        AudioBlock block;
        BufferLevelGranularity granularity;
        size_t events; // level events while 4 s of buffers are read (no node: nothing is consumed)
    };
    for (auto row : {Row{AudioBlock::fivePerSecond, BufferLevelGranularity::decisecond, 20},
                     Row{AudioBlock::fivePerSecond, BufferLevelGranularity::second, 4},
                     Row{AudioBlock::seventyFivePerSecond, BufferLevelGranularity::decisecond, 42},
                     Row{AudioBlock::seventyFivePerSecond, BufferLevelGranularity::second, 4}}) {
        SCOPED_TRACE(row.block.rawValue());
        EngineHarness harness;
        ScopedLogCapture log;
        harness.configure(disc, BufferReserve::fifteenSeconds, row.block, row.granularity, false);
        harness.engine.reset(0);
        harness.engine.start();
        harness.pump();
        std::lock_guard lock(harness.mutex);
        EXPECT_EQ(harness.levels.size(), row.events);
        if (row.block == AudioBlock::fivePerSecond && row.granularity == BufferLevelGranularity::decisecond) {
            EXPECT_EQ(log.lines("AudioBufferEngine")[1], "Buffering Level: 00:00.2 / 00:15.0");
        }
    }
}

TEST(AudioBufferEngine, TheLastFrameStartsNoRun)
{
    TempDir folder;
    auto disc = silentDisc(folder, 589, {{0, 0, 1}});
    EngineHarness harness;
    harness.configure(disc, BufferReserve::fifteenSeconds, AudioBlock::seventyFivePerSecond, BufferLevelGranularity::second,
                      false);
    harness.engine.reset(0);
    harness.engine.start();
    harness.pump();
    auto snapshot = harness.engine.snapshot();
    EXPECT_EQ(snapshot.dequeCount, 1u);
    EXPECT_EQ(snapshot.currentBufferingPosition, 588); // the stream's last frame is never read

    harness.engine.reset(588);
    harness.engine.start();
    EXPECT_EQ(harness.ioQueue->pendingCount(), 0u);
    EXPECT_FALSE(harness.engine.snapshot().isIOPopulating);
}

TEST(AudioBufferEngine, ARateBelowTheBuffersPerSecondStartsNoRun)
{
    TempDir folder;
    auto disc = silentDisc(folder, 30, {{0, 0, 1}}, 3); // 3 Hz: 0 frames per buffer at 50 per second
    EngineHarness harness;
    harness.configure(disc, BufferReserve::fifteenSeconds, AudioBlock::fiftyPerSecond, BufferLevelGranularity::second,
                      false);
    harness.engine.reset(0);
    harness.engine.start();
    EXPECT_EQ(harness.ioQueue->pendingCount(), 0u);
    EXPECT_FALSE(harness.engine.snapshot().isIOPopulating);
}

TEST(AudioBufferEngine, TearDownOfAnUnconfiguredEngine)
{
    auto io = std::make_shared<ManualSerialQueue>("io");
    auto scheduling = std::make_shared<ManualSerialQueue>("scheduling");
    AudioBufferEngine engine(io, scheduling);
    ScopedLogCapture log;
    uint64_t before = engine.generation();
    engine.tearDown();
    EXPECT_EQ(log.lines("AudioBufferEngine"), Strings{"Tearing down buffering engine..."});
    auto snapshot = engine.snapshot();
    EXPECT_EQ(snapshot.buffersInMemory, 0);
    EXPECT_EQ(snapshot.currentlyScheduledBuffers, 0);
    EXPECT_EQ(snapshot.playbackPosition, 0);
    EXPECT_EQ(snapshot.currentBufferingPosition, 0);
    EXPECT_FALSE(snapshot.isConfigured);
    EXPECT_GT(engine.generation(), before);
    engine.start(); // unconfigured: nothing to read
    EXPECT_EQ(io->pendingCount(), 0u);
}

TEST(AudioBufferEngine, AfterASeekTheNodeStartsAfterOneHandOverOfWhatItWaitsFor)
{
    // The node waits for what the graph renders ahead of a clock-paced device (a ring's worth at the fastest rate):
    // several buffers. Handed to the scheduling queue one at a time, as a short queue is topped up, they woke that
    // queue once each before the node started; now what it waits for goes over in one piece.
    TempDir folder;
    auto disc = makeDisc({{writeWave(folder, "pattern.wav", 44100 * 3), 44100 * 3}}, {{0, 0, 1}});
    auto ioQueue = std::make_shared<ManualSerialQueue>("AudioBufferEngine.ioQueue");
    auto schedulingQueue = std::make_shared<ManualSerialQueue>("AudioBufferEngine.schedulingQueue");
    AudioEngine audio(std::make_shared<ManualClockDevice>(256));
    audio.connect(disc->processingFormat());
    audio.start();
    ASSERT_GT(audio.playerNode()->renderAheadFrames(), 4 * 882u);
    AudioBufferEngine engine(ioQueue, schedulingQueue);
    AudioBufferEngine::Configuration configuration;
    configuration.audioPlayerNode = audio.playerNode();
    configuration.disc = disc;
    configuration.dataReadSession = std::make_shared<AudioDiscData>(disc->audioFileURLs(), 0);
    configuration.dequeCapacity = AudioBufferEngine::reserveBufferCount(configuration.reserve, configuration.block) - 3;
    engine.configure(std::move(configuration));
    for (int64_t frame : {int64_t{0}, int64_t{44100}}) {
        engine.reset(frame);
        engine.startPlaying();
        ioQueue->runUntilIdle(); // the whole run; its hand-overs wait on the scheduling queue
        EXPECT_FALSE(audio.playerNode()->isPlaying());
        ASSERT_TRUE(schedulingQueue->runOne());
        EXPECT_TRUE(audio.playerNode()->isPlaying()) << "the node waited for another hand-over, at " << frame;
        schedulingQueue->runUntilIdle();
    }
    engine.tearDown();
    audio.stop();
}

TEST(AudioBufferEngine, ResetEmptiesTheEngineAndKeepsTheStorage)
{
    TempDir folder;
    auto wave = writeWave(folder, "pattern.wav", 44100 * 2);
    auto disc = makeDisc({{wave, 44100 * 2}}, {{0, 0, 1}});
    EngineHarness harness;
    harness.configure(disc, BufferReserve::fifteenSeconds, AudioBlock::fiftyPerSecond);
    harness.engine.reset(0);
    harness.engine.start();
    harness.pump();
    harness.audio.playerNode()->play();
    harness.render(1000);
    uint64_t generation = harness.engine.generation();
    // A run is queued when the reset comes.
    harness.engine.start();
    harness.engine.reset(50000);
    auto snapshot = harness.engine.snapshot();
    EXPECT_EQ(snapshot.dequeCount, 0u);
    EXPECT_EQ(snapshot.dequeStorage, 747u);
    EXPECT_EQ(snapshot.currentlyScheduledBuffers, 0);
    EXPECT_EQ(snapshot.buffersInMemory, 0);
    EXPECT_EQ(snapshot.playbackPosition, 50000);
    EXPECT_EQ(snapshot.currentBufferingPosition, 50000);
    EXPECT_GT(harness.engine.generation(), generation);

    // Reading and playing resume at the new frame, and the audio heard is that frame's.
    harness.engine.start();
    harness.pump();
    auto heard = harness.device->render(4);
    EXPECT_EQ(heard[0], 0.0f); // the reset stopped the node; the owner plays it again
    harness.audio.playerNode()->play();
    heard = harness.device->render(4);
    EXPECT_EQ(positionOfSample(heard[0]), 50000 % positionPeriod);
}

TEST(AudioBufferEngine, AReadThatFailsWithNothingBufferedIsTriedAgainAfterABackOff)
{
    // Nothing in memory to play while waiting: the retry must not wait for a buffer to be consumed. A throwing read
    // and a read that gives nothing are retried alike.
    for (bool throws : {true, false}) {
        TempDir folder;
        constexpr int64_t frames = 44100;
        auto wave = writeWave(folder, "pattern.wav", frames);
        auto disc = makeDisc({{wave, frames}}, {{0, 0, 1}});
        auto script = std::make_shared<ReadScript>();
        if (throws) {
            script->failNextReads(2);
        } else {
            script->giveNothingNextReads(2);
        }
        EngineHarness harness;
        harness.retryDelays = std::vector<std::chrono::milliseconds>(3);
        ScopedLogCapture log(LogLevel::error);
        harness.configure(disc, BufferReserve::fifteenSeconds, AudioBlock::fiftyPerSecond,
                          BufferLevelGranularity::second, true, scriptedStream(*disc, script));
        harness.engine.reset(0);
        harness.engine.start();
        ASSERT_TRUE(harness.pumpBounded());
        EXPECT_EQ(log.lines("AudioBufferEngine").size(), 2u) << throws; // one line per failed try
        auto snapshot = harness.engine.snapshot();
        EXPECT_EQ(snapshot.currentBufferingPosition, frames) << throws;
        EXPECT_FALSE(snapshot.readFailed);

        harness.audio.playerNode()->play();
        for (int i = 0; i < 10; ++i) {
            harness.render(882);
        }
        std::lock_guard lock(harness.mutex);
        ASSERT_EQ(harness.positions.size(), 10u);
        for (size_t i = 0; i < harness.positions.size(); ++i) {
            EXPECT_EQ(harness.positions[i], static_cast<int64_t>(i + 1) * 882);
        }
    }
}

TEST(AudioBufferEngine, RetriesWaitLongerEachTimeAndASeekOrNewJumpsCutTheWaitShort)
{
    // Real queues: the default waits, 1.75 s in all, come between the tries, never a busy loop.
    auto delays = AudioBufferEngine::defaultReadRetryDelays();
    EXPECT_EQ(delays.size(), 3u);
    EXPECT_GE(std::accumulate(delays.begin(), delays.end(), std::chrono::milliseconds(0)), std::chrono::seconds(1));

    TempDir folder;
    auto wave = writeWave(folder, "pattern.wav", 44100);
    auto disc = makeDisc({{wave, 44100}}, {{0, 0, 1}});
    auto script = std::make_shared<ReadScript>();
    script->failFrom(0);
    AudioBufferEngine engine(SerialQueue::make("AudioBufferEngine.ioQueue"),
                             SerialQueue::make("AudioBufferEngine.schedulingQueue"));
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<AudioBufferEngine::ReadFailure> failures;
    AudioBufferEngine::Configuration configuration;
    configuration.disc = disc;
    configuration.dataReadSession = scriptedStream(*disc, script);
    configuration.onReadFailed = [&](AudioBufferEngine::ReadFailure failure, uint64_t) {
        std::lock_guard lock(mutex);
        failures.push_back(std::move(failure));
        changed.notify_all();
    };
    engine.configure(std::move(configuration));
    ScopedLogCapture log(LogLevel::error);
    engine.reset(0);
    engine.start();
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(60), [&] { return !failures.empty(); }));
    }
    // Four tries of the buffer at 0, each after the wait before it; then the search for a readable frame.
    auto times = script->readTimes();
    ASSERT_GE(times.size(), 4u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_GE(times[i + 1] - times[i], delays[i]) << i;
    }
    EXPECT_EQ(failures[0].position, 0);
    EXPECT_EQ(failures[0].fileName, "pattern.wav");
    EXPECT_EQ(failures[0].description, "An audio file delivered fewer frames than it holds: it may have been changed or "
                                       "cut short since the disc was opened.");
    EXPECT_EQ(log.lines("AudioBufferEngine").size(), 4u);

    // A seek or new jumps during a long wait do not wait for it, and neither does reading at the new place or the new
    // way: the waiting run, abandoned, ends at once rather than keep the input queue until its wait is over. (New
    // jumps read on only where there is a node to play what they read.)
    auto device = std::make_shared<VirtualAudioDevice>();
    AudioEngine audio(device);
    audio.connect(disc->processingFormat());
    audio.start();
    struct Row {
        const char* what;
        std::function<void()> command;
        int64_t readsFrom;
    };
    const std::vector<Row> rows{
        {"a seek",
         [&] {
             engine.reset(4410);
             engine.start();
         },
         4410},
        {"new jumps", [&] { engine.setJumps({{22050, std::nullopt}}); }, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        AudioBufferEngine::Configuration patient;
        patient.audioPlayerNode = audio.playerNode();
        patient.disc = disc;
        patient.dataReadSession = scriptedStream(*disc, script);
        patient.readRetryDelays = {std::chrono::minutes(1)}; // twice what waitFor waits below
        engine.configure(std::move(patient));
        script->failFrom(0);
        const size_t linesBefore = log.lines("AudioBufferEngine").size();
        engine.reset(0);
        engine.start();
        // The failed try is logged just before the run hands over what it read and begins to wait.
        ASSERT_TRUE(waitFor([&] { return log.lines("AudioBufferEngine").size() > linesBefore; }));
        script->failFrom(std::nullopt);
        auto command = std::async(std::launch::async, row.command);
        EXPECT_EQ(command.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        EXPECT_TRUE(waitFor([&] { return engine.snapshot().currentBufferingPosition > row.readsFrom; }))
            << "reading after " << row.what << " waited for the back-off of the run before it";
        engine.tearDown();
    }
}

TEST(AudioBufferEngine, FramesThatStayUnreadableAreSkippedAsSilenceOrEndReading)
{
    TempDir folder;
    constexpr int64_t frames = 44100;
    auto wave = writeWave(folder, "pattern.wav", frames);
    auto disc = makeDisc({{wave, frames}}, {{0, 0, 1}});

    // A stretch that never reads (frames 20000 to 29999) inside readable audio: it plays as silence, everything
    // around it in its place.
    {
        EngineHarness harness;
        harness.retryDelays = std::vector<std::chrono::milliseconds>(3);
        harness.configure(disc, BufferReserve::fifteenSeconds, AudioBlock::fiftyPerSecond,
                          BufferLevelGranularity::second, true,
                          holeyStream(*disc, std::make_shared<ReadHole>(20000, 30000)));
        ScopedLogCapture log(LogLevel::error);
        harness.engine.reset(0);
        harness.engine.start();
        ASSERT_TRUE(harness.pumpBounded());
        EXPECT_EQ(harness.engine.snapshot().currentBufferingPosition, frames);
        auto lines = log.lines("AudioBufferEngine");
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "Frames 20000 to 29999 could not be read; they play as silence.");

        harness.audio.playerNode()->play();
        auto heard = harness.play(frames);
        for (int64_t frame = 0; frame < frames - 1; ++frame) {
            float left = heard[static_cast<size_t>(frame) * 2];
            if (frame >= 20000 && frame < 30000) {
                ASSERT_EQ(left, 0.0f) << frame;
            } else {
                ASSERT_EQ(positionOfSample(left), frame % positionPeriod) << frame;
            }
        }
    }

    // Nothing readable follows (a file cut short): what lies before plays, then reading stops there and the
    // failure is reported once that has played, not before.
    {
        auto script = std::make_shared<ReadScript>();
        script->failFrom(30000);
        EngineHarness harness;
        harness.retryDelays = std::vector<std::chrono::milliseconds>(3);
        std::vector<AudioBufferEngine::ReadFailure> failures;
        harness.onReadFailed = [&](AudioBufferEngine::ReadFailure failure) { failures.push_back(failure); };
        harness.configure(disc, BufferReserve::fifteenSeconds, AudioBlock::fiftyPerSecond,
                          BufferLevelGranularity::second, true, scriptedStream(*disc, script));
        harness.engine.reset(0);
        harness.engine.start();
        ASSERT_TRUE(harness.pumpBounded());
        auto snapshot = harness.engine.snapshot();
        EXPECT_EQ(snapshot.currentBufferingPosition, 30000);
        EXPECT_TRUE(snapshot.readFailed);
        EXPECT_TRUE(failures.empty());
        harness.audio.playerNode()->play();
        harness.play(29000);
        EXPECT_TRUE(failures.empty());
        harness.play(2000);
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_EQ(failures[0].position, 30000);
        EXPECT_EQ(failures[0].fileName, "pattern.wav");
        harness.play(2000);
        EXPECT_EQ(failures.size(), 1u); // once
        // A seek reads again.
        script->failFrom(std::nullopt);
        harness.engine.reset(40000);
        harness.engine.start();
        ASSERT_TRUE(harness.pumpBounded());
        EXPECT_FALSE(harness.engine.snapshot().readFailed);
        EXPECT_EQ(harness.engine.snapshot().currentBufferingPosition, frames);
    }
}

// Damage that lasts longer than a second is reported, not skipped: reading stops at its start after a few reads
// have looked for where it ends. (Each such read into a damaged compressed file is a search through the damage;
// megabytes of it kept the player silent and "playing" for most of a minute.) Shorter damage plays as silence.
TEST(AudioBufferEngine, DamageLongerThanASecondEndsReadingAfterAFewReads)
{
    TempDir folder;
    constexpr int64_t frames = 44100 * 3;
    auto wave = writeWave(folder, "pattern.wav", frames);
    auto disc = makeDisc({{wave, frames}}, {{0, 0, 1}});
    struct Row {
        int64_t holeFrames;
        bool skipped;
    };
    for (auto row : {Row{39690, true}, Row{66150, false}, Row{frames - 20000, false}}) {
        SCOPED_TRACE(row.holeFrames);
        const int64_t holeEnd = 20000 + row.holeFrames;
        auto hole = std::make_shared<ReadHole>(20000, holeEnd);
        EngineHarness harness;
        harness.retryDelays = std::vector<std::chrono::milliseconds>(3);
        std::vector<AudioBufferEngine::ReadFailure> failures;
        harness.onReadFailed = [&](AudioBufferEngine::ReadFailure failure) { failures.push_back(failure); };
        harness.configure(disc, BufferReserve::fifteenSeconds, AudioBlock::fiftyPerSecond,
                          BufferLevelGranularity::second, true, holeyStream(*disc, hole));
        harness.engine.reset(0);
        harness.engine.start();
        ASSERT_TRUE(harness.pumpBounded());
        auto snapshot = harness.engine.snapshot();
        if (row.skipped) {
            EXPECT_FALSE(snapshot.readFailed);
            EXPECT_EQ(snapshot.currentBufferingPosition, frames);
            continue;
        }
        EXPECT_TRUE(snapshot.readFailed);
        EXPECT_EQ(snapshot.currentBufferingPosition, 20000);
        EXPECT_LE(hole->readsPastStart.load(), ReadAheadRun::skipSearchReads);
        harness.audio.playerNode()->play();
        harness.play(22050);
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_EQ(failures[0].position, 20000);
        EXPECT_EQ(failures[0].fileName, "pattern.wav");
    }
}

namespace {

/// A scheduling queue that can hold back what the population run hands to it, and counts the syncs of others,
/// to replay the race of a reset with a run that is still reading.
class HoldingQueue final : public SerialQueue {
public:
    HoldingQueue(std::shared_ptr<SerialQueue> inner, std::shared_ptr<SerialQueue> ioQueue)
        : SerialQueue(inner->label()), inner_(std::move(inner)), ioQueue_(std::move(ioQueue))
    {
    }

    void async(Work work) override
    {
        {
            std::lock_guard lock(mutex_);
            if (holding_ && ioQueue_->isCurrent()) {
                held_.push_back(std::move(work));
                return;
            }
        }
        inner_->async(std::move(work));
    }

    void asyncAfter(std::chrono::steady_clock::duration delay, Work work) override
    {
        inner_->asyncAfter(delay, std::move(work));
    }

    void sync(const Work& work) override
    {
        inner_->sync(work);
        if (!ioQueue_->isCurrent()) {
            std::lock_guard lock(mutex_);
            ++otherSyncs_;
            changed_.notify_all();
        }
    }

    bool isCurrent() const override { return inner_->isCurrent(); }

    int otherSyncs()
    {
        std::lock_guard lock(mutex_);
        return otherSyncs_;
    }
    void waitForOtherSyncs(int count)
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return otherSyncs_ >= count; });
    }
    void hold()
    {
        std::lock_guard lock(mutex_);
        holding_ = true;
    }
    /// Hands the held work on, in order.
    size_t release()
    {
        std::deque<Work> held;
        {
            std::lock_guard lock(mutex_);
            holding_ = false;
            held.swap(held_);
        }
        for (auto& work : held) {
            inner_->async(std::move(work));
        }
        return held.size();
    }

private:
    std::shared_ptr<SerialQueue> inner_;
    std::shared_ptr<SerialQueue> ioQueue_;
    std::mutex mutex_; // protects the fields below
    std::condition_variable changed_;
    bool holding_ = false;
    int otherSyncs_ = 0;
    std::deque<Work> held_;
};

} // namespace

TEST(AudioBufferEngine, AResetWhileAReadIsBlockedPlaysNothingOfBeforeIt)
{
    TempDir folder;
    constexpr int64_t frames = 44100 * 4;
    auto wave = writeWave(folder, "pattern.wav", frames);
    auto disc = makeDisc({{wave, frames}}, {{0, 0, 1}});
    auto device = std::make_shared<VirtualAudioDevice>();
    AudioEngine audio(device);
    audio.connect(disc->processingFormat());
    audio.start();
    auto io = SerialQueue::make("AudioBufferEngine.ioQueue");
    auto scheduling = std::make_shared<HoldingQueue>(SerialQueue::make("AudioBufferEngine.schedulingQueue"), io);
    AudioBufferEngine engine(io, scheduling);

    std::mutex mutex; // protects positions and firstSamples
    std::vector<int64_t> positions;
    std::vector<int64_t> firstSamples;
    AudioBufferEngine::Configuration configuration;
    configuration.audioPlayerNode = audio.playerNode();
    configuration.disc = disc;
    auto script = std::make_shared<ReadScript>();
    configuration.dataReadSession = scriptedStream(*disc, script);
    configuration.onAbsolutePositionChanged = [&](int64_t position, std::optional<int64_t>, uint64_t) {
        std::lock_guard lock(mutex);
        positions.push_back(position);
    };
    configuration.onBufferConsumed = [&](std::shared_ptr<PcmBuffer> buffer, uint64_t) {
        std::lock_guard lock(mutex);
        firstSamples.push_back(positionOfSample(buffer->channelData(0)[0]));
    };
    engine.configure(std::move(configuration));

    // The run's first read blocks inside the reader.
    script->armGate();
    engine.reset(0);
    engine.start();
    script->waitUntilBlocked();

    // A seek begins on another thread. Once it has emptied the scheduling side (it is resetting by then), the read
    // finishes at the old position, after the seek has returned: the abandoned run drops what it read and hands
    // nothing over.
    scheduling->hold();
    int syncsBefore = scheduling->otherSyncs();
    std::thread seek([&] { engine.reset(88200); });
    scheduling->waitForOtherSyncs(syncsBefore + 1);
    script->open();
    seek.join();
    io->sync([] {}); // the abandoned run has ended
    EXPECT_EQ(scheduling->release(), 0u) << "the abandoned run handed what it read over";

    engine.start();
    // Let reading settle: a snapshot waits behind the work queued so far.
    while (engine.snapshot().isIOPopulating) {
        io->sync([] {});
    }
    audio.playerNode()->play();
    auto heard = device->render(2000);
    audio.waitForCompletions();
    engine.snapshot();
    EXPECT_EQ(positionOfSample(heard[0]), 88200 % positionPeriod);
    std::lock_guard lock(mutex);
    ASSERT_GE(positions.size(), 2u);
    EXPECT_EQ(positions[0], 88200 + 882);
    EXPECT_EQ(positions[1], 88200 + 2 * 882);
    EXPECT_EQ(firstSamples[0], 88200 % positionPeriod);
    engine.tearDown();
}

TEST(AudioBufferEngine, AStalledReadIsReportedOnceWhenPlaybackRunsDryAndPlaybackGoesOnWhenItAnswers)
{
    // Four seconds of frames that name themselves. The file's second read-ahead chunk (from frame 65525 on) does not
    // come until the test lets it: the engine plays what it has, runs dry, and waits.
    TempDir folder;
    constexpr int64_t frames = 4 * 44100;
    auto disc = makeDisc({{writeIndexedWave(folder, "stalled.wav", frames), frames}}, {{0, 0, 1}});
    EngineHarness harness;
    harness.configure(disc, BufferReserve::fifteenSeconds, AudioBlock::fiftyPerSecond);
    SystemReadProbe probe;
    probe.holdNextRead("stalled.wav", 44 + static_cast<off_t>(ReadAheadFile::chunkSize));
    ScopedLogCapture log(LogLevel::error);

    harness.engine.reset(0);
    // Time passes before the reads begin: the log tells how long the held read took, from its own start.
    harness.clock->advance(std::chrono::seconds(3));
    harness.engine.start();
    // The input queue's run blocks in the held read, on a thread of its own; the test plays the rest.
    ReadingThread reading(probe, *harness.ioQueue);
    probe.waitUntilHeld();
    const auto heldAt = std::chrono::system_clock::now();
    harness.audio.playerNode()->play();
    std::vector<float> heard;
    auto play = [&](int64_t count) {
        for (int64_t done = 0; done < count; done += 441) {
            auto played = harness.device->render(441);
            heard.insert(heard.end(), played.begin(), played.end());
            harness.audio.waitForCompletions();
            harness.schedulingQueue->runUntilIdle();
        }
    };
    auto stalls = [&] {
        std::lock_guard lock(harness.mutex);
        return harness.stalls;
    };
    // Everything read before the held read plays; then silence, reported once, however long it lasts.
    play(3 * 44100);
    ASSERT_EQ(stalls().size(), 1u);
    ASSERT_TRUE(stalls()[0]);
    EXPECT_EQ(stalls()[0]->fileName, "stalled.wav");
    EXPECT_LE(stalls()[0]->since, heldAt);
    EXPECT_TRUE(harness.engine.snapshot().readStalled);
    const auto lines = log.lines("AudioBufferEngine");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("Waiting for stalled.wav since ", 0), 0u) << lines[0];
    const std::vector<int64_t> beforeAnswer = indexedFrames(heard);
    ASSERT_FALSE(beforeAnswer.empty());
    EXPECT_LT(beforeAnswer.back(), 65536);

    // The file answers 0.7 s after the read began: the stall ends, once, and the rest plays on from the frame after
    // the last one heard.
    harness.clock->advance(std::chrono::milliseconds(700));
    probe.release();
    reading.join();
    harness.pump();
    ASSERT_EQ(stalls().size(), 2u);
    EXPECT_FALSE(stalls()[1]);
    EXPECT_FALSE(harness.engine.snapshot().readStalled);
    ASSERT_EQ(log.lines("AudioBufferEngine").size(), 2u);
    EXPECT_NE(log.lines("AudioBufferEngine")[1].find("stalled.wav answered after 0.7 s."), std::string::npos)
        << log.lines("AudioBufferEngine")[1];
    for (int round = 0; round < 100 && harness.engine.snapshot().playbackPosition < frames; ++round) {
        play(4410);
        harness.pump();
    }
    std::vector<int64_t> expected(static_cast<size_t>(frames));
    std::iota(expected.begin(), expected.end(), int64_t{0});
    EXPECT_EQ(runsOf(indexedFrames(heard)), runsOf(expected));
    EXPECT_EQ(stalls().size(), 2u);
}

TEST(AudioBufferEngine, AReadThatKeepsTheNodeFromStartingIsReportedOnceItHasLastedAWhile)
{
    // Play from the start while the file's first read does not come, as a disk that went to sleep while the player
    // stood still: the node waits to start, and the read is told once the listener has waited startStallGrace.
    TempDir folder;
    constexpr int64_t frames = 2 * 44100;
    auto disc = makeDisc({{writeIndexedWave(folder, "asleep.wav", frames), frames}}, {{0, 0, 1}});
    EngineHarness harness;
    harness.configure(disc, BufferReserve::fifteenSeconds, AudioBlock::fiftyPerSecond,
                      BufferLevelGranularity::second, true,
                      std::make_shared<AudioDiscData>(disc->audioFileURLs(), 0, AudioDiscData::FileOpener{},
                                                      AudioDiscData::Readers::keptOpen));
    SystemReadProbe probe;
    probe.holdNextRead("asleep.wav");
    ScopedLogCapture log(LogLevel::error);
    auto stalls = [&] {
        std::lock_guard lock(harness.mutex);
        return harness.stalls;
    };

    harness.engine.reset(0);
    harness.engine.startPlaying();
    ReadingThread reading(probe, *harness.ioQueue);
    probe.waitUntilHeld();
    harness.schedulingQueue->runUntilIdle();
    EXPECT_TRUE(stalls().empty()) << "told before the listener has waited a while";
    harness.clock->advance(AudioBufferEngine::startStallGrace - std::chrono::milliseconds(1));
    EXPECT_EQ(harness.schedulingQueue->letDelaysPass(), 1u);
    harness.schedulingQueue->runUntilIdle();
    EXPECT_TRUE(stalls().empty()) << "told before the listener has waited startStallGrace";
    harness.clock->advance(std::chrono::milliseconds(1));
    EXPECT_EQ(harness.schedulingQueue->letDelaysPass(), 1u) << "looked at again once the grace is over";
    harness.schedulingQueue->runUntilIdle();
    ASSERT_EQ(stalls().size(), 1u);
    ASSERT_TRUE(stalls()[0]);
    EXPECT_EQ(stalls()[0]->fileName, "asleep.wav");
    ASSERT_EQ(log.lines("AudioBufferEngine").size(), 1u);
    EXPECT_EQ(log.lines("AudioBufferEngine")[0].rfind("Waiting for asleep.wav since ", 0), 0u);

    probe.release();
    reading.join();
    harness.pump();
    ASSERT_EQ(stalls().size(), 2u);
    EXPECT_FALSE(stalls()[1]);
    std::vector<float> heard;
    for (int round = 0; round < 100 && harness.engine.snapshot().playbackPosition < frames; ++round) {
        auto played = harness.play(4410);
        heard.insert(heard.end(), played.begin(), played.end());
    }
    std::vector<int64_t> expected(static_cast<size_t>(frames));
    std::iota(expected.begin(), expected.end(), int64_t{0});
    EXPECT_EQ(runsOf(indexedFrames(heard)), runsOf(expected));
    // Every later read came while the node played what was read before it: none was told.
    EXPECT_EQ(stalls().size(), 2u);
}

TEST(AudioBufferEngine, AReadThatDoesNotReturnIsLeftBehindAndTheEngineCanGoMeanwhile)
{
    // The file's second read-ahead piece does not come, as on a share that lost its server. A seek, new jumps, a
    // tear-down and the engine's end all take effect while the read is held (each on the owner's thread, which a wait
    // on the read would keep for good; a watchdog fails the test instead); the listener hears the same file awaited
    // after the seek; and the thread held inside the read, once it returns, lets the stream go without touching the
    // engine that went meanwhile.
    TempDir folder;
    constexpr int64_t frames = 4 * 44100;
    auto disc = makeDisc({{writeIndexedWave(folder, "held.wav", frames), frames}}, {{0, 0, 1}});
    auto device = std::make_shared<VirtualAudioDevice>();
    AudioEngine audio(device);
    audio.connect(disc->processingFormat());
    audio.start();
    auto engine = std::make_unique<AudioBufferEngine>();
    auto stream = std::make_shared<AudioDiscData>(disc->audioFileURLs(), 0, AudioDiscData::FileOpener{},
                                                  AudioDiscData::Readers::keptOpen);
    const std::weak_ptr<AudioDiscData> streamLeft = stream;
    std::mutex mutex; // protects stalls
    std::vector<std::optional<AudioBufferEngine::ReadStall>> stalls;
    AudioBufferEngine::Configuration configuration;
    configuration.audioPlayerNode = audio.playerNode();
    configuration.disc = disc;
    configuration.dataReadSession = std::move(stream);
    configuration.onReadStalled = [&](std::optional<AudioBufferEngine::ReadStall> stall, uint64_t) {
        std::lock_guard lock(mutex);
        stalls.push_back(std::move(stall));
    };
    engine->configure(std::move(configuration));
    SystemReadProbe probe;
    probe.holdNextRead("held.wav", 44 + static_cast<off_t>(ReadAheadFile::chunkSize));
    ScopedLogCapture log(LogLevel::error);
    engine->reset(0);
    engine->start();
    probe.waitUntilHeld();

    auto answers = [&](const std::string& what, const std::function<void()>& command) {
        auto done = std::async(std::launch::async, command);
        if (done.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            ADD_FAILURE() << what << " waited for the held read";
            probe.release();
            done.wait();
            return false;
        }
        EXPECT_TRUE(probe.isHolding()) << what;
        return true;
    };
    ASSERT_TRUE(answers("a seek", [&] {
        engine->reset(88200);
        engine->startPlaying();
    }));
    // The run after the seek needs the stream the held read is in: it waits for that read, and so does the listener,
    // who is told which file is awaited once the node has waited a while to start.
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard lock(mutex);
        return !stalls.empty();
    }));
    {
        std::lock_guard lock(mutex);
        ASSERT_TRUE(stalls[0]);
        EXPECT_EQ(stalls[0]->fileName, "held.wav");
    }
    const auto lines = log.lines("AudioBufferEngine");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].rfind("Waiting for held.wav since ", 0), 0u) << lines[0];
    ASSERT_TRUE(answers("new jumps", [&] { engine->setJumps({{2 * 44100, 0}}); }));
    ASSERT_TRUE(answers("a tear-down", [&] { engine->tearDown(); }));
    EXPECT_FALSE(streamLeft.expired()) << "the stream went away under the read held in it";
    ASSERT_TRUE(answers("the engine's end", [&] { engine.reset(); }));

    probe.release();
    EXPECT_TRUE(waitFor([&] { return streamLeft.expired(); })) << "the thread of the held read kept the stream";
    probe.waitUntilNoReadInProgress();
}

TEST(AudioBufferEngine, AnEngineThatEndsWhileItsOwnReadIsHeldDoesNotWaitForIt)
{
    // No reset or tear-down first: the engine's own input queue is inside the held read when it ends. Its thread is
    // left to end by itself once the read returns, holding the stream until then.
    TempDir folder;
    constexpr int64_t frames = 4 * 44100;
    auto disc = makeDisc({{writeIndexedWave(folder, "held.wav", frames), frames}}, {{0, 0, 1}});
    auto engine = std::make_unique<AudioBufferEngine>();
    auto stream = std::make_shared<AudioDiscData>(disc->audioFileURLs(), 0, AudioDiscData::FileOpener{},
                                                  AudioDiscData::Readers::keptOpen);
    const std::weak_ptr<AudioDiscData> streamLeft = stream;
    AudioBufferEngine::Configuration configuration;
    configuration.disc = disc;
    configuration.dataReadSession = std::move(stream);
    engine->configure(std::move(configuration));
    SystemReadProbe probe;
    probe.holdNextRead("held.wav", 44 + static_cast<off_t>(ReadAheadFile::chunkSize));
    engine->reset(0);
    engine->start();
    probe.waitUntilHeld();
    auto ended = std::async(std::launch::async, [&] { engine.reset(); });
    const bool endedInTime = ended.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    EXPECT_TRUE(endedInTime) << "the engine's end waited for the held read";
    EXPECT_TRUE(probe.isHolding());
    EXPECT_FALSE(streamLeft.expired()) << "the stream went away under the read held in it";
    probe.release();
    ended.wait();
    EXPECT_TRUE(waitFor([&] { return streamLeft.expired(); })) << "the thread of the held read kept the stream";
    probe.waitUntilNoReadInProgress();
}
