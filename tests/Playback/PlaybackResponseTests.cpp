// What a listener hears right after a command: pause, stop and a seek are heard at the device's next read, play
// resumes at the very next frame, and the output of a paused or stopped player is held (a sound server's stream
// corked), so nothing more is heard, the position stays where the sound stopped and no rule acts meanwhile. Through a
// clock-paced device the test drives, and through a sound server of the test's own.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "PlivonKit/Audio/AudioEngine.h"
#include "PlivonKit/Audio/PulseAudioDevice.h"
#include "PlivonKit/Audio/ServerStreamState.h"
#include "PlivonKit/Platform/LoopMainExecutor.h"
#include "PlivonKit/Platform/ManualMainExecutor.h"
#include "PlivonKit/Platform/ManualSerialQueue.h"
#include "PlivonKit/Platform/ReadAheadFile.h"
#include "PlivonKit/Platform/SerialQueue.h"
#include "PlivonKit/Platform/TickClock.h"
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
using Clock = std::chrono::steady_clock;
using FrameRun = std::pair<int64_t, int64_t>;

namespace {

bool allSilent(const std::vector<float>& samples)
{
    return std::all_of(samples.begin(), samples.end(), [](float sample) { return sample == 0.0f; });
}

/// The player on a clock-paced device that the test reads, one period at a time, and on a clock the test moves; the
/// test's thread is the player's main thread.
struct ClockRig {
    static constexpr uint32_t period = 256;
    TempDir folder;
    std::shared_ptr<ManualMainExecutor> main = std::make_shared<ManualMainExecutor>();
    std::shared_ptr<ManualClockDevice> device = std::make_shared<ManualClockDevice>(period);
    std::shared_ptr<ManualTickClock> clock = std::make_shared<ManualTickClock>();
    std::shared_ptr<AudioDiscPlayer> player;

    /// With `reading`, the buffering engine reads on that one queue, which the test runs, one run after the other
    /// (its scheduling queue has a thread of its own); else on queues of its own.
    explicit ClockRig(std::shared_ptr<SerialQueue> reading = nullptr)
        : player(AudioDiscPlayer::make(
              {.mainExecutor = main,
               .audioDevice = device,
               .ioQueue = reading,
               .schedulingQueue = reading ? SerialQueue::make("AudioBufferEngine.schedulingQueue") : nullptr,
               .clock = clock}))
    {
    }
    ~ClockRig() { player->eject(); }

