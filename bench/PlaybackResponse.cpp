// How soon a listener hears the player answer, and what the player costs while it plays nothing. Everything is
// measured at the clock-paced pipe sink of a PulseAudio server of the bench's own (user space, private socket): the
// time from a call on the player's main thread to the first frame out of the sink that shows the change, taken from
// when the bench read that frame from the sink's FIFO.
// - floor_ms: the sink path alone: a paplay stream muted at the server, measured the same way. Every figure below
//   includes it;
// - pause_ms, stop_ms: until the sound stops; volume_ms: until a volume of 0.5 is heard; mute_ms: until the mute is
//   heard; rate_ms: until a rate of 1.5 is heard; seek_ms: until the new position is heard. Each is the median of
//   PLIVON_BENCH_REPEATS calls (default 7), with the largest as ..._max_ms;
// - first_change_ms: the first change of speed after a fresh start, as a person makes it (a new server and a new
//   player each time; Play, and a second later a rate of 1.05), until the new rate is heard; then for that change and
//   the one back to 1 a second later, change_silence_ms: the longest the sound broke off at a change, and
//   change_left_out_max_frames: the most source frames left out at a change (negative: heard twice), found in a
//   recording of ramp frames (tests/support/HeardChanges.h);
// - gaps, gap_max_ms: over PLIVON_BENCH_GAP_SECONDS (default 60) of play with a seek every 3 s, beside
//   PLIVON_BENCH_LOAD busy processes (default 8), the breaks in the sound that are not a seek's (silence between two
//   frames that follow each other on the disc), and the longest;
// - cpu_playing_pct, cpu_paused_pct, cpu_stopped_pct: the process's processor time (user and system, all threads
//   but the bench's FIFO reader) over PLIVON_BENCH_IDLE_SECONDS (default 10) as a percentage of one core, with a
//   disc in, through the server and on the null device.
// The disc is a WAVE file whose frames name themselves, so each change is found frame-exactly in the recording.
//
// Run a Release build: build/release/bench/bench_PlaybackResponse (needs the pulseaudio and paplay programs).

#include <benchmark/benchmark.h>
#include <pulse/pulseaudio.h>

#include <dirent.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "PlivonKit/Audio/NullAudioDevice.h"
#include "PlivonKit/Audio/PulseAudioDevice.h"
#include "PlivonKit/Disc/AudioDisc.h"
#include "PlivonKit/Platform/Logger.h"
#include "PlivonKit/Platform/LoopMainExecutor.h"
#include "PlivonKit/Playback/AudioDiscPlayer.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/HeardChanges.h"
#include "tests/support/PlayerOnALoop.h"
#include "tests/support/PulseAudioTestServer.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestAudioDevices.h"

using namespace PlivonKit;
using PlivonTest::heardChanges;
using PlivonTest::indexedFrame;
using PlivonTest::indexedLeft;
using PlivonTest::indexedRight;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int64_t discFrames = 120 * 44100;

int repeats()
{
    const char* value = std::getenv("PLIVON_BENCH_REPEATS");
    return value != nullptr && std::atoi(value) > 0 ? std::atoi(value) : 7;
}

double idleSeconds()
{
    const char* value = std::getenv("PLIVON_BENCH_IDLE_SECONDS");
    return value != nullptr && std::atof(value) > 0 ? std::atof(value) : 10.0;
}

