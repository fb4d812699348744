// Parses one cue sheet many times with our parser and with libcue, in turn, and prints the median time of one
// parse for each and their ratio. Built only where libcue is installed (bench/compare installs libcue-dev).
//
// Usage: benchtool_cueparse SHEET [ROUNDS]

extern "C" {
#include <libcue.h>
}

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "PlivonKit/AudioFiles/CueSheetParser.h"
#include "PlivonKit/Platform/Logger.h"

using Clock = std::chrono::steady_clock;

namespace {

template <typename Parse>
double microsecondsPerParse(int parses, Parse&& parse)
{
    const auto start = Clock::now();
    for (int i = 0; i < parses; ++i) {
        parse();
    }
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / parses;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s SHEET [ROUNDS]\n", argv[0]);
        return 2;
    }
    PlivonKit::setLogSink(std::make_shared<PlivonKit::StderrLogSink>(PlivonKit::LogLevel::error));
    std::ifstream file(argv[1], std::ios::binary);
    std::stringstream contents;
    contents << file.rdbuf();
    const std::string text = contents.str();
    const int rounds = argc == 3 ? std::atoi(argv[2]) : 21;

    size_t ourTracks = PlivonKit::CueSheet::Parser::parse(text).tracks.size();
    Cd* checked = cue_parse_string(text.c_str());
    const int libcueTracks = checked ? cd_get_ntrack(checked) : -1;
    cd_delete(checked);
    if (ourTracks != size_t(libcueTracks)) {
        std::fprintf(stderr, "the parsers disagree: %zu and %d tracks\n", ourTracks, libcueTracks);
        return 1;
    }

    // Each round times a batch of each, one after the other, so both see the same state of the machine.
    const int parses = 200;
    std::vector<double> ours;
    std::vector<double> theirs;
    size_t sink = 0;
    for (int round = 0; round < rounds; ++round) {
        ours.push_back(microsecondsPerParse(parses, [&] { sink += PlivonKit::CueSheet::Parser::parse(text).tracks.size(); }));
        theirs.push_back(microsecondsPerParse(parses, [&] {
            Cd* cd = cue_parse_string(text.c_str());
            sink += size_t(cd_get_ntrack(cd));
            cd_delete(cd);
        }));
    }
    const double our = median(ours);
    const double their = median(theirs);
    std::printf("tracks %zu plivon_us %.2f libcue_us %.2f ratio %.3f\n", ourTracks, our, their, our / their);
    return sink == 0 ? 1 : 0;
}
