// The AccurateRip checksums of a generated 70-minute CD (14 tracks of 5 minutes, one WAVE or FLAC file each) at every offset
// in -2940...+2940, beside decoding the same disc once through the same reader, and beside Debian's
// accuraterip-checksum (V1 and V2 at offset 0 only) run over its tracks. Whole jobs run as benchtool_checksums in a
// fresh process each (fork, then exec): a process that has already freed large blocks, as this one has, hides
// what allocation costs a real run; their peak resident memory is the "peak_MB" counter.
//
// Run a Release build without sanitizers: build/release/bench/bench_AccurateRipBench. bench/compare measures the
// same against other tools on a disc of tracks of different lengths.

#include "bench/BenchSupport.h"
#include <FLAC/stream_encoder.h>
#include <benchmark/benchmark.h>

#include <fcntl.h>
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

#include "PlivonKit/AccurateRip/IncrementalChecksummer.h"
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
        for (int64_t format : {wave, flac}) {
            std::ofstream sheet(cueSheet(format));
            for (int t = 0; t < trackCount; ++t) {
                sheet << "FILE \"" << files(format)[size_t(t)].filename().string() << "\" WAVE\n  TRACK "
                      << (t < 9 ? "0" : "") << t + 1 << " AUDIO\n    INDEX 01 00:00:00\n";
            }
        }
    }

    std::filesystem::path cueSheet(int64_t format) const
    {
        return folder / (format == flac ? "disc-flac.cue" : "disc-wave.cue");
    }

    ~GeneratedDisc() { std::filesystem::remove_all(folder); }

    const std::vector<std::filesystem::path>& files(int64_t format) const
    {
        return format == flac ? flacFiles : waveFiles;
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

/// Runs benchtool_checksums (built beside this program) with `arguments` in a fresh process: its wall time and its
/// peak resident memory.
Measured inFreshProcess(const std::vector<std::string>& arguments)
{
    const std::string tool = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "benchtool_checksums").string();
    std::vector<char*> argv = {const_cast<char*>(tool.c_str())};
    for (const auto& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::execv(tool.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    struct rusage usage {};
    ::wait4(child, &status, 0, &usage);
    Measured measured;
    measured.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    measured.peakMB = double(usage.ru_maxrss) / 1024.0;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", tool.c_str());
    }
    return measured;
}

/// Runs `work` in a child process forked from this one (for other tools, which start processes of their own): its
/// wall time and its peak resident memory.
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

// Arguments: the format, then the threads (0: one per core).
void BM_ChecksumsAtAllOffsets(benchmark::State& state)
{
    const auto& generated = generatedDisc();
    const int64_t format = state.range(0);
    for (auto _ : state) {
        report(state, inFreshProcess({"--threads", std::to_string(state.range(1)), generated.cueSheet(format).string()}));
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

// Reading every frame once, on one thread, in the pieces the checksums read.
void BM_DecodeDisc(benchmark::State& state)
{
    const auto& generated = generatedDisc();
    const int64_t format = state.range(0);
    for (auto _ : state) {
        report(state, inFreshProcess({"--decode-only", generated.cueSheet(format).string()}));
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
