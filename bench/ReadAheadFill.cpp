// How fast the buffering engine fills its reserve from a seek: a disc of six minutes of CD audio (two WAVE files, or
// one FLAC file) is read by an AudioBufferEngine on its own queues, with no node (nothing is played), from a reset to
// the moment its reserve is full. Reserves of 15 s (50 buffers a second: 750 buffers) and 5 minutes (22,500 buffers)
// show the cost of each buffer's way through the engine beside the reading itself; the counter gives how many times
// faster than real time the audio was read. The files are in the page cache.
//
// Run a Release build: build/release/bench/bench_ReadAheadFill.

#include "bench/BenchSupport.h"
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "PlivonKit/Disc/AudioDisc.h"
#include "PlivonKit/Disc/AudioDiscData.h"
#include "PlivonKit/Platform/Logger.h"
#include "PlivonKit/Platform/Url.h"
#include "PlivonKit/Playback/AudioBufferEngine.h"

using namespace PlivonKit;

namespace {

constexpr int64_t rate = 44100;
constexpr int64_t fileFrames = 3 * 60 * rate;

struct Fixtures {
    std::filesystem::path folder;
    std::shared_ptr<const AudioDisc> waves;
    std::shared_ptr<const AudioDisc> flac;

    Fixtures()
    {
        setLogSink(std::make_shared<StderrLogSink>(LogLevel::fault));
        std::string pattern = (std::filesystem::temp_directory_path() / "plivon-fill-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot make a temporary folder");
        }
        folder = pattern;
        std::vector<int32_t> left, right;
        PlivonBench::sweepSamples(fileFrames, left, right);
        for (const char* name : {"a.wav", "b.wav"}) {
            std::string bytes = PlivonBench::cddaWaveHeader(fileFrames);
            for (size_t f = 0; f < left.size(); ++f) {
                PlivonBench::putLE(bytes, static_cast<uint32_t>(left[f]), 2);
                PlivonBench::putLE(bytes, static_cast<uint32_t>(right[f]), 2);
            }
            std::ofstream(folder / name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
        std::vector<int32_t> twiceLeft = left, twiceRight = right;
        twiceLeft.insert(twiceLeft.end(), left.begin(), left.end());
        twiceRight.insert(twiceRight.end(), right.begin(), right.end());
        if (!PlivonBench::writeFlac((folder / "disc.flac").string(), twiceLeft, twiceRight)) {
            throw std::runtime_error("cannot write the FLAC file");
        }
        std::ofstream(folder / "waves.cue") << "FILE \"a.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                            << "FILE \"b.wav\" WAVE\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n";
        std::ofstream(folder / "flac.cue") << "FILE \"disc.flac\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                           << "  TRACK 02 AUDIO\n    INDEX 01 03:00:00\n";
        auto disc = [&](const char* sheet) {
            return std::make_shared<const AudioDisc>(
                AudioDisc::initFromCueSheetURL(Url::fileURL((folder / sheet).string(), false)));
        };
        waves = disc("waves.cue");
        flac = disc("flac.cue");
    }
    ~Fixtures() { std::filesystem::remove_all(folder); }
};

Fixtures& fixtures()
{
    static Fixtures instance;
    return instance;
}

void fill(benchmark::State& state, const std::shared_ptr<const AudioDisc>& disc, BufferReserve reserve)
{
    AudioBufferEngine engine;
    AudioBufferEngine::Configuration configuration;
    configuration.disc = disc;
    configuration.dataReadSession = std::make_shared<AudioDiscData>(disc->audioFileURLs(), 0);
    configuration.reserve = reserve;
    configuration.dequeCapacity = AudioBufferEngine::reserveBufferCount(reserve, configuration.block) - 3;
    const int full = configuration.dequeCapacity;
    engine.configure(std::move(configuration));
    int64_t frames = 0;
    for (auto _ : state) {
        engine.reset(0);
        engine.start();
        while (engine.snapshot().dequeCount < static_cast<size_t>(full)) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        frames += engine.snapshot().currentBufferingPosition;
    }
    engine.tearDown();
    state.counters["x_real_time"] =
        benchmark::Counter(static_cast<double>(frames) / rate, benchmark::Counter::kIsRate);
}

void waves15s(benchmark::State& state) { fill(state, fixtures().waves, BufferReserve::fifteenSeconds); }
void waves5min(benchmark::State& state) { fill(state, fixtures().waves, BufferReserve::fiveMinutes); }
void flac15s(benchmark::State& state) { fill(state, fixtures().flac, BufferReserve::fifteenSeconds); }
void flac5min(benchmark::State& state) { fill(state, fixtures().flac, BufferReserve::fiveMinutes); }

} // namespace

BENCHMARK(waves15s)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(waves5min)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(flac15s)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(flac5min)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
