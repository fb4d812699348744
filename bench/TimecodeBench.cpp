// Formatting a timecode: the player builds one for every position change and every table cell it shows.

#include <benchmark/benchmark.h>

#include "PlivonKit/ValueTypes/Timecode.h"

using namespace PlivonKit;

static void formatStyle(benchmark::State& state, TimecodeFormat::Style style)
{
    // The start is 3723 s and half a second into a 44100 Hz stream, i.e. 1 h 2 min 3 s plus 22050
    // frames, so each field of the timecode is non-zero.
    int64_t position = 3723 * 44100 + 22050;
    for (auto _ : state) {
        Timecode timecode(position, 44100);
        benchmark::DoNotOptimize(timecode.formatted(style));
        // 588 frames is one CD sector (44100 / 75), so each pass formats a position one sector
        // further on.
        position += 588;
    }
    // One item per formatted timecode, so the report shows timecodes per second.
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK_CAPTURE(formatStyle, discPlayer, TimecodeFormat::Style::discPlayer);
BENCHMARK_CAPTURE(formatStyle, cddaCueSheet, TimecodeFormat::Style::cddaCueSheet);
BENCHMARK_CAPTURE(formatStyle, all, TimecodeFormat::Style::all);

static void buildTimecode(benchmark::State& state)
{
    int64_t position = 0;
    for (auto _ : state) {
        Timecode timecode(position, 44100);
        benchmark::DoNotOptimize(timecode);
        position += 588;
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(buildTimecode);

BENCHMARK_MAIN();
