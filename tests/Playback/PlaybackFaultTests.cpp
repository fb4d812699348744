// The player against faults a listener would hear or see: unreadable audio, a disc whose stream cannot be made, and
// what is heard on a device paced by the clock, or through a sound server, across repeat, a seek and the end.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <numeric>
#include <string>
#include <thread>

#include "PlivonKit/Audio/AudioEngine.h"
#include "PlivonKit/Audio/PlayerNode.h"
#include "PlivonKit/Audio/PulseAudioDevice.h"
#include "PlivonKit/Audio/VirtualAudioDevice.h"
#include "PlivonKit/Platform/FileError.h"
#include "PlivonKit/Platform/Logger.h"
#include "PlivonKit/Platform/LoopMainExecutor.h"
#include "PlivonKit/Platform/ManualMainExecutor.h"
#include "PlivonKit/Platform/ManualSerialQueue.h"
#include "PlivonKit/Platform/ReadAheadFile.h"
#include "PlivonKit/Playback/AudioDiscPlayer.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/PlaybackTestSupport.h"
#include "tests/support/PlayerOnALoop.h"
#include "tests/support/SoundServerTest.h"
#include "tests/support/SystemReadProbe.h"
#include "tests/support/TestAudioDevices.h"

using namespace PlivonKit;
using namespace PlivonTest;
using State = AudioDiscPlayer::State;
using Strings = std::vector<std::string>;

