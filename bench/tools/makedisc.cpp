// Writes the disc that bench/compare measures: 70 minutes of CD audio in 12 tracks of different lengths, as 12 WAVE
// files with a cue sheet and as one whole-disc WAVE file (which the script encodes to FLAC) with a cue sheet of its
// own; and a ripper-style sheet of 99 tracks in 99 files for the parser comparison.
//
// Usage: benchtool_makedisc FOLDER

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"

namespace {

// Track lengths in seconds: 70 minutes together, the longest about twice the shortest, as on a real album.
const std::vector<int> trackSeconds = {270, 372, 228, 426, 330, 408, 252, 498, 300, 366, 234, 516};

std::string msf(int64_t frames)
{
    const int64_t blocks = frames / 588;
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(blocks / 75 / 60),
                  static_cast<long long>(blocks / 75 % 60), static_cast<long long>(blocks % 75));
    return text;
}

// A sweep with noise: every sample word differs, and FLAC compresses it about as much as music.
struct Signal {
    uint32_t noise = 1;
    int64_t frame = 0;
    void next(char* out)
    {
        noise = noise * 1664525 + 1013904223;
        const int32_t n = int32_t(noise >> 20) - 2048;
        const int32_t left = int32_t(frame * 37 % 40000) - 20000 + n;
        const int32_t right = int32_t(frame * 53 % 30000) - 15000 - n;
        out[0] = char(left);
        out[1] = char(left >> 8);
        out[2] = char(right);
        out[3] = char(right >> 8);
        ++frame;
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    int64_t total = 0;
    for (int seconds : trackSeconds) {
        total += int64_t(seconds) * 44100;
    }
    std::ofstream whole(folder / "disc.wav", std::ios::binary);
    whole << PlivonBench::cddaWaveHeader(total);
    std::ofstream waveSheet(folder / "disc-wave.cue", std::ios::binary);
    std::ofstream flacSheet(folder / "disc-flac.cue", std::ios::binary);
    waveSheet << "PERFORMER \"Bench\"\r\nTITLE \"Seventy Minutes\"\r\n";
    flacSheet << "PERFORMER \"Bench\"\r\nTITLE \"Seventy Minutes\"\r\nFILE \"disc.flac\" WAVE\r\n";
    Signal signal;
    std::vector<char> bytes(588 * 4 * 75);
    int64_t start = 0;
    for (size_t t = 0; t < trackSeconds.size(); ++t) {
        char name[32];
        std::snprintf(name, sizeof name, "track%02zu.wav", t + 1);
        const int64_t frames = int64_t(trackSeconds[t]) * 44100;
        std::ofstream track(folder / name, std::ios::binary);
        track << PlivonBench::cddaWaveHeader(frames);
        for (int64_t done = 0; done < frames; done += 44100) {
            for (int64_t i = 0; i < 44100; ++i) {
                signal.next(&bytes[size_t(4 * i)]);
            }
            track.write(bytes.data(), 44100 * 4);
            whole.write(bytes.data(), 44100 * 4);
        }
        waveSheet << "FILE \"" << name << "\" WAVE\r\n  TRACK " << (t < 9 ? "0" : "") << t + 1
                  << " AUDIO\r\n    TITLE \"Track " << t + 1 << "\"\r\n    INDEX 01 00:00:00\r\n";
        flacSheet << "  TRACK " << (t < 9 ? "0" : "") << t + 1 << " AUDIO\r\n    TITLE \"Track " << t + 1
                  << "\"\r\n    INDEX 01 " << msf(start) << "\r\n";
        start += frames;
    }

    // 99 tracks in 99 files, written the way common rippers write them; every text ASCII.
    std::ofstream sheet(folder / "sheet99.cue", std::ios::binary);
    sheet << "REM GENRE \"Electronic\"\r\nREM DATE 2004\r\nREM DISCID 9A0B6D63\r\n"
             "REM COMMENT \"ExactAudioCopy v1.6\"\r\nCATALOG 0724384260927\r\nPERFORMER \"Various Artists\"\r\n"
             "TITLE \"Ninety-Nine Short Pieces for Benchmarking\"\r\n";
    for (int t = 1; t <= 99; ++t) {
        char lines[640];
        std::snprintf(lines, sizeof lines,
                      "FILE \"%02d - Piece Number %d by The Long Named Ensemble.wav\" WAVE\r\n"
                      "  TRACK %02d AUDIO\r\n    TITLE \"Piece Number %d (Extended Version)\"\r\n"
                      "    PERFORMER \"The Long Named Ensemble feat. Guest Soloist\"\r\n"
                      "    SONGWRITER \"First Writer, Second Writer\"\r\n    ISRC GBAYE04%05d\r\n"
                      "    FLAGS DCP\r\n    INDEX 01 00:00:00\r\n",
                      t, t, t, t, t);
        sheet << lines;
    }
    return 0;
}
