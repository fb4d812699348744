#pragma once
// Writers of audio test files: deterministic sample patterns, their bytes in any width and byte order, and WAVE and
// AIFF files with every header field open to change, so that each header fault can be built in a few lines.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace PlivonTest {

using Bytes = std::vector<uint8_t>;
/// One list of integer samples per channel.
using Channels = std::vector<std::vector<int32_t>>;

/// A deterministic pattern of `frames` frames: a different sawtooth per channel that reaches both extremes of the
/// `bits`-bit range and passes through small negative values, so sign extension and byte order both show.
Channels samplePattern(int64_t frames, uint32_t channels, uint32_t bits, uint32_t seed = 0);

/// Interleaved sample bytes, `bytesPerSample` each (the low bytes of each value), in either byte order.
Bytes encodeSamples(const Channels& channels, uint32_t bytesPerSample, bool bigEndian);

/// A chunk: 4-byte identifier, 32-bit size (little- or big-endian), body, and a pad byte after an odd body.
Bytes chunk(const std::string& identifier, const Bytes& body, bool bigEndian);

void appendLE(Bytes& bytes, uint64_t value, int width);
void appendBE(Bytes& bytes, uint64_t value, int width);
Bytes operator+(Bytes a, const Bytes& b);

struct WaveSpec {
    std::string riff = "RIFF";
    std::string wave = "WAVE";
    std::string fmt = "fmt ";
    std::optional<uint32_t> riffSize;   ///< default: the true size
    uint16_t audioFormat = 1;
    uint16_t channels = 2;
    uint32_t sampleRate = 44100;
    uint16_t bitsPerSample = 16;
    std::optional<uint16_t> blockAlign; ///< default: bits / 8 x channels
    uint32_t fmtBodySize = 16;          ///< 18 appends a zero extra-size field
    Bytes fmtExtension;                 ///< bytes after the 16 fixed ones (see extensibleExtension)
    std::optional<uint32_t> fmtSize;    ///< the "fmt " size field; default the body's true size
    Bytes chunksBeforeFmt;              ///< whole chunks between "WAVE" and "fmt "
    Bytes chunksBeforeData;             ///< whole chunks between "fmt " and "data"
    std::optional<uint32_t> dataSize;   ///< default: the sample bytes' size
};

/// The 24 bytes that follow the fixed fields of a WAVE_FORMAT_EXTENSIBLE "fmt " chunk: extra size 22, valid bits,
/// channel mask and the subformat GUID of `subformat` (1 PCM, 3 float); `guidTail` false spoils the GUID.
Bytes extensibleExtension(uint16_t validBits, uint16_t subformat, bool guidTail = true);

/// A WAVE file: header, optional chunks, "data" chunk holding `samples`, then `trailing` bytes (more chunks).
Bytes waveFile(const WaveSpec& spec, const Bytes& samples, const Bytes& trailing = {});

struct AiffSpec {
    std::string form = "FORM";
    std::string formType = "AIFF";
    std::string comm = "COMM";
    uint16_t channels = 2;
    std::optional<uint32_t> frames;     ///< default: sample bytes / frame size
    int16_t sampleSize = 16;
    std::optional<std::array<uint8_t, 10>> rateBytes; ///< default: the extended form of sampleRate
    double sampleRate = 44100;
    std::optional<uint32_t> commSize;   ///< the "COMM" size field; default 18
    Bytes chunksBeforeComm;             ///< whole chunks between the form type and "COMM"
    bool soundBeforeComm = false;       ///< "SSND" (and chunksBeforeSound) before "COMM"
    Bytes chunksBeforeSound;            ///< whole chunks between "COMM" and "SSND"
    uint32_t soundOffset = 0;           ///< the "SSND" offset field; as many zero bytes precede the samples
    std::optional<uint32_t> soundSize;  ///< the "SSND" chunk size; default the true size
};

/// An AIFF file: "FORM" header, "COMM", optional chunks, "SSND" with `samples`, then `trailing` bytes.
Bytes aiffFile(const AiffSpec& spec, const Bytes& samples, const Bytes& trailing = {});

/// The 80-bit extended form of a positive rate (sign bit 0).
std::array<uint8_t, 10> extended80(double value);

struct FlacSpec {
    uint32_t sampleRate = 44100;
    uint32_t blockSize = 588;
    uint32_t compressionLevel = 5;
    bool statesLength = true; ///< false: STREAMINFO's total samples are 0
};

/// A FLAC stream made by libFLAC's encoder, with where each of its audio frames lies.
struct FlacStream {
    Bytes bytes;
    size_t audioOffset = 0;                           ///< first byte after the metadata
    std::vector<std::pair<size_t, size_t>> frames;    ///< offset and size of each audio frame

    /// The bytes up to the end of audio frame `count` (all metadata, then the first `count` frames).
    Bytes upToFrame(size_t count) const;
    /// The index of the audio frame that holds byte `offset` (the frame count past the last one).
    size_t frameHolding(size_t offset) const;
};

/// Encodes `samples` (bits per sample as given; every channel as long as the first).
FlacStream encodeFlac(const Channels& samples, uint32_t bitsPerSample, const FlacSpec& spec = {});

/// Damaged copies of a stream, each named by what is wrong with it.
namespace FlacDamage {
/// STREAMINFO retyped as padding: the stream has no STREAMINFO.
Bytes noStreamInfo(const FlacStream& stream);
/// Cut inside the STREAMINFO block.
Bytes truncatedMetadata(const FlacStream& stream);
/// Cut in the middle of audio frame `frame`.
Bytes truncatedAudio(const FlacStream& stream, size_t frame);
/// One byte in the middle of audio frame `frame` inverted: its CRC no longer matches.
Bytes flippedByte(const FlacStream& stream, size_t frame);
/// Bytes `from` to `to` (exclusive) overwritten with the same pseudo-random bytes every time (a badly copied file),
/// or with zeros (a partly downloaded one): megabytes of damage where no frame can be found.
Bytes overwritten(const FlacStream& stream, size_t from, size_t to, bool zeros);
/// The first `frames` frames of `first`, then the frames of `second` from there on: frames that disagree with
/// the STREAMINFO of `first` (other channel count or bit depth) once `second` takes over.
Bytes spliced(const FlacStream& first, const FlacStream& second, size_t frames);
} // namespace FlacDamage

} // namespace PlivonTest
