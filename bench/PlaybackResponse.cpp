// How soon a listener hears the player answer, how exactly a new rate is spliced in on a busy machine, and what the
// player costs while it plays nothing. Everything is measured at the clock-paced pipe sink of a PulseAudio server of
// the bench's own (user space, private socket): the time from a call on the player's main thread to the first frame
// out of the sink that shows the change, taken from when the bench read that frame from the sink's FIFO. The
// benchmarks with a sound server run on a float32 sink (512-frame blocks, /s16:0) and on a 16-bit one (1,024-frame
// blocks, /s16:1); where the server's priority is an argument, /realtime:1 runs its threads at real-time priority as
// a desktop does and /realtime:0 at normal priority. The player asks real-time priority for its render and output
// threads, which a process with the right (root, or a real-time limit) is given; PLIVON_BENCH_PLAYER_REALTIME=0 has
// them refused under load (RateChangesUnderLoad, PlaysOnUnderLoadWithSeeks), as a desktop user without a grant has.
// - SinkFloor, floor_ms: the sink path alone: a paplay stream muted at the server, measured the same way. Every figure
//   below includes it; the benchmarks that report a change of speed report the floor of their sink beside it;
// - ResponseThroughASoundServer: pause_ms, stop_ms: until the sound stops; volume_ms: until a volume of 0.5 is heard;
//   mute_ms: until the mute is heard; rate_ms: until a rate of 1.5 is heard, 1.5 s and more after Play, with
//   rate_over_floor_ms; seek_ms: until the new position is heard. Each is the median of PLIVON_BENCH_REPEATS calls
//   (default 7), with the largest as ..._max_ms;
// - FirstSpeedChangeAfterAFreshStart: first_change_ms (and first_change_over_floor_ms): the first change of speed
//   after a fresh start, as a person makes it (a new server and a new player each time; Play, and a second later a
//   rate of 1.05), until the new rate is heard; then for that change and the one back to 1 a second later,
//   change_silence_ms: the longest the sound broke off at a change, and change_left_out_max_frames: the most source
//   frames left out at a change (negative: heard twice), found in a recording of ramp frames
//   (tests/support/HeardChanges.h);
// - RateChangesUnderLoad: PLIVON_BENCH_CHANGES changes of speed (default 100), 1 and 1.5 in turn, one every 0.3 to
//   0.7 s (a fixed random sequence), beside PLIVON_BENCH_LOAD busy processes (default 8). How late the new audio
//   reached the server after its reply (PulseAudioDevice::rewriteDelays): rewrite_delay_median_ms, _p90_ms, _p99_ms,
//   _max_ms over rewrites_placed, the changes whose new audio went over what the server held (the others followed
//   all it held, and were heard that much later); late_attempts: new audio that came too late for its place (the
//   server was asked again, and the new rate started later), late_changes: changes with at least one; from the
//   recording, each change on its own: changes_left_out and changes_repeated (more than 2 source frames left out, or
//   heard twice: 4 frames of output put in the wrong place at a step of 0.5), left_out_max_frames
//   and repeated_max_frames, change_silence_max_ms, transient_max_frames, changes_not_found (the recording did not
//   show the change where it was due; each of these, and each change counted wrong, is described on the standard error
//   output); change_heard_median_ms and _max_ms: from the call until the new rate is
//   heard; underflows: the server ran out of the stream's audio;
// - PlaysOnUnderLoadWithSeeks: over PLIVON_BENCH_GAP_SECONDS (default 60) of play with a seek every 3 s, beside
//   PLIVON_BENCH_LOAD busy processes, gaps and gap_max_ms: the breaks in the sound that are not a seek's (silence
//   between two frames that follow each other on the disc), and the longest; jumps: places where the disc went on
//   from another frame than the next one without a seek there (frames the server let go by); each is described on the
//   standard error output; underflows: the server ran out of the stream's audio (PulseAudioDevice::serverUnderflows);
// - IdleThroughASoundServer, IdleOnTheNullDevice: cpu_playing_pct, cpu_paused_pct, cpu_stopped_pct: the process's
//   processor time (user and system, all threads but the bench's FIFO reader) over PLIVON_BENCH_IDLE_SECONDS (default
//   10) as a percentage of one core, with a disc in; wakeups_playing_per_s, wakeups_paused_per_s,
//   wakeups_stopped_per_s: how often those threads were switched in a second (voluntary and involuntary context
//   switches, /proc/self/task/*/status).
// The discs' frames name themselves, so each change is found frame-exactly in the recording.
//
// Run a Release build: build/release/bench/bench_PlaybackResponse (needs the pulseaudio and paplay programs);
// --benchmark_filter=RateChangesUnderLoad/s16:1/realtime:0 runs one case.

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
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "PlivonKit/Audio/NullAudioDevice.h"
#include "PlivonKit/Audio/PulseAudioDevice.h"
#include "PlivonKit/Audio/RealtimePriority.h"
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
#include "tests/support/WithoutRealtimeRight.h"

