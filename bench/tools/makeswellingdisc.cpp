// Writes the disc that bench/window-cpu plays: 12 tracks of 30 seconds in one WAVE file with a cue sheet, the last
// three a bonus section. The audio is a 440 Hz tone whose loudness swells and falls, the left channel every 1.3 s and
// the right every 1.7 s, so that the level meters keep moving as they do with music.
//
// Usage: benchtool_makeswellingdisc FOLDER     writes FOLDER/audio.wav and FOLDER/Harbour Lights.cue

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"

namespace {

constexpr int trackCount = 12;
constexpr int trackSeconds = 30;
constexpr int firstBonusTrack = 10;
constexpr int64_t rate = 44100;

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);

    const int64_t frames = int64_t(trackCount) * trackSeconds * rate;
    std::ofstream wave(folder / "audio.wav", std::ios::binary);
    wave << PlivonBench::cddaWaveHeader(frames);
    std::vector<char> bytes(size_t(4 * rate));
    for (int64_t second = 0; second < frames / rate; ++second) {
        for (int64_t i = 0; i < rate; ++i) {
            const double t = double(second * rate + i) / rate;
            const double tone = std::sin(2 * std::numbers::pi * 440 * t);
            const auto left = int16_t(32000 * std::abs(std::sin(std::numbers::pi * t / 1.3)) * tone);
            const auto right = int16_t(32000 * std::abs(std::sin(std::numbers::pi * t / 1.7)) * tone);
            char* out = &bytes[size_t(4 * i)];
            out[0] = char(left);
            out[1] = char(left >> 8);
            out[2] = char(right);
            out[3] = char(right >> 8);
        }
        wave.write(bytes.data(), std::streamsize(bytes.size()));
    }

    std::ofstream sheet(folder / "Harbour Lights.cue", std::ios::binary);
    sheet << "PERFORMER \"The Halyards\"\r\nTITLE \"Harbour Lights\"\r\nFILE \"audio.wav\" WAVE\r\n";
    for (int track = 1; track <= trackCount; ++track) {
        if (track == firstBonusTrack) {
            sheet << "BONUSTRACKS \"Bonus Tracks\"\r\n";
        }
        const int start = (track - 1) * trackSeconds;
        char lines[160];
        std::snprintf(lines, sizeof lines, "  TRACK %02d AUDIO\r\n    TITLE \"Song %d\"\r\n    INDEX 01 %02d:%02d:00\r\n",
                      track, track, start / 60, start % 60);
        sheet << lines;
    }
    return wave && sheet ? 0 : 1;
}
