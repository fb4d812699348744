/*
 * Writes fixture bytes into a temporary directory and opens them with the AIFF or WAVE reader, and
 * builds sample patterns together with their encoded files. writeAndOpen picks a file name, writes
 * the bytes through TempDir and passes the path to openPCM. wavePattern and aiffPattern first
 * generate the integer samples, then encode them and wrap them in a file, so a test can compare
 * what a reader decodes against the samples that came with the bytes.
 */
#pragma once
// Opening the PCM readers over fixture bytes, shared by the PCM reader tests.

#include <memory>
#include <string>

#include "PlivonKit/AudioFiles/AIFFAudioFile.h"
#include "PlivonKit/AudioFiles/AudioFileType.h"
#include "PlivonKit/AudioFiles/WAVEAudioFile.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/TempDir.h"

namespace PlivonTest {

// Only aiff selects the AIFF reader; every other type, raw included, opens with the WAVE reader.
inline std::shared_ptr<PlivonKit::AudioFile> openPCM(PlivonKit::AudioFileType type, const std::filesystem::path& path,
                                                     bool logDescription = false)
{
    auto url = PlivonKit::Url::fileURL(path.string());
    if (type == PlivonKit::AudioFileType::aiff) {
        return std::make_shared<PlivonKit::AIFFAudioFile>(url, logDescription);
    }
    return std::make_shared<PlivonKit::WAVEAudioFile>(url, logDescription);
}

inline std::shared_ptr<PlivonKit::AudioFile> writeAndOpen(const TempDir& dir, PlivonKit::AudioFileType type,
                                                          const Bytes& bytes, const std::string& name = "")
{
    // An empty name picks "f.aiff" or "f.wav" by type, so two calls in one directory without a
    // name overwrite the same file.
    std::string fileName = name.empty() ? (type == PlivonKit::AudioFileType::aiff ? "f.aiff" : "f.wav") : name;
    return openPCM(type, dir.write(fileName, bytes));
}

/// The frame layout of a fixture: samples as integers and as the file's bytes.
struct PCMFixture {
    Channels samples;
    Bytes bytes;
};

inline PCMFixture wavePattern(int64_t frames, uint16_t channels, uint16_t bits, uint32_t seed = 0)
{
    WaveSpec spec;
    spec.channels = channels;
    spec.bitsPerSample = bits;
    auto samples = samplePattern(frames, channels, bits, seed);
    // bits / 8 is the bytes per sample (16 gives 2, 24 gives 3); the last argument is false here
    // and true for AIFF, matching little-endian WAVE and big-endian AIFF sample data.
    return {samples, waveFile(spec, encodeSamples(samples, bits / 8, false))};
}

inline PCMFixture aiffPattern(int64_t frames, uint16_t channels, int16_t bits, uint32_t seed = 0)
{
    AiffSpec spec;
    spec.channels = channels;
    spec.sampleSize = bits;
    // AiffSpec keeps sampleSize signed, so the width is cast for the pattern and the encoder.
    auto samples = samplePattern(frames, channels, static_cast<uint32_t>(bits), seed);
    return {samples, aiffFile(spec, encodeSamples(samples, static_cast<uint32_t>(bits) / 8, true))};
}

} // namespace PlivonTest
