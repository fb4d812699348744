/*
 * Decodes packed integer PCM frames into per-channel int32 arrays, or into float channels of a
 * PcmBuffer. Every read first checks that the run lies inside frameLength_. It then lets readBytes
 * fetch the run's bytes into scratch_ through the ReadAheadFile, and has dispatch pick a template
 * instance for the sample width and byte order, so the inner loops run with a constant width. The
 * integer reads report a bad range or a failing file as absent or false. The float read answers 0
 * for a bad range but throws when the file gives fewer bytes than the frames need.
 */
#include "PlivonKit/AudioFiles/PCMSampleReader.h"

#include <cmath>

#include "PlivonKit/AudioFiles/AudioFileLog.h"
#include "PlivonKit/Platform/CheckedMath.h"

namespace PlivonKit {

namespace {

template <uint32_t B, Endian E>
inline int32_t decodeSample(const uint8_t* p)
{
    uint32_t value = 0;
    for (uint32_t i = 0; i < B; ++i) {
        // Bytes are gathered most-significant first: in index order for big-endian, from the last
        // byte back for little-endian.
        value = (value << 8) | p[E == Endian::big ? i : B - 1 - i];
    }
    // Move the sample's sign bit to bit 31, then shift back arithmetically to sign-extend.
    return static_cast<int32_t>(value << (32 - 8 * B)) >> (32 - 8 * B);
}

template <uint32_t B, Endian E>
void decodeIntegers(const uint8_t* bytes, size_t frames, uint32_t channels, std::span<int32_t* const> out)
{
    const size_t frameSize = size_t{B} * channels;
    // B and E are template constants, so this test costs nothing in the other instances.
    if (B == 2 && E == Endian::little && channels == 2) {
        // CD audio in a WAVE file: split each 4-byte frame straight into the two lists.
        int32_t* left = out[0];
        int32_t* right = out[1];
        for (size_t f = 0; f < frames; ++f, bytes += 4) {
            // Casting through int16_t sign-extends. For example, the bytes 00 80 give 0x8000,
            // which is -32768.
            left[f] = static_cast<int16_t>(static_cast<uint16_t>(bytes[0] | (bytes[1] << 8)));
            right[f] = static_cast<int16_t>(static_cast<uint16_t>(bytes[2] | (bytes[3] << 8)));
        }
        return;
    }
    // The data is interleaved. Each channel starts B bytes after the previous one, and its next
    // sample lies a whole frame further on; for 24-bit stereo that is 6 bytes.
    for (uint32_t c = 0; c < channels; ++c) {
        int32_t* destination = out[c];
        const uint8_t* source = bytes + size_t{B} * c;
        for (size_t f = 0; f < frames; ++f, source += frameSize) {
            destination[f] = decodeSample<B, E>(source);
        }
    }
}

template <uint32_t B, Endian E>
void decodeFloats(const uint8_t* bytes, size_t frames, uint32_t channels, uint32_t bitDepth, PcmBuffer& buffer)
{
    const size_t frameSize = size_t{B} * channels;
    // 2^(bits - 1) is a power of two, so multiplying by its reciprocal is the exact division.
    const float scale = 1.0f / std::ldexp(1.0f, static_cast<int>(bitDepth) - 1);
    for (uint32_t c = 0; c < channels; ++c) {
        float* destination = buffer.channelData(c);
        const uint8_t* source = bytes + size_t{B} * c;
        for (size_t f = 0; f < frames; ++f, source += frameSize) {
            // The ints are converted to float. Above 24 bits float cannot hold every value, so
            // 32-bit samples are rounded.
            destination[f] = static_cast<float>(decodeSample<B, E>(source)) * scale;
        }
    }
}

template <template <uint32_t, Endian> class Body, typename... Args>
void dispatch(uint32_t bytesPerSample, Endian endian, Args&&... args)
{
    // The endian test is made once; each arm calls a different template instance.
    const bool big = endian == Endian::big;
    switch (bytesPerSample) {
    case 2: big ? Body<2, Endian::big>::run(args...) : Body<2, Endian::little>::run(args...); break;
    case 3: big ? Body<3, Endian::big>::run(args...) : Body<3, Endian::little>::run(args...); break;
    case 4: big ? Body<4, Endian::big>::run(args...) : Body<4, Endian::little>::run(args...); break;
    // Any other width does nothing, so a run is read but left undecoded.
    default: break; // refused at construction
    }
}

template <uint32_t B, Endian E>
struct IntegerBody {
    static void run(const uint8_t* bytes, size_t frames, uint32_t channels, std::span<int32_t* const> out)
    {
        decodeIntegers<B, E>(bytes, frames, channels, out);
    }
};

template <uint32_t B, Endian E>
struct FloatBody {
    static void run(const uint8_t* bytes, size_t frames, uint32_t channels, uint32_t bitDepth, PcmBuffer& buffer)
    {
        decodeFloats<B, E>(bytes, frames, channels, bitDepth, buffer);
    }
};

} // namespace

bool PCMSampleReader::acceptsFormat(int64_t bitDepth, int64_t channelCount, double sampleRate)
{
    // 8-bit data fails here even though B=1 would decode, because dispatch has no case for 1.
    bool depthOK = bitDepth == 16 || bitDepth == 24 || bitDepth == 32;
    bool channelsOK = channelCount >= 1 && channelCount <= 65535;
    // 2147483648.0 is 2^31. The isfinite test rejects NaN, whose comparisons would all be false.
    bool rateOK = std::isfinite(sampleRate) && sampleRate >= 1.0 && sampleRate <= 2147483648.0;
    return depthOK && channelsOK && rateOK;
}

std::optional<std::string> PCMSampleReader::refusalReason(int64_t bitDepth, int64_t channelCount, double sampleRate)
{
    // The checks run in the same order as acceptsFormat, so the first failing condition names the
    // reason.
    if (bitDepth != 16 && bitDepth != 24 && bitDepth != 32) {
        return "Its samples have " + std::to_string(bitDepth) +
               " bits; only samples of 16, 24 or 32 bits can be played.";
    }
    if (channelCount < 1) {
        return std::string("It states no audio channels.");
    }
    if (channelCount > 65535) {
        return "It states " + std::to_string(channelCount) + " channels, more than can be played.";
    }
    // Depth and channels have passed by this point, so a refusal here can only be the sample rate.
    if (!acceptsFormat(bitDepth, channelCount, sampleRate)) {
        return "Its sample rate of " + sampleRateText(sampleRate) + " Hz cannot be played.";
    }
    return std::nullopt;
}

// The ReadAheadFile is limited to the end of the last frame, so the window never reaches bytes
// after the sample data. For example, a 44-byte offset and 1000 frames of 16-bit stereo give a
// limit of 44 + 4000 = 4044. A negative frame length counts as 0 frames.
PCMSampleReader::PCMSampleReader(FileHandle handle, uint64_t dataOffset, uint32_t channelCount, uint32_t bitDepth,
                                 Endian endian, int64_t frameLength)
    : file_(std::move(handle),
            dataOffset + static_cast<uint64_t>(frameLength < 0 ? 0 : frameLength) * (bitDepth / 8) * channelCount),
      dataOffset_(dataOffset), channelCount_(channelCount), bitDepth_(bitDepth), bytesPerSample_(bitDepth / 8),
      endian_(endian), frameLength_(frameLength < 0 ? 0 : frameLength)
{
}

bool PCMSampleReader::readBytes(int64_t position, int64_t count, std::vector<uint8_t>& bytes)
{
    // position + count <= frameLength, and frameLength frames lie in the file, so none of this can overflow.
    const uint64_t frameSize = bytesPerFrame();
    // For example, position 10 with 4-byte frames at offset 44 starts reading at byte 84.
    const uint64_t offset = dataOffset_ + static_cast<uint64_t>(position) * frameSize;
    const size_t size = static_cast<size_t>(static_cast<uint64_t>(count) * frameSize);
    // Grown only, never shrunk: a reused buffer costs neither an allocation nor zeroing.
    if (bytes.size() < size) {
        bytes.resize(size);
    }
    // Anything short of the full size, including a short read at the end of the file, answers
    // false; a read error is left to throw FileError.
    return file_.read(offset, std::span<uint8_t>(bytes.data(), size)) == size;
}

std::optional<std::vector<std::vector<int32_t>>> PCMSampleReader::readFrames(int64_t position, int64_t count)
{
    // Checked before the lists are made, so that no run outside the frames allocates anything.
    auto end = checkedAdd(position, count);
    // checkedAdd answers empty when position + count overflows, so a huge count is refused rather
    // than wrapping under frameLength_.
    if (position < 0 || count < 1 || !end || *end > frameLength_) {
        return std::nullopt;
    }
    // All channels are allocated at their full length, and readFramesInto writes straight into
    // their data.
    std::vector<std::vector<int32_t>> channels(channelCount_, std::vector<int32_t>(static_cast<size_t>(count)));
    std::vector<int32_t*> destinations;
    destinations.reserve(channels.size());
    for (auto& channel : channels) {
        destinations.push_back(channel.data());
    }
    if (!readFramesInto(position, count, destinations)) {
        return std::nullopt;
    }
    return channels;
}

bool PCMSampleReader::readFramesInto(int64_t position, int64_t count, std::span<int32_t* const> channels)
{
    auto end = checkedAdd(position, count);
    // Only the number of arrays is checked. Each array must already have room for count samples,
    // because the decoder writes count values into it.
    if (position < 0 || count < 1 || !end || *end > frameLength_ || channels.size() < channelCount_) {
        return false;
    }
    try {
        if (!readBytes(position, count, scratch_)) {
            return false;
        }
    } catch (const FileError&) {
        return false;
    }
    dispatch<IntegerBody>(bytesPerSample_, endian_, scratch_.data(), static_cast<size_t>(count), channelCount_,
                          channels);
    return true;
}

std::optional<std::vector<int32_t>> PCMSampleReader::readFrame(int64_t position)
{
    // A one-frame run gives each channel a list of exactly one sample, so channel[0] always
    // exists.
    auto channels = readFrames(position, 1);
    if (!channels) {
        return std::nullopt;
    }
    std::vector<int32_t> frame;
    frame.reserve(channels->size());
    for (const auto& channel : *channels) {
        frame.push_back(channel[0]);
    }
    return frame;
}

uint32_t PCMSampleReader::readPCMIntoBuffer(int64_t position, uint32_t frameCount, PcmBuffer& buffer)
{
    // A position at or past the end answers 0 without touching the file; that is how a caller sees
    // the end of the frames.
    if (buffer.channelCount() < channelCount_ || position < 0 || position >= frameLength_) {
        return 0;
    }
    // The run is capped by the request, the buffer's capacity and the frames left. For example, a
    // request of 4096 with capacity 1024 and 300 frames left reads 300.
    int64_t wanted = std::min<int64_t>({int64_t{frameCount}, int64_t{buffer.frameCapacity()}, frameLength_ - position});
    // Zero comes only from a frameCount of 0 or a buffer with no capacity, and it is answered
    // without reading.
    if (wanted == 0) {
        return 0;
    }
    if (!readBytes(position, wanted, scratch_)) {
        // The range was checked above, so a short read means the file no longer holds the frames
        // its layout promised.
        throw FileError(FileError::Kind::endOfFile, file_.handle().path());
    }
    dispatch<FloatBody>(bytesPerSample_, endian_, scratch_.data(), static_cast<size_t>(wanted), channelCount_,
                        bitDepth_, buffer);
    // The frame length is set only after decoding, so a throw above leaves the buffer's previous
    // length unchanged.
    buffer.setFrameLength(static_cast<uint32_t>(wanted));
    return static_cast<uint32_t>(wanted);
}

} // namespace PlivonKit