void sleepFor(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

double milliseconds(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

/// A one-track disc over a WAVE file of `frames` frames in `folder`, whose channels hold `left` and `right` of each
/// frame.
std::shared_ptr<const AudioDisc> oneTrackDisc(const PlivonTest::TempDir& folder, const std::string& name, int64_t frames,
                                              float (*left)(int64_t), float (*right)(int64_t))
{
    PlivonTest::Channels channels(2);
    for (int64_t frame = 0; frame < frames; ++frame) {
        channels[0].push_back(std::lround(left(frame) * 32768.0f));
        channels[1].push_back(std::lround(right(frame) * 32768.0f));
    }
    const auto wave = folder.write(name, PlivonTest::waveFile(PlivonTest::WaveSpec{},
                                                              PlivonTest::encodeSamples(channels, 2, false)));
    AudioCue cue;
    cue.index = 0;
    cue.keyFrame = 0;
    cue.trackIndex = 0;
    cue.subdivision = 1;
    return std::make_shared<const AudioDisc>(
        std::vector<Url>{Url::fileURL(wave.string())}, 0, std::vector<AudioCue>{cue},
        AudioDisc::Source::directory(Url::fileURL(folder.path().string(), true)), std::nullopt);
}

/// A disc whose frames name themselves (indexedLeft, indexedRight), written once per run; its file is indexed.wav.
struct IndexedDisc {
    PlivonTest::TempDir folder;
    std::shared_ptr<const AudioDisc> disc;
    std::filesystem::path wave = folder / "indexed.wav";

    IndexedDisc()
    {
        setLogSink(std::make_shared<StderrLogSink>(LogLevel::error));
        disc = oneTrackDisc(folder, "indexed.wav", discFrames, &indexedLeft, &indexedRight);
    }
};

IndexedDisc& indexedDisc()
{
    static IndexedDisc disc;
    return disc;
}

/// A disc of ramp frames (rampLeft, rampRight), written once per run.
std::shared_ptr<const AudioDisc> rampDisc()
{
    static PlivonTest::TempDir folder;
    static const auto disc = oneTrackDisc(folder, "ramp.wav", 20 * 44100, &PlivonTest::rampLeft, &PlivonTest::rampRight);
    return disc;
}

using PlivonTest::PlayerOnALoop;

/// What the sink played, as (left, right) pairs, and when.
struct Recording {
    const PlivonTest::PulseAudioTestServer& server;

    /// Waits for `seconds` more of output beyond what has been played now.
    void waitFor(double seconds) const
    {
        server.waitForFrames(server.playedFrames() + static_cast<size_t>(seconds * 44100), seconds + 10);
    }
    /// The time from `called` to the first frame at or after `from` for which `changed(samples, frame)` holds.
    std::optional<double> latency(Clock::time_point called, size_t from,
                                  const std::function<bool(const std::vector<float>&, size_t)>& changed) const
    {
        auto played = server.played();
        for (size_t frame = std::max<size_t>(from, 1); frame * 2 + 1 < played.size(); ++frame) {
            if (changed(played, frame)) {
                if (auto arrival = server.arrivalOfFrame(frame)) {
                    return milliseconds(*arrival - called);
                }
                return std::nullopt;
            }
        }
        return std::nullopt;
    }
};

bool silent(const std::vector<float>& played, size_t frame)
{
    return played[frame * 2] == 0.0f && played[frame * 2 + 1] == 0.0f;
}

/// Silent from `frame` for at least `frames` frames (up to the end of what was recorded).
bool silentFrom(const std::vector<float>& played, size_t frame, size_t frames)
{
    for (size_t f = frame; f < frame + frames && f * 2 + 1 < played.size(); ++f) {
        if (!silent(played, f)) {
            return false;
        }
    }
    return true;
}

/// The right channel of the indexed pattern is constant over 30000 frames: a change of gain shows in one frame.
bool rightDropsByHalf(const std::vector<float>& played, size_t frame)
{
    float before = std::abs(played[(frame - 1) * 2 + 1]);
    float now = std::abs(played[frame * 2 + 1]);
    return before > 0 && now < 0.75f * before;
}

bool notTheNextIndexedFrame(const std::vector<float>& played, size_t frame)
{
    auto before = indexedFrame(played[(frame - 1) * 2], played[(frame - 1) * 2 + 1]);
    auto now = indexedFrame(played[frame * 2], played[frame * 2 + 1]);
    bool exact = now && played[frame * 2] == indexedLeft(*now) && played[frame * 2 + 1] == indexedRight(*now);
    return before && (!exact || *now != *before + 1);
}

struct Figures {
    std::vector<double> values;
    void add(std::optional<double> value)
    {
        if (value) {
            values.push_back(*value);
        }
    }
    void report(benchmark::State& state, const std::string& name)
    {
        if (values.empty()) {
            state.counters[name + "_ms"] = -1;
            return;
        }
        std::sort(values.begin(), values.end());
        state.counters[name + "_ms"] = values[values.size() / 2];
        state.counters[name + "_max_ms"] = values.back();
    }
};

/// The sink path alone: a paplay stream of the disc's file, muted at the server.
void SinkFloor(benchmark::State& state)
{
    if (!PlivonTest::PulseAudioTestServer::program()) {
        state.SkipWithError("pulseaudio is not installed");
        return;
    }
    auto& disc = indexedDisc();
    for (auto _ : state) {
        PlivonTest::PulseAudioTestServer server;
        Recording recording{server};
        pid_t paplay = -1;
        std::string file = disc.wave.string();
        char* arguments[] = {const_cast<char*>("paplay"), file.data(), nullptr};
        if (posix_spawnp(&paplay, "paplay", nullptr, nullptr, arguments, environ) != 0) {
            state.SkipWithError("paplay cannot be started");
            return;
        }
        pa_threaded_mainloop* loop = pa_threaded_mainloop_new();
        pa_context* context = pa_context_new(pa_threaded_mainloop_get_api(loop), "bench");
        pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr);
        pa_threaded_mainloop_start(loop);
        auto waitFor = [&](const std::function<bool()>& done) {
            for (int i = 0; i < 5000 && !done(); ++i) {
                pa_threaded_mainloop_unlock(loop);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                pa_threaded_mainloop_lock(loop);
            }
        };
        pa_threaded_mainloop_lock(loop);
        waitFor([&] { return pa_context_get_state(context) == PA_CONTEXT_READY; });
        pa_threaded_mainloop_unlock(loop);

        Figures floor;
        recording.waitFor(1.5);
        for (int i = 0; i < repeats(); ++i) {
            uint32_t input = PA_INVALID_INDEX;
            pa_threaded_mainloop_lock(loop);
            auto* listing = pa_context_get_sink_input_info_list(
                context,
                [](pa_context*, const pa_sink_input_info* info, int end, void* found) {
                    if (end == 0 && info != nullptr) {
                        *static_cast<uint32_t*>(found) = info->index;
                    }
                },
                &input);
            waitFor([&] { return pa_operation_get_state(listing) != PA_OPERATION_RUNNING; });
            pa_operation_unref(listing);
            size_t from = server.playedFrames();
            auto called = Clock::now();
            pa_operation_unref(pa_context_set_sink_input_mute(context, input, 1, nullptr, nullptr));
            pa_threaded_mainloop_unlock(loop);
            recording.waitFor(0.5);
            floor.add(recording.latency(called, from, [](const auto& played, size_t frame) {
                return silentFrom(played, frame, 4410);
            }));
            pa_threaded_mainloop_lock(loop);
            pa_operation_unref(pa_context_set_sink_input_mute(context, input, 0, nullptr, nullptr));
            pa_threaded_mainloop_unlock(loop);
            recording.waitFor(0.6);
        }
        floor.report(state, "floor");
        pa_threaded_mainloop_lock(loop);
        pa_context_disconnect(context);
        pa_context_unref(context);
        pa_threaded_mainloop_unlock(loop);
        pa_threaded_mainloop_stop(loop);
        pa_threaded_mainloop_free(loop);
        ::kill(paplay, SIGTERM);
        ::waitpid(paplay, nullptr, 0);
    }
}
BENCHMARK(SinkFloor)->Iterations(1)->Unit(benchmark::kSecond);

void ResponseThroughASoundServer(benchmark::State& state)
{
    if (!PlivonTest::PulseAudioTestServer::program()) {
        state.SkipWithError("pulseaudio is not installed");
        return;
    }
    auto disc = indexedDisc().disc;
    for (auto _ : state) {
        PlivonTest::PulseAudioTestServer server;
        Recording recording{server};
        PlayerOnALoop loop(std::make_shared<PulseAudioDevice>());
        AudioDiscPlayer& player = loop.player();
        loop.call([&] {
            player.setAmplifierEnabled(true);
            player.setRateControlsEnabled(true);
            player.insertDisc(disc, true);
        });
        recording.waitFor(1.5);
        auto measure = [&](Figures& figures, const std::function<void()>& work,
                           const std::function<bool(const std::vector<float>&, size_t)>& changed) {
            size_t from = server.playedFrames();
            // When the call began on the player's thread, not when it was posted.
            auto called = loop.call([&] {
                auto now = Clock::now();
                work();
                return now;
            });
            recording.waitFor(0.6);
            figures.add(recording.latency(called, from, changed));
        };
        auto silenceBegins = [](const auto& played, size_t frame) {
            return !silent(played, frame - 1) && silentFrom(played, frame, 4410);
        };
        Figures pause, stop, volume, mute, rate, seek;
        for (int i = 0; i < repeats(); ++i) {
            measure(pause, [&] { player.togglePause(); }, silenceBegins);
            loop.call([&] { player.togglePause(); });
            recording.waitFor(0.8);

            measure(stop, [&] { player.stop(); }, silenceBegins);
            loop.call([&] { player.playFromFrame(44100 * (10 + i), false, false); });
            recording.waitFor(0.8);

            measure(volume, [&] { player.setVolume(0.5f); }, rightDropsByHalf);
            loop.call([&] { player.setVolume(1.0f); });
            recording.waitFor(0.6);

            measure(mute, [&] { player.toggleMute(); }, rightDropsByHalf);
            loop.call([&] { player.toggleMute(); });
            recording.waitFor(0.6);

            measure(rate, [&] { player.setPlaybackRate(1.5f); }, notTheNextIndexedFrame);
            loop.call([&] { player.setPlaybackRate(1.0f); });
            recording.waitFor(0.8);

            int64_t target = 44100 * (60 + i);
            measure(seek, [&] { player.playFromFrame(target, false, false); },
                    [target](const auto& played, size_t frame) {
                        return indexedFrame(played[frame * 2], played[frame * 2 + 1]) == target;
                    });
            recording.waitFor(0.6);
            loop.call([&] { player.playFromFrame(44100 * (20 + i), false, false); });
            recording.waitFor(0.8);
        }
        pause.report(state, "pause");
        stop.report(state, "stop");
        volume.report(state, "volume");
        mute.report(state, "mute");
        rate.report(state, "rate");
        seek.report(state, "seek");
    }
}
BENCHMARK(ResponseThroughASoundServer)->Iterations(1)->Unit(benchmark::kSecond);

void FirstSpeedChangeAfterAFreshStart(benchmark::State& state)
{
    if (!PlivonTest::PulseAudioTestServer::program()) {
        state.SkipWithError("pulseaudio is not installed");
        return;
    }
    auto disc = rampDisc();
    for (auto _ : state) {
        Figures change;
        Figures silence;
        double leftOut = 0;
        for (int i = 0; i < repeats(); ++i) {
            PlivonTest::PulseAudioTestServer server;
            PlayerOnALoop loop(std::make_shared<PulseAudioDevice>());
            AudioDiscPlayer& player = loop.player();
            loop.call([&] {
                player.setRateControlsEnabled(true);
                player.insertDisc(disc, true);
            });
            sleepFor(1.0);
            const auto called = loop.call([&] {
                auto now = Clock::now();
                player.setPlaybackRate(1.05f);
                return now;
            });
            sleepFor(1.0);
            loop.call([&] { player.setPlaybackRate(1.0f); });
            Recording{server}.waitFor(0.8);
            std::string why;
            const auto changes = heardChanges(server.played(), {1.0, 1.05, 1.0}, &why);
            if (!changes) {
                state.SkipWithError(("the changes were not found: " + why).c_str());
                return;
            }
            if (auto arrival = server.arrivalOfFrame(changes->front().recordingFrame)) {
                change.add(milliseconds(*arrival - called));
            }
            for (const auto& heard : *changes) {
                silence.add(1000.0 * static_cast<double>(heard.silentFrames) / 44100.0);
                if (std::abs(heard.skipped()) > std::abs(leftOut)) {
                    leftOut = heard.skipped();
                }
            }
        }
        change.report(state, "first_change");
        std::sort(silence.values.begin(), silence.values.end());
        state.counters["change_silence_ms"] = silence.values.empty() ? -1 : silence.values.back();
        state.counters["change_left_out_max_frames"] = leftOut;
    }
}
BENCHMARK(FirstSpeedChangeAfterAFreshStart)->Iterations(1)->Unit(benchmark::kSecond);

/// Busy processes beside the bench, as a loaded machine has: each spins until the object goes.
struct BusyLoops {
    explicit BusyLoops(int count)
    {
        for (int i = 0; i < count; ++i) {
            const pid_t child = ::fork();
            if (child == 0) {
                std::atomic<uint64_t> spin{0};
                for (;;) {
                    spin.fetch_add(1, std::memory_order_relaxed);
                }
            }
            if (child > 0) {
                children.push_back(child);
            }
        }
    }
    ~BusyLoops()
    {
        for (pid_t child : children) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
    }
    std::vector<pid_t> children;
};

void PlaysOnUnderLoadWithSeeks(benchmark::State& state)
{
    if (!PlivonTest::PulseAudioTestServer::program()) {
        state.SkipWithError("pulseaudio is not installed");
        return;
    }
    const char* secondsText = std::getenv("PLIVON_BENCH_GAP_SECONDS");
    const double seconds = secondsText != nullptr && std::atof(secondsText) > 0 ? std::atof(secondsText) : 60.0;
    const char* loadText = std::getenv("PLIVON_BENCH_LOAD");
    const int load = loadText != nullptr ? std::atoi(loadText) : 8;
    auto disc = indexedDisc().disc;
    for (auto _ : state) {
        PlivonTest::PulseAudioTestServer server;
        PlayerOnALoop loop(std::make_shared<PulseAudioDevice>());
        AudioDiscPlayer& player = loop.player();
        BusyLoops busy(load);
        loop.call([&] { player.insertDisc(disc, true); });
        const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        for (int seek = 0; Clock::now() < end; ++seek) {
            sleepFor(3.0);
            loop.call([&] { player.playFromFrame(44100 * ((seek * 7) % 100), false, false); });
        }
        const auto played = server.played();
        // A break: silence between two frames of sound that follow each other on the disc.
        int gaps = 0;
        size_t longest = 0;
        std::optional<int64_t> before;
        size_t silence = 0;
        for (size_t frame = 0; frame * 2 + 1 < played.size(); ++frame) {
            auto now = indexedFrame(played[frame * 2], played[frame * 2 + 1]);
            if (!now) {
                ++silence;
                continue;
            }
            if (before && silence > 0 && *now == *before + 1) {
                ++gaps;
                longest = std::max(longest, silence);
            }
            before = now;
            silence = 0;
        }
        state.counters["gaps"] = gaps;
        state.counters["gap_max_ms"] = 1000.0 * static_cast<double>(longest) / 44100.0;
    }
}
BENCHMARK(PlaysOnUnderLoadWithSeeks)->Iterations(1)->Unit(benchmark::kSecond);

/// Processor time of every thread of the process but `excluded` and the calling one (which measures), in seconds
/// (the scheduler's own count, in nanoseconds: clock ticks are too coarse for an idle player).
double processorSeconds(const std::string& excluded)
{
    const std::string self = std::to_string(::gettid());
    double nanoseconds = 0;
    DIR* tasks = ::opendir("/proc/self/task");
    if (tasks == nullptr) {
        return 0;
    }
    while (dirent* entry = ::readdir(tasks)) {
        if (entry->d_name[0] == '.' || self == entry->d_name) {
            continue;
        }
        std::string task = std::string("/proc/self/task/") + entry->d_name;
        std::ifstream nameFile(task + "/comm");
        std::string name;
        std::getline(nameFile, name);
        if (name == excluded) {
            continue;
        }
        std::ifstream statFile(task + "/schedstat");
        double onCpu = 0;
        if (statFile >> onCpu) {
            nanoseconds += onCpu;
        }
    }
    ::closedir(tasks);
    return nanoseconds / 1e9;
}

double processorPercent(double seconds)
{
    double before = processorSeconds("pulseSinkReader");
    auto started = Clock::now();
    sleepFor(seconds);
    double wall = std::chrono::duration<double>(Clock::now() - started).count();
    return 100.0 * (processorSeconds("pulseSinkReader") - before) / wall;
}

void measureIdle(benchmark::State& state, const std::shared_ptr<AudioDevice>& device)
{
    auto disc = indexedDisc().disc;
    PlayerOnALoop loop(device);
    AudioDiscPlayer& player = loop.player();
    loop.call([&] { player.insertDisc(disc, true); });
    sleepFor(2);
    state.counters["cpu_playing_pct"] = processorPercent(idleSeconds());
    loop.call([&] { player.togglePause(); });
    sleepFor(2);
    state.counters["cpu_paused_pct"] = processorPercent(idleSeconds());
    loop.call([&] { player.stop(); });
    sleepFor(2);
    state.counters["cpu_stopped_pct"] = processorPercent(idleSeconds());
}

void IdleThroughASoundServer(benchmark::State& state)
{
    if (!PlivonTest::PulseAudioTestServer::program()) {
        state.SkipWithError("pulseaudio is not installed");
        return;
    }
    for (auto _ : state) {
        PlivonTest::PulseAudioTestServer server;
        measureIdle(state, std::make_shared<PulseAudioDevice>());
    }
}
BENCHMARK(IdleThroughASoundServer)->Iterations(1)->Unit(benchmark::kSecond);

void IdleOnTheNullDevice(benchmark::State& state)
{
    for (auto _ : state) {
        measureIdle(state, std::make_shared<NullAudioDevice>());
    }
}
BENCHMARK(IdleOnTheNullDevice)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
