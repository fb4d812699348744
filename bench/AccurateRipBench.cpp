// The AccurateRip checksums of a generated 70-minute CD (14 tracks of 5 minutes, one WAVE or FLAC file each) at every offset
// in -2940...+2940, beside decoding the same disc once through the same reader, and beside Debian's
// accuraterip-checksum (V1 and V2 at offset 0 only) run over its tracks. Each measurement runs in a child process
// of its own, so that its peak resident memory is its own: the "peak_MB" counter.
//
// Run a Release build without sanitizers: build/release/bench/bench_AccurateRipBench

#include "bench/BenchSupport.h"
#include <FLAC/stream_encoder.h>
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "PlivonKit/AccurateRip/ChecksumComputation.h"
#include "PlivonKit/AccurateRip/IncrementalChecksummer.h"
#include "PlivonKit/Disc/AudioDisc.h"
#include "PlivonKit/Disc/AudioDiscData.h"
#include "PlivonKit/Platform/Logger.h"

using namespace PlivonKit;
using namespace PlivonKit::AccurateRip;

namespace {

constexpr int trackCount = 14;
constexpr int64_t framesPerTrack = 5 * 60 * 44100; // 22500 blocks of 588
constexpr int64_t offsetRadius = 2940;

enum Format : int64_t { wave = 0, flac = 1 };

/// The disc's files in a temporary folder, as WAVE and as FLAC, written once per run and removed at exit.
struct GeneratedDisc {
    std::filesystem::path folder;
    std::vector<std::filesystem::path> waveFiles;
    std::vector<std::filesystem::path> flacFiles;

    GeneratedDisc()
    {
        setLogSink(std::make_shared<StderrLogSink>(std::nullopt));
        std::string pattern = (std::filesystem::temp_directory_path() / "plivon-arip-bench-XXXXXX").string();
        folder = ::mkdtemp(pattern.data());
        uint32_t noise = 1;
        constexpr int64_t blockFrames = 588 * 64;
        std::vector<char> bytes(size_t(blockFrames * 4));
        std::vector<FLAC__int32> interleaved(size_t(blockFrames * 2));
        for (int t = 0; t < trackCount; ++t) {
            const std::string name = "track" + std::to_string(t + 1);
            waveFiles.push_back(folder / (name + ".wav"));
            flacFiles.push_back(folder / (name + ".flac"));
            std::ofstream out(waveFiles.back(), std::ios::binary);
            out << PlivonBench::cddaWaveHeader(framesPerTrack);

            FLAC__StreamEncoder* encoder = FLAC__stream_encoder_new();
            FLAC__stream_encoder_set_channels(encoder, 2);
            FLAC__stream_encoder_set_bits_per_sample(encoder, 16);
            FLAC__stream_encoder_set_sample_rate(encoder, 44100);
            FLAC__stream_encoder_set_compression_level(encoder, 5);
            FLAC__stream_encoder_set_total_samples_estimate(encoder, uint64_t(framesPerTrack));
            if (FLAC__stream_encoder_init_file(encoder, flacFiles.back().c_str(), nullptr, nullptr) !=
                FLAC__STREAM_ENCODER_INIT_STATUS_OK) {
                std::abort();
            }
            // A sweep with noise: every sample word differs, as in music.
            for (int64_t frame = 0; frame < framesPerTrack;) {
                const int64_t count = std::min(blockFrames, framesPerTrack - frame);
                for (int64_t i = 0; i < count; ++i, ++frame) {
                    noise = noise * 1664525 + 1013904223;
                    const int32_t n = int32_t(noise >> 20) - 2048;
                    const int32_t left = int32_t(frame * 37 % 40000) - 20000 + n;
                    const int32_t right = int32_t(frame * 53 % 30000) - 15000 - n;
                    bytes[size_t(4 * i)] = char(left);
                    bytes[size_t(4 * i + 1)] = char(left >> 8);
                    bytes[size_t(4 * i + 2)] = char(right);
                    bytes[size_t(4 * i + 3)] = char(right >> 8);
                    interleaved[size_t(2 * i)] = left;
                    interleaved[size_t(2 * i + 1)] = right;
                }
                out.write(bytes.data(), std::streamsize(count * 4));
                FLAC__stream_encoder_process_interleaved(encoder, interleaved.data(), uint32_t(count));
            }
            FLAC__stream_encoder_finish(encoder);
            FLAC__stream_encoder_delete(encoder);
        }
    }

