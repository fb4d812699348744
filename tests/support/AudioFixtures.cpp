/*
 * Builds the bytes of audio test inputs in memory: deterministic sample patterns, interleaved PCM
 * bytes, chunks assembled into WAVE and AIFF files whose header fields can each be overridden, and
 * FLAC streams from libFLAC with the offset and size of each audio frame recorded. The file
 * writers build each inner part first and write the enclosing size fields last. A default size is
 * therefore the true one, and an override replaces only its field. FlacDamage works on copies of
 * an encoded FlacStream, using its frame table to cut, flip or overwrite bytes at known places.
 */
#include "tests/support/AudioFixtures.h"

#include <FLAC/stream_encoder.h>
#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace PlivonTest {

Channels samplePattern(int64_t frames, uint32_t channels, uint32_t bits, uint32_t seed)
{
    // The bits-bit two's-complement range: for 16 bits the maximum is 32767, the minimum -32768
    // and the span 65536, so the default case below lands in [minimum, maximum].
    const int64_t maximum = (int64_t{1} << (bits - 1)) - 1;
    const int64_t minimum = -(int64_t{1} << (bits - 1));
    const int64_t span = maximum - minimum + 1;
    Channels result(channels, std::vector<int32_t>(static_cast<size_t>(frames)));
    for (uint32_t c = 0; c < channels; ++c) {
        // A step that is odd and coprime with the range visits values all over it; the first frames hit the
        // extremes and -1, which catch sign-extension and byte-order faults.
        const int64_t step = (span / 97) | 1;
        for (int64_t f = 0; f < frames; ++f) {
            int64_t value;
            // For 16 bits the step is 65536 / 97 = 675, already odd. The cases rotate every 7
            // frames and shift with channel and seed. With seed 0, channel 0 gets the maximum, the
            // minimum and -1 at frames 0, 1 and 2, while channel 1 gets the minimum at frame 0, -2
            // at frame 1 and the maximum at frame 6.
            switch ((f + c + seed) % 7) {
            case 0: value = maximum; break;
            case 1: value = minimum; break;
            case 2: value = -1 - static_cast<int64_t>(c); break;
            default: value = minimum + ((f * step + (c + 1) * 7919 + seed * 104729) % span); break;
            }
            // For bits up to 32 each value fits int32_t, so the cast keeps it.
            result[c][static_cast<size_t>(f)] = static_cast<int32_t>(value);
        }
    }
    return result;
}