namespace {

Strings only(const Strings& events, const std::string& prefix)
{
    Strings kept;
    std::copy_if(events.begin(), events.end(), std::back_inserter(kept),
                 [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
    return kept;
}

/// The position pattern as 16-bit stereo FLAC in blocks of 4096 frames, optionally damaged by `damage`.
std::filesystem::path writePatternFlac(const TempDir& folder, const std::string& name, int64_t frames,
                                       const std::function<Bytes(const FlacStream&)>& damage = {})
{
    FlacSpec spec;
    spec.blockSize = 4096;
    auto stream = encodeFlac(positionPatternChannels(frames), 16, spec);
    return folder.write(name, damage ? damage(stream) : stream.bytes);
}

/// Plays on the harness until the player stops (or `limit` frames have played); answers the heard left samples.
std::vector<float> playUntilStopped(PlayerHarness& harness, int64_t limit)
{
    std::vector<float> left;
    for (int64_t played = 0; played < limit && harness.player->state() != State::stopped; played += 441) {
        auto output = harness.device->render(441);
        for (size_t i = 0; i < output.size(); i += 2) {
            left.push_back(output[i]);
        }
        harness.player->audioEngine()->waitForCompletions();
        harness.pump();
    }
    return left;
}

/// Where the last `count` frames before each place `last` was played differ from the disc's, as "at <place>, frame
/// <frame>"; empty when every one of them arrived bit for bit.
std::vector<std::string> cutEnds(const std::vector<float>& played, int64_t last, int64_t count)
{
    std::vector<std::string> faults;
    for (size_t at = 0; at + 1 < played.size(); at += 2) {
        if (indexedFrame(played[at], played[at + 1]) != last) {
            continue;
        }
        for (int64_t back = 0; back < count; ++back) {
            size_t sample = at - static_cast<size_t>(back) * 2;
            if (back * 2 > static_cast<int64_t>(at) || played[sample] != indexedLeft(last - back) ||
                played[sample + 1] != indexedRight(last - back)) {
                faults.push_back("at " + std::to_string(at / 2) + ", frame " + std::to_string(last - back));
                break;
            }
        }
    }
    return faults;
}

} // namespace

TEST(PlaybackFaults, ADamagedFlacBlockPlaysAsSilenceAndPlaybackGoesOn)
{
    // Block 5 (frames 20480 to 24575) no longer matches its checksum. Reading it fails however often it is tried;
    // the blocks around it read.
    TempDir folder;
    constexpr int64_t frames = 44100;
    auto flac = writePatternFlac(folder, "damaged.flac", frames,
                                 [](const FlacStream& stream) { return FlacDamage::flippedByte(stream, 5); });
    PlayerHarness harness;
    harness.record();
    ScopedLogCapture log(LogLevel::error);
    harness.player->insertDisc(makeDisc({{flac, frames}}, {{0, 0, 1}}), true);
    harness.pump();
    auto heard = playUntilStopped(harness, 4 * frames);

    ASSERT_EQ(harness.player->state(), State::stopped) << "playback stalled at the damaged block";
    EXPECT_EQ(harness.player->error(), AudioDiscPlayerError::noError);
    EXPECT_EQ(only(harness.takeEvents(), "state"), (Strings{"state playing", "state stopped"}));
    // Everything from the first frame to the last, in its place; the damaged block silent.
    auto first = std::find_if(heard.begin(), heard.end(), [](float sample) { return sample != 0.0f; });
    ASSERT_NE(first, heard.end());
    size_t start = static_cast<size_t>(first - heard.begin()) - 1; // frame 0's sample is 0 itself
    for (int64_t frame = 1; frame < frames - 1; ++frame) {
        ASSERT_LT(start + static_cast<size_t>(frame), heard.size());
        float sample = heard[start + static_cast<size_t>(frame)];
        if (frame >= 20480 && frame < 24576) {
            ASSERT_EQ(sample, 0.0f) << frame;
        } else {
            ASSERT_EQ(positionOfSample(sample), frame % positionPeriod) << frame;
        }
    }
    auto lines = log.lines("AudioBufferEngine");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Frames 20480 to 24575 could not be read; they play as silence."),
              lines.end());
}

TEST(PlaybackFaults, AStalledDiskIsToldWhilePlaybackWaitsAndPlaybackGoesOnWhenItAnswers)
{
    // The disc's file stops answering at its second read-ahead chunk, as a disk that went to sleep or a network
    // share that went away would, and answers again later.
    TempDir folder;
    constexpr int64_t frames = 4 * 44100;
    auto wave = writeIndexedWave(folder, "stalled.wav", frames);
    PlayerHarness harness;
    harness.record();
    SystemReadProbe probe;
    probe.holdNextRead("stalled.wav", 44 + static_cast<off_t>(ReadAheadFile::chunkSize));
    harness.player->insertDisc(makeDisc({{wave, frames}}, {{0, 0, 1}}), true);
    // The reading run blocks on a thread of its own; meanwhile the test runs the other queues and plays.
    std::thread reading([&] { harness.ioQueue->runUntilIdle(); });
    probe.waitUntilHeld();
    std::vector<float> heard;
    // Plays `count` frames; the input queue's work runs here too once no thread of its own runs it.
    auto play = [&](int64_t count, bool readHere) {
        for (int64_t done = 0; done < count; done += 441) {
            auto output = harness.device->render(441);
            heard.insert(heard.end(), output.begin(), output.end());
            harness.player->audioEngine()->waitForCompletions();
            if (readHere) {
                harness.pump();
            } else {
                while (harness.schedulingQueue->runUntilIdle() + harness.main->runUntilIdle() > 0) {
                }
            }
        }
    };
    play(3 * 44100, false);
    auto events = harness.takeEvents();
    EXPECT_EQ(only(events, "stall"), Strings{"stalled stalled.wav"});
    EXPECT_EQ(harness.player->state(), State::playing);
    // The time stands still at the last frame heard, before the frames the held read brings.
    const int64_t waitingAt = harness.player->absolutePosition();
    EXPECT_LT(waitingAt, 65536);
    play(44100, false);
    EXPECT_EQ(harness.player->absolutePosition(), waitingAt);
    EXPECT_TRUE(only(harness.takeEvents(), "stall").empty()) << "told once";

    probe.release();
    reading.join();
    harness.pump();
    EXPECT_EQ(only(harness.takeEvents(), "stall"), Strings{"stall ended"});
    for (int round = 0; round < 100 && harness.player->state() == State::playing; ++round) {
        play(4410, true);
    }
    EXPECT_EQ(harness.player->state(), State::stopped);
    EXPECT_EQ(harness.player->error(), AudioDiscPlayerError::noError);
    std::vector<int64_t> expected(static_cast<size_t>(frames));
    std::iota(expected.begin(), expected.end(), int64_t{0});
    EXPECT_EQ(runsOf(indexedFrames(heard)), runsOf(expected));
}

TEST(PlaybackFaults, AFlacShorterThanItsHeaderPlaysToItsRealEndAndStopsThere)
{
    // The header states two seconds; the file ends at block 10 (frame 40960), inside that block or right after it.
    // The disc keeps the length the header states (its tracks lie where the sheet puts them); playback plays every
    // frame the file holds, stops at its end, and says so, without offering a later position that no file holds.
    constexpr int64_t frames = 88200;
    FlacSpec spec;
    spec.blockSize = 4096;
    const auto stream = encodeFlac(positionPatternChannels(frames), 16, spec);
    for (const auto& [name, bytes] : {std::pair{"cut inside a block", FlacDamage::truncatedAudio(stream, 10)},
                                      std::pair{"cut after a block", stream.upToFrame(10)}}) {
        SCOPED_TRACE(name);
        TempDir folder;
        auto flac = folder.write("cut.flac", bytes);
        PlayerHarness harness;
        harness.record();
        ScopedLogCapture log(LogLevel::error);
        harness.player->insertDisc(makeDisc({{flac, frames}}, {{0, 0, 1}, {44100, 1, 1}}), true);
        harness.pump();
        auto heard = playUntilStopped(harness, 4 * frames);

        ASSERT_EQ(harness.player->state(), State::stopped) << "the player stayed playing, silent";
        const auto error = harness.player->error();
        EXPECT_EQ(error.value(), AudioDiscPlayerError::audioEndsEarly);
        EXPECT_EQ(error.fileName(), "cut.flac");
        EXPECT_EQ(error.localizedDescription(),
                  "The audio file \u201Ccut.flac\u201D ends at 0:00.92, before the length its header states.");
        EXPECT_EQ(error.recoverySuggestion(),
                  "Playback stopped there, at the end of the disc's audio. Press Play to play the disc from the start.");
        // Every frame up to the end, in its place, then silence; stopped there, not rewound.
        auto first = std::find_if(heard.begin(), heard.end(), [](float sample) { return sample != 0.0f; });
        ASSERT_NE(first, heard.end());
        const size_t start = static_cast<size_t>(first - heard.begin()) - 1; // frame 0's sample is 0 itself
        ASSERT_GE(heard.size(), start + 40960);
        for (int64_t frame = 1; frame < 40960; ++frame) {
            ASSERT_EQ(positionOfSample(heard[start + static_cast<size_t>(frame)]), frame % positionPeriod) << frame;
        }
        EXPECT_TRUE(std::all_of(heard.begin() + static_cast<std::ptrdiff_t>(start) + 40960, heard.end(),
                                [](float sample) { return sample == 0.0f; }));
        EXPECT_EQ(harness.player->absolutePosition(), 40960);
        auto events = harness.takeEvents();
        EXPECT_EQ(only(events, "state"), (Strings{"state playing", "state stopped"}));
        EXPECT_EQ(only(events, "position 0"), (Strings{"position 0 discInsertion", "position 0 seeking"}));
        EXPECT_EQ(log.lines("AudioBufferEngine"),
                  Strings{"Audio file 'cut.flac' ends at frame 40960, before the length its header states (frame "
                          "88200)."});
        EXPECT_EQ(log.lines("AudioDiscPlayer"), Strings{error.localizedDescription()});

        // As the alert says, Play plays the disc from the start.
        harness.player->play();
        harness.pump();
        EXPECT_EQ(harness.player->state(), State::playing);
        EXPECT_EQ(harness.player->absolutePosition(), 0);
    }
}

TEST(PlaybackFaults, PastAFileCutShortPlayGoesOnWithTheNextFile)
{
    // The first file states two seconds and holds 40960 frames; what it lacks is more than the second the engine
    // bridges with silence, so playback stops at its end. Play goes on where the second file begins.
    TempDir folder;
    FlacSpec spec;
    spec.blockSize = 4096;
    auto cut = folder.write("1 cut.flac", encodeFlac(positionPatternChannels(88200), 16, spec).upToFrame(10));
    auto whole = writePatternFlac(folder, "2 whole.flac", 44100);
    PlayerHarness harness;
    harness.record();
    harness.player->insertDisc(makeDisc({{cut, 88200}, {whole, 44100}}, {{0, 0, 1}, {88200, 1, 1}}), true);
    harness.pump();
    ScopedLogCapture log(LogLevel::error);
    playUntilStopped(harness, 4 * 88200);

    ASSERT_EQ(harness.player->state(), State::stopped);
    EXPECT_EQ(harness.player->error().value(), AudioDiscPlayerError::audioEndsEarly);
    EXPECT_EQ(harness.player->error().recoverySuggestion(),
              "Playback stopped there. Press Play to go on from 0:02.00, where the next file begins.");
    EXPECT_EQ(harness.player->absolutePosition(), 40960);
    harness.takeEvents();

    harness.player->setError(AudioDiscPlayerError::noError); // as the application does once it has told the user
    harness.player->play();
    harness.pump();
    EXPECT_EQ(harness.player->absolutePosition(), 88200);
    auto heard = playUntilStopped(harness, 4 * 44100);
    ASSERT_EQ(harness.player->state(), State::stopped);
    EXPECT_EQ(harness.player->error(), AudioDiscPlayerError::noError) << harness.player->error().localizedDescription();
    // The second file from its first frame: the pattern's frame 1 is the first sample that is not silence.
    auto first = std::find_if(heard.begin(), heard.end(), [](float sample) { return sample != 0.0f; });
    ASSERT_NE(first, heard.end());
    EXPECT_EQ(positionOfSample(*first), 1);
    EXPECT_EQ(only(harness.takeEvents(), "state"), (Strings{"state playing", "state stopped"}));
}

TEST(PlaybackFaults, AfterFramesThatCannotBeReadPlayTriesAgainWhereItStopped)
{
    // Blocks 11 to 29 (frames 45056 to 122879, more than the second the engine bridges with silence) are zeros
    // where their bytes should be. Playback stops where they start, with the error; once the file is whole again
    // (a share back, a copy redone), Play goes on from there rather than from the start of the disc.
    TempDir folder;
    constexpr int64_t frames = 5 * 44100;
    FlacSpec spec;
    spec.blockSize = 4096;
    const auto stream = encodeFlac(positionPatternChannels(frames), 16, spec);
    auto flac = folder.write("damaged.flac",
                             FlacDamage::overwritten(stream, stream.frames[11].first, stream.frames[30].first, true));
    PlayerHarness harness;
    harness.record();
    harness.player->insertDisc(makeDisc({{flac, frames}}, {{0, 0, 1}}), true);
    harness.pump();
    ScopedLogCapture log(LogLevel::error);
    playUntilStopped(harness, 2 * frames);

    ASSERT_EQ(harness.player->state(), State::stopped);
    const auto error = harness.player->error();
    EXPECT_EQ(error.value(), AudioDiscPlayerError::audioUnreadable);
    EXPECT_EQ(error.localizedDescription(), "The audio file \u201Cdamaged.flac\u201D couldn't be read at 0:01.02.");
    EXPECT_EQ(error.recoverySuggestion(), "Playback stopped there. The file may be damaged or no longer available: "
                                          "check it, then press Play to try again from there.");
    EXPECT_EQ(harness.player->absolutePosition(), 45056);
    harness.takeEvents();

    folder.write("damaged.flac", stream.bytes); // in place: the player's open file reads it
    harness.player->setError(AudioDiscPlayerError::noError);
    harness.player->play();
    harness.pump();
    EXPECT_EQ(only(harness.takeEvents(), "position"), Strings{"position 45056 seeking"});
    auto heard = playUntilStopped(harness, 2 * frames);
    ASSERT_EQ(harness.player->state(), State::stopped);
    EXPECT_EQ(harness.player->error(), AudioDiscPlayerError::noError) << harness.player->error().localizedDescription();
    auto first = std::find_if(heard.begin(), heard.end(), [](float sample) { return sample != 0.0f; });
    ASSERT_NE(first, heard.end());
    EXPECT_EQ(positionOfSample(*first), 45056 % positionPeriod);
}

TEST(PlaybackFaults, MegabytesOfDamageStopThePlayerWithItsErrorWhereTheyStart)
{
    // 30 s of audio that FLAC cannot compress (5 MB); its bytes from 1 MiB to 4 MiB overwritten with noise (a badly
    // copied file) or zeros (a partly downloaded one), from block 69 (frame 282624) on. Nothing can be read for far
    // more than a second past the damage's start: the player stops there with the read error, and does not play
    // on as silence while the damage is searched.
    constexpr int64_t frames = 44100 * 30;
    auto samples = samplePattern(frames, 2, 16);
    FlacSpec spec;
    spec.blockSize = 4096;
    const auto stream = encodeFlac(samples, 16, spec);
    const size_t from = 1 << 20;
    const size_t to = 4 << 20;
    ASSERT_EQ(stream.frameHolding(from), 69u);
    ASSERT_GT(stream.bytes.size(), to);
    for (bool zeros : {false, true}) {
        SCOPED_TRACE(zeros ? "zeros" : "noise");
        TempDir folder;
        auto flac = folder.write("damaged.flac", FlacDamage::overwritten(stream, from, to, zeros));
        PlayerHarness harness;
        harness.record();
        harness.player->insertDisc(makeDisc({{flac, frames}}, {{0, 0, 1}, {441000, 1, 1}}), true);
        harness.pump();
        auto heard = playUntilStopped(harness, frames);

        ASSERT_EQ(harness.player->state(), State::stopped) << "the player stayed playing, silent";
        const auto& error = harness.player->error();
        EXPECT_EQ(error.value(), AudioDiscPlayerError::audioUnreadable);
        EXPECT_EQ(error.fileName(), "damaged.flac");
        EXPECT_EQ(error.position(), "0:06.40");
        EXPECT_EQ(only(harness.takeEvents(), "state"), (Strings{"state playing", "state stopped"}));
        // Everything before the damage was heard, and hardly any silence after it.
        auto last = std::find_if(heard.rbegin(), heard.rend(), [](float sample) { return sample != 0.0f; });
        auto lastHeard = static_cast<int64_t>(heard.rend() - last);
        EXPECT_GE(lastHeard, 282624 - 4096);
        EXPECT_LE(static_cast<int64_t>(heard.size()), 282624 + 44100);
    }
}

TEST(PlaybackFaults, ADiscWhoseStreamCannotBeMadeLoadsButInsertingThrowsAndLogs)
{
    PlayerHarness harness;
    harness.record();
    ScopedLogCapture log(LogLevel::error);
    auto disc = makeModelDisc(88200, {{0, 0, 1}});
    EXPECT_THROW(harness.player->insertDisc(disc, true), FileError);
    harness.pump();
    // Loaded, so the opener can show the error and eject; not started.
    EXPECT_EQ(harness.player->disc(), disc);
    EXPECT_EQ(harness.player->state(), State::stopped);
    auto events = harness.takeEvents();
    EXPECT_NE(std::find(events.begin(), events.end(), "inserted"), events.end());
    EXPECT_TRUE(only(events, "state").empty());
    EXPECT_EQ(log.lines("AudioDiscPlayer"),
              (Strings{"The disc's audio cannot be played: The file \u201Caudio.wav\u201D couldn't be opened because "
                       "there is no such file."}));
    harness.player->eject();
    EXPECT_EQ(harness.player->disc(), nullptr);
}

TEST(PlaybackFaults, EveryFrameIsHeardOnceAcrossARepeatASeekAndTheEndOnAClockPacedDevice)
{
    // Three tracks of 30000 frames. Track 1 plays, repeats once (repeat track), plays again until the listener
    // seeks into track 2; from there the disc plays to its end. Real queues and a device paced by the clock that
    // keeps everything it plays; the player runs on a loop as its main thread.
    TempDir folder;
    constexpr int64_t frames = 90000;
    auto wave = writeIndexedWave(folder, "indexed.wav", frames);
    auto disc = makeDisc({{wave, frames}}, {{0, 0, 1}, {30000, 1, 1}, {60000, 2, 1}});
    auto device = std::make_shared<RecordingAudioDevice>(44100 * 20);
    auto loop = std::make_shared<LoopMainExecutor>();
    auto player = AudioDiscPlayer::make({.mainExecutor = loop, .audioDevice = device});

    int startsOfTrack1 = 0;
    bool sought = false;
    size_t recordedAtTrack3 = 0;
    size_t recordedAtStop = 0;
    player->onAbsolutePositionChanged = [&](std::optional<int64_t> position, Trigger trigger) {
        if (!position) {
            return;
        }
        if (trigger == Trigger::seeking && *position == 0 && ++startsOfTrack1 == 2) {
            // The repeat has begun: one repeat is enough.
            loop->post([&] { player->setRepeatMode(AudioDiscPlayer::RepeatMode::none); });
        }
        if (startsOfTrack1 == 2 && !sought && trigger == Trigger::playback && *position >= 15000) {
            sought = true;
            loop->post([&] { player->playFromFrame(45000, false, false); });
        }
    };
    player->onCurrentCueIndexChanged = [&](std::optional<int> index, Trigger trigger) {
        if (index == 2 && trigger == Trigger::playback) {
            recordedAtTrack3 = device->recordedFrames();
        }
    };
    player->onPlayerStateChanged = [&](State state) {
        if (state == State::stopped && sought) {
            recordedAtStop = device->recordedFrames();
            loop->quit();
        }
    };
    loop->post([&] {
        player->setRepeatMode(AudioDiscPlayer::RepeatMode::track);
        player->insertDisc(disc, true);
    });
    loop->run();
    player->eject();

    auto recording = device->recording();
    auto runs = runsOf(indexedFrames(recording));
    ASSERT_EQ(runs.size(), 3u);
    using Run = std::pair<int64_t, int64_t>;
    EXPECT_EQ(runs[0], Run(0, 29999)); // track 1, to its last frame, nothing of track 2
    EXPECT_EQ(runs[1].first, 0);                                // the repeat, from its first frame
    EXPECT_GE(runs[1].second, 14999);                           // up to the seek
    EXPECT_EQ(runs[2], Run(45000, frames - 1)); // from the seek to the disc's last frame

    // What the player reported followed what had been heard: the end of track 2 and the disc's last frame had been
    // taken by the device (into the period it was playing) when it said so.
    auto heardAt = [&](int64_t frame) { return positionOfIndexedFrame(recording, frame).value_or(recording.size()); };
    constexpr size_t period = 512;
    EXPECT_GT(recordedAtTrack3 + period, heardAt(59999));
    EXPECT_GT(recordedAtStop + period, heardAt(frames - 1));
}

TEST(PlaybackFaults, ADeviceWithLongPeriodsHearsEveryFrameOnceThoughItsRingHoldsMoreBuffersThanTheNode)
{
    // 16384 frames a tick: the ring the graph renders ahead into holds far more buffers at the fastest rate than the
    // player node can hold at once. The engine schedules what the node can take and no buffer goes missing.
    TempDir folder;
    constexpr int64_t frames = 60000;
    constexpr uint32_t period = 16384;
    auto wave = writeIndexedWave(folder, "indexed.wav", frames);
    auto disc = makeDisc({{wave, frames}}, {{0, 0, 1}});
    auto device = std::make_shared<RecordingAudioDevice>(32 * period, period); // 12 s: room for a slow start
    auto loop = std::make_shared<LoopMainExecutor>();
    auto player = AudioDiscPlayer::make({.mainExecutor = loop, .audioDevice = device});
    ScopedLogCapture log(LogLevel::error);

    bool played = false;
    player->onPlayerStateChanged = [&](State state) {
        played = played || state == State::playing;
        if (state == State::stopped && played) {
            loop->quit();
        }
    };
    std::atomic<bool> finished{false};
    std::thread watchdog([&] {
        for (int i = 0; i < 300 && !finished.load(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        loop->post([&] { loop->quit(); });
    });
    loop->post([&] { player->insertDisc(disc, true); });
    loop->run();
    finished.store(true);
    watchdog.join();
    player->eject();

    using Run = std::pair<int64_t, int64_t>;
    EXPECT_EQ(runsOf(indexedFrames(device->recording())), std::vector<Run>{Run(0, frames - 1)});
    EXPECT_EQ(log.lines("SerialQueue"), Strings{});
}

TEST(PlaybackFaults, PlayStartsTheNodeOnlyOnceWhatTheGraphRendersAheadIsScheduled)
{
    // The graph renders a ring's worth ahead of a clock-paced device as soon as the node plays: a node started with
    // one buffer scheduled would render it and then silence until the next buffer came, a hole in the audio.
    TempDir folder;
    constexpr int64_t frames = 5 * 44100;
    auto wave = writeIndexedWave(folder, "indexed.wav", frames);
    auto disc = makeDisc({{wave, frames}}, {{0, 0, 1}});
    auto main = std::make_shared<ManualMainExecutor>();
    auto ioQueue = std::make_shared<ManualSerialQueue>("AudioBufferEngine.ioQueue");
    auto schedulingQueue = std::make_shared<ManualSerialQueue>("AudioBufferEngine.schedulingQueue");
    auto device = std::make_shared<ManualClockDevice>(256);
    auto player = AudioDiscPlayer::make(
        {.mainExecutor = main, .audioDevice = device, .ioQueue = ioQueue, .schedulingQueue = schedulingQueue});
    player->insertDisc(disc, false);
    PlayerNode& node = *player->audioEngine()->playerNode();
    ASSERT_GT(node.renderAheadFrames(), 882u);

    player->playFromFrame(0, false, false);
    EXPECT_FALSE(node.isPlaying()) << "the node plays with nothing scheduled";
    ioQueue->runUntilIdle();
    size_t scheduledWhenPlaying = 0;
    while (!node.isPlaying() && schedulingQueue->runOne()) {
        scheduledWhenPlaying = PlayerNode::scheduleCapacity - node.freeSlots();
    }
    ASSERT_TRUE(node.isPlaying());
    EXPECT_GE(scheduledWhenPlaying * 882, node.renderAheadFrames() + 882);

    // What the device then reads is the disc from its first frame on, without a hole.
    while (ioQueue->runUntilIdle() + schedulingQueue->runUntilIdle() + main->runUntilIdle() > 0) {
    }
    std::vector<float> played;
    for (int read = 0; read < 200; ++read) {
        auto output = device->read(256);
        played.insert(played.end(), output.begin(), output.end());
        std::this_thread::sleep_for(std::chrono::milliseconds(8));
        while (ioQueue->runUntilIdle() + schedulingQueue->runUntilIdle() + main->runUntilIdle() > 0) {
        }
    }
    player->eject();
    auto heard = indexedFrames(played);
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.front(), 0);
    if (player->audioEngine()->underrunCount() == 0) {
        auto first = positionOfIndexedFrame(played, 0);
        size_t silentInside = 0;
        for (size_t frame = *first; frame * 2 < played.size(); ++frame) {
            silentInside += played[2 * frame] == 0.0f && played[2 * frame + 1] == 0.0f;
        }
        EXPECT_EQ(silentInside, 0u);
        EXPECT_EQ(runsOf(heard).size(), 1u);
    }
}

using SoundServerPlayback = SoundServerTest;

TEST_F(SoundServerPlayback, EveryFrameArrivesInOrderBitForBit)
{
    // The server's sink is paced by the clock and writes what it plays into a FIFO, which the test reads.
    TempDir folder;
    constexpr int64_t frames = 3 * 44100;
    auto wave = writeIndexedWave(folder, "indexed.wav", frames);
    auto disc = makeDisc({{wave, frames}}, {{0, 0, 1}, {66150, 1, 1}});
    auto loop = std::make_shared<LoopMainExecutor>();
    auto device = std::make_shared<PulseAudioDevice>();
    auto player = AudioDiscPlayer::make({.mainExecutor = loop, .audioDevice = device});
    player->onPlayerStateChanged = [&](State state) {
        if (state == State::stopped) {
            loop->quit();
        }
    };
    loop->post([&] { player->insertDisc(disc, true); });
    loop->run();
    // When the player stops at the disc's end, the server plays out what it still holds; an eject would cut that.
    // What a listener would notice is a frame missing, repeated or out of place between the first and the last:
    // the counts of underruns (which also count the silence after the disc's end) only explain a failure.
    const std::string counts = "engine underruns " + std::to_string(player->audioEngine()->underrunCount()) +
                               ", server underflows " + std::to_string(device->serverUnderflows());
    EXPECT_TRUE(server().waitForIndexedFrame(frames - 1, 30)) << "the disc's end was cut; " << counts;
    size_t playedAtStop = server().playedFrames();
    player->eject();
    ASSERT_TRUE(server().waitForFrames(playedAtStop + 4410, 30));

    auto played = server().played();
    auto first = positionOfIndexedFrame(played, 0);
    ASSERT_TRUE(first.has_value()) << "nothing of the disc arrived; " << counts;
    for (int64_t frame = 0; frame < frames; ++frame) {
        size_t at = (*first + static_cast<size_t>(frame)) * 2;
        ASSERT_LT(at + 1, played.size()) << "the disc was cut after frame " << frame << "; " << counts;
        ASSERT_EQ(played[at], indexedLeft(frame)) << frame << "; " << counts;
        ASSERT_EQ(played[at + 1], indexedRight(frame)) << frame << "; " << counts;
    }
    auto runs = runsOf(indexedFrames(played));
    EXPECT_EQ(runs.size(), 1u) << "a frame arrived twice or out of order; " << counts;
}

TEST_F(SoundServerPlayback, TheDiscsLastFramesAreHeardEachTimeItPlaysToItsEnd)
{
    // The player hears of the disc's last frame by the server's estimate of what it still holds, which a busy
    // machine gets short: it stopped while the server still held the last tens of milliseconds, and corked the
    // stream on them. Now the stream plays them out, then idles corked. A short disc played to its end three times.
    TempDir folder;
    constexpr int64_t frames = 22050;
    constexpr int rounds = 3;
    auto disc = makeDisc({{writeIndexedWave(folder, "indexed.wav", frames), frames}}, {{0, 0, 1}});
    std::atomic<int> stops{0};
    PlayerOnALoop rig(std::make_shared<PulseAudioDevice>());
    rig.call([&] {
        rig.player().onPlayerStateChanged = [&](State state) { stops += state == State::stopped ? 1 : 0; };
        rig.player().insertDisc(disc, true);
    });
    auto endsHeard = [&] {
        auto heard = indexedFrames(server().played());
        return std::count(heard.begin(), heard.end(), frames - 1);
    };
    auto corked = [&] {
        auto inputs = server().sinkInputs();
        return inputs.size() == 1 && inputs[0].corked;
    };
    for (int round = 1; round <= rounds; ++round) {
        ASSERT_TRUE(waitFor([&] { return stops.load() >= round; }, 60)) << "round " << round << " did not end";
        EXPECT_TRUE(waitFor([&] { return endsHeard() >= round; }, 10)) << "the end of round " << round << " was cut";
        EXPECT_TRUE(waitFor(corked)) << "the stream kept running after round " << round;
        rig.call([&] { EXPECT_EQ(rig.player().absolutePosition(), 0); });
        if (round < rounds) {
            rig.call([&] { rig.player().play(); });
        }
    }
    auto played = server().played();
    using Run = std::pair<int64_t, int64_t>;
    EXPECT_EQ(runsOf(indexedFrames(played)), std::vector<Run>(rounds, Run(0, frames - 1)));
    EXPECT_EQ(cutEnds(played, frames - 1, 4410), std::vector<std::string>{});
}

TEST(PlaybackFaults, TheDiscsLastFramesAreHeardThoughTheOutputReportsThemHeardEarly)
{
    // An output that holds 8192 frames (186 ms) ahead of what it plays and says it holds none: the player hears of
    // the disc's last frame when the output has only taken it. The output plays out what it holds, then idles; on
    // Play the disc starts again from its first frame, with nothing of the old end in front.
    TempDir folder;
    constexpr int64_t frames = 44100;
    auto disc = makeDisc({{writeIndexedWave(folder, "indexed.wav", frames), frames}}, {{0, 0, 1}, {22050, 1, 1}});
    auto device = std::make_shared<HoldingAudioDevice>(8192, 8192);
    std::atomic<int> stops{0};
    PlayerOnALoop rig(device);
    rig.call([&] {
        rig.player().onPlayerStateChanged = [&](State state) { stops += state == State::stopped ? 1 : 0; };
        rig.player().insertDisc(disc, true);
    });
    for (int round = 1; round <= 2; ++round) {
        ASSERT_TRUE(waitFor([&] { return stops.load() >= round; }, 60)) << "round " << round << " did not end";
        EXPECT_TRUE(waitFor([&] { return device->isIdle(); })) << "the output kept playing after round " << round;
        rig.call([&] { EXPECT_EQ(rig.player().absolutePosition(), 0); });
        if (round == 1) {
            rig.call([&] { rig.player().play(); });
        }
    }
    using Run = std::pair<int64_t, int64_t>;
    auto played = device->played();
    EXPECT_EQ(runsOf(indexedFrames(played)), (std::vector<Run>{Run(0, frames - 1), Run(0, frames - 1)}));
    EXPECT_EQ(cutEnds(played, frames - 1, 8192), std::vector<std::string>{});
}

TEST(PlaybackFaults, StopPressedSilencesAtOnceWhatTheOutputHolds)
{
    // Unlike the disc's end: what the output holds is not played out.
    TempDir folder;
    constexpr int64_t frames = 10 * 44100;
    auto disc = makeDisc({{writeIndexedWave(folder, "indexed.wav", frames), frames}}, {{0, 0, 1}});
    auto device = std::make_shared<HoldingAudioDevice>(8192, 8192);
    PlayerOnALoop rig(device);
    rig.call([&] { rig.player().insertDisc(disc, true); });
    ASSERT_TRUE(waitFor([&] { return indexedFrames(device->played()).size() > 22050; }));
    size_t heardAtStop = rig.call([&] {
        rig.player().stop();
        return indexedFrames(device->played()).size();
    });
    EXPECT_TRUE(device->isPaused());
    uint64_t ticks = device->ticks();
    ASSERT_TRUE(waitFor([&] { return device->ticks() > ticks + 30; }));
    EXPECT_EQ(indexedFrames(device->played()).size(), heardAtStop) << "audio was heard after Stop";
}

TEST(PlaybackFaults, RenamingTheFolderOfAMultiFileDiscWhileItPlaysChangesNothingHeard)
{
    // Three files of 7.5 s at 8 kHz: the 15 s the engine reads ahead end inside the third file, which is read only
    // after the folder has been renamed.
    TempDir folder;
    constexpr int64_t fileFrames = 60000;
    constexpr int64_t frames = 3 * fileFrames;
    std::vector<std::pair<std::filesystem::path, int64_t>> files;
    for (int64_t file = 0; file < 3; ++file) {
        files.emplace_back(writeIndexedWave(folder, "disc/" + std::to_string(file + 1) + ".wav", fileFrames,
                                            file * fileFrames, 8000),
                           fileFrames);
    }
    PlayerHarness harness;
    harness.player->insertDisc(makeDisc(files, {{0, 0, 1}, {fileFrames, 1, 1}, {2 * fileFrames, 2, 1}}, 8000), true);
    harness.pump();
    // Steps shorter than the three buffers the engine keeps scheduled on a device that renders on demand.
    std::vector<float> heard;
    for (int step = 0; step < 1000 && harness.player->state() != State::stopped; ++step) {
        if (step == 5) { // 2000 frames in, before the engine reads on into the third file
            std::filesystem::rename(folder / "disc", folder / "renamed");
        }
        auto output = harness.device->render(400);
        heard.insert(heard.end(), output.begin(), output.end());
        harness.player->audioEngine()->waitForCompletions();
        harness.pump();
    }
    EXPECT_EQ(harness.player->state(), State::stopped);
    EXPECT_EQ(harness.player->error(), AudioDiscPlayerError::noError);
    using Run = std::pair<int64_t, int64_t>;
    EXPECT_EQ(runsOf(indexedFrames(heard)), std::vector<Run>{Run(0, frames - 1)});
}