    ~GeneratedDisc() { std::filesystem::remove_all(folder); }

    const std::vector<std::filesystem::path>& files(int64_t format) const
    {
        return format == flac ? flacFiles : waveFiles;
    }

    std::vector<Url> urls(int64_t format) const
    {
        std::vector<Url> result;
        for (const auto& file : files(format)) {
            result.push_back(Url::fileURL(file.string(), false));
        }
        return result;
    }

    AudioDisc disc(int64_t format) const
    {
        std::vector<AudioCue> cues;
        for (int t = 0; t < trackCount; ++t) {
            AudioCue cue;
            cue.index = t;
            cue.keyFrame = t * framesPerTrack;
            cue.trackIndex = t;
            cue.subdivision = 1;
            cues.push_back(cue);
        }
        return AudioDisc(urls(format), 0, cues,
                         AudioDisc::Source::cueSheet(Url::fileURL((folder / "disc.cue").string(), false)), std::nullopt);
    }
};

const GeneratedDisc& generatedDisc()
{
    static GeneratedDisc disc;
    return disc;
}

struct Measured {
    double seconds = 0;
    double peakMB = 0;
};

/// Runs `work` in a child process; its wall time and its peak resident memory.
Measured inChild(const std::function<void()>& work)
{
    int fds[2];
    if (::pipe(fds) != 0) {
        std::abort();
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        const auto start = std::chrono::steady_clock::now();
        work();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (::write(fds[1], &seconds, sizeof seconds) != sizeof seconds) {
            ::_exit(2);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    Measured measured;
    if (::read(fds[0], &measured.seconds, sizeof measured.seconds) != sizeof measured.seconds) {
        std::fprintf(stderr, "measured work failed\n");
    }
    ::close(fds[0]);
    int status = 0;
    struct rusage usage {};
    ::wait4(child, &status, 0, &usage);
    measured.peakMB = double(usage.ru_maxrss) / 1024.0;
    return measured;
}

void report(benchmark::State& state, const Measured& measured)
{
    state.SetIterationTime(measured.seconds);
    state.counters["peak_MB"] = measured.peakMB;
    state.counters["disc_minutes"] = double(trackCount * framesPerTrack) / 44100.0 / 60.0;
}

// Arguments: the format, then the tracks worked on at once (0: one per core).
void BM_ChecksumsAtAllOffsets(benchmark::State& state)
{
    const auto& generated = generatedDisc();
    const int64_t format = state.range(0);
    const size_t threads = size_t(state.range(1));
    for (auto _ : state) {
        report(state, inChild([&] {
                   AudioDisc disc = generated.disc(format);
                   const auto urls = disc.audioFileURLs();
                   ChecksumOptions options;
                   options.maximumConcurrentTracks = threads;
                   auto checksums = computeChecksums(
                       trackRanges(disc), offsetRadius,
                       [&]() -> FrameReader {
                           auto data = std::make_shared<AudioDiscData>(urls, 0);
                           return [data](int64_t from, int64_t to, SampleChannels& channels) {
                               data->readSamples(from, to, true, channels);
                           };
                       },
                       {}, options);
                   benchmark::DoNotOptimize(checksums);
               }));
    }
}
BENCHMARK(BM_ChecksumsAtAllOffsets)
    ->ArgNames({"flac", "threads"})
    ->Args({wave, 0})
    ->Args({wave, 1})
    ->Args({flac, 0})
    ->Args({flac, 1})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// The same through the disc's own entry point, as the verification calls it.
void BM_DiscChecksums(benchmark::State& state)
{
    const auto& generated = generatedDisc();
    const int64_t format = state.range(0);
    for (auto _ : state) {
        report(state, inChild([&] { benchmark::DoNotOptimize(
                                        computeChecksums(std::make_shared<const AudioDisc>(generated.disc(format)), offsetRadius)); }));
    }
}
BENCHMARK(BM_DiscChecksums)->ArgName("flac")->Arg(wave)->Arg(flac)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// The sums alone over one 5-minute track held in memory, without reading: what the checksums add to decoding.
void BM_ChecksumArithmeticOfOneTrack(benchmark::State& state)
{
    std::vector<int32_t> left(size_t(framesPerTrack + 2 * offsetRadius));
    std::vector<int32_t> right(left.size());
    uint32_t noise = 7;
    for (size_t i = 0; i < left.size(); ++i) {
        noise = noise * 1664525 + 1013904223;
        left[i] = int16_t(noise >> 16);
        right[i] = int16_t(noise);
    }
    constexpr size_t piece = 64 * 1024;
    for (auto _ : state) {
        IncrementalChecksummer checksummer(framesPerTrack, offsetRadius, false, false);
        for (size_t from = 0; from < left.size(); from += piece) {
            const size_t count = std::min(piece, left.size() - from);
            checksummer.append(std::span(left).subspan(from, count), std::span(right).subspan(from, count));
        }
        benchmark::DoNotOptimize(checksummer.checksum(0));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(left.size()));
}
BENCHMARK(BM_ChecksumArithmeticOfOneTrack)->Unit(benchmark::kMillisecond);

// Reading every frame once, in the pieces the checksums read.
void BM_DecodeDisc(benchmark::State& state)
{
    const auto& generated = generatedDisc();
    const int64_t format = state.range(0);
    const int64_t piece = ChecksumOptions().framesPerRead;
    for (auto _ : state) {
        // On a thread of its own, as the checksums read: the main thread's allocator trims its heap after every
        // large free, which would make this reading slower than the same reading inside the checksums.
        report(state, inChild([&] {
                   std::thread([&] {
                       AudioDiscData data(generated.urls(format), 0);
                       uint32_t sum = 0;
                       for (int64_t from = 0; from < data.frameLength(); from += piece) {
                           auto channels =
                               data.readSamples(from, std::min(data.frameLength(), from + piece) - 1, false);
                           sum += uint32_t(channels[0].back());
                       }
                       benchmark::DoNotOptimize(sum);
                   }).join();
               }));
    }
}
BENCHMARK(BM_DecodeDisc)->ArgName("flac")->Arg(wave)->Arg(flac)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_ReferenceToolOverTracks(benchmark::State& state)
{
    const auto& generated = generatedDisc();
    const int64_t format = state.range(0);
    if (std::system("command -v accuraterip-checksum >/dev/null 2>&1") != 0) {
        state.SkipWithError("accuraterip-checksum (package whipper) is not installed");
        return;
    }
    for (auto _ : state) {
        report(state, inChild([&] {
                   for (int t = 0; t < trackCount; ++t) {
                       for (const char* version : {"--accuraterip-v1", "--accuraterip-v2"}) {
                           const std::string command = std::string("accuraterip-checksum ") + version + " '" +
                                                       generated.files(format)[size_t(t)].string() + "' " +
                                                       std::to_string(t + 1) + " " + std::to_string(trackCount) +
                                                       " >/dev/null";
                           if (std::system(command.c_str()) != 0) {
                               ::_exit(3);
                           }
                       }
                   }
               }));
    }
}
BENCHMARK(BM_ReferenceToolOverTracks)->ArgName("flac")->Arg(wave)->Arg(flac)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
