// Plays a generated 70-minute disc (14 tracks of 5 minutes of noise, one FLAC file each) while the AccurateRip
// checksums of the same disc are computed on every core, again and again, and counts what a listener would hear go
// wrong:
// - underruns: device reads that found the engine's ring short (silence played instead);
// - server_underflows, gap_frames (sound server only): the server's own underflows, and the silent frames inside
//   what its clock-paced pipe sink played, read back from its FIFO (noise is never silent for two frames running);
// - verifications: complete checksum runs during the playing time; played_s: the playing time.
// Devices: the null device (paced by the clock, as a sound card) and a PulseAudio server of the bench's own
// (user space, private socket, pipe sink paced by the clock; needs the pulseaudio program).
//
// Run a Release build: build/release/bench/bench_PlaybackWhileVerifying. PLIVON_BENCH_SECONDS sets the playing
// time of each case (default 30).

#include <FLAC/stream_encoder.h>
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stop_token>
#include <thread>
#include <vector>

#include "PlivonKit/AccurateRip/ChecksumComputation.h"
#include "PlivonKit/Audio/AudioEngine.h"
#include "PlivonKit/Audio/NullAudioDevice.h"
#include "PlivonKit/Audio/PulseAudioDevice.h"
#include "PlivonKit/Disc/AudioDisc.h"
#include "PlivonKit/Platform/Logger.h"
#include "PlivonKit/Platform/LoopMainExecutor.h"
#include "PlivonKit/Playback/AudioDiscPlayer.h"
#ifdef PLIVON_BENCH_SOUND_SERVER
#include "tests/support/PulseAudioTestServer.h"
#endif

using namespace PlivonKit;

namespace {

constexpr int trackCount = 14;
constexpr int64_t framesPerTrack = 5 * 60 * 44100;

double playingSeconds()
{
    const char* value = std::getenv("PLIVON_BENCH_SECONDS");
    return value != nullptr && std::atof(value) > 0 ? std::atof(value) : 30.0;
}

/// The disc's FLAC files in a temporary folder, written once per run and removed at exit.
struct NoiseDisc {
    std::filesystem::path folder;
    std::shared_ptr<const AudioDisc> disc;

