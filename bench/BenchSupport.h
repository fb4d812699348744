#pragma once
// Helpers shared by the benchmark programs.

#include <cstdint>
#include <string>

namespace PlivonBench {

inline void putLE(std::string& bytes, uint32_t value, int width)
{
    for (int i = 0; i < width; ++i) {
        bytes.push_back(static_cast<char>(value >> (8 * i)));
    }
}

/// The 44-byte header of a CD-DA WAVE file (44100 Hz, 16 bits, two channels) holding `frames` frames.
inline std::string cddaWaveHeader(int64_t frames)
{
    const auto dataSize = static_cast<uint32_t>(frames * 4);
    std::string header = "RIFF";
    putLE(header, 36 + dataSize, 4);
    header += "WAVEfmt ";
    putLE(header, 16, 4);
    putLE(header, 1, 2);
    putLE(header, 2, 2);
    putLE(header, 44100, 4);
    putLE(header, 44100 * 4, 4);
    putLE(header, 4, 2);
    putLE(header, 16, 2);
    header += "data";
    putLE(header, dataSize, 4);
    return header;
}

} // namespace PlivonBench