// Least significant byte first: 0x1234 at width 2 gives 34 12, and bytes beyond the width are
// dropped.
void appendLE(Bytes& bytes, uint64_t value, int width)
{
    for (int i = 0; i < width; ++i) {
        bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

// Most significant byte first: 0x1234 at width 3 gives 00 12 34.
void appendBE(Bytes& bytes, uint64_t value, int width)
{
    for (int i = width - 1; i >= 0; --i) {
        bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

// The left operand is taken by value, so its copy is extended in place and returned.
Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes encodeSamples(const Channels& channels, uint32_t bytesPerSample, bool bigEndian)
{
    Bytes bytes;
    if (channels.empty()) {
        return bytes;
    }
    // Every channel is read at each frame of the first, so no channel may be shorter than the
    // first; frames are interleaved, all channels of frame 0 first.
    const size_t frames = channels[0].size();
    bytes.reserve(frames * channels.size() * bytesPerSample);
    for (size_t f = 0; f < frames; ++f) {
        for (const auto& channel : channels) {
            // The cast keeps the two's-complement bits, so -1 written 3 bytes wide is FF FF FF.
            auto value = static_cast<uint32_t>(channel[f]);
            bigEndian ? appendBE(bytes, value, static_cast<int>(bytesPerSample))
                      : appendLE(bytes, value, static_cast<int>(bytesPerSample));
        }
    }
    return bytes;
}

static void appendId(Bytes& bytes, const std::string& identifier)
{
    // A wrong-length identifier would shift every later field, so it throws instead.
    if (identifier.size() != 4) {
        throw std::invalid_argument("chunk identifiers have four bytes");
    }
    bytes.insert(bytes.end(), identifier.begin(), identifier.end());
}

Bytes chunk(const std::string& identifier, const Bytes& body, bool bigEndian)
{
    Bytes bytes;
    appendId(bytes, identifier);
    bigEndian ? appendBE(bytes, body.size(), 4) : appendLE(bytes, body.size(), 4);
    bytes.insert(bytes.end(), body.begin(), body.end());
    // The pad byte is not counted in the size field, which holds the body's own size.
    if (body.size() % 2 == 1) {
        bytes.push_back(0);
    }
    return bytes;
}

Bytes waveFile(const WaveSpec& spec, const Bytes& samples, const Bytes& trailing)
{
    Bytes fmt;
    appendLE(fmt, spec.audioFormat, 2);
    appendLE(fmt, spec.channels, 2);
    appendLE(fmt, spec.sampleRate, 4);
    // The default block align is whole bytes per sample times channels: 16-bit stereo gives 4, and
    // the byte rate written next is 44100 x 4 = 176400.
    uint16_t blockAlign = spec.blockAlign.value_or(static_cast<uint16_t>(spec.bitsPerSample / 8 * spec.channels));
    appendLE(fmt, uint64_t{spec.sampleRate} * blockAlign, 4);
    appendLE(fmt, blockAlign, 2);
    appendLE(fmt, spec.bitsPerSample, 2);
    fmt = fmt + spec.fmtExtension;
    // Zero bytes fill the body up to fmtBodySize; a body already longer, such as 16 plus a 24-byte
    // extension, stays at 40 bytes.
    while (fmt.size() < spec.fmtBodySize) {
        fmt.push_back(0);
    }

    Bytes body;
    appendId(body, spec.wave);
    body = body + spec.chunksBeforeFmt;
    appendId(body, spec.fmt);
    appendLE(body, spec.fmtSize.value_or(static_cast<uint32_t>(fmt.size())), 4);
    body = body + fmt + spec.chunksBeforeData;
    appendId(body, "data");
    appendLE(body, spec.dataSize.value_or(static_cast<uint32_t>(samples.size())), 4);
    body = body + samples;
    // The pad is counted in the RIFF size but not in the data size's default.
    if (samples.size() % 2 == 1) {
        body.push_back(0);
    }
    body = body + trailing;

    Bytes file;
    appendId(file, spec.riff);
    // The RIFF size covers everything after it, the form type and trailing bytes included.
    appendLE(file, spec.riffSize.value_or(static_cast<uint32_t>(body.size())), 4);
    return file + body;
}

Bytes extensibleExtension(uint16_t validBits, uint16_t subformat, bool guidTail)
{
    Bytes bytes;
    // The extra size counts what follows it: 2 bytes of valid bits, 4 of channel mask and a
    // 16-byte GUID made of the 2-byte subformat and 14 fixed bytes.
    appendLE(bytes, 22, 2);
    appendLE(bytes, validBits, 2);
    appendLE(bytes, 0x3, 4); // front left and right
    appendLE(bytes, subformat, 2);
    Bytes tail{0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    if (!guidTail) {
        // Only the last byte changes, so the subformat still reads right while the GUID no longer
        // matches.
        tail.back() = 0x72;
    }
    return bytes + tail;
}

std::array<uint8_t, 10> extended80(double value)
{
    int exponent = 0;
    double fraction = std::frexp(value, &exponent); // value = fraction x 2^exponent, fraction in [0.5, 1)
    auto mantissa = static_cast<uint64_t>(std::ldexp(fraction, 64));
    // For 44100, frexp gives exponent 16, so the biased exponent is 16 - 1 + 16383 = 16398
    // (0x400E). The mantissa, 44100 moved to the top of 64 bits, is AC 44 then six zero bytes,
    // with its leading 1 stored explicitly.
    uint16_t biased = static_cast<uint16_t>(exponent - 1 + 16383);
    std::array<uint8_t, 10> bytes{};
    bytes[0] = static_cast<uint8_t>(biased >> 8);
    bytes[1] = static_cast<uint8_t>(biased);
    for (int i = 0; i < 8; ++i) {
        bytes[2 + i] = static_cast<uint8_t>(mantissa >> (8 * (7 - i)));
    }
    return bytes;
}

Bytes aiffFile(const AiffSpec& spec, const Bytes& samples, const Bytes& trailing)
{
    // A non-positive sample size gives frame size 0, and then the default frame count is 0 rather
    // than a division by zero; 16-bit stereo gives 4, so 400 sample bytes default to 100 frames.
    const uint32_t frameSize = static_cast<uint32_t>(spec.sampleSize > 0 ? spec.sampleSize / 8 : 0) * spec.channels;
    Bytes comm;
    appendBE(comm, spec.channels, 2);
    appendBE(comm, spec.frames.value_or(frameSize ? static_cast<uint32_t>(samples.size() / frameSize) : 0), 4);
    appendBE(comm, static_cast<uint16_t>(spec.sampleSize), 2);
    auto rate = spec.rateBytes.value_or(extended80(spec.sampleRate));
    comm.insert(comm.end(), rate.begin(), rate.end());

    Bytes sound;
    // The SSND body is the offset, a block size of 0, then as many zero bytes as the offset before
    // the samples.
    appendBE(sound, spec.soundOffset, 4);
    appendBE(sound, 0, 4);
    sound.insert(sound.end(), spec.soundOffset, 0);
    sound = sound + samples;

    Bytes body;
    appendId(body, spec.formType);
    Bytes commChunk = chunk(spec.comm, comm, true);
    // The size field is patched after chunk() wrote the true size into bytes 4 to 7, big-endian,
    // so the body and its pad stay as built.
    if (spec.commSize) {
        for (int i = 0; i < 4; ++i) {
            commChunk[4 + i] = static_cast<uint8_t>(*spec.commSize >> (8 * (3 - i)));
        }
    }
    Bytes ssnd = chunk("SSND", sound, true);
    if (spec.soundSize) {
        for (int i = 0; i < 4; ++i) {
            ssnd[4 + i] = static_cast<uint8_t>(*spec.soundSize >> (8 * (3 - i)));
        }
    }
    body = body + spec.chunksBeforeComm;
    // Either order keeps the trailing bytes last.
    if (spec.soundBeforeComm) {
        body = body + spec.chunksBeforeSound + ssnd + commChunk + trailing;
    } else {
        body = body + commChunk + spec.chunksBeforeSound + ssnd + trailing;
    }

    Bytes file;
    appendId(file, spec.form);
    // The FORM size is always the true one, with no override.
    appendBE(file, body.size(), 4);
    return file + body;
}

Bytes FlacStream::upToFrame(size_t count) const
{
    // Count 0 ends at the metadata's end, and any other count at the end of frame count - 1; at()
    // throws std::out_of_range when count exceeds the frame table.
    size_t end = count == 0 ? audioOffset : frames.at(count - 1).first + frames.at(count - 1).second;
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(end));
}

size_t FlacStream::frameHolding(size_t offset) const
{
    // Frames lie in byte order, so the first whose end is past offset holds it: an offset inside
    // the metadata yields 0, and one at or after the last frame's end yields frames.size().
    auto frame = std::find_if(frames.begin(), frames.end(),
                              [&](const auto& span) { return offset < span.first + span.second; });
    return static_cast<size_t>(frame - frames.begin());
}

namespace {

struct EncoderDeleter {
    void operator()(FLAC__StreamEncoder* encoder) const { FLAC__stream_encoder_delete(encoder); }
};

FLAC__StreamEncoderWriteStatus collectFrames(const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t bytes,
                                             uint32_t samples, uint32_t, void* clientData)
{
    // clientData is the FlacStream passed to init_stream below.
    auto& stream = *static_cast<FlacStream*>(clientData);
    // The encoder hands over metadata with a sample count of 0 and each audio frame in one piece.
    if (samples > 0) {
        if (stream.frames.empty()) {
            // The first audio frame starts where the metadata written so far ends.
            stream.audioOffset = stream.bytes.size();
        }
        stream.frames.emplace_back(stream.bytes.size(), bytes);
    }
    stream.bytes.insert(stream.bytes.end(), buffer, buffer + bytes);
    return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}

} // namespace

FlacStream encodeFlac(const Channels& samples, uint32_t bitsPerSample, const FlacSpec& spec)
{
    const auto channels = static_cast<uint32_t>(samples.size());
    const size_t frames = channels ? samples[0].size() : 0;
    // The deleter frees the encoder on every throw below.
    std::unique_ptr<FLAC__StreamEncoder, EncoderDeleter> encoder(FLAC__stream_encoder_new());
    if (!encoder) {
        throw std::runtime_error("no FLAC encoder");
    }
    auto* e = encoder.get();
    // The chained setters stop at the first that fails, leaving ok false.
    bool ok = FLAC__stream_encoder_set_channels(e, channels) &&
              FLAC__stream_encoder_set_bits_per_sample(e, bitsPerSample) &&
              FLAC__stream_encoder_set_sample_rate(e, spec.sampleRate) &&
              FLAC__stream_encoder_set_compression_level(e, spec.compressionLevel) &&
              FLAC__stream_encoder_set_blocksize(e, spec.blockSize) &&
              FLAC__stream_encoder_set_streamable_subset(e, false) &&
              FLAC__stream_encoder_set_total_samples_estimate(e, spec.statesLength ? frames : 0);
    FlacStream stream;
    // Without a seek callback the encoder cannot go back to STREAMINFO, so the estimate is what it states.
    if (!ok || FLAC__stream_encoder_init_stream(e, collectFrames, nullptr, nullptr, nullptr, &stream) !=
                   FLAC__STREAM_ENCODER_INIT_STATUS_OK) {
        throw std::runtime_error("cannot set up the FLAC encoder");
    }
    // process reads one non-interleaved buffer per channel straight from samples, and its count is
    // samples per channel.
    std::vector<const FLAC__int32*> pointers;
    for (const auto& channel : samples) {
        pointers.push_back(channel.data());
    }
    if (frames > 0 && !FLAC__stream_encoder_process(e, pointers.data(), static_cast<uint32_t>(frames))) {
        throw std::runtime_error("FLAC encoding failed");
    }
    // finish encodes the last partial block through collectFrames, so the frame table is complete
    // only after it.
    FLAC__stream_encoder_finish(e);
    return stream;
}

namespace FlacDamage {

Bytes noStreamInfo(const FlacStream& stream)
{
    Bytes bytes = stream.bytes;
    // Byte 4 is the first block's header: last-block flag and type (0, STREAMINFO); 1 is padding.
    bytes.at(4) = static_cast<uint8_t>((bytes.at(4) & 0x80) | 1);
    return bytes;
}

Bytes truncatedMetadata(const FlacStream& stream)
{
    // The 20 bytes are the 4-byte marker, the 4-byte block header and 12 of STREAMINFO's 34 body
    // bytes.
    return Bytes(stream.bytes.begin(), stream.bytes.begin() + 20);
}

Bytes truncatedAudio(const FlacStream& stream, size_t frame)
{
    auto [offset, size] = stream.frames.at(frame);
    // Half the frame is kept, rounded down: a 301-byte frame keeps 150 bytes.
    return Bytes(stream.bytes.begin(), stream.bytes.begin() + static_cast<std::ptrdiff_t>(offset + size / 2));
}

Bytes flippedByte(const FlacStream& stream, size_t frame)
{
    Bytes bytes = stream.bytes;
    auto [offset, size] = stream.frames.at(frame);
    bytes.at(offset + size / 2) ^= 0xFF;
    return bytes;
}

Bytes overwritten(const FlacStream& stream, size_t from, size_t to, bool zeros)
{
    Bytes bytes = stream.bytes;
    // A fixed seed makes the same damage on every call; each byte is the top 8 bits of the 32-bit
    // state, and a `to` past the end stops at the end.
    uint32_t state = 0x2545F491;
    for (size_t i = from; i < to && i < bytes.size(); ++i) {
        state = state * 1664525u + 1013904223u;
        bytes[i] = zeros ? 0 : static_cast<uint8_t>(state >> 24);
    }
    return bytes;
}

Bytes spliced(const FlacStream& first, const FlacStream& second, size_t frames)
{
    Bytes bytes = first.upToFrame(frames);
    // The second stream is taken from its own frame `frames` on, skipping its metadata; at()
    // throws when it has no such frame.
    bytes.insert(bytes.end(), second.bytes.begin() + static_cast<std::ptrdiff_t>(second.frames.at(frames).first),
                 second.bytes.end());
    return bytes;
}

} // namespace FlacDamage

} // namespace PlivonTest
