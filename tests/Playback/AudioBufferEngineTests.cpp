#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>

#include "PlivonKit/Disc/AudioDiscData.h"
#include "PlivonKit/Platform/AudioEngine.h"
#include "PlivonKit/Platform/Logger.h"
#include "PlivonKit/Platform/ManualSerialQueue.h"
#include "PlivonKit/Platform/VirtualAudioDevice.h"
#include "PlivonKit/Playback/AudioBufferEngine.h"
#include "tests/support/PlaybackTestSupport.h"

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
    AudioBufferEngine engine{ioQueue, schedulingQueue};

    std::mutex mutex; // protects the records below (events arrive on the scheduling queue)
    std::vector<uint32_t> consumedLengths;
    std::vector<int64_t> positions;
    std::vector<double> levels;
    std::vector<uint64_t> generations;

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
        configuration.onAbsolutePositionChanged = [this](int64_t position, uint64_t) {
            std::lock_guard lock(mutex);
            positions.push_back(position);
        };
        configuration.onBufferingLevelChanged = [this](double level, Timecode, uint64_t) {
            std::lock_guard lock(mutex);
            levels.push_back(level);
        };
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

    // One consumed buffer frees one place; reading resumes and fills it.
    harness.audio.playerNode()->play();
    harness.render(882);
    snapshot = harness.engine.snapshot();
    EXPECT_EQ(snapshot.buffersInMemory, 750);
    EXPECT_EQ(snapshot.playbackPosition, 882);
    EXPECT_EQ(snapshot.currentBufferingPosition, 751 * 882);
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

TEST(AudioBufferEngine, AFailedReadIsRetriedOnlyAfterBuffersPlay)
{
    TempDir folder;
    constexpr int64_t frames = 44100;
    auto wave = writeWave(folder, "pattern.wav", frames);
    auto disc = makeDisc({{wave, frames}}, {{0, 0, 1}});
    auto script = std::make_shared<ReadScript>();
    script->failFrom(22050); // the 26th buffer cannot be read
    EngineHarness harness;
    ScopedLogCapture log(LogLevel::error);
    harness.configure(disc, BufferReserve::fifteenSeconds, AudioBlock::fiftyPerSecond, BufferLevelGranularity::second,
                      true, scriptedStream(*disc, script));
    harness.engine.reset(0);
    harness.engine.start();
    // Bounded pumping: retrying at once would never let the queues become idle.
    ASSERT_TRUE(harness.pumpBounded());
    EXPECT_EQ(log.lines("AudioBufferEngine"), Strings{"The operation couldn't be completed. (AudioDiscDataError."
                                                      "errorWhileReadingAudioFile)"});
    auto snapshot = harness.engine.snapshot();
    EXPECT_FALSE(snapshot.isIOPopulating);
    EXPECT_EQ(snapshot.currentBufferingPosition, 22050);
    EXPECT_EQ(snapshot.buffersInMemory, 25);

    // Each consumed buffer lets the wait run down; the waits double (1, 2, 4, 8 buffers...), so the lines stay few.
    harness.audio.playerNode()->play();
    for (int i = 0; i < 24; ++i) {
        harness.device->render(882);
        harness.audio.waitForCompletions();
        ASSERT_TRUE(harness.pumpBounded());
    }
    EXPECT_EQ(log.lines("AudioBufferEngine").size(), 5u); // the first failure and retries after 1, 2, 4 and 8
    EXPECT_EQ(harness.engine.snapshot().currentBufferingPosition, 22050);

    // The last retry comes with the last buffer in memory; the file reads again by then, and reading goes on
    // where it stopped, every buffer in its place.
    script->failFrom(std::nullopt);
    harness.render(882);
    EXPECT_EQ(log.lines("AudioBufferEngine").size(), 5u);
    EXPECT_GT(harness.engine.snapshot().currentBufferingPosition, 22050);
    for (int i = 0; i < 10; ++i) {
        harness.render(882);
    }
    std::lock_guard lock(harness.mutex);
    ASSERT_GE(harness.positions.size(), 30u);
    for (size_t i = 0; i < harness.positions.size(); ++i) {
        EXPECT_EQ(harness.positions[i], static_cast<int64_t>(i + 1) * 882);
    }
}

TEST(AudioBufferEngine, AReadThatGivesNothingEndsTheRunAsAnError)
{
    TempDir folder;
    auto wave = writeWave(folder, "pattern.wav", 44100);
    auto disc = makeDisc({{wave, 44100}}, {{0, 0, 1}});
    auto script = std::make_shared<ReadScript>();
    script->giveNothingFrom(8820);
    EngineHarness harness;
    ScopedLogCapture log(LogLevel::error);
    harness.configure(disc, BufferReserve::fifteenSeconds, AudioBlock::fiftyPerSecond, BufferLevelGranularity::second,
                      false, scriptedStream(*disc, script));
    harness.engine.reset(0);
    harness.engine.start();
    ASSERT_TRUE(harness.pumpBounded());
    EXPECT_EQ(harness.engine.snapshot().currentBufferingPosition, 8820);
    EXPECT_EQ(log.lines("AudioBufferEngine").size(), 1u);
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
    configuration.onAbsolutePositionChanged = [&](int64_t position, uint64_t) {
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
    // finishes at the old position, and the run's buffer reaches the scheduling queue after the seek has returned.
    scheduling->hold();
    int syncsBefore = scheduling->otherSyncs();
    std::thread seek([&] { engine.reset(88200); });
    scheduling->waitForOtherSyncs(syncsBefore + 1);
    script->open();
    seek.join();
    EXPECT_GE(scheduling->release(), 2u); // the stale buffer and the end of its run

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
