// Opening a cue sheet: the time from a 99-track sheet over one FLAC image to a built disc, as the player does it
// when the user opens the sheet (load and parse the sheet, locate and measure the file, lay out and assemble).

#include <benchmark/benchmark.h>

#include <FLAC/stream_encoder.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "PlivonKit/AudioFiles/CueSheet.h"
#include "PlivonKit/Disc/AudioDisc.h"
#include "PlivonKit/Platform/Format.h"

using namespace PlivonKit;

namespace {

constexpr int trackCount = 99;
constexpr int64_t secondsPerTrack = 10;
constexpr int64_t framesPerSecond = 44100;

/// A CD-DA FLAC file of `frames` frames of a quiet sawtooth, which the encoder handles quickly.
void writeFlac(const std::filesystem::path& path, int64_t frames)
{
    FLAC__StreamEncoder* encoder = FLAC__stream_encoder_new();
    if (!encoder) {
        throw std::runtime_error("no FLAC encoder");
    }
    FLAC__stream_encoder_set_channels(encoder, 2);
    FLAC__stream_encoder_set_bits_per_sample(encoder, 16);
    FLAC__stream_encoder_set_sample_rate(encoder, framesPerSecond);
    FLAC__stream_encoder_set_compression_level(encoder, 0);
    FLAC__stream_encoder_set_total_samples_estimate(encoder, static_cast<FLAC__uint64>(frames));
    if (FLAC__stream_encoder_init_file(encoder, path.c_str(), nullptr, nullptr) != FLAC__STREAM_ENCODER_INIT_STATUS_OK) {
        FLAC__stream_encoder_delete(encoder);
        throw std::runtime_error("FLAC encoder init failed");
    }
    constexpr int64_t block = 4608;
    std::vector<FLAC__int32> interleaved(block * 2);
    bool ok = true;
    for (int64_t done = 0; ok && done < frames; done += block) {
        int64_t count = std::min(block, frames - done);
        for (int64_t i = 0; i < count; ++i) {
            interleaved[2 * i] = interleaved[2 * i + 1] = static_cast<FLAC__int32>((done + i) % 64) - 32;
        }
        ok = FLAC__stream_encoder_process_interleaved(encoder, interleaved.data(), static_cast<unsigned>(count));
    }
    ok = FLAC__stream_encoder_finish(encoder) && ok;
    FLAC__stream_encoder_delete(encoder);
    if (!ok) {
        throw std::runtime_error("FLAC encoding failed");
    }
}

std::string msf(int64_t blocks)
{
    return stringPrintf("%02lld:%02lld:%02lld", static_cast<long long>(blocks / 75 / 60),
                        static_cast<long long>(blocks / 75 % 60), static_cast<long long>(blocks % 75));
}

/// A folder with Disc.flac and Disc.cue: 99 tracks of 10 s, each after the first with a 2 s INDEX 00.
class Fixture {
public:
    Fixture()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "plivon-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        folder_ = pattern;
        writeFlac(folder_ / "Disc.flac", trackCount * secondsPerTrack * framesPerSecond);

        std::string sheet = "REM GENRE Test\nREM DATE 2024\nPERFORMER \"Bench Artist\"\nTITLE \"Ninety-Nine\"\n"
                            "FILE \"Disc.flac\" WAVE\n";
        for (int t = 0; t < trackCount; ++t) {
            int64_t start = t * secondsPerTrack * 75;
            sheet += stringPrintf("  TRACK %02d AUDIO\n    TITLE \"Track %d\"\n    PERFORMER \"Bench Artist\"\n",
                                  t + 1, t + 1);
            if (t > 0) {
                sheet += "    INDEX 00 " + msf(start - 150) + "\n";
            }
            sheet += "    INDEX 01 " + msf(start) + "\n";
        }
        std::ofstream(folder_ / "Disc.cue") << sheet;
        sheetURL_ = Url::fileURL((folder_ / "Disc.cue").string(), false);
    }
    ~Fixture()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    const Url& sheetURL() const { return sheetURL_; }

private:
    std::filesystem::path folder_;
    Url sheetURL_;
};

const Fixture& fixture()
{
    static const Fixture shared;
    return shared;
}

} // namespace

/// From the sheet's URL to a disc: what opening a cue sheet costs.
static void openCueSheetDisc(benchmark::State& state)
{
    const Url& url = fixture().sheetURL();
    for (auto _ : state) {
        AudioDisc disc = AudioDisc::initFromCueSheetURL(url);
        benchmark::DoNotOptimize(disc.totalFrames());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(openCueSheetDisc)->Unit(benchmark::kMillisecond);

/// The same from a sheet already parsed: locating, measuring and assembling alone.
static void buildFromParsedSheet(benchmark::State& state)
{
    const CueSheet sheet(fixture().sheetURL());
    for (auto _ : state) {
        AudioDisc disc = AudioDisc::initFromCueSheet(sheet);
        benchmark::DoNotOptimize(disc.totalFrames());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(buildFromParsedSheet)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