using namespace PlivonKit;
using PlivonTest::heardChanges;
using PlivonTest::indexedFrame;
using PlivonTest::indexedLeft;
using PlivonTest::indexedRight;
using Clock = std::chrono::steady_clock;
using SinkFormat = PlivonTest::PulseAudioTestServer::SinkFormat;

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

int benchLoad()
{
    const char* value = std::getenv("PLIVON_BENCH_LOAD");
    return value != nullptr && std::atoi(value) >= 0 ? std::atoi(value) : 8;
}

/// Whether the player's threads may have real-time priority (PLIVON_BENCH_PLAYER_REALTIME, default 1): 0 runs them at
/// normal priority, as a desktop user's are without a real-time grant.
bool playerRealtime()
{
    const char* value = std::getenv("PLIVON_BENCH_PLAYER_REALTIME");
    return value == nullptr || std::atoi(value) != 0;
}

/// While it lives with playerRealtime() false, the threads the calling thread makes (and theirs) are refused real-time
/// priority, as a desktop user's are (WithoutRealtimeRight), and the desktop's RealtimeKit, which the player asks where
/// the system refuses, is not asked meanwhile. Made after the sound server (whose threads and FIFO reader keep their
/// priority), before the player.
class PlayerPriority {
public:
    PlayerPriority()
    {
        if (!playerRealtime()) {
            refusal_.emplace();
            desktop_ = PlivonKit::RealtimePriority::setShared(
                PlivonKit::RealtimePriority::make([](pid_t, int, std::chrono::milliseconds) -> int {
                    throw std::runtime_error("not asked in this run");
                }));
        }
    }
    ~PlayerPriority()
    {
        if (refusal_) {
            PlivonKit::RealtimePriority::setShared(desktop_);
        }
    }
    PlayerPriority(const PlayerPriority&) = delete;
    PlayerPriority& operator=(const PlayerPriority&) = delete;

private:
    std::optional<PlivonTest::WithoutRealtimeRight> refusal_;
    std::shared_ptr<PlivonKit::RealtimePriority> desktop_; // the process's own, while it is replaced
};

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

/// A disc of `seconds` of ramp frames (rampLeft, rampRight), written once per run and length.
std::shared_ptr<const AudioDisc> rampDisc(int seconds)
{
    static PlivonTest::TempDir folder;
    static std::map<int, std::shared_ptr<const AudioDisc>> discs;
    auto& disc = discs[seconds];
    if (!disc) {
        disc = oneTrackDisc(folder, "ramp-" + std::to_string(seconds) + ".wav", seconds * 44100, &PlivonTest::rampLeft,
                            &PlivonTest::rampRight);
    }
    return disc;
}

/// The sound server a benchmark's arguments ask for: range(0) the sink's format (1: 16 bits), and range(1), where
/// `priorityArgument`, whether the server's threads run at real-time priority. Says so in the benchmark's label.
PlivonTest::PulseAudioTestServer::Options serverOptions(benchmark::State& state, bool priorityArgument)
{
    PlivonTest::PulseAudioTestServer::Options options;
    options.format = state.range(0) == 1 ? SinkFormat::s16 : SinkFormat::float32;
    options.realtime = !priorityArgument || state.range(1) != 0;
    state.SetLabel(std::string(options.format == SinkFormat::s16 ? "s16 sink, 1024-frame blocks"
                                                                 : "float32 sink, 512-frame blocks") +
                   (options.realtime ? ", server at real-time priority" : ", server at normal priority") +
                   (playerRealtime() ? "" : ", player at normal priority"));
    return options;
}

