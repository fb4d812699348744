/*
 * Adapts one FLACDecoder to the AudioFile interface. The constructor opens the decoder and copies
 * its STREAMINFO into the description and the frame length. Each read checks the position against
 * the stated length and any early end, moves the decoder only when it stands elsewhere, decodes,
 * then logs once if the stream proved shorter than stated. The integer reads turn FLACError into
 * an absent or false result, while readIntoBuffer lets it propagate. Equality and hashing look
 * only at url, description and frame length.
 */
#include "PlivonKit/AudioFiles/FLACAudioFile.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "PlivonKit/AudioFiles/AudioFileLog.h"
#include "PlivonKit/Platform/Hashing.h"

namespace PlivonKit {

namespace {

std::unique_ptr<FLACDecoder> openDecoder(const Logger& logger, const Url& url)
{
    logOpeningAudioFile(logger, url);
    return std::make_unique<FLACDecoder>(url.path());
}

} // namespace

// Members initialise in declaration order: the decoder needs logger_ and url_ first, and the
// description and frame length read the decoder, so that order must be kept.
FLACAudioFile::FLACAudioFile(const Url& url, bool logDescription)
    : logger_(Logger::kit("FLACAudioFile")), url_(url), flacDecoder_(openDecoder(logger_, url_)),
      fileDescription_{AudioFileType::flac, flacDecoder_->streamInfo().bitsPerSample,
                       flacDecoder_->streamInfo().channels, static_cast<double>(flacDecoder_->streamInfo().sampleRate)},
      frameLength_(static_cast<int64_t>(flacDecoder_->streamInfo().totalSamples))
{
    if (logDescription) {
        logFileDescription(logger_, fileDescription_, frameLength_);
    }
}

FLACAudioFile::~FLACAudioFile()
{
    logReleasingAudioFile(logger_, url_);
}

std::optional<int64_t> FLACAudioFile::earlyEnd() const
{
    if (const auto end = flacDecoder_->earlyEnd()) {
        return static_cast<int64_t>(*end);
    }
    return std::nullopt;
}

bool FLACAudioFile::isPastEnd(int64_t position) const
{
    // A stream of unknown length (0) has no end to check against; its reads stop where the stream does.
    const auto end = earlyEnd();
    // Example: stated length 1000 with an early end found at 900 rejects positions 900 to 999;
    // with a stated length of 0 and no early end, only negative positions are rejected.
    return position < 0 || (frameLength_ > 0 && position >= frameLength_) || (end && position >= *end);
}

void FLACAudioFile::noteEarlyEnd()
{
    // Every read calls this, so the flag keeps the missing-frames line to at most one per reader.
    if (earlyEndLogged_) {
        return;
    }
    if (const auto end = earlyEnd()) {
        earlyEndLogged_ = true;
        logMissingFrames(logger_, url_, static_cast<uint64_t>(frameLength_), *end);
    }
}

void FLACAudioFile::moveTo(int64_t position)
{
    auto target = static_cast<uint64_t>(position);
    // A read at the decoder's current position continues from the pending block. After a failure
    // isPositioned() is false, so the decoder seeks even to the same frame.
    if (!flacDecoder_->isPositioned() || flacDecoder_->samplePosition() != target) {
        flacDecoder_->seek(target);
    }
}

uint32_t FLACAudioFile::readIntoBuffer(int64_t position, uint32_t frameCount, PcmBuffer& buffer)
{
    // There is no try here, so a FLACError from the seek or the decode reaches the caller.
    if (isPastEnd(position) || buffer.channelCount() < flacDecoder_->streamInfo().channels) {
        return 0;
    }
    moveTo(position);
    const uint32_t read = flacDecoder_->decodeIntoBuffer(frameCount, buffer);
    noteEarlyEnd();
    return read;
}

std::optional<std::vector<std::vector<int32_t>>> FLACAudioFile::readFrames(int64_t position, int64_t count)
{
    if (count < 1 || isPastEnd(position)) {
        return std::nullopt;
    }
    try {
        // A huge count can make these channels × count allocations throw bad_alloc or
        // length_error; both are caught below.
        std::vector<std::vector<int32_t>> lists(flacDecoder_->streamInfo().channels,
                                                std::vector<int32_t>(static_cast<size_t>(count)));
        std::vector<int32_t*> destinations;
        destinations.reserve(lists.size());
        for (auto& list : lists) {
            destinations.push_back(list.data());
        }
        if (!readFramesInto(position, count, destinations)) {
            return std::nullopt;
        }
        return lists;
    } catch (const std::bad_alloc&) {
        return std::nullopt; // a count no memory can hold
    } catch (const std::length_error&) {
        return std::nullopt;
    }
}

bool FLACAudioFile::readFramesInto(int64_t position, int64_t count, std::span<int32_t* const> channels)
{
    if (count < 1 || isPastEnd(position) || channels.size() < flacDecoder_->streamInfo().channels) {
        return false;
    }
    try {
        moveTo(position);
        const uint64_t decoded = flacDecoder_->decodeSamplesInto(static_cast<uint64_t>(count), channels);
        noteEarlyEnd();
        // Only frames past the stated length are zero-filled: a stream that ends before it lacks the rest.
        const int64_t expected = frameLength_ > 0 ? std::min(count, frameLength_ - position) : 0;
        return decoded >= static_cast<uint64_t>(expected);
    } catch (const FLACError&) {
        return false;
    }
}

std::optional<std::vector<int32_t>> FLACAudioFile::readFrame(int64_t position)
{
    if (isPastEnd(position)) {
        return std::nullopt;
    }
    try {
        moveTo(position);
        uint64_t decoded = 0;
        auto lists = flacDecoder_->decodeSamples(1, &decoded);
        noteEarlyEnd();
        // Zero decoded means the stream ended at this position, at an early end or at the end of a
        // stream of unknown length.
        if (decoded != 1) {
            return std::nullopt;
        }
        std::vector<int32_t> frame;
        frame.reserve(lists.size());
        for (const auto& list : lists) {
            frame.push_back(list[0]);
        }
        return frame;
    } catch (const FLACError&) {
        return std::nullopt;
    }
}

bool FLACAudioFile::operator==(const FLACAudioFile& other) const
{
    return url_ == other.url_ && fileDescription_ == other.fileDescription_ && frameLength_ == other.frameLength_;
}

bool FLACAudioFile::isEqual(const AudioFile& other) const
{
    // A reader of another AudioFile type is never equal, even for the same url.
    auto* flac = dynamic_cast<const FLACAudioFile*>(&other);
    return flac != nullptr && *this == *flac;
}

size_t FLACAudioFile::hashValue() const
{
    size_t seed = 0;
    hashCombine(seed, url_);
    hashCombine(seed, fileDescription_);
    hashCombine(seed, frameLength_);
    return seed;
}

} // namespace PlivonKit
