#include "PlivonKit/AudioFiles/FLACDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <span>
#include <vector>

#include "PlivonKit/Platform/FileError.h"

namespace PlivonKit {

namespace {

/// Whether the file begins with "fLaC", after the one ID3v2 tag some taggers put before it (libFLAC skips it too).
bool startsWithFLACMarker(const FileHandle& file)
{
    const std::vector<uint8_t> head = file.read(0, 10);
    if (head.size() >= 4 && std::memcmp(head.data(), "fLaC", 4) == 0) {
        return true;
    }
    if (head.size() < 10 || std::memcmp(head.data(), "ID3", 3) != 0) {
        return false;
    }
    // The tag's size, after its 10-byte header, is a 28-bit "syncsafe" number.
    const uint64_t size = (uint64_t(head[6] & 0x7f) << 21) | (uint64_t(head[7] & 0x7f) << 14) |
                          (uint64_t(head[8] & 0x7f) << 7) | uint64_t(head[9] & 0x7f);
    const std::vector<uint8_t> marker = file.read(10 + size, 4);
    return marker.size() == 4 && std::memcmp(marker.data(), "fLaC", 4) == 0;
}

} // namespace

void FLACDecoder::DecoderDeleter::operator()(FLAC__StreamDecoder* decoder) const noexcept
{
    // finish() does nothing for a decoder that was never initialised.
    FLAC__stream_decoder_finish(decoder);
    FLAC__stream_decoder_delete(decoder);
}

// A function try block: whatever the opening throws leaves with the file's name, once the members are gone.
FLACDecoder::FLACDecoder(const std::string& path)
try {
    // Opened once, here, and checked on the open descriptor: a pipe or device put in the file's place between a check
    // and an open by name could block the caller or be read as a stream. libFLAC reads from this handle only.
    try {
        FileHandle handle = FileHandle::openForReading(path);
        fileSize_ = handle.size();
        file_.emplace(std::move(handle), fileSize_);
    } catch (const FileError& error) {
        if (error.kind() == FileError::Kind::notRegularFile) {
            throw;
        }
        throw FLACError::initFailed(FLAC__STREAM_DECODER_INIT_STATUS_ERROR_OPENING_FILE);
    }

    // A file of another kind (a WAVE file named .flac) is told as such, whatever libFLAC would make of its bytes.
    if (!startsWithFLACMarker(file_->handle())) {
        throw FLACError::notFLAC();
    }

    decoder_.reset(FLAC__stream_decoder_new());
    if (!decoder_) {
        throw FLACError::decoderAllocationFailed();
    }
    FLAC__stream_decoder_set_md5_checking(decoder_.get(), false);
    auto initStatus = FLAC__stream_decoder_init_stream(
        decoder_.get(), &FLACDecoder::readCallback, &FLACDecoder::seekCallback, &FLACDecoder::tellCallback,
        &FLACDecoder::lengthCallback, &FLACDecoder::eofCallback, &FLACDecoder::writeCallback,
        &FLACDecoder::metadataCallback, &FLACDecoder::errorCallback, this);
    if (initStatus != FLAC__STREAM_DECODER_INIT_STATUS_OK) {
        throw FLACError::initFailed(initStatus);
    }
    if (!FLAC__stream_decoder_process_until_end_of_metadata(decoder_.get())) {
        throw FLACError::metadataProcessingFailed(FLAC__stream_decoder_get_state(decoder_.get()));
    }
    if (!streamInfoReceived_) {
        throw FLACError::missingStreamInfo();
    }
    // The format allows 1 to 8 channels and 4 to 32 bits; a rate of 0 is invalid in STREAMINFO.
    if (streamInfo_.channels < 1 || streamInfo_.channels > 8 || streamInfo_.bitsPerSample < 4 ||
        streamInfo_.bitsPerSample > 32 || streamInfo_.sampleRate < 1) {
        throw FLACError::invalidStreamInfo();
    }
} catch (const FLACError& error) {
    const auto slash = path.rfind('/');
    throw error.namingFile(slash == std::string::npos ? path : path.substr(slash + 1));
}

FLAC__StreamDecoderReadStatus FLACDecoder::readCallback(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes,
                                                        void* clientData) noexcept
{
    auto& self = *static_cast<FLACDecoder*>(clientData);
    if (*bytes == 0) {
        return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
    }
    if (!self.shouldReadOn()) {
        *bytes = 0;
        return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
    }
    try {
        // Decoding reads on through the file, in pieces far larger than libFLAC asks for; the metadata, read once
        // per file when a disc is opened, and a seek's search about the file take only what they ask for.
        size_t count = self.file_->read(self.fileOffset_, std::span<uint8_t>(buffer, *bytes), self.decodingStep_);
        *bytes = count;
        self.fileOffset_ += count;
        self.statistics_.bytesRead += count;
        return count == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
    } catch (...) {
        *bytes = 0;
        return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
    }
}

FLAC__StreamDecoderSeekStatus FLACDecoder::seekCallback(const FLAC__StreamDecoder*, FLAC__uint64 offset,
                                                        void* clientData) noexcept
{
    auto& self = *static_cast<FLACDecoder*>(clientData);
    self.fileOffset_ = offset;
    self.readStart_ = offset;
    self.longReadCounted_ = false;
    return FLAC__STREAM_DECODER_SEEK_STATUS_OK;
}

FLAC__StreamDecoderTellStatus FLACDecoder::tellCallback(const FLAC__StreamDecoder*, FLAC__uint64* offset,
                                                        void* clientData) noexcept
{
    *offset = static_cast<FLACDecoder*>(clientData)->fileOffset_;
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

FLAC__StreamDecoderLengthStatus FLACDecoder::lengthCallback(const FLAC__StreamDecoder*, FLAC__uint64* length,
                                                            void* clientData) noexcept
{
    *length = static_cast<FLACDecoder*>(clientData)->fileSize_;
    return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
}

FLAC__bool FLACDecoder::eofCallback(const FLAC__StreamDecoder*, void* clientData) noexcept
{
    auto& self = *static_cast<FLACDecoder*>(clientData);
    return self.fileOffset_ >= self.fileSize_;
}

FLAC__StreamDecoderWriteStatus FLACDecoder::writeCallback(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                          const FLAC__int32* const buffer[], void* clientData) noexcept
{
    if (frame == nullptr || buffer == nullptr || clientData == nullptr) {
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    try {
        return static_cast<FLACDecoder*>(clientData)->write(*frame, buffer);
    } catch (...) {
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
}

void FLACDecoder::metadataCallback(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata,
                                   void* clientData) noexcept
{
    if (metadata == nullptr || clientData == nullptr || metadata->type != FLAC__METADATA_TYPE_STREAMINFO) {
        return;
    }
    auto& self = *static_cast<FLACDecoder*>(clientData);
    const auto& info = metadata->data.stream_info;
    self.streamInfo_ = {info.sample_rate, info.channels, info.bits_per_sample, info.total_samples};
    self.fixedBlockSize_ = info.min_blocksize == info.max_blocksize ? info.min_blocksize : 0;
    // A block stored verbatim, with its frame header and footer, when STREAMINFO does not tell.
    const uint64_t blockSize = info.max_blocksize != 0 ? info.max_blocksize : 65535;
    self.largestFrameBytes_ = info.max_framesize != 0
                                  ? info.max_framesize
                                  : blockSize * info.channels * ((info.bits_per_sample + 7) / 8 + 1) + 32;
    self.streamInfoReceived_ = true;
}

void FLACDecoder::errorCallback(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status,
                                void* clientData) noexcept
{
    if (clientData != nullptr) {
        static_cast<FLACDecoder*>(clientData)->lastError_ = status;
    }
}

FLAC__StreamDecoderWriteStatus FLACDecoder::write(const FLAC__Frame& frame, const FLAC__int32* const buffer[])
{
    const uint32_t blockSize = frame.header.blocksize;
    const uint32_t channels = frame.header.channels;
    // A block that disagrees with STREAMINFO would not fit the lists and buffers sized from it.
    if (!streamInfoReceived_ || channels != streamInfo_.channels ||
        frame.header.bits_per_sample != streamInfo_.bitsPerSample || blockSize == 0) {
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    if (frame.header.number_type == FLAC__FRAME_NUMBER_TYPE_SAMPLE_NUMBER) {
        decodedFrameOrigin_ = frame.header.number.sample_number;
    } else {
        uint64_t step = fixedBlockSize_ != 0 ? fixedBlockSize_ : blockSize;
        decodedFrameOrigin_ = uint64_t{frame.header.number.frame_number} * step;
    }
    // The block's first frames go straight to the caller's arrays when a run of integers is being decoded; the
    // rest wait at the end of the lists, where the block's unread frames always are.
    const uint32_t direct =
        directTarget_.empty() ? 0 : static_cast<uint32_t>(std::min<uint64_t>(blockSize, directRoom_));
    if (decodedRawSamples_.size() != channels) {
        decodedRawSamples_.assign(channels, std::vector<int32_t>(blockSize));
    }
    for (uint32_t c = 0; c < channels; ++c) {
        auto& list = decodedRawSamples_[c];
        if (list.size() != blockSize) {
            list.assign(blockSize, 0);
        }
        if (buffer[c] == nullptr) {
            std::fill(list.begin(), list.end(), 0);
            if (direct > 0) {
                std::fill_n(directTarget_[c] + directOffset_, direct, 0);
            }
            continue;
        }
        if (direct > 0) {
            std::memcpy(directTarget_[c] + directOffset_, buffer[c], direct * sizeof(int32_t));
        }
        std::memcpy(list.data() + direct, buffer[c] + direct, (blockSize - direct) * sizeof(int32_t));
    }
    decodedFrameCount_ = blockSize - direct;
    directDelivered_ = direct;
    ++statistics_.blocksDecoded;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

uint64_t FLACDecoder::framesLeft() const
{
    if (streamInfo_.totalSamples == 0) {
        return std::numeric_limits<uint64_t>::max();
    }
    const uint64_t end = std::min(streamInfo_.totalSamples, earlyEnd_.value_or(streamInfo_.totalSamples));
    return end > samplePosition_ ? end - samplePosition_ : 0;
}

void FLACDecoder::invalidate()
{
    decodedFrameCount_ = 0;
    positioned_ = false;
}

void FLACDecoder::failStep(FLACError error)
{
    auto state = FLAC__stream_decoder_get_state(decoder_.get());
    // An aborted decoder, or one whose seek failed, refuses to seek until it is flushed.
    if (state == FLAC__STREAM_DECODER_ABORTED || state == FLAC__STREAM_DECODER_SEEK_ERROR) {
        FLAC__stream_decoder_flush(decoder_.get());
    }
    invalidate();
    throw error;
}

bool FLACDecoder::shouldReadOn()
{
    const bool isLong = fileOffset_ - readStart_ > longRead();
    if (decodingStep_) {
        // A decoding step fails once libFLAC has reported an error; reading on would only scan damaged data for
        // the next frame, to its end. No frame is as long as a long read: that is damage too (zeros read as one
        // endless residual code), which libFLAC would otherwise read to its end before it noticed.
        if (isLong && !lastError_) {
            lastError_ = FLAC__STREAM_DECODER_ERROR_STATUS_LOST_SYNC;
        }
        return !lastError_;
    }
    if (!seeking_) {
        return true;
    }
    if (isLong && !longReadCounted_) {
        longReadCounted_ = true;
        ++longSeekReads_;
    }
    return longSeekReads_ <= longSeekReadsAllowed;
}

uint64_t FLACDecoder::longRead() const
{
    return std::max<uint64_t>(uint64_t{1} << 20, 16 * largestFrameBytes_);
}

void FLACDecoder::seek(uint64_t frame)
{
    decodedFrameCount_ = 0;
    ++statistics_.seeks;
    seeking_ = true;
    readStart_ = fileOffset_;
    longReadCounted_ = false;
    longSeekReads_ = 0;
    const bool sought = FLAC__stream_decoder_seek_absolute(decoder_.get(), frame);
    seeking_ = false;
    if (!sought) {
        failStep(FLACError::seekFailed(FLAC__stream_decoder_get_state(decoder_.get())));
    }
    // libFLAC delivers the block holding the target starting at the target; should it start earlier, skip ahead.
    if (decodedFrameCount_ > 0) {
        if (decodedFrameOrigin_ > frame) {
            failStep(FLACError::seekFailed(FLAC__stream_decoder_get_state(decoder_.get())));
        }
        uint64_t before = frame - decodedFrameOrigin_;
        decodedFrameCount_ = before >= decodedFrameCount_ ? 0 : decodedFrameCount_ - static_cast<uint32_t>(before);
    }
    // Sync errors met while searching are part of seeking, not of the frames that follow.
    lastError_.reset();
    samplePosition_ = frame;
    positioned_ = true;
}

template <typename Take>
uint64_t FLACDecoder::decodeLoop(uint64_t wanted, Take&& take, std::span<int32_t* const> direct)
{
    uint64_t filled = 0;
    while (filled < wanted) {
        if (decodedFrameCount_ > 0) {
            auto count = static_cast<uint32_t>(std::min<uint64_t>(decodedFrameCount_, wanted - filled));
            const size_t source = decodedRawSamples_[0].size() - decodedFrameCount_;
            take(source, filled, count);
            decodedFrameCount_ -= count;
            filled += count;
            samplePosition_ += count;
            continue;
        }
        if (FLAC__stream_decoder_get_state(decoder_.get()) == FLAC__STREAM_DECODER_END_OF_STREAM) {
            // `wanted` never reaches past a stated length: a stream that ends before it holds fewer frames than its
            // header states (a file cut short). What it holds is read, and it ends here.
            if (streamInfo_.totalSamples != 0 && samplePosition_ < streamInfo_.totalSamples) {
                earlyEnd_ = samplePosition_;
            }
            break;
        }
        lastError_.reset();
        const uint64_t blocksBefore = statistics_.blocksDecoded;
        directTarget_ = direct;
        directOffset_ = filled;
        directRoom_ = wanted - filled;
        directDelivered_ = 0;
        decodingStep_ = true;
        readStart_ = fileOffset_;
        const bool decoded = FLAC__stream_decoder_process_single(decoder_.get());
        decodingStep_ = false;
        directTarget_ = {};
        // Before the state: reading stops once an error is reported, which leaves the decoder aborted. Not so a
        // last frame cut off by the end of the file: libFLAC reports it lost, and has met the end of the stream.
        const bool cutByTheEnd = statistics_.blocksDecoded == blocksBefore &&
                                 FLAC__stream_decoder_get_state(decoder_.get()) == FLAC__STREAM_DECODER_END_OF_STREAM;
        if (lastError_ && !cutByTheEnd) {
            failStep(FLACError::decodingError(*lastError_));
        }
        if (!decoded) {
            auto state = FLAC__stream_decoder_get_state(decoder_.get());
            if (state != FLAC__STREAM_DECODER_END_OF_STREAM) {
                failStep(FLACError::readFailed(state));
            }
        }
        // A block that does not continue where the last one ended would put frames under the wrong position.
        if (statistics_.blocksDecoded != blocksBefore && decodedFrameOrigin_ != samplePosition_) {
            failStep(FLACError::readFailed(FLAC__stream_decoder_get_state(decoder_.get())));
        }
        filled += directDelivered_;
        samplePosition_ += directDelivered_;
        directDelivered_ = 0;
    }
    return filled;
}

uint32_t FLACDecoder::decodeIntoBuffer(uint32_t frameCount, PcmBuffer& buffer)
{
    const uint32_t channels = streamInfo_.channels;
    if (buffer.channelCount() < channels) {
        return 0;
    }
    frameCount = std::min(frameCount, buffer.frameCapacity());
    if (frameCount == 0) {
        buffer.setFrameLength(0);
        return 0;
    }
    const float scale = 1.0f / std::ldexp(1.0f, static_cast<int>(streamInfo_.bitsPerSample) - 1);
    uint64_t filled = decodeLoop(std::min<uint64_t>(frameCount, framesLeft()),
                                 [&](size_t source, uint64_t destination, uint32_t count) {
                                     for (uint32_t c = 0; c < channels; ++c) {
                                         const int32_t* from = decodedRawSamples_[c].data() + source;
                                         float* to = buffer.channelData(c) + destination;
                                         for (uint32_t i = 0; i < count; ++i) {
                                             to[i] = static_cast<float>(from[i]) * scale;
                                         }
                                     }
                                 });
    buffer.setFrameLength(static_cast<uint32_t>(filled));
    return static_cast<uint32_t>(filled);
}

std::vector<std::vector<int32_t>> FLACDecoder::decodeSamples(int64_t frameCount, uint64_t* decoded)
{
    const size_t count = frameCount > 0 ? static_cast<size_t>(frameCount) : 0;
    std::vector<std::vector<int32_t>> lists(streamInfo_.channels, std::vector<int32_t>(count));
    std::vector<int32_t*> destinations;
    destinations.reserve(lists.size());
    for (auto& list : lists) {
        destinations.push_back(list.data());
    }
    const uint64_t filled = decodeSamplesInto(count, destinations);
    if (decoded != nullptr) {
        *decoded = filled;
    }
    return lists;
}

uint64_t FLACDecoder::decodeSamplesInto(uint64_t frameCount, std::span<int32_t* const> channels)
{
    const uint32_t channelCount = streamInfo_.channels;
    if (channels.size() < channelCount || frameCount == 0) {
        return 0;
    }
    const uint64_t filled = decodeLoop(
        std::min<uint64_t>(frameCount, framesLeft()),
        [&](size_t source, uint64_t destination, uint32_t taken) {
            for (uint32_t c = 0; c < channelCount; ++c) {
                std::memcpy(channels[c] + destination, decodedRawSamples_[c].data() + source, taken * sizeof(int32_t));
            }
        },
        channels);
    for (uint32_t c = 0; c < channelCount; ++c) {
        std::fill(channels[c] + filled, channels[c] + frameCount, 0);
    }
    return filled;
}

} // namespace PlivonKit
