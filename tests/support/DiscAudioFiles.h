#pragma once
// Audio files of generated discs: WAVE and FLAC files of known samples, sparse WAVE files of any length whose
// samples are all zero and take no space, and the stream of samples a disc of such files should read as.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "PlivonKit/Platform/Url.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/TempDir.h"

namespace PlivonTest {

struct DiscFile {
    std::filesystem::path path;
    Channels samples;

    PlivonKit::Url url() const { return PlivonKit::Url::fileURL(path.string(), false); }
};

struct PCMFormat {
    uint16_t channels = 2;
    uint16_t bits = 16;
    uint32_t sampleRate = 44100;
};

inline DiscFile writeWave(const TempDir& dir, const std::string& name, int64_t frames, uint32_t seed,
                          PCMFormat format = {})
{
    WaveSpec spec;
    spec.channels = format.channels;
    spec.bitsPerSample = format.bits;
    spec.sampleRate = format.sampleRate;
    Channels samples = samplePattern(frames, format.channels, format.bits, seed);
    auto path = dir.write(name, waveFile(spec, encodeSamples(samples, format.bits / 8u, false)));
    return {path, samples};
}

inline DiscFile writeFlac(const TempDir& dir, const std::string& name, int64_t frames, uint32_t seed,
                          PCMFormat format = {})
{
    Channels samples = samplePattern(frames, format.channels, format.bits, seed);
    FlacSpec spec;
    spec.sampleRate = format.sampleRate;
    auto path = dir.write(name, encodeFlac(samples, format.bits, spec).bytes);
    return {path, samples};
}

/// A CD-DA WAVE file of `frames` silent frames stored as a hole: only the header is written.
inline std::filesystem::path writeSparseWave(const TempDir& dir, const std::string& name, int64_t frames)
{
    WaveSpec spec;
    spec.dataSize = static_cast<uint32_t>(frames * 4);
    Bytes header = waveFile(spec, {});
    auto path = dir.write(name, header);
    std::filesystem::resize_file(path, header.size() + static_cast<uintmax_t>(frames) * 4);
    return path;
}

/// The samples of a stream: `pregap` silent frames, then every file's samples in order.
inline Channels streamOf(uint32_t pregap, const std::vector<DiscFile>& files)
{
    Channels stream(files.front().samples.size());
    for (auto& channel : stream) {
        channel.assign(pregap, 0);
    }
    for (const auto& file : files) {
        for (size_t c = 0; c < stream.size(); ++c) {
            stream[c].insert(stream[c].end(), file.samples[c].begin(), file.samples[c].end());
        }
    }
    return stream;
}

inline std::vector<PlivonKit::Url> urlsOf(const std::vector<DiscFile>& files)
{
    std::vector<PlivonKit::Url> urls;
    for (const auto& file : files) {
        urls.push_back(file.url());
    }
    return urls;
}

} // namespace PlivonTest
