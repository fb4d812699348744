#pragma once
// Helpers shared by the benchmark programs.

#include <FLAC/stream_encoder.h>

#include <cstdint>
#include <string>
#include <vector>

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

/// `frames` frames of a slow sweep with some noise, 16-bit stereo, so that FLAC compresses them as it would music
/// rather than silence.
inline void sweepSamples(int64_t frames, std::vector<int32_t>& left, std::vector<int32_t>& right)
{
    left.resize(static_cast<size_t>(frames));
    right.resize(static_cast<size_t>(frames));
    uint32_t noise = 1;
    for (int64_t f = 0; f < frames; ++f) {
        noise = noise * 1664525 + 1013904223;
        const int32_t n = static_cast<int32_t>(noise >> 22) - 512;
        left[static_cast<size_t>(f)] = static_cast<int32_t>((f * 37 % 40000) - 20000 + n);
        right[static_cast<size_t>(f)] = static_cast<int32_t>((f * 53 % 30000) - 15000 - n);
    }
}

/// Writes 16-bit stereo samples at 44100 Hz as a FLAC file of compression level 5; answers whether it did.
inline bool writeFlac(const std::string& path, const std::vector<int32_t>& left, const std::vector<int32_t>& right)
{
    FLAC__StreamEncoder* encoder = FLAC__stream_encoder_new();
    if (encoder == nullptr) {
        return false;
    }
    FLAC__stream_encoder_set_channels(encoder, 2);
    FLAC__stream_encoder_set_bits_per_sample(encoder, 16);
    FLAC__stream_encoder_set_sample_rate(encoder, 44100);
    FLAC__stream_encoder_set_compression_level(encoder, 5);
    bool written =
        FLAC__stream_encoder_init_file(encoder, path.c_str(), nullptr, nullptr) == FLAC__STREAM_ENCODER_INIT_STATUS_OK;
    const FLAC__int32* channels[] = {left.data(), right.data()};
    written = written && FLAC__stream_encoder_process(encoder, channels, static_cast<uint32_t>(left.size()));
    written = FLAC__stream_encoder_finish(encoder) && written;
    FLAC__stream_encoder_delete(encoder);
    return written;
}

} // namespace PlivonBench