    NoiseDisc()
    {
        setLogSink(std::make_shared<StderrLogSink>(std::nullopt));
        std::string pattern = (std::filesystem::temp_directory_path() / "plivon-play-bench-XXXXXX").string();
        folder = ::mkdtemp(pattern.data());
        std::vector<Url> urls;
        std::vector<AudioCue> cues;
        uint32_t noise = 7;
        std::vector<FLAC__int32> interleaved(2 * 44100);
        for (int t = 0; t < trackCount; ++t) {
            auto path = folder / ("track" + std::to_string(t + 1) + ".flac");
            FLAC__StreamEncoder* encoder = FLAC__stream_encoder_new();
            FLAC__stream_encoder_set_channels(encoder, 2);
            FLAC__stream_encoder_set_bits_per_sample(encoder, 16);
            FLAC__stream_encoder_set_sample_rate(encoder, 44100);
            FLAC__stream_encoder_set_compression_level(encoder, 0);
            FLAC__stream_encoder_set_total_samples_estimate(encoder, uint64_t(framesPerTrack));
            if (FLAC__stream_encoder_init_file(encoder, path.c_str(), nullptr, nullptr) !=
                FLAC__STREAM_ENCODER_INIT_STATUS_OK) {
                std::abort();
            }
            for (int64_t frame = 0; frame < framesPerTrack; frame += 44100) {
                for (size_t i = 0; i < interleaved.size(); ++i) {
                    noise = noise * 1664525 + 1013904223;
                    interleaved[i] = int32_t(noise >> 18) - 8192 + ((i & 1) ? 1 : 0);
                }
                FLAC__stream_encoder_process_interleaved(encoder, interleaved.data(), 44100);
            }
            FLAC__stream_encoder_finish(encoder);
            FLAC__stream_encoder_delete(encoder);
            urls.push_back(Url::fileURL(path.string()));
            AudioCue cue;
            cue.index = t;
            cue.keyFrame = t * framesPerTrack;
            cue.trackIndex = t;
            cue.subdivision = 1;
            cues.push_back(cue);
        }
        disc = std::make_shared<const AudioDisc>(urls, 0, cues,
                                                 AudioDisc::Source::directory(Url::fileURL(folder.string(), true)),
                                                 std::nullopt);
    }
    ~NoiseDisc() { std::filesystem::remove_all(folder); }
};

NoiseDisc& noiseDisc()
{
    static NoiseDisc disc;
    return disc;
}

struct Outcome {
    uint64_t underruns = 0;
    int verifications = 0;
    double seconds = 0;
};

/// Plays the disc through `device` for the playing time while checksums run on every core.
Outcome playWhileVerifying(const std::shared_ptr<AudioDevice>& device)
{
    auto disc = noiseDisc().disc;
    auto loop = std::make_shared<LoopMainExecutor>();
    auto player = AudioDiscPlayer::make({.mainExecutor = loop, .audioDevice = device});
    std::jthread main([&] { loop->run(); });
    loop->post([&] { player->insertDisc(disc, true); });

    std::atomic<int> verifications{0};
    std::jthread verifier([&](std::stop_token stop) {
        while (!stop.stop_requested()) {
            try {
                AccurateRip::computeChecksums(disc, 2940, {}, stop);
                ++verifications;
            } catch (const std::exception&) {
            }
        }
    });
    auto started = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(playingSeconds()));
    verifier.request_stop();
    verifier.join();
    Outcome outcome;
    outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    outcome.underruns = player->audioEngine()->underrunCount();
    outcome.verifications = verifications.load();
    loop->post([&] {
        player->eject();
        loop->quit();
    });
    main.join();
    return outcome;
}

void report(benchmark::State& state, const Outcome& outcome)
{
    state.counters["underruns"] = static_cast<double>(outcome.underruns);
    state.counters["verifications"] = outcome.verifications;
    state.counters["played_s"] = outcome.seconds;
}

void PlayingOnTheNullDevice(benchmark::State& state)
{
    for (auto _ : state) {
        report(state, playWhileVerifying(std::make_shared<NullAudioDevice>()));
    }
}
BENCHMARK(PlayingOnTheNullDevice)->Iterations(1)->Unit(benchmark::kSecond);

#ifdef PLIVON_BENCH_SOUND_SERVER
void PlayingThroughASoundServer(benchmark::State& state)
{
    if (!PlivonTest::PulseAudioTestServer::program()) {
        state.SkipWithError("pulseaudio is not installed");
        return;
    }
    for (auto _ : state) {
        PlivonTest::PulseAudioTestServer server;
        auto device = std::make_shared<PulseAudioDevice>();
        Outcome outcome = playWhileVerifying(device);
        server.waitForFrames(server.playedFrames() + 44100 / 2, 10);
        // Silence inside what was played: from the first sounding frame to the last.
        auto played = server.played();
        size_t frames = played.size() / 2;
        auto silent = [&](size_t frame) { return played[frame * 2] == 0.0f && played[frame * 2 + 1] == 0.0f; };
        size_t first = 0;
        while (first < frames && silent(first)) {
            ++first;
        }
        size_t last = frames;
        while (last > first && silent(last - 1)) {
            --last;
        }
        double gapFrames = 0;
        for (size_t frame = first + 1; frame < last; ++frame) {
            gapFrames += silent(frame) && (silent(frame - 1) || silent(frame + 1)) ? 1 : 0;
        }
        report(state, outcome);
        state.counters["server_underflows"] = static_cast<double>(device->serverUnderflows());
        state.counters["gap_frames"] = gapFrames;
        state.counters["played_frames"] = static_cast<double>(last - first);
    }
}
BENCHMARK(PlayingThroughASoundServer)->Iterations(1)->Unit(benchmark::kSecond);
#endif

} // namespace

BENCHMARK_MAIN();
