// libFuzzer target: a disc assembled from a cue sheet of any bytes, beside a few small audio files written when the
// target starts (two WAVE files, one in another format, and an AIFF file): parsing, locating the named files,
// measuring them, laying out the cues, assembling the disc with its identifiers and table of contents, and opening
// its frame stream. A typed error is a normal outcome; anything else (a crash, a sanitizer report, another
// exception, a hang) is a finding.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "PlivonKit/Disc/AudioDisc.h"
#include "PlivonKit/Disc/AudioDiscData.h"
#include "PlivonKit/Platform/Logger.h"
#include "FuzzSupport.h"

using namespace PlivonKit;

namespace {

void append(std::string& bytes, uint64_t value, int width, bool bigEndian)
{
    for (int i = 0; i < width; ++i) {
        int shift = bigEndian ? (width - 1 - i) * 8 : i * 8;
        bytes.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
}

/// A 16-bit PCM WAVE file of `frames` frames of a ramp.
std::string wave(uint32_t frames, uint16_t channels, uint32_t rate)
{
    std::string samples;
    for (uint32_t i = 0; i < frames * channels; ++i) {
        append(samples, i * 37, 2, false);
    }
    std::string bytes = "RIFF";
    append(bytes, 36 + samples.size(), 4, false);
    bytes += "WAVEfmt ";
    append(bytes, 16, 4, false);
    append(bytes, 1, 2, false);
    append(bytes, channels, 2, false);
    append(bytes, rate, 4, false);
    append(bytes, uint64_t{rate} * channels * 2, 4, false);
    append(bytes, channels * 2u, 2, false);
    append(bytes, 16, 2, false);
    bytes += "data";
    append(bytes, samples.size(), 4, false);
    return bytes + samples;
}

/// A 16-bit stereo 44.1 kHz AIFF file of `frames` frames.
std::string aiff(uint32_t frames)
{
    std::string samples;
    for (uint32_t i = 0; i < frames * 2; ++i) {
        append(samples, i * 53, 2, true);
    }
    std::string comm;
    append(comm, 2, 2, true);
    append(comm, frames, 4, true);
    append(comm, 16, 2, true);
    comm += std::string("\x40\x0E\xAC\x44\0\0\0\0\0\0", 10); // 44100 as an 80-bit extended number
    std::string body = "AIFFCOMM";
    append(body, comm.size(), 4, true);
    body += comm + "SSND";
    append(body, samples.size() + 8, 4, true);
    append(body, 0, 8, true);
    body += samples;
    std::string bytes = "FORM";
    append(bytes, body.size(), 4, true);
    return bytes + body;
}

const std::filesystem::path& folder()
{
    static const std::filesystem::path path = [] {
        setLogSink(std::make_shared<PlivonFuzz::DiscardingLogSink>());
        std::string pattern = (std::filesystem::temp_directory_path() / "plivon-fuzz-disc-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        std::filesystem::path dir(pattern);
        std::ofstream(dir / "a.wav", std::ios::binary) << wave(588 * 4, 2, 44100);
        std::ofstream(dir / "b.wav", std::ios::binary) << wave(588 * 2 + 100, 2, 44100);
        std::ofstream(dir / "mono.wav", std::ios::binary) << wave(1000, 1, 48000);
        std::ofstream(dir / "c.aiff", std::ios::binary) << aiff(588 * 3);
        std::filesystem::create_directory(dir / "sub");
        std::ofstream(dir / "sub" / "d.wav", std::ios::binary) << wave(588, 2, 44100);
        return dir;
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto sheet = folder() / "disc.cue";
    {
        std::ofstream out(sheet, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    try {
        AudioDisc disc = AudioDisc::initFromCueSheetURL(Url::fileURL(sheet.string(), false));
        disc.tableOfContentsText(AudioDisc::PositionStyle::frame, true);
        disc.summaryText();
        AudioDiscData stream = disc.makeAudioDiscData();
        stream.readBuffer(0, 588);
        stream.readBuffer(stream.frameLength() - 1, 588);
    } catch (const LocalizedError&) {
    }
    return 0;
}
