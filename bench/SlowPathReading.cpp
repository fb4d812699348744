// Reading a disc from a slow path: every system read waits a fixed latency before it is served, as on a network
// share or a disk that seeks for each request. Thirty seconds of CD audio are read through AudioDiscData as the
// player reads them (a buffer of 40 ms at a time, 1764 frames), as two WAVE files and as one FLAC file, at latencies
// of 0, 2, 10 and 40 ms per read. The counters give the system reads per second of audio, the bytes each one asked
// for, and how many times faster than real time the audio was read: below 1, a player reading this way falls silent
// however much it reads ahead. The files are in the page cache: only the latency added here is slow.

#include "bench/BenchSupport.h"
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "PlivonKit/Disc/AudioDiscData.h"
#include "PlivonKit/Platform/FileHandle.h"
#include "PlivonKit/Platform/Logger.h"
#include "PlivonKit/Platform/Url.h"

using namespace PlivonKit;

namespace {

constexpr int64_t frames = 44100 * 30;
constexpr uint32_t bufferFrames = 1764; // 40 ms

/// Every system read waits `latency` first; counts the reads and the bytes they asked for.
class SlowPath final : public FileHandle::SystemReads {
public:
    std::chrono::microseconds latency{0};
    std::atomic<uint64_t> reads{0};
    std::atomic<uint64_t> bytes{0};

    ssize_t pread(int fd, void* buffer, size_t count, off_t offset) override
    {
        reads.fetch_add(1, std::memory_order_relaxed);
        bytes.fetch_add(count, std::memory_order_relaxed);
        if (latency.count() > 0) {
            std::this_thread::sleep_for(latency);
        }
        return ::pread(fd, buffer, count, offset);
    }
};

struct Fixtures {
    std::filesystem::path folder;
    std::vector<Url> waves;
    Url flac;

    Fixtures()
    {
        setLogSink(std::make_shared<StderrLogSink>(std::nullopt));
        std::string pattern = (std::filesystem::temp_directory_path() / "plivon-slow-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot make a temporary folder");
        }
        folder = pattern;
        std::vector<int32_t> left, right;
        PlivonBench::sweepSamples(frames, left, right);
        const int64_t half = frames / 2;
        for (int file = 0; file < 2; ++file) {
            const auto path = folder / (file == 0 ? "1.wav" : "2.wav");
            std::ofstream out(path, std::ios::binary);
            std::string bytes = PlivonBench::cddaWaveHeader(half);
            for (int64_t f = file * half; f < (file + 1) * half; ++f) {
                PlivonBench::putLE(bytes, static_cast<uint32_t>(left[f]), 2);
                PlivonBench::putLE(bytes, static_cast<uint32_t>(right[f]), 2);
            }
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            waves.push_back(Url::fileURL(path.string(), false));
        }
        const auto flacPath = folder / "disc.flac";
        if (!PlivonBench::writeFlac(flacPath.string(), left, right)) {
            throw std::runtime_error("cannot write " + flacPath.string());
        }
        flac = Url::fileURL(flacPath.string(), false);
    }

    ~Fixtures() { std::filesystem::remove_all(folder); }
};

Fixtures& fixtures()
{
    static Fixtures instance;
    return instance;
}

void readThroughSlowPath(benchmark::State& state, const std::vector<Url>& urls)
{
    SlowPath path;
    path.latency = std::chrono::microseconds(state.range(0));
    // Opening reads the headers; only the audio is measured.
    AudioDiscData data(urls, 0, {}, AudioDiscData::Readers::keptOpen);
    FileHandle::setSystemReads(&path);
    for (auto _ : state) {
        for (int64_t position = 0; position < data.frameLength();) {
            auto buffer = data.readBuffer(position, bufferFrames);
            benchmark::DoNotOptimize(buffer->channelData(0)[0]);
            position += buffer->frameLength();
        }
    }
    FileHandle::setSystemReads(nullptr);
    const double audioSeconds = static_cast<double>(frames) / 44100.0 * static_cast<double>(state.iterations());
    const auto reads = static_cast<double>(path.reads.load());
    state.counters["reads per audio s"] = reads / audioSeconds;
    state.counters["KiB per read"] = reads > 0 ? static_cast<double>(path.bytes.load()) / reads / 1024.0 : 0.0;
    state.counters["x realtime"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate);
}

void waveDisc(benchmark::State& state)
{
    readThroughSlowPath(state, fixtures().waves);
}

void flacDisc(benchmark::State& state)
{
    readThroughSlowPath(state, {fixtures().flac});
}

} // namespace

// Argument: the latency of each system read in microseconds.
BENCHMARK(waveDisc)->Arg(0)->Arg(2000)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Iterations(1);
BENCHMARK(flacDisc)->Arg(0)->Arg(2000)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Iterations(1);

BENCHMARK_MAIN();
