// Reads a whole 70-minute CD-DA disc through AudioDiscData, once as twelve WAVE files and once as one FLAC file,
// next to `cat` of the same WAVE files and `flac -d` of the same FLAC file to /dev/null (timed less what starting
// them costs: the readers are measured inside this process), all in one run with the files in the page cache. Build with CMAKE_BUILD_TYPE=Release. The disc is generated into a temporary folder
// (about 1.2 GB) and removed at the end.

#include "bench/BenchSupport.h"
#include "bench/ToolTiming.h"
#include <benchmark/benchmark.h>

#include <FLAC/stream_encoder.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "PlivonKit/Disc/AudioDiscData.h"
#include "PlivonKit/Platform/Url.h"

namespace {

using PlivonKit::AudioDiscData;
using PlivonKit::Url;

// 70:00 in sectors, in twelve tracks of different lengths.
const std::vector<int64_t> trackSectors = {24190, 27003, 30125, 21874, 28360, 26011,
                                           29442, 23508, 27777, 25260, 24300, 27150};
constexpr int64_t framesPerSector = 588;

struct Disc {
    std::filesystem::path folder;
    std::vector<Url> waveURLs;
    std::vector<std::string> wavePaths;
    Url flacURL;
    std::string flacPath;
    std::string shortFlacPath;
    int64_t frames = 0;
    std::vector<std::pair<int64_t, int64_t>> trackRanges; // first and last frame of each track
};

Disc disc;

/// A deterministic, music-like stereo signal: a few partials that drift, and a little noise, so FLAC compresses
/// it about as much as a real recording.
class Signal {
public:
    void next(int16_t& left, int16_t& right)
    {
        double t = static_cast<double>(frame_++) / 44100.0;
        seed_ = seed_ * 6364136223846793005ULL + 1442695040888963407ULL;
        double noise = static_cast<double>(static_cast<int64_t>(seed_ >> 40) - (1 << 23)) / (1 << 23);
        double base = 220.0 * (1.0 + 0.5 * std::sin(t * 0.05));
        double l = 0.35 * std::sin(2 * M_PI * base * t) + 0.2 * std::sin(2 * M_PI * base * 1.5 * t) +
                   0.1 * std::sin(2 * M_PI * base * 2.01 * t) + 0.02 * noise;
        double r = 0.3 * std::sin(2 * M_PI * base * 1.005 * t + 0.3) + 0.2 * std::sin(2 * M_PI * base * 3 * t) +
                   0.02 * noise;
        left = static_cast<int16_t>(std::lround(l * 32767.0));
        right = static_cast<int16_t>(std::lround(r * 32767.0));
    }

private:
    uint64_t frame_ = 0;
    uint64_t seed_ = 1;
};


struct EncoderDeleter {
    void operator()(FLAC__StreamEncoder* encoder) const { FLAC__stream_encoder_delete(encoder); }
};

void makeDisc()
{
    char pattern[] = "/tmp/plivon-disc-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        throw std::runtime_error("cannot make a temporary folder");
    }
    disc.folder = pattern;
    for (int64_t sectors : trackSectors) {
        disc.frames += sectors * framesPerSector;
    }
    disc.flacPath = (disc.folder / "disc.flac").string();
    disc.flacURL = Url::fileURL(disc.flacPath, false);
    disc.shortFlacPath = (disc.folder / "sector.flac").string();
    if (!PlivonBench::writeShortFlac(disc.shortFlacPath)) {
        throw std::runtime_error("cannot write " + disc.shortFlacPath);
    }

    std::unique_ptr<FLAC__StreamEncoder, EncoderDeleter> encoder(FLAC__stream_encoder_new());
    FLAC__stream_encoder_set_channels(encoder.get(), 2);
    FLAC__stream_encoder_set_bits_per_sample(encoder.get(), 16);
    FLAC__stream_encoder_set_sample_rate(encoder.get(), 44100);
    FLAC__stream_encoder_set_compression_level(encoder.get(), 5);
    FLAC__stream_encoder_set_total_samples_estimate(encoder.get(), static_cast<FLAC__uint64>(disc.frames));
    if (FLAC__stream_encoder_init_file(encoder.get(), disc.flacPath.c_str(), nullptr, nullptr) !=
        FLAC__STREAM_ENCODER_INIT_STATUS_OK) {
        throw std::runtime_error("cannot start the FLAC encoder");
    }