/// The value below which `fraction` of the sorted `values` lie (nearest rank); -1 for none.
double percentile(const std::vector<double>& sorted, double fraction)
{
    if (sorted.empty()) {
        return -1;
    }
    const auto rank = static_cast<size_t>(std::ceil(fraction * static_cast<double>(sorted.size())));
    return sorted[std::clamp<size_t>(rank, 1, sorted.size()) - 1];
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
    /// The median; absent for none.
    std::optional<double> median() const
    {
        if (values.empty()) {
            return std::nullopt;
        }
        auto sorted = values;
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() / 2];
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

/// The sink path alone: a paplay stream of the disc's file, muted at the server, PLIVON_BENCH_REPEATS times on a server
/// of `options`. Answers the error when it could not be measured.
std::optional<std::string> measureFloor(const PlivonTest::PulseAudioTestServer::Options& options, Figures& floor)
{
    auto& disc = indexedDisc();
    PlivonTest::PulseAudioTestServer server(options);
    Recording recording{server};
    pid_t paplay = -1;
    std::string file = disc.wave.string();
    char* arguments[] = {const_cast<char*>("paplay"), file.data(), nullptr};
    if (posix_spawnp(&paplay, "paplay", nullptr, nullptr, arguments, environ) != 0) {
        return "paplay cannot be started";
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
    pa_threaded_mainloop_lock(loop);
    pa_context_disconnect(context);
    pa_context_unref(context);
    pa_threaded_mainloop_unlock(loop);
    pa_threaded_mainloop_stop(loop);
    pa_threaded_mainloop_free(loop);
    ::kill(paplay, SIGTERM);
    ::waitpid(paplay, nullptr, 0);
    return std::nullopt;
}

/// The median floors measured so far in this run, by the sink's format.
std::map<SinkFormat, std::optional<double>>& floors()
{
    static std::map<SinkFormat, std::optional<double>> measured;
    return measured;
}

/// The median floor of a sink of `format` (its server at real-time priority): SinkFloor's when it ran before, else
/// measured once per run.
std::optional<double> floorOf(SinkFormat format)
{
    if (auto known = floors().find(format); known != floors().end()) {
        return known->second;
    }
    PlivonTest::PulseAudioTestServer::Options options;
    options.format = format;
    Figures floor;
    auto& median = floors()[format];
    if (!measureFloor(options, floor)) {
        median = floor.median();
    }
    return median;
}

/// Reports `floor` (floorOf) as floor_ms, and `name`_over_floor_ms: how much later than the floor `figure` was heard.
void reportBesideTheFloor(benchmark::State& state, std::optional<double> floor, const std::string& name,
                          std::optional<double> figure)
{
    state.counters["floor_ms"] = floor.value_or(-1);
    state.counters[name + "_over_floor_ms"] = floor && figure ? *figure - *floor : -1;
}

void SinkFloor(benchmark::State& state)
{
    if (!PlivonTest::PulseAudioTestServer::program()) {
        state.SkipWithError("pulseaudio is not installed");
        return;
    }
    const auto options = serverOptions(state, false);
    for (auto _ : state) {
        Figures floor;
        if (auto error = measureFloor(options, floor)) {
            state.SkipWithError(error->c_str());
            return;
        }
        floor.report(state, "floor");
        floors()[options.format] = floor.median();
    }
}
BENCHMARK(SinkFloor)->ArgName("s16")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

void ResponseThroughASoundServer(benchmark::State& state)
{
    if (!PlivonTest::PulseAudioTestServer::program()) {
        state.SkipWithError("pulseaudio is not installed");
        return;
    }
    const auto options = serverOptions(state, false);
    const auto floor = floorOf(options.format); // before the benchmark's own server plays
    auto disc = indexedDisc().disc;
    for (auto _ : state) {
        PlivonTest::PulseAudioTestServer server(options);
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
        reportBesideTheFloor(state, floor, "rate", rate.median());
    }
}
BENCHMARK(ResponseThroughASoundServer)->ArgName("s16")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

void FirstSpeedChangeAfterAFreshStart(benchmark::State& state)
{
    if (!PlivonTest::PulseAudioTestServer::program()) {
        state.SkipWithError("pulseaudio is not installed");
        return;
    }
    const auto options = serverOptions(state, false);
    const auto floor = floorOf(options.format);
    auto disc = rampDisc(20);
    for (auto _ : state) {
        Figures change;
        Figures silence;
        double leftOut = 0;
        for (int i = 0; i < repeats(); ++i) {
            PlivonTest::PulseAudioTestServer server(options);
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
        reportBesideTheFloor(state, floor, "first_change", change.median());
        std::sort(silence.values.begin(), silence.values.end());
        state.counters["change_silence_ms"] = silence.values.empty() ? -1 : silence.values.back();
        state.counters["change_left_out_max_frames"] = leftOut;
    }
}
BENCHMARK(FirstSpeedChangeAfterAFreshStart)->ArgName("s16")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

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

void RateChangesUnderLoad(benchmark::State& state)
{
    if (!PlivonTest::PulseAudioTestServer::program()) {
        state.SkipWithError("pulseaudio is not installed");
        return;
    }
    const auto options = serverOptions(state, true);
    const char* countText = std::getenv("PLIVON_BENCH_CHANGES");
    const int count = countText != nullptr && std::atoi(countText) > 0 ? std::atoi(countText) : 100;
    constexpr double rates[] = {1.0, 1.5};
    // Source frames left out or heard twice at a change that count it as wrong: a splice in place is found within a
    // frame or so of its output (half a source frame for each frame at a step of 0.5).
    constexpr double wrongFrames = 2;
    constexpr double shortest = 0.3;
    constexpr double longest = 0.7;
    // The ramp lasts beyond the last change at the faster rate.
    auto disc = rampDisc(static_cast<int>(std::ceil(1 + count * longest * rates[1] + 10)));
    for (auto _ : state) {
        PlivonTest::PulseAudioTestServer server(options);
        auto device = std::make_shared<PulseAudioDevice>();
        const PlayerPriority priority;
        std::vector<double> heardRates{rates[0]};
        std::vector<size_t> marks;         // for each change and at the end: frames the sink had played
        std::vector<Clock::time_point> calls; // when each change was called, on the player's thread
        std::vector<uint64_t> late;        // for each change and at the end: late attempts so far
        std::vector<TickClock::Duration> delays;
        uint64_t underflows = 0;
        {
            PlayerOnALoop loop(device);
            AudioDiscPlayer& player = loop.player();
            BusyLoops busy(benchLoad());
            loop.call([&] {
                player.setRateControlsEnabled(true);
                player.insertDisc(disc, true);
            });
            sleepFor(1.0);
            std::mt19937 random(20240607);
            std::uniform_real_distribution<double> between(shortest, longest);
            for (int k = 0; k < count; ++k) {
                const double rate = rates[(k + 1) % 2];
                marks.push_back(server.playedFrames());
                late.push_back(device->lateRewrites());
                calls.push_back(loop.call([&] {
                    auto now = Clock::now();
                    player.setPlaybackRate(static_cast<float>(rate));
                    return now;
                }));
                heardRates.push_back(rate);
                sleepFor(between(random));
            }
            marks.push_back(server.playedFrames());
            late.push_back(device->lateRewrites());
            delays = device->rewriteDelays();
            underflows = device->serverUnderflows();
        }
        const auto played = server.played();

        std::vector<double> delayMs;
        for (auto delay : delays) {
            delayMs.push_back(std::chrono::duration<double, std::milli>(delay).count());
        }
        std::sort(delayMs.begin(), delayMs.end());
        state.counters["rewrites_placed"] = static_cast<double>(delayMs.size());
        state.counters["rewrite_delay_median_ms"] = percentile(delayMs, 0.5);
        state.counters["rewrite_delay_p90_ms"] = percentile(delayMs, 0.9);
        state.counters["rewrite_delay_p99_ms"] = percentile(delayMs, 0.99);
        state.counters["rewrite_delay_max_ms"] = delayMs.empty() ? -1 : delayMs.back();
        int lateChanges = 0;
        for (int k = 0; k < count; ++k) {
            lateChanges += late[k + 1] > late[k] ? 1 : 0;
        }
        state.counters["late_attempts"] = static_cast<double>(late.back() - late.front());
        state.counters["late_changes"] = lateChanges;
        state.counters["underflows"] = static_cast<double>(underflows);

        // Each change on its own, in the recording from a little before it was called (the change before it is
        // heard by then) until the next was called (before which nothing of the next can be heard).
        const auto before = static_cast<size_t>(0.1 * 44100);
        int notFound = 0;
        int leftOut = 0;
        int repeated = 0;
        double mostLeftOut = 0;
        double mostRepeated = 0;
        double silence = 0;
        double transient = 0;
        Figures heard;
        for (int k = 0; k < count; ++k) {
            const size_t from = marks[k] > before ? marks[k] - before : 0;
            const size_t to = std::min(marks[k + 1], played.size() / 2);
            std::string why = "nothing was recorded";
            std::optional<std::vector<PlivonTest::HeardChange>> changes;
            if (to > from) {
                changes = heardChanges(std::vector<float>(played.begin() + static_cast<std::ptrdiff_t>(2 * from),
                                                          played.begin() + static_cast<std::ptrdiff_t>(2 * to)),
                                       {heardRates[k], heardRates[k + 1]}, &why);
            }
            if (changes && from + changes->front().recordingFrame < marks[k]) {
                why = "the change found was heard before it was called (the one before it came late)";
                changes.reset();
            }
            if (!changes) {
                ++notFound;
                std::fprintf(stderr, "change %d, called at recording frame %zu: not found: %s\n", k + 1, marks[k],
                             why.c_str());
                continue;
            }
            const PlivonTest::HeardChange& change = changes->front();
            const double skipped = change.skipped();
            leftOut += skipped > wrongFrames ? 1 : 0;
            repeated += skipped < -wrongFrames ? 1 : 0;
            if (std::abs(skipped) > wrongFrames) {
                std::fprintf(stderr, "change %d, called at recording frame %zu: %s (from %zu on)\n", k + 1, marks[k],
                             PlivonTest::describe(change).c_str(), from);
            }
            mostLeftOut = std::max(mostLeftOut, skipped);
            mostRepeated = std::max(mostRepeated, -skipped);
            silence = std::max(silence, 1000.0 * static_cast<double>(change.silentFrames) / 44100.0);
            transient = std::max(transient, change.transient);
            if (auto arrival = server.arrivalOfFrame(from + change.recordingFrame)) {
                heard.add(milliseconds(*arrival - calls[k]));
            }
        }
        state.counters["changes_not_found"] = notFound;
        state.counters["changes_left_out"] = leftOut;
        state.counters["changes_repeated"] = repeated;
        state.counters["left_out_max_frames"] = mostLeftOut;
        state.counters["repeated_max_frames"] = mostRepeated;
        state.counters["change_silence_max_ms"] = silence;
        state.counters["transient_max_frames"] = transient;
        heard.report(state, "change_heard");
    }
}
BENCHMARK(RateChangesUnderLoad)
    ->ArgNames({"s16", "realtime"})
    ->ArgsProduct({{0, 1}, {1, 0}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

void PlaysOnUnderLoadWithSeeks(benchmark::State& state)
{
    if (!PlivonTest::PulseAudioTestServer::program()) {
        state.SkipWithError("pulseaudio is not installed");
        return;
    }
    const auto options = serverOptions(state, true);
    const char* secondsText = std::getenv("PLIVON_BENCH_GAP_SECONDS");
    const double seconds = secondsText != nullptr && std::atof(secondsText) > 0 ? std::atof(secondsText) : 60.0;
    auto disc = indexedDisc().disc;
    auto seekTarget = [](int seek) { return int64_t{44100} * ((seek * 7) % 100); };
    for (auto _ : state) {
        PlivonTest::PulseAudioTestServer server(options);
        auto device = std::make_shared<PulseAudioDevice>();
        const PlayerPriority priority;
        uint64_t underflows = 0;
        std::vector<int64_t> targets;
        {
            PlayerOnALoop loop(device);
            AudioDiscPlayer& player = loop.player();
            BusyLoops busy(benchLoad());
            loop.call([&] { player.insertDisc(disc, true); });
            const auto end =
                Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
            for (int seek = 0; Clock::now() < end; ++seek) {
                sleepFor(3.0);
                targets.push_back(seekTarget(seek));
                loop.call([&] { player.playFromFrame(targets.back(), false, false); });
            }
            underflows = device->serverUnderflows();
        }
        std::sort(targets.begin(), targets.end());
        const auto played = server.played();
        // A gap: silence between two frames of sound that follow each other on the disc. A jump: the sound goes on
        // from another frame than the next, where no seek went.
        // Each is described on the standard error output, with how far the sound had played on from where it last
        // started.
        int gaps = 0;
        int jumps = 0;
        size_t longest = 0;
        std::optional<int64_t> before;
        int64_t started = 0;
        size_t silence = 0;
        for (size_t frame = 0; frame * 2 + 1 < played.size(); ++frame) {
            auto now = indexedFrame(played[frame * 2], played[frame * 2 + 1]);
            if (!now) {
                ++silence;
                continue;
            }
            if (before && *now == *before + 1) {
                if (silence > 0) {
                    ++gaps;
                    longest = std::max(longest, silence);
                    std::fprintf(stderr, "gap of %zu frames at disc frame %lld, %lld frames after it started at %lld\n",
                                 silence, static_cast<long long>(*now), static_cast<long long>(*now - started),
                                 static_cast<long long>(started));
                }
            } else if (before && !std::binary_search(targets.begin(), targets.end(), *now)) {
                ++jumps;
                std::fprintf(stderr, "jump from disc frame %lld to %lld after %zu frames of silence\n",
                             static_cast<long long>(*before), static_cast<long long>(*now), silence);
            } else {
                started = *now;
            }
            before = now;
            silence = 0;
        }
        state.counters["gaps"] = gaps;
        state.counters["gap_max_ms"] = 1000.0 * static_cast<double>(longest) / 44100.0;
        state.counters["jumps"] = jumps;
        state.counters["underflows"] = static_cast<double>(underflows);
    }
}
BENCHMARK(PlaysOnUnderLoadWithSeeks)
    ->ArgNames({"s16", "realtime"})
    ->ArgsProduct({{0, 1}, {1, 0}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

/// What the threads of the process but the bench's FIFO reader and the calling one (which measures) have used so far:
/// processor time in seconds (the scheduler's own count, in nanoseconds: clock ticks are too coarse for an idle
/// player) and how often they were switched in (voluntary and involuntary context switches: each a wake-up).
struct ThreadUse {
    double seconds = 0;
    double switches = 0;

    static ThreadUse now()
    {
        const std::string self = std::to_string(::gettid());
        ThreadUse use;
        DIR* tasks = ::opendir("/proc/self/task");
        if (tasks == nullptr) {
            return use;
        }
        while (dirent* entry = ::readdir(tasks)) {
            if (entry->d_name[0] == '.' || self == entry->d_name) {
                continue;
            }
            const std::string task = std::string("/proc/self/task/") + entry->d_name;
            std::ifstream nameFile(task + "/comm");
            std::string name;
            std::getline(nameFile, name);
            if (name == "pulseSinkReader") {
                continue;
            }
            std::ifstream statFile(task + "/schedstat");
            double onCpu = 0;
            if (statFile >> onCpu) {
                use.seconds += onCpu / 1e9;
            }
            std::ifstream statusFile(task + "/status");
            for (std::string line; std::getline(statusFile, line);) {
                if (line.starts_with("voluntary_ctxt_switches:") || line.starts_with("nonvoluntary_ctxt_switches:")) {
                    use.switches += std::atof(line.c_str() + line.find(':') + 1);
                }
            }
        }
        ::closedir(tasks);
        return use;
    }
};

/// Reports the process's processor time as cpu_`name`_pct, a percentage of one core, and its wake-ups a second as
/// wakeups_`name`_per_s, over PLIVON_BENCH_IDLE_SECONDS.
void reportUse(benchmark::State& state, const std::string& name)
{
    const ThreadUse before = ThreadUse::now();
    const auto started = Clock::now();
    sleepFor(idleSeconds());
    const ThreadUse after = ThreadUse::now();
    const double wall = std::chrono::duration<double>(Clock::now() - started).count();
    state.counters["cpu_" + name + "_pct"] = 100.0 * (after.seconds - before.seconds) / wall;
    state.counters["wakeups_" + name + "_per_s"] = (after.switches - before.switches) / wall;
}

void measureIdle(benchmark::State& state, const std::shared_ptr<AudioDevice>& device)
{
    auto disc = indexedDisc().disc;
    PlayerOnALoop loop(device);
    AudioDiscPlayer& player = loop.player();
    loop.call([&] { player.insertDisc(disc, true); });
    sleepFor(2);
    reportUse(state, "playing");
    loop.call([&] { player.togglePause(); });
    sleepFor(2);
    reportUse(state, "paused");
    loop.call([&] { player.stop(); });
    sleepFor(2);
    reportUse(state, "stopped");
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
