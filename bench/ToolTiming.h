#pragma once
// Timing a command-line tool beside a reader measured inside the benchmark's own process. The tool runs through the
// shell in a fresh process each time, which the reader never pays for; it is timed less what starting it costs (the
// same command on an almost empty input), so that the comparison is of the work alone.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"

namespace PlivonBench {

/// Wall seconds of `command` run through the shell; absent when it fails.
inline std::optional<double> shellSeconds(const std::string& command)
{
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) {
        return std::nullopt;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/// What starting a tool costs: the median wall seconds of nine runs of `command`, the tool on an almost empty input;
/// absent when it fails.
inline std::optional<double> startupSeconds(const std::string& command)
{
    std::vector<double> runs;
    for (int run = 0; run < 9; ++run) {
        const auto seconds = shellSeconds(command);
        if (!seconds) {
            return std::nullopt;
        }
        runs.push_back(*seconds);
    }
    std::nth_element(runs.begin(), runs.begin() + 4, runs.end());
    return runs[4];
}

/// Writes a FLAC file of one CD sector of silence to `path`, the almost empty input of the flac tool; false when it
/// cannot.
inline bool writeShortFlac(const std::string& path)
{
    const std::vector<int32_t> silence(588, 0);
    return writeFlac(path, silence, silence);
}

} // namespace PlivonBench