    Signal signal;
    int64_t start = 0;
    constexpr int64_t chunk = 44100;
    std::string bytes;
    std::vector<FLAC__int32> interleaved;
    for (size_t track = 0; track < trackSectors.size(); ++track) {
        const int64_t frames = trackSectors[track] * framesPerSector;
        char name[16];
        std::snprintf(name, sizeof name, "%02d.wav", static_cast<int>(track % 100) + 1);
        std::string path = (disc.folder / name).string();
        std::ofstream out(path, std::ios::binary);
        out << PlivonBench::cddaWaveHeader(frames);
        for (int64_t done = 0; done < frames; done += chunk) {
            const int64_t count = std::min(chunk, frames - done);
            bytes.clear();
            interleaved.clear();
            for (int64_t f = 0; f < count; ++f) {
                int16_t left, right;
                signal.next(left, right);
                PlivonBench::putLE(bytes, static_cast<uint16_t>(left), 2);
                PlivonBench::putLE(bytes, static_cast<uint16_t>(right), 2);
                interleaved.push_back(left);
                interleaved.push_back(right);
            }
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            if (!FLAC__stream_encoder_process_interleaved(encoder.get(), interleaved.data(),
                                                          static_cast<unsigned>(count))) {
                throw std::runtime_error("FLAC encoding failed");
            }
        }
        if (!out) {
            throw std::runtime_error("cannot write " + path);
        }
        disc.wavePaths.push_back(path);
        disc.waveURLs.push_back(Url::fileURL(path, false));
        disc.trackRanges.emplace_back(start, start + frames - 1);
        start += frames;
    }
    if (!FLAC__stream_encoder_finish(encoder.get())) {
        throw std::runtime_error("FLAC encoding failed to finish");
    }
}

void reportFrames(benchmark::State& state)
{
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(disc.frames) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
    state.counters["x realtime"] =
        benchmark::Counter(static_cast<double>(disc.frames) / 44100.0 * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}

/// The player's way: one stream, buffers of a fifth of a second.
void readBuffers(benchmark::State& state, const std::vector<Url>& urls)
{
    for (auto _ : state) {
        AudioDiscData data(urls, 0);
        int64_t position = 0;
        float sum = 0;
        while (position < data.frameLength()) {
            auto buffer = data.readBuffer(position, 8820);
            sum += buffer->channelData(0)[0];
            position += buffer->frameLength();
        }
        benchmark::DoNotOptimize(sum);
    }
    reportFrames(state);
}

/// The verifier's way: integer samples of each track and a few frames around it, in pieces of 64 Ki frames,
/// through one stream per track, into lists that every read reuses.
void readTrackSamples(benchmark::State& state, const std::vector<Url>& urls)
{
    constexpr int64_t piece = 64 * 1024;
    std::vector<std::vector<int32_t>> samples;
    for (auto _ : state) {
        int64_t sum = 0;
        for (const auto& [first, last] : disc.trackRanges) {
            AudioDiscData data(urls, 0);
            for (int64_t from = first - 2940; from <= last + 2940; from += piece) {
                data.readSamples(from, std::min(from + piece - 1, last + 2940), true, samples);
                sum += samples[0][0];
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    reportFrames(state);
}

/// Times `command` less what `idleCommand`, the same tool on an almost empty input, takes.
void runCommand(benchmark::State& state, const std::string& command, const std::string& idleCommand)
{
    const auto startup = PlivonBench::startupSeconds(idleCommand);
    for (auto _ : state) {
        const auto seconds = PlivonBench::shellSeconds(command);
        if (!startup || !seconds) {
            state.SkipWithError(("failed: " + command).c_str());
            break;
        }
        state.SetIterationTime(std::max(0.0, *seconds - *startup));
    }
    reportFrames(state);
    state.counters["startup_ms"] = startup.value_or(0) * 1000;
}

void BM_AudioDiscData_readBuffer_12WAVE(benchmark::State& state)
{
    readBuffers(state, disc.waveURLs);
}

void BM_AudioDiscData_readBuffer_FLAC(benchmark::State& state)
{
    readBuffers(state, {disc.flacURL});
}

void BM_AudioDiscData_readSamples_12WAVE(benchmark::State& state)
{
    readTrackSamples(state, disc.waveURLs);
}

void BM_AudioDiscData_readSamples_FLAC(benchmark::State& state)
{
    readTrackSamples(state, {disc.flacURL});
}

void BM_cat_12WAVE(benchmark::State& state)
{
    std::string command = "cat";
    for (const auto& path : disc.wavePaths) {
        command += " '" + path + "'";
    }
    runCommand(state, command + " > /dev/null", "cat /dev/null > /dev/null");
}

// --skip=1 turns off flac's MD5 check of the decoded audio (a third of its time), which AudioDiscData does not make
// either; the one frame it skips is nothing beside the disc.
void BM_flac_decode_FLAC(benchmark::State& state)
{
    runCommand(state, "flac -d -s -c --skip=1 '" + disc.flacPath + "' > /dev/null",
               "flac -d -s -c --skip=1 '" + disc.shortFlacPath + "' > /dev/null");
}

} // namespace

BENCHMARK(BM_cat_12WAVE)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_AudioDiscData_readBuffer_12WAVE)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_AudioDiscData_readSamples_12WAVE)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_flac_decode_FLAC)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_AudioDiscData_readBuffer_FLAC)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_AudioDiscData_readSamples_FLAC)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    int status = 0;
    try {
        std::fprintf(stderr, "Generating a 70-minute disc...\n");
        makeDisc();
        // Warm the page cache, so every contender reads from memory.
        std::string warm = "cat '" + disc.flacPath + "'";
        for (const auto& path : disc.wavePaths) {
            warm += " '" + path + "'";
        }
        status = std::system((warm + " > /dev/null").c_str());
        benchmark::RunSpecifiedBenchmarks();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        status = 1;
    }
    benchmark::Shutdown();
    if (!disc.folder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(disc.folder, ignored);
    }
    return status == 0 ? 0 : 1;
}
