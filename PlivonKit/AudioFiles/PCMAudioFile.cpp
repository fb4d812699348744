/*
 * Implements the shared PCM reader on top of PCMSampleReader. The protected constructor logs the
 * opening, runs the header parser to get a PCMLayout, then hands that layout to the private
 * constructor. The private constructor moves the file handle into the sample reader. Every read
 * forwards to that sample reader. Equality and hashing use the same fields: url, description,
 * frame length, data offset and byte order, with equality also requiring the same dynamic type.
 */
#include "PlivonKit/AudioFiles/PCMAudioFile.h"

#include <typeinfo>

#include "PlivonKit/AudioFiles/AudioFileLog.h"
#include "PlivonKit/Platform/Hashing.h"

namespace PlivonKit {

PCMLayout PCMAudioFile::open(const Logger& logger, const Url& url, const HeaderParser& parse)
{
    // The opening line is logged before parsing, so it appears even when the parser throws.
    logOpeningAudioFile(logger, url);
    return parse(url, logger);
}

// open runs inside the member-initializer list, so a throwing parser stops construction before any
// member exists and no releasing line is logged.
PCMAudioFile::PCMAudioFile(const char* category, const Url& url, Endian endian, const HeaderParser& parse,
                           bool logDescription)
    : PCMAudioFile(Logger::kit(category), url, endian, open(Logger::kit(category), url, parse), logDescription)
{
}

// Members are initialized in declaration order, so the layout's fields are copied out before
// samples_ takes the handle. layout.description stays readable for samples_ because only the
// handle is moved.
PCMAudioFile::PCMAudioFile(Logger logger, const Url& url, Endian endian, PCMLayout&& layout, bool logDescription)
    : logger_(std::move(logger)), url_(url), fileDescription_(layout.description), frameLength_(layout.frameLength),
      dataOffset_(layout.dataOffset), endian_(endian),
      samples_(std::move(layout.handle), layout.dataOffset, static_cast<uint32_t>(layout.description.channelCount),
               static_cast<uint32_t>(layout.description.bitDepth), endian, layout.frameLength)
{
    // RawPCMAudioFile passes false here, so bare samples get only the opening and releasing lines.
    if (logDescription) {
        logFileDescription(logger_, fileDescription_, frameLength_);
    }
}

PCMAudioFile::~PCMAudioFile()
{
    // The releasing line is logged while the file is still open; close is noexcept, so the
    // destructor cannot throw.
    logReleasingAudioFile(logger_, url_);
    samples_.close();
}

uint32_t PCMAudioFile::readIntoBuffer(int64_t position, uint32_t frameCount, PcmBuffer& buffer)
{
    return samples_.readPCMIntoBuffer(position, frameCount, buffer);
}

std::optional<std::vector<std::vector<int32_t>>> PCMAudioFile::readFrames(int64_t position, int64_t count)
{
    return samples_.readFrames(position, count);
}

bool PCMAudioFile::readFramesInto(int64_t position, int64_t count, std::span<int32_t* const> channels)
{
    return samples_.readFramesInto(position, count, channels);
}

std::optional<std::vector<int32_t>> PCMAudioFile::readFrame(int64_t position)
{
    return samples_.readFrame(position);
}

bool PCMAudioFile::operator==(const PCMAudioFile& other) const
{
    // The typeid check keeps readers of different forms unequal even when every field matches, for
    // example a WAVE and an AIFF reader of the same url.
    return typeid(*this) == typeid(other) && url_ == other.url_ && fileDescription_ == other.fileDescription_ &&
           frameLength_ == other.frameLength_ && dataOffset_ == other.dataOffset_ && endian_ == other.endian_;
}

bool PCMAudioFile::isEqual(const AudioFile& other) const
{
    // A non-PCM AudioFile is never equal. For PCM readers, operator== still compares the dynamic
    // types.
    auto* pcm = dynamic_cast<const PCMAudioFile*>(&other);
    return pcm != nullptr && *this == *pcm;
}

size_t PCMAudioFile::hashValue() const
{
    // These are the fields operator== compares, so equal readers hash alike; the type is left out,
    // so readers of different forms with equal fields collide but still compare unequal.
    size_t seed = 0;
    hashCombine(seed, url_);
    hashCombine(seed, fileDescription_);
    hashCombine(seed, frameLength_);
    hashCombine(seed, dataOffset_);
    hashCombine(seed, static_cast<uint8_t>(endian_));
    return seed;
}

} // namespace PlivonKit
