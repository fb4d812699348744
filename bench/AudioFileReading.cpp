// Reading a minute of CD audio through the readers, as the player (float buffers of 1/5 s) and the AccurateRip
// checksums (integer runs of one second) do, beside the flac tool decoding the same file (timed less what starting
// it costs: the readers are measured inside this process).

#include "bench/BenchSupport.h"
#include "bench/ToolTiming.h"
#include <benchmark/benchmark.h>

#include <FLAC/stream_encoder.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "PlivonKit/AudioFiles/FLACAudioFile.h"
#include "PlivonKit/AudioFiles/WAVEAudioFile.h"
#include "PlivonKit/Platform/Logger.h"

using namespace PlivonKit;

namespace {

constexpr int64_t frames = 44100 * 60;

/// A folder holding one minute of 16-bit stereo as WAVE and FLAC, made once per run.
struct Fixtures {
    std::filesystem::path folder;
    std::filesystem::path wave;
    std::filesystem::path flac;
    std::filesystem::path shortFlac;

    Fixtures()
    {
        setLogSink(std::make_shared<StderrLogSink>(std::nullopt));
        std::string pattern = (std::filesystem::temp_directory_path() / "plivon-bench-XXXXXX").string();
        folder = ::mkdtemp(pattern.data());
        wave = folder / "minute.wav";
        flac = folder / "minute.flac";

        std::vector<int32_t> left, right;
        PlivonBench::sweepSamples(frames, left, right);

        std::ofstream out(wave, std::ios::binary);
        auto put = [&](uint32_t value, int width) {
            for (int i = 0; i < width; ++i) {
                out.put(static_cast<char>(value >> (8 * i)));
            }
        };
        out << PlivonBench::cddaWaveHeader(frames);
        for (int64_t f = 0; f < frames; ++f) {
            put(static_cast<uint32_t>(left[f]), 2);
            put(static_cast<uint32_t>(right[f]), 2);
        }
        out.close();

        PlivonBench::writeFlac(flac.string(), left, right);

        shortFlac = folder / "sector.flac";
        PlivonBench::writeShortFlac(shortFlac.string());
    }

    ~Fixtures() { std::filesystem::remove_all(folder); }
};

Fixtures& fixtures()
{
    static Fixtures instance;
    return instance;
}

template <typename Reader>
void readBuffers(benchmark::State& state, const std::filesystem::path& path)
{
    Reader file(Url::fileURL(path.string()), false);
    PcmBuffer buffer(file.processingFormat(), 44100 / 5);
    for (auto _ : state) {
        for (int64_t position = 0; position < frames; position += buffer.frameCapacity()) {
            benchmark::DoNotOptimize(file.readIntoBuffer(position, buffer.frameCapacity(), buffer));
        }
    }
    state.SetBytesProcessed(state.iterations() * frames * 4);
}

template <typename Reader>
void readIntegers(benchmark::State& state, const std::filesystem::path& path)
{
    Reader file(Url::fileURL(path.string()), false);
    for (auto _ : state) {
        for (int64_t position = 0; position < frames; position += 44100) {
            benchmark::DoNotOptimize(file.readFrames(position, 44100));
        }
    }
    state.SetBytesProcessed(state.iterations() * frames * 4);
}

void waveBuffers(benchmark::State& state)
{
    readBuffers<WAVEAudioFile>(state, fixtures().wave);
}
void waveIntegers(benchmark::State& state)
{
    readIntegers<WAVEAudioFile>(state, fixtures().wave);
}
void flacBuffers(benchmark::State& state)
{
    readBuffers<FLACAudioFile>(state, fixtures().flac);
}
void flacIntegers(benchmark::State& state)
{
    readIntegers<FLACAudioFile>(state, fixtures().flac);
}

// --skip=1 turns off flac's MD5 check of the decoded audio, which the readers do not make either (the one frame it
// skips is nothing beside the minute).
std::string flacCommand(const std::filesystem::path& file)
{
    return "flac -s -d -c --skip=1 --force-raw-format --endian=little --sign=signed '" + file.string() +
           "' > /dev/null";
}

void flacTool(benchmark::State& state)
{
    const auto startup = PlivonBench::startupSeconds(flacCommand(fixtures().shortFlac));
    for (auto _ : state) {
        const auto seconds = PlivonBench::shellSeconds(flacCommand(fixtures().flac));
        if (!startup || !seconds) {
            state.SkipWithError("flac failed");
            break;
        }
        state.SetIterationTime(std::max(0.0, *seconds - *startup));
    }
    state.SetBytesProcessed(state.iterations() * frames * 4);
    state.counters["startup_ms"] = startup.value_or(0) * 1000;
}

} // namespace

BENCHMARK(waveBuffers)->Unit(benchmark::kMillisecond);
BENCHMARK(waveIntegers)->Unit(benchmark::kMillisecond);
BENCHMARK(flacBuffers)->Unit(benchmark::kMillisecond);
BENCHMARK(flacIntegers)->Unit(benchmark::kMillisecond);
BENCHMARK(flacTool)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_MAIN();
