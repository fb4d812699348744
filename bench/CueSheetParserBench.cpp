// Parsing cue sheets: the player parses the sheet a user opens on the main thread, so a hostile sheet must not stall
// it. The worst line found so far is an artist command with a long list of distinct names.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "PlivonKit/AudioFiles/CueSheetParser.h"
#include "PlivonKit/Platform/Unicode.h"

using namespace PlivonKit;

static void ripperStyleSheet(benchmark::State& state)
{
    std::string sheet = "REM GENRE Rock\r\nREM DATE 1999\r\nPERFORMER \"The Band\"\r\nTITLE \"Album\"\r\n"
                        "FILE \"Album.wav\" WAVE\r\n";
    for (int track = 1; track <= 20; ++track) {
        char lines[256];
        std::snprintf(lines, sizeof lines,
                      "  TRACK %02d AUDIO\r\n    TITLE \"Track %d\"\r\n    PERFORMER \"The Band, Guest\"\r\n"
                      "    ISRC GBAYE99%05d\r\n    INDEX 00 %02d:58:00\r\n    INDEX 01 %02d:00:00\r\n",
                      track, track, track, track * 3 + 2, track * 3 + 3);
        sheet += lines;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(CueSheet::Parser::parse(sheet));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(sheet.size()));
}

BENCHMARK(ripperStyleSheet);

// One PERFORMER line holding state.range(0) distinct three-letter names outside ASCII.
static void longArtistList(benchmark::State& state)
{
    std::string sheet = "PERFORMER \"";
    for (int64_t i = 0; i < state.range(0); ++i) {
        if (i > 0) {
            sheet += ',';
        }
        for (int64_t digit = i, count = 0; count < 3; digit /= 192, ++count) {
            Unicode::appendCodePoint(sheet, char32_t(0xC0 + digit % 192));
        }
    }
    sheet += "\"\nFILE \"a.wav\" WAVE\n";
    for (auto _ : state) {
        benchmark::DoNotOptimize(CueSheet::Parser::parse(sheet));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(longArtistList)->RangeMultiplier(8)->Range(1 << 10, 1 << 19)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