    std::shared_ptr<const AudioDisc> indexedDisc(int64_t frames)
    {
        return makeDisc({{writeIndexedWave(folder, "indexed.wav", frames), frames}}, {{0, 0, 1}});
    }
    /// One device period, read once the graph has rendered it (so the test never outruns the graph; `waitForGraph`
    /// false: at once), after the player's events so far.
    std::vector<float> readPeriod(bool waitForGraph = true)
    {
        auto deadline = Clock::now() + std::chrono::seconds(10);
        while (waitForGraph && player->audioEngine()->renderedAheadFrames() < period && Clock::now() < deadline) {
            main->runPending();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        main->runPending();
        return device->read(period);
    }
    std::vector<float> read(int periods, bool waitForGraph = true)
    {
        std::vector<float> samples;
        for (int i = 0; i < periods; ++i) {
            auto output = readPeriod(waitForGraph);
            samples.insert(samples.end(), output.begin(), output.end());
        }
        return samples;
    }
    /// Reads until `frames` frames of audio have come (at most 30 s of periods).
    std::vector<float> readAudio(size_t frames)
    {
        std::vector<float> samples;
        for (int i = 0; i < 30 * 44100 / static_cast<int>(period) && indexedFrames(samples).size() < frames; ++i) {
            auto output = readPeriod();
            samples.insert(samples.end(), output.begin(), output.end());
        }
        return samples;
    }
    /// Lets the player's events of the next `milliseconds` arrive.
    void settle(int milliseconds)
    {
        auto until = Clock::now() + std::chrono::milliseconds(milliseconds);
        while (Clock::now() < until) {
            main->runPending();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        main->runPending();
    }
};

} // namespace

TEST(PlaybackResponse, PauseIsHeardAtTheNextReadAndPlayResumesAtTheNextFrame)
{
    ClockRig rig;
    auto disc = rig.indexedDisc(10 * 44100);
    rig.player->insertDisc(disc, true);
    auto before = rig.readAudio(22050);

    rig.player->togglePause();
    EXPECT_TRUE(allSilent(rig.read(40))) << "what the graph had rendered ahead was still heard";
    rig.settle(100);
    int64_t position = rig.player->absolutePosition();
    rig.settle(200);
    EXPECT_EQ(rig.player->absolutePosition(), position) << "the position moved on while paused";
    EXPECT_EQ(rig.player->state(), State::paused);

    rig.player->togglePause();
    auto after = rig.read(80);
    before.insert(before.end(), after.begin(), after.end());
    auto runs = runsOf(indexedFrames(before));
    ASSERT_EQ(runs.size(), 1u) << "a gap or a repeat across the pause";
    EXPECT_EQ(runs[0].first, 0);
    EXPECT_EQ(rig.player->audioEngine()->underrunCount(), 0u);
}

TEST(PlaybackResponse, StopIsHeardAtTheNextRead)
{
    ClockRig rig;
    rig.player->insertDisc(rig.indexedDisc(10 * 44100), true);
    rig.readAudio(22050);
    rig.player->stop();
    EXPECT_TRUE(allSilent(rig.read(40, false))) << "what the graph had rendered ahead was still heard";
    EXPECT_EQ(rig.player->state(), State::stopped);
    EXPECT_EQ(rig.player->absolutePosition(), 0);
}

TEST(PlaybackResponse, ASeekDropsTheOldAudioAndPlaysTheNewPositionWhole)
{
    // The seek comes while a read of before it is inside the file (the file's second read-ahead piece, held as a slow
    // disk would hold it, until the seek has answered); what that read brings when it returns belongs to the old
    // position and is never heard. Unheld, the whole disc is read long before the seek and nothing is abandoned; and
    // on the engine's own input queues the seek's run may read on a long while before the held read's run hands in
    // what it read, too late to be heard. So the engine reads on one queue, run by the test on a thread of its own:
    // the seek's run begins only once the run of before has ended.
    SystemReadProbe probe;
    probe.holdNextRead("indexed.wav", 44 + static_cast<off_t>(ReadAheadFile::chunkSize));
    auto reading = std::make_shared<ManualSerialQueue>("AudioBufferEngine.ioQueue");
    ClockRig rig(reading);
    rig.player->insertDisc(rig.indexedDisc(10 * 44100), true);
    std::thread readingThread([reading] { reading->runUntilIdle(); });
    rig.readAudio(22050);
    probe.waitUntilHeld();
    constexpr int64_t target = 3 * 44100;
    rig.player->playFromFrame(target, false, false);
    probe.release();
    // The run of before ends; the seek's run then reads the rest of the disc (less than the engine holds), and the
    // queue falls idle.
    readingThread.join();
    auto heard = indexedFrames(rig.readAudio(44100));
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.front(), target) << "audio of before the seek was heard after it, or the new audio was cut";
    EXPECT_EQ(runsOf(heard).size(), 1u);
    EXPECT_EQ(rig.player->audioEngine()->underrunCount(), 0u);
}

TEST(PlaybackResponse, VolumeAndMuteAreHeardAtTheNextRead)
{
    ClockRig rig;
    rig.player->setAmplifierEnabled(true);
    rig.player->insertDisc(rig.indexedDisc(10 * 44100), true);
    rig.readAudio(22050);
    auto expectGain = [&](float gain, const char* step) {
        auto next = rig.readPeriod();
        for (size_t frame = 0; frame * 2 < next.size(); ++frame) {
            if (gain == 0.0f) {
                ASSERT_EQ(next[frame * 2], 0.0f) << step << ", frame " << frame;
                ASSERT_EQ(next[frame * 2 + 1], 0.0f) << step << ", frame " << frame;
                continue;
            }
            auto index = indexedFrame(next[frame * 2] / gain, next[frame * 2 + 1] / gain);
            ASSERT_TRUE(index.has_value()) << step << ", frame " << frame;
            ASSERT_EQ(next[frame * 2], indexedLeft(*index) * gain) << step << ", frame " << frame;
            ASSERT_EQ(next[frame * 2 + 1], indexedRight(*index) * gain) << step << ", frame " << frame;
        }
    };
    rig.player->setVolume(0.5f);
    expectGain(0.5f, "volume 0.5");
    rig.player->toggleMute();
    expectGain(0.0f, "muted");
    rig.player->toggleMute();
    expectGain(0.5f, "unmuted");
    rig.player->setVolume(1.0f);
    expectGain(1.0f, "volume 1");
}

TEST(PlaybackResponse, ARunOfRateChangesRestartsTheOutputOnceByThePlayersClock)
{
    // A drag of the rate slider, a change every 16 ms of the player's clock while the device plays on: only the first
    // change restarts the output (stops the device, drops what is rendered ahead); the others are heard after it. A
    // change once the drag has rested for the run's gap starts a new run. The player's clock says how far apart the
    // changes are, not the time the test takes.
    ClockRig rig;
    rig.player->setRateControlsEnabled(true);
    rig.player->insertDisc(rig.indexedDisc(20 * 44100), true);
    rig.readAudio(22050);
    // Playing on, the device is paused only by a restart.
    const uint64_t pausesBefore = rig.device->pauses();
    for (int step = 1; step <= 25; ++step) {
        rig.player->setPlaybackRate(1.0f + 0.02f * static_cast<float>(step));
        rig.read(3); // 17 ms of the device
        rig.clock->advance(std::chrono::milliseconds(16));
    }
    EXPECT_EQ(rig.device->pauses() - pausesBefore, 1u) << "a change within the run restarted the output";
    EXPECT_EQ(rig.player->playbackRate(), 1.5f);

    rig.clock->advance(AudioOutputState::rateRunGap);
    rig.player->setPlaybackRate(1.0f);
    EXPECT_EQ(rig.device->pauses() - pausesBefore, 2u) << "the change after the drag rested did not restart the output";
    auto heard = indexedFrames(rig.readAudio(4410));
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(runsOf(heard).size(), 1u) << "the output did not play on at rate 1 after the restart";
}

namespace {

using PlivonTest::PlayerOnALoop;

using SoundServerResponse = SoundServerTest;

} // namespace

TEST(PlaybackResponse, ANewRateOnAnOutputThatHoldsAudioGoesOnAfterItWithNothingLeftOutOrRepeated)
{
    // Through an output that holds 8192 frames of its own and can neither rewrite them nor say how many it holds
    // (as a sound card's driver): it plays out what it took at the old rate, and the new rate goes on from the next
    // frame. At rate 2 the exact linear converter lets every other source frame through unchanged, so the recording
    // shows where the new rate began.
    TempDir folder;
    constexpr int64_t frames = 20 * 44100;
    auto disc = makeDisc({{writeIndexedWave(folder, "indexed.wav", frames), frames}}, {{0, 0, 1}});
    auto device = std::make_shared<HoldingAudioDevice>(8192, 0, 512, Varispeed::Converter::exactLinear);
    PlayerOnALoop rig(device);
    rig.call([&] {
        rig.player().setRateControlsEnabled(true);
        rig.player().insertDisc(disc, true);
    });
    ASSERT_TRUE(waitFor([&] { return indexedFrames(device->played()).size() > 22050; }));
    const size_t heardBefore = rig.call([&] {
        rig.player().setPlaybackRate(2.0f);
        return indexedFrames(device->played()).size();
    });
    ASSERT_TRUE(waitFor([&] { return indexedFrames(device->played()).size() > heardBefore + 8192 + 11025; }));
    const auto heard = indexedFrames(device->played());
    size_t change = 1;
    while (change < heard.size() && heard[change] == heard[change - 1] + 1) {
        ++change;
    }
    ASSERT_LT(change, heard.size()) << "the new rate was never heard";
    EXPECT_EQ(heard.front(), 0);
    EXPECT_GE(change, heardBefore) << "the old rate stopped before what the output held had played";
    // The converter's first frame at rate 2 is the second one it takes.
    EXPECT_EQ(heard[change], heard[change - 1] + 2) << "frames were left out or repeated at the change";
    for (size_t i = change + 1; i < heard.size(); ++i) {
        ASSERT_EQ(heard[i], heard[i - 1] + 2) << i - change << " frames after the change";
    }
}

TEST_F(SoundServerResponse, PauseCorksTheStreamAndPlayResumesBitForBit)
{
    TempDir folder;
    constexpr int64_t frames = 4 * 44100;
    auto disc = makeDisc({{writeIndexedWave(folder, "indexed.wav", frames), frames}}, {{0, 0, 1}});
    std::atomic<bool> stopped{false};
    PlayerOnALoop rig(std::make_shared<PulseAudioDevice>());
    rig.call([&] {
        rig.player().onPlayerStateChanged = [&](State state) { stopped = stopped || state == State::stopped; };
        rig.player().insertDisc(disc, true);
    });
    ASSERT_TRUE(waitFor([&] { return indexedFrames(server().played()).size() > 44100; }));

    rig.call([&] { rig.player().togglePause(); });
    auto corked = [&] {
        auto inputs = server().sinkInputs();
        return inputs.size() == 1 && inputs[0].corked;
    };
    EXPECT_TRUE(waitFor(corked)) << "a paused player keeps its stream running";
    size_t heardAtPause = indexedFrames(server().played()).size();
    auto position = rig.call([&] { return rig.player().absolutePosition(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(indexedFrames(server().played()).size(), heardAtPause) << "audio was heard while paused";
    EXPECT_EQ(rig.call([&] { return rig.player().absolutePosition(); }), position);

    rig.call([&] { rig.player().togglePause(); });
    ASSERT_TRUE(waitFor([&] { return stopped.load(); })) << "the disc did not play to its end";
    EXPECT_TRUE(waitFor(corked)) << "a stopped player keeps its stream running";
    auto played = server().played();
    auto first = positionOfIndexedFrame(played, 0);
    ASSERT_TRUE(first.has_value());
    auto runs = runsOf(indexedFrames(played));
    ASSERT_EQ(runs, std::vector<FrameRun>{FrameRun(0, frames - 1)}) << "a gap or a repeat across the pause";
    for (int64_t frame = 0; frame < frames; frame += 997) {
        auto at = positionOfIndexedFrame(played, frame);
        ASSERT_TRUE(at.has_value()) << frame;
        ASSERT_EQ(played[*at * 2], indexedLeft(frame)) << frame;
        ASSERT_EQ(played[*at * 2 + 1], indexedRight(frame)) << frame;
    }
}

TEST_F(SoundServerResponse, ARunOfRateChangesLikeADragPlaysOnWithoutBreaks)
{
    // A drag of the rate slider sets a new rate every few milliseconds. The first change is heard at once; had each
    // one stopped the stream and started it again, the drag would sound as a string of breaks. The player's clock
    // moves by the pointer's pace, so that a machine under load does not split the run; the drag still takes its
    // time in sound, or restarts in a burst would merge into one break. The disc repeats, so that there is sound
    // after the drag however long a busy machine takes over it.
    TempDir folder;
    constexpr int64_t frames = 8 * 44100;
    auto disc = makeDisc({{writeIndexedWave(folder, "indexed.wav", frames), frames}}, {{0, 0, 1}});
    auto clock = std::make_shared<ManualTickClock>();
    PlayerOnALoop rig(std::make_shared<PulseAudioDevice>(), clock);
    rig.call([&] {
        rig.player().setRateControlsEnabled(true);
        rig.player().setRepeatMode(AudioDiscPlayer::RepeatMode::disc);
        rig.player().insertDisc(disc, true);
    });
    ASSERT_TRUE(waitFor([&] { return indexedFrames(server().played()).size() > 22050; }));
    constexpr auto pace = std::chrono::milliseconds(16); // the pointer's
    for (int step = 1; step <= 25; ++step) {
        rig.call([&] { rig.player().setPlaybackRate(1.0f + 0.02f * static_cast<float>(step)); });
        clock->advance(pace);
        std::this_thread::sleep_for(pace);
    }
    const size_t heardAtTheEnd = indexedFrames(server().played()).size();
    ASSERT_TRUE(waitFor([&] { return indexedFrames(server().played()).size() > heardAtTheEnd + 22050; }));

    // The disc's right channel is never silent: a run of silent frames between its first and last frame heard is a
    // break in the sound.
    auto played = server().played();
    size_t first = 0;
    while (first * 2 + 1 < played.size() && played[first * 2 + 1] == 0.0f) {
        ++first;
    }
    size_t last = played.size() / 2;
    while (last > first && played[(last - 1) * 2 + 1] == 0.0f) {
        --last;
    }
    int breaks = 0;
    size_t silent = 0;
    for (size_t frame = first; frame < last; ++frame) {
        silent = played[frame * 2 + 1] == 0.0f ? silent + 1 : 0;
        if (silent == 32) {
            ++breaks;
        }
    }
    EXPECT_LE(breaks, 1) << "the run of changes broke the sound " << breaks << " times";
}

TEST_F(SoundServerResponse, APauseJustBeforeARuleActsHoldsAndTheMetersStayOut)
{
    // A pause a tenth of a second before a track end under repeat "Current Track", and before the end of the disc:
    // what the output still held after the pause once played on past the end, and the rule undid the pause. The
    // pause comes with the last report before the end, while the server still holds audio beyond it.
    TempDir folder;
    constexpr int64_t track = 2 * 44100;
    auto disc = makeDisc({{writeIndexedWave(folder, "indexed.wav", 2 * track), 2 * track}}, {{0, 0, 1}, {track, 1, 1}});
    struct Case {
        AudioDiscPlayer::RepeatMode repeat;
        int64_t end; // where the rule acts
    };
    for (const Case& c : {Case{AudioDiscPlayer::RepeatMode::track, track}, Case{AudioDiscPlayer::RepeatMode::none, 2 * track}}) {
        std::vector<State> states;
        bool pauseAsked = false;
        PlayerOnALoop rig(std::make_shared<PulseAudioDevice>());
        rig.call([&] {
            AudioDiscPlayer& player = rig.player();
            player.setAmplifierEnabled(true);
            player.setRepeatMode(c.repeat);
            player.onPlayerStateChanged = [&](State state) { states.push_back(state); };
            player.onAbsolutePositionChanged = [&](std::optional<int64_t> position, Trigger trigger) {
                if (position && trigger == Trigger::playback && *position >= c.end - 4410 &&
                    !std::exchange(pauseAsked, true)) {
                    // Taken with this report, before the next one (the end's) is handled: posted, a busy main thread
                    // could take the end's report first, and the rule would act before the pause.
                    rig.player().togglePause();
                }
            };
            player.insertDisc(disc, false);
            player.playFromFrame(c.end - track / 2, false, false);
        });
        ASSERT_TRUE(waitFor([&] { return rig.call([&] { return rig.player().state() == State::paused; }); }));
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        rig.call([&] {
            EXPECT_EQ(states, (std::vector<State>{State::playing, State::paused})) << c.end;
            EXPECT_EQ(rig.player().audioLevel(), AudioDiscPlayer::AudioLevel{}) << c.end;
            EXPECT_LT(rig.player().absolutePosition(), c.end) << c.end;
        });
    }
}

TEST_F(SoundServerResponse, TheVolumeIsTheStreamsOwnAtTheServerFromTheFirstFrame)
{
    // Applied where the server mixes, a change is heard at once, not after what the server holds; at 1.0 the audio
    // passes bit for bit. The disc repeats, so that there is audio after the change however long a busy machine
    // takes over the steps before it.
    TempDir folder;
    constexpr int64_t frames = 20 * 44100;
    auto disc = makeDisc({{writeIndexedWave(folder, "indexed.wav", frames), frames}}, {{0, 0, 1}});
    PlayerOnALoop rig(std::make_shared<PulseAudioDevice>());
    rig.call([&] {
        rig.player().setAmplifierEnabled(true);
        rig.player().setVolume(0.5f);
        rig.player().setRepeatMode(AudioDiscPlayer::RepeatMode::disc);
        rig.player().insertDisc(disc, true);
    });
    auto streamVolume = [&] {
        auto inputs = server().sinkInputs();
        return inputs.size() == 1 ? inputs[0].volume : -1.0;
    };
    // Frames at about half their level, from the first one played.
    auto halfFrames = [&] {
        auto played = server().played();
        std::vector<int64_t> found;
        for (size_t i = 0; i + 1 < played.size(); i += 2) {
            if (auto frame = indexedFrame(played[i] * 2, played[i + 1] * 2);
                frame && std::abs(played[i] * 2 - indexedLeft(*frame)) < 1e-4f) {
                found.push_back(*frame);
            }
        }
        return found;
    };
    ASSERT_TRUE(waitFor([&] { return halfFrames().size() > 22050; })) << "the volume did not apply";
    EXPECT_NEAR(streamVolume(), 0.5, 1e-3);
    EXPECT_EQ(halfFrames().front(), 0) << "the first frames played at another volume";

    rig.call([&] { rig.player().setVolume(1.0f); });
    EXPECT_TRUE(waitFor([&] { return std::abs(streamVolume() - 1.0) < 1e-6; }));
    // Half a second of the disc, from half a second after the change took effect at the server (what the sink had
    // mixed before is left out), whenever the sink plays it: a machine under load may hold the stream back, and what
    // this test checks is the level.
    const size_t from = server().playedFrames() + 22050;
    auto heardAfter = [&] {
        auto played = server().played();
        const size_t start = std::min(played.size(), 2 * from);
        return std::vector<float>(played.begin() + static_cast<std::ptrdiff_t>(start), played.end());
    };
    ASSERT_TRUE(waitFor([&] { return indexedFrames(heardAfter()).size() > 2 * 22050; }));
    auto after = heardAfter();
    size_t exact = 0;
    for (size_t i = 0; i + 1 < after.size(); i += 2) {
        if (after[i] == 0.0f && after[i + 1] == 0.0f) {
            continue; // the sink's silence, not the disc
        }
        auto frame = indexedFrame(after[i], after[i + 1]);
        ASSERT_TRUE(frame.has_value()) << "at 1.0 the audio changed on its way, " << i / 2 << " frames after";
        ASSERT_EQ(after[i], indexedLeft(*frame)) << i / 2;
        ASSERT_EQ(after[i + 1], indexedRight(*frame)) << i / 2;
        ++exact;
    }
    EXPECT_GT(exact, 2u * 22050u);
}

namespace {

/// How the output goes away while the player plays through a sound server, what the player says, and how the output
/// comes back.
struct OutputLoss {
    std::string name;
    std::function<void(PulseAudioTestServer&)> lose;
    AudioDiscPlayerError::Value error;
    std::function<void(PulseAudioTestServer&)> recover;
};

void PrintTo(const OutputLoss& loss, std::ostream* stream) { *stream << loss.name; }

class OutputLostThroughASoundServer : public SoundServerTest, public testing::WithParamInterface<OutputLoss> {};

} // namespace

TEST_P(OutputLostThroughASoundServer, StopsThePlayerOnceAndPlayGoesOnWhereItStopped)
{
    // Killed mid-play, the server left the player "playing" with a frozen position, and Play did nothing until an
    // eject. Now the player stops there with the error, Play while there is still no output says so again, and Play
    // once there is one goes on from where the sound stopped. A server that answers but lost its last sink says that,
    // not that it stopped answering.
    const OutputLoss& loss = GetParam();
    TempDir folder;
    constexpr int64_t frames = 30 * 44100;
    auto disc = makeDisc({{writeIndexedWave(folder, "indexed.wav", frames), frames}}, {{0, 0, 1}});
    std::vector<State> states;
    std::vector<AudioDiscPlayerError::Value> errorsAtStop;
    PlayerOnALoop rig(std::make_shared<PulseAudioDevice>());
    rig.call([&] {
        rig.player().onPlayerStateChanged = [&](State state) {
            states.push_back(state);
            if (state == State::stopped) {
                // Taken as the application takes it: shown once, then cleared.
                errorsAtStop.push_back(rig.player().error().value());
                rig.player().setError(AudioDiscPlayerError::noError);
            }
        };
        rig.player().insertDisc(disc, true);
    });
    ASSERT_TRUE(server().waitForIndexedFrame(44100, 30));

    loss.lose(server());
    auto stoppedWith = [&](size_t count) {
        return waitFor([&] { return rig.call([&] { return errorsAtStop.size() >= count; }); });
    };
    ASSERT_TRUE(stoppedWith(1)) << "the player went on as if it played";
    int64_t position = rig.call([&] { return rig.player().absolutePosition(); });
    EXPECT_GT(position, 0);
    rig.call([&] {
        EXPECT_EQ(states, (std::vector<State>{State::playing, State::stopped}));
        EXPECT_EQ(errorsAtStop, std::vector<AudioDiscPlayerError::Value>{loss.error});
    });

    rig.call([&] { rig.player().play(); }); // still no output
    ASSERT_TRUE(stoppedWith(2));
    rig.call([&] {
        EXPECT_EQ(errorsAtStop.back(), loss.error);
        EXPECT_EQ(rig.player().absolutePosition(), position) << "a failed Play moved the position";
    });

    loss.recover(server());
    size_t heardBefore = server().playedFrames();
    rig.call([&] { rig.player().play(); });
    ASSERT_TRUE(server().waitForIndexedFrame(position + 44100, 30)) << "Play did not connect again";
    rig.call([&] {
        EXPECT_EQ(rig.player().state(), State::playing);
        EXPECT_EQ(errorsAtStop.size(), 2u);
    });
    auto played = server().played();
    std::vector<float> after(played.begin() + static_cast<std::ptrdiff_t>(2 * heardBefore), played.end());
    auto heard = indexedFrames(after);
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.front(), position) << "Play did not go on from where the sound stopped";
    EXPECT_EQ(runsOf(heard).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    KilledOrWithoutASink, OutputLostThroughASoundServer,
    testing::Values(OutputLoss{"ServerKilled", [](PulseAudioTestServer& server) { server.kill(); },
                               AudioDiscPlayerError::soundServerLost,
                               [](PulseAudioTestServer& server) { server.restart(); }},
                    OutputLoss{"LastSinkRemoved", [](PulseAudioTestServer& server) { server.removeSink(); },
                               AudioDiscPlayerError::soundOutputGone,
                               [](PulseAudioTestServer& server) { server.restoreSink(); }}),
    [](const testing::TestParamInfo<OutputLoss>& info) { return info.param.name; });

TEST_F(SoundServerResponse, ASuspendedSinkOrAMovedStreamKeepsPlaying)
{
    // What a desktop does on its own: suspends an idle sound card, moves a stream to headphones. Neither is a lost
    // server.
    TempDir folder;
    constexpr int64_t frames = 30 * 44100;
    auto disc = makeDisc({{writeIndexedWave(folder, "indexed.wav", frames), frames}}, {{0, 0, 1}});
    PlayerOnALoop rig(std::make_shared<PulseAudioDevice>());
    rig.call([&] { rig.player().insertDisc(disc, true); });
    ASSERT_TRUE(server().waitForIndexedFrame(22050, 30));
    auto positionMovesOn = [&] {
        int64_t from = rig.call([&] { return rig.player().absolutePosition(); });
        return waitFor([&] { return rig.call([&] { return rig.player().absolutePosition(); }) > from + 22050; });
    };

    server().suspendSink(true);
    server().suspendSink(false);
    EXPECT_TRUE(positionMovesOn()) << "after the sink was suspended";

    server().addNullSink("headphones");
    server().moveStreamsTo("headphones");
    EXPECT_TRUE(positionMovesOn()) << "on the other sink";
    server().moveStreamsTo("test");
    int64_t back = rig.call([&] { return rig.player().absolutePosition(); });
    EXPECT_TRUE(server().waitForIndexedFrame(back + 22050, 30)) << "back on the first sink";
    rig.call([&] {
        EXPECT_EQ(rig.player().state(), State::playing);
        EXPECT_EQ(rig.player().error(), AudioDiscPlayerError::noError);
    });
}

namespace {

/// Where a change of rate was heard in a recording of self-naming frames: the source position the output had reached
/// at the old rate when it ended, and the one the output at the new rate began from. A run at rate 1 passes the frames
/// bit for bit; a run at another rate is the converter's, whose frames are read back by their value (a ramp, so that
/// the converter reproduces it) and fitted with a straight line of slope `rate`.
struct HeardChange {
    double lastOld = 0;  ///< source position of the last frame heard at the old rate
    double firstNew = 0; ///< source position of the first frame heard at the new rate
};

/// The source position a converted frame stands for; absent near the ramp's wrap, where the converter rings.
std::optional<double> convertedPosition(float left, float right)
{
    double block = static_cast<double>(right) * indexedSteps - 1.0;
    double within = static_cast<double>(left) * indexedSteps - 1.0;
    if (std::abs(block - std::round(block)) > 0.01 || within < 64 || within > indexedBlockFrames - 64) {
        return std::nullopt;
    }
    return std::round(block) * indexedBlockFrames + within;
}

/// Fits the run of `rate` that starts (`forward`) or ends at recording frame `edge`: the source position of its frame
/// at `edge`. Frames within `skip` of the edge (the converter's start or end) are left out.
std::optional<double> fittedEdge(const std::vector<float>& played, size_t edge, double rate, bool forward)
{
    constexpr size_t skip = 256;
    constexpr size_t span = 4096;
    std::vector<double> starts;
    for (size_t m = skip; m < span; ++m) {
        if (!forward && m > edge) {
            break;
        }
        size_t frame = forward ? edge + m : edge - m;
        if (frame * 2 + 1 >= played.size()) {
            break;
        }
        if (auto position = convertedPosition(played[frame * 2], played[frame * 2 + 1])) {
            starts.push_back(*position + (forward ? -1.0 : 1.0) * rate * static_cast<double>(m));
        }
    }
    if (starts.size() < 256) {
        return std::nullopt;
    }
    std::nth_element(starts.begin(), starts.begin() + static_cast<std::ptrdiff_t>(starts.size() / 2), starts.end());
    return starts[starts.size() / 2];
}

/// The change from rate 1 to `rate` heard after source frame `before` (a frame heard at rate 1 before the change).
std::optional<HeardChange> changeFromRateOne(const std::vector<float>& played, int64_t before, double rate)
{
    auto at = positionOfIndexedFrame(played, before);
    if (!at) {
        return std::nullopt;
    }
    auto exact = [&](size_t frame, int64_t source) {
        return played[frame * 2] == indexedLeft(source) && played[frame * 2 + 1] == indexedRight(source);
    };
    auto silent = [&](size_t frame) { return played[frame * 2] == 0.0f && played[frame * 2 + 1] == 0.0f; };
    // The run at rate 1 goes on across silence (the sink's, when the stream fell behind a moment).
    size_t last = *at;
    int64_t source = before;
    for (size_t next = last + 1; next * 2 + 1 < played.size(); ++next) {
        if (silent(next)) {
            continue;
        }
        if (!exact(next, source + 1)) {
            break;
        }
        last = next;
        ++source;
    }
    size_t first = last + 1;
    while (first * 2 + 1 < played.size() && silent(first)) {
        ++first; // the sink's silence while the stream started again
    }
    auto start = fittedEdge(played, first, rate, true);
    if (!start) {
        return std::nullopt;
    }
    return HeardChange{static_cast<double>(source), *start};
}

/// The change from `rate` back to rate 1, heard after recording frame `after` (a frame heard at `rate`).
std::optional<HeardChange> changeToRateOne(const std::vector<float>& played, size_t after, double rate)
{
    // The first frame of a bit-exact run of 64 after it.
    auto exactRun = [&](size_t frame) {
        auto source = indexedFrame(played[frame * 2], played[frame * 2 + 1]);
        if (!source) {
            return false;
        }
        for (int64_t k = 0; k < 64; ++k) {
            size_t at = frame + static_cast<size_t>(k);
            if (at * 2 + 1 >= played.size() || played[at * 2] != indexedLeft(*source + k) ||
                played[at * 2 + 1] != indexedRight(*source + k)) {
                return false;
            }
        }
        return true;
    };
    size_t first = after;
    while (first * 2 + 1 < played.size() && !exactRun(first)) {
        ++first;
    }
    if (first * 2 + 1 >= played.size()) {
        return std::nullopt;
    }
    size_t last = first - 1;
    while (last > after && played[last * 2] == 0.0f && played[last * 2 + 1] == 0.0f) {
        --last;
    }
    auto end = fittedEdge(played, last, rate, false);
    if (!end) {
        return std::nullopt;
    }
    return HeardChange{*end, static_cast<double>(*indexedFrame(played[first * 2], played[first * 2 + 1]))};
}

} // namespace

/// When a rate changes: so long after Play, or after a seek.
struct RateChangeTime {
    double seconds;
    bool afterASeek;
};

void PrintTo(const RateChangeTime& time, std::ostream* stream)
{
    *stream << time.seconds << " s after " << (time.afterASeek ? "a seek" : "Play");
}

class RateChangeThroughASoundServer : public SoundServerTest, public testing::WithParamInterface<RateChangeTime> {};

TEST_P(RateChangeThroughASoundServer, IsHeardFromTheFrameBeingHeard)
{
    // The first frame at the new rate follows the last one at the old rate, with nothing left out and at most one
    // block of the sink (1024 frames) heard twice; and so back to rate 1. Which frame is being heard comes from the
    // stream's latency, which settles during its first seconds.
    const RateChangeTime when = GetParam();
    TempDir folder;
    constexpr int64_t frames = 16 * 44100;
    auto disc = makeDisc({{writeIndexedWave(folder, "indexed.wav", frames), frames}}, {{0, 0, 1}});
    constexpr double rate = 1.5;
    constexpr double repeatAllowed = 1024;
    constexpr double slack = 4; // the fit of the converter's frames
    PlayerOnALoop rig(std::make_shared<PulseAudioDevice>());
    rig.call([&] {
        rig.player().setRateControlsEnabled(true);
        rig.player().insertDisc(disc, true);
    });
    int64_t start = 0;
    if (when.afterASeek) {
        ASSERT_TRUE(server().waitForIndexedFrame(44100, 30));
        start = 6 * 44100;
        rig.call([&] { rig.player().playFromFrame(start, false, false); });
    }
    const auto at = start + static_cast<int64_t>(when.seconds * 44100);
    ASSERT_TRUE(server().waitForIndexedFrame(at, 30));
    // Half a second of the sink, and on until the change is heard: a busy machine may hold the stream back (the
    // node runs dry, the sink plays silence), and how soon a change is heard is the benchmark's to measure.
    auto heard = [&](const auto& find) {
        std::optional<HeardChange> change;
        if (server().waitForFrames(server().playedFrames() + 22050, 30)) {
            const auto deadline = Clock::now() + std::chrono::seconds(30);
            while (!(change = find(server().played())) && Clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        return change;
    };
    rig.call([&] { rig.player().setPlaybackRate(static_cast<float>(rate)); });
    size_t heardAtTheChange = 0;
    auto change = heard([&](const std::vector<float>& played) {
        heardAtTheChange = played.size() / 2;
        return changeFromRateOne(played, at, rate);
    });
    ASSERT_TRUE(change.has_value()) << "no change of rate found";
    EXPECT_LE(change->firstNew - change->lastOld, 1 + slack) << "frames were left out at the change";
    EXPECT_GE(change->firstNew - change->lastOld, 1 - repeatAllowed - slack) << "more than a block heard twice";

    rig.call([&] { rig.player().setPlaybackRate(1.0f); });
    auto back =
        heard([&](const std::vector<float>& played) { return changeToRateOne(played, heardAtTheChange, rate); });
    ASSERT_TRUE(back.has_value()) << "no change back to rate 1 found";
    EXPECT_LE(back->firstNew - back->lastOld, rate + slack) << "frames were left out at the change back";
    EXPECT_GE(back->firstNew - back->lastOld, rate - repeatAllowed - slack) << "more than a block heard twice";
}

INSTANTIATE_TEST_SUITE_P(AfterPlayOrASeek, RateChangeThroughASoundServer,
                         testing::Values(RateChangeTime{1, false}, RateChangeTime{2, false}, RateChangeTime{5, false},
                                         RateChangeTime{1, true}),
                         [](const testing::TestParamInfo<RateChangeTime>& info) {
                             return std::to_string(static_cast<int>(info.param.seconds)) + "SecondsAfter" +
                                    (info.param.afterASeek ? "ASeek" : "Play");
                         });

TEST_F(SoundServerResponse, AnApplyWhoseCorkTheServerLeavesUnansweredEndsWithTheServerGivenUp)
{
    // The server hangs as Apply silences the output: the GUI thread goes on at once, and the wait for where the
    // server stopped ends when the player gives the server up (it leaves the cork unanswered for the answer
    // timeout): the player stops there, with the error, and the Apply, overtaken by that stop, inserts nothing.
    TempDir folder;
    constexpr int64_t frames = 30 * 44100;
    auto disc = makeDisc({{writeIndexedWave(folder, "indexed.wav", frames), frames}}, {{0, 0, 1}});
    PlayerOnALoop rig(std::make_shared<PulseAudioDevice>());
    rig.call([&] { rig.player().insertDisc(disc, true); });
    ASSERT_TRUE(server().waitForIndexedFrame(44100, 30));

    server().freeze();
    bool applied = false;
    const auto asked = Clock::now();
    rig.call([&] { rig.player().silenceAtHeardFrame([&](int64_t) { applied = true; }); });
    EXPECT_LT(Clock::now() - asked, ServerStreamState::answerTimeout) << "the main thread waited for the server";
    ASSERT_TRUE(waitFor([&] { return !rig.call([&] { return rig.player().awaitsHeardFrame(); }); }))
        << "the wait never ended";
    EXPECT_GE(Clock::now() - asked, ServerStreamState::answerTimeout) << "ended before the server was given up";
    rig.call([&] {
        EXPECT_FALSE(applied);
        EXPECT_EQ(rig.player().state(), State::stopped);
        EXPECT_EQ(rig.player().error().value(), AudioDiscPlayerError::soundServerLost);
    });
    server().thaw();
}

/// Where and how the buffering is applied through a sound server: on the test's pipe sink or on a null sink, playing
/// or paused.
struct ApplyThrough {
    bool nullSink;
    bool paused;
};

void PrintTo(const ApplyThrough& through, std::ostream* stream)
{
    *stream << (through.paused ? "paused" : "playing") << " on " << (through.nullSink ? "a null sink" : "a pipe sink");
}

class ApplyingTheBufferingThroughASoundServer : public SoundServerTest,
                                                public testing::WithParamInterface<ApplyThrough> {};

TEST_P(ApplyingTheBufferingThroughASoundServer, GoesOnFromTheFrameAfterTheLastOneHeard)
{
    // Apply inserts the disc again for new buffering settings and goes on from the frame after the last one heard,
    // as the view model's applyBuffering does. Through a sound server, which frame that is comes from the server's
    // answer to the cork: what it had said at its last timing tick (up to 55 ms before) repeated what was heard
    // since, and so did the read index less what the sink held once corked (3 to 20 ms). Three Applies, each after a
    // little more of the disc; then every frame of the disc up to where it stopped is heard once, in order.
    const ApplyThrough through = GetParam();
    if (through.nullSink) {
        server().addRecordedNullSink("silent");
    }
    const auto played = [&] { return through.nullSink ? server().playedOnTheNullSink() : server().played(); };
    const auto lastHeard = [&] {
        const std::vector<float> samples = played();
        for (size_t frame = samples.size() / 2; frame-- > 0;) {
            if (auto index = indexedFrame(samples[frame * 2], samples[frame * 2 + 1])) {
                return *index;
            }
        }
        return int64_t{-1};
    };
    TempDir folder;
    constexpr int64_t frames = 30 * 44100;
    auto disc = makeDisc({{writeIndexedWave(folder, "indexed.wav", frames), frames}}, {{0, 0, 1}});
    PlayerOnALoop rig(std::make_shared<PulseAudioDevice>());
    rig.call([&] { rig.player().insertDisc(disc, true); });
    const AudioBlock blocks[] = {AudioBlock::seventyFivePerSecond, AudioBlock::twentyFivePerSecond,
                                 AudioBlock::fiftyPerSecond};
    int64_t heard = 0;
    for (const AudioBlock block : blocks) {
        ASSERT_TRUE(waitFor([&] { return lastHeard() > heard + 22050; })) << "the disc did not play on";
        if (through.paused) {
            rig.call([&] { rig.player().togglePause(); });
            ASSERT_TRUE(waitFor([&] {
                const auto inputs = server().sinkInputs();
                return inputs.size() == 1 && inputs[0].corked;
            }));
        }
        rig.call([&] {
            AudioDiscPlayer& player = rig.player();
            player.setBlock(block);
            player.silenceAtHeardFrame([&player, &disc](int64_t position) {
                const State state = player.state();
                player.insertDisc(disc, false);
                player.playFromFrame(position, false, state == State::paused);
            });
        });
        ASSERT_TRUE(waitFor([&] { return !rig.call([&] { return rig.player().awaitsHeardFrame(); }); }))
            << "the output never said where it stopped";
        if (through.paused) {
            rig.call([&] { rig.player().togglePause(); });
        }
        heard = lastHeard();
    }
    ASSERT_TRUE(waitFor([&] { return lastHeard() > heard + 22050; })) << "the disc did not play on";
    rig.call([&] { rig.player().eject(); });

    const auto runs = runsOf(indexedFrames(played()));
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(runs.front().first, 0);
    for (size_t i = 1; i < runs.size(); ++i) {
        const int64_t after = runs[i - 1].second;
        ADD_FAILURE() << (runs[i].first <= after ? "heard twice: " + std::to_string(after - runs[i].first + 1)
                                                 : "left out: " + std::to_string(runs[i].first - after - 1))
                      << " frames, from frame " << runs[i].first;
    }
}

INSTANTIATE_TEST_SUITE_P(PipeOrNullSink, ApplyingTheBufferingThroughASoundServer,
                         testing::Values(ApplyThrough{false, false}, ApplyThrough{false, true},
                                         ApplyThrough{true, false}, ApplyThrough{true, true}),
                         [](const testing::TestParamInfo<ApplyThrough>& info) {
                             return std::string(info.param.paused ? "Paused" : "Playing") + "OnA" +
                                    (info.param.nullSink ? "NullSink" : "PipeSink");
                         });
