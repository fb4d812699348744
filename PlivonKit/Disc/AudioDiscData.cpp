/*
 * Builds one continuous frame stream over a disc's audio files and serves reads from it. Either
 * constructor ends in measure, which turns file lengths into running ends, and then in
 * holdReaders, which stores any readers kept for the stream's life. locateFrame maps a stream
 * frame to a file by binary search over those ends. readBuffer and readSamples go through reader,
 * which returns a kept reader or opens one on demand into a small least-recently-used list, each
 * one counted in a process-wide atomic through OpenReader. Whenever that count is over the shared
 * budget, readSamples closes its on-demand readers as it returns.
 */
#include "PlivonKit/Disc/AudioDiscData.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <new>
#include <span>
#include <string>

#include "PlivonKit/AudioFiles/AudioFile.h"
#include "PlivonKit/Disc/AudioDisc.h"
#include "PlivonKit/Disc/AudioDiscDataError.h"
#include "PlivonKit/Disc/KeptAudioFiles.h"
#include "PlivonKit/Platform/CheckedMath.h"
#include "PlivonKit/Platform/Logger.h"
#include "PlivonKit/ValueTypes/AudioDiscError.h"

namespace PlivonKit {

namespace {

using Kind = AudioDiscDataError::Kind;
using Channels = std::vector<std::vector<int32_t>>;

// Readers held by every AudioDiscData of the process that opens them on demand.
std::atomic<int64_t> sharedOpenReaders{0};

// Made once, on first use, and shared by every log line of the stream code.
const Logger& streamLogger()
{
    static const Logger logger = Logger::kit("AudioDiscData");
    return logger;
}

} // namespace

size_t AudioDiscData::keptOpenReaderBudget()
{
    const auto limit = OpenFileBudget::openFileLimit();
    // Example: an open-file limit of 256 gives a quarter of 64, below keptOpenReaderLimit, so 64
    // files are kept; with no known limit the fixed limit stands.
    return limit ? static_cast<size_t>(std::min<uint64_t>(keptOpenReaderLimit, *limit / 4)) : keptOpenReaderLimit;
}

bool AudioDiscData::keepsOpen(size_t fileCount)
{
    const size_t budget = keptOpenReaderBudget();
    // A disc of exactly the budget's size is still kept open.
    if (fileCount <= budget) {
        return true;
    }
    streamLogger().log(LogLevel::info, [&] {
        return "The disc has " + std::to_string(fileCount) + " audio files, more than the " + std::to_string(budget) +
               " kept open while it plays: each is opened when it is read, so the disc stops playing if its files "
               "are moved or renamed meanwhile.";
    });
    return false;
}

void AudioDiscData::logKeptShort(size_t kept, size_t fileCount)
{
    streamLogger().log(LogLevel::info, [&] {
        // A kept count of zero reads as "None", any other as "Only n".
        return (kept == 0 ? std::string("None") : "Only " + std::to_string(kept)) + " of the disc's " +
               std::to_string(fileCount) + " audio files are kept open while it plays: the process keeps at most " +
               std::to_string(OpenFileBudget::capacity()) +
               " files open for its discs. The others are opened when they are read, so the disc stops playing if "
               "they are moved or renamed meanwhile.";
    });
}

namespace {

AudioDiscData::FileOpener defaultOpener(AudioDiscData::FileOpener openFile)
{
    // An empty function means no opener was given, and the default, which opens without logging
    // the file's description, takes its place.
    if (openFile) {
        return openFile;
    }
    return [](const Url& url) { return AudioDisc::openAudioFile(url, false); };
}

} // namespace

AudioDiscData::AudioDiscData(const std::vector<Url>& audioFileURLs, uint32_t artificialPregapLength,
                             FileOpener openFile, Readers readers)
    : openFile_(defaultOpener(std::move(openFile))), urls_(audioFileURLs),
      artificialPregapLength_(artificialPregapLength)
{
    // A stream over no files has no format to take and no first description, so it is refused
    // before any file is opened.
    if (urls_.empty()) {
        throw AudioDiscError::dummy();
    }
    // Keeping is decided once for the whole disc: with more files than the budget, no reader is
    // kept and no lease is made.
    const bool keep = readers == Readers::keptOpen && keepsOpen(urls_.size());
    auto lease = keep ? std::make_shared<OpenFileBudget::Lease>() : nullptr;
    // Every file is opened before any is checked, so a reader's error wins over a check of an earlier file. Only
    // what is checked is kept, and the readers too when the stream keeps them and the budget has a share for them.
    std::vector<AudioFileDescription> descriptions;
    std::vector<std::shared_ptr<AudioFile>> opened;
    descriptions.reserve(urls_.size());
    fileLengths_.reserve(urls_.size());
    for (const Url& url : urls_) {
        // Each file is opened even when it will not be kept, to read its description, length and
        // format.
        std::shared_ptr<AudioFile> file = openFile_(url);
        if (!file) {
            throw AudioDiscError::dummy();
        }
        // Only the first file sets the processing format; the other files are compared with it by
        // description in measure.
        if (descriptions.empty()) {
            processingFormat_ = file->processingFormat();
        }
        descriptions.push_back(file->fileDescription());
        fileLengths_.push_back(file->frameLength());
        if (keep) {
            // A file the lease has no share for is held as null, and its reader is dropped at the
            // end of this iteration, so the vector keeps one slot per file and its indexes match
            // urls_.
            opened.push_back(lease->take() ? std::move(file) : nullptr);
        }
    }

    // urls_ is not empty, so descriptions holds one entry per file here.
    fileDescription_ = descriptions.front();
    // A rate or channel count no buffer can have is refused before anything divides by it.
    if (!processingFormat_.isSound()) {
        throw AudioDiscError::dummy();
    }
    // Passing the descriptions turns on the per-file format comparison, which the other
    // constructor skips.
    measure(descriptions);
    // Runs last, so readers and shares are stored only once every check has passed; a throw before
    // this point releases the lease and the opened files along with the locals.
    holdReaders(std::move(opened), std::move(lease));
}

void AudioDiscData::holdReaders(std::vector<std::shared_ptr<AudioFile>> readers,
                                std::shared_ptr<OpenFileBudget::Lease> shares)
{
    const auto kept = static_cast<size_t>(
        std::count_if(readers.begin(), readers.end(), [](const auto& file) { return file != nullptr; }));
    if (kept < readers.size()) {
        logKeptShort(kept, readers.size());
    }
    // With none kept, keptReaders_ is emptied so that keepsReadersOpen reports false and every
    // file is read on demand; a partial set keeps its nulls, each of which means that file is read
    // on demand.
    if (kept == 0) {
        readers.clear();
    }
    keptReaders_ = std::move(readers);
    keptFiles_ = std::move(shares);
}

size_t AudioDiscData::keptReaderCount() const
{
    // Counts non-null slots, so a partly kept stream reports less than keptReaders_.size().
    return static_cast<size_t>(
        std::count_if(keptReaders_.begin(), keptReaders_.end(), [](const auto& file) { return file != nullptr; }));
}

AudioDiscData AudioDiscData::fromOpenedFiles(AudioDisc::OpenedAudioFiles files, uint32_t artificialPregapLength,
                                             FileOpener openFile)
{
    return AudioDiscData(std::move(files), artificialPregapLength, std::move(openFile));
}

AudioDiscData::AudioDiscData(AudioDisc::OpenedAudioFiles files, uint32_t artificialPregapLength, FileOpener openFile)
    : openFile_(defaultOpener(std::move(openFile))), artificialPregapLength_(artificialPregapLength),
      fileDescription_(files.fileDescription), processingFormat_(files.processingFormat)
{
    // The disc's build may hold no kept files; then Taken is empty and every file is read on
    // demand.
    KeptAudioFiles::Taken kept = files.keptFiles ? files.keptFiles->take() : KeptAudioFiles::Taken{};
    // When any readers are given, they must map one to one onto the entries, since keptReader
    // indexes them by file index.
    if (files.entries.empty() || !processingFormat_.isSound() ||
        (!kept.readers.empty() && kept.readers.size() != files.entries.size())) {
        throw AudioDiscError::dummy();
    }
    urls_.reserve(files.entries.size());
    fileLengths_.reserve(files.entries.size());
    for (const auto& entry : files.entries) {
        urls_.push_back(entry.url);
        fileLengths_.push_back(entry.frameLength);
    }
    // No descriptions are passed: measure only checks lengths and overflow here.
    measure();
    holdReaders(std::move(kept.readers), std::move(kept.shares));
}

void AudioDiscData::measure(std::span<const AudioFileDescription> descriptions)
{
    // The stream begins after the pregap, so the first file's end is the pregap plus its length.
    int64_t end = artificialPregapLength_;
    fileEnds_.reserve(urls_.size());
    for (size_t i = 0; i < urls_.size(); ++i) {
        if (fileLengths_[i] <= 0) {
            throw AudioDiscDataError(Kind::emptyAudioFile, urls_[i].lastPathComponent());
        }
        // Index 0 is the reference itself, and files past the given descriptions are not compared.
        if (i > 0 && i < descriptions.size() && !(descriptions[i] == fileDescription_)) {
            throw AudioDiscDataError(Kind::inconsistentAudioFormat, urls_[i].lastPathComponent());
        }
        // Example: a pregap of 100 and files of 50 and 70 frames give ends 150 and 220 and a
        // stream length of 220.
        auto sum = checkedAdd(end, fileLengths_[i]);
        if (!sum) {
            throw AudioDiscError::dummy();
        }
        end = *sum;
        fileEnds_.push_back(end);
    }
    frameLength_ = end;
}

AudioDiscData::OpenReader::OpenReader(size_t index, std::shared_ptr<AudioFile> reader)
    : fileIndex(index), file(std::move(reader))
{
    // Counts one reader in the process-wide total; reader() builds these only with a non-null
    // file.
    sharedOpenReaders.fetch_add(1, std::memory_order_relaxed);
}

AudioDiscData::OpenReader::~OpenReader()
{
    // A moved-from reader has a null file, so the same reader is never subtracted twice.
    if (file) {
        sharedOpenReaders.fetch_sub(1, std::memory_order_relaxed);
    }
}

// Moving hands the count over with the file, leaving the total unchanged.
AudioDiscData::OpenReader::OpenReader(OpenReader&& other) noexcept
    : fileIndex(other.fileIndex), file(std::move(other.file))
{
}

AudioDiscData::OpenReader& AudioDiscData::OpenReader::operator=(OpenReader&& other) noexcept
{
    if (this != &other) {
        // The reader being replaced leaves the total; the one taken over stays counted, now
        // through this object.
        if (file) {
            sharedOpenReaders.fetch_sub(1, std::memory_order_relaxed);
        }
        fileIndex = other.fileIndex;
        file = std::move(other.file);
    }
    return *this;
}

int64_t AudioDiscData::sharedOpenReaderCount()
{
    // The value may lag other threads' changes; it is only compared with sharedReaderBudget.
    return sharedOpenReaders.load(std::memory_order_relaxed);
}

AudioDiscData::~AudioDiscData() = default;
AudioDiscData::AudioDiscData(AudioDiscData&&) noexcept = default;
AudioDiscData& AudioDiscData::operator=(AudioDiscData&&) noexcept = default;

std::optional<AudioDiscData::FrameLocation> AudioDiscData::locateFrame(int64_t frame) const
{
    // Frames inside the pregap belong to no file.
    if (frame < static_cast<int64_t>(artificialPregapLength_) || frame >= frameLength_) {
        return std::nullopt;
    }
    // The first file whose end lies beyond the frame holds it.
    auto found = std::upper_bound(fileEnds_.begin(), fileEnds_.end(), frame);
    // With frame below frameLength_, which equals the last end, some end always lies beyond it.
    if (found == fileEnds_.end()) {
        return std::nullopt;
    }
    size_t index = static_cast<size_t>(found - fileEnds_.begin());
    // The offset is the frame minus the file's start, which is its end less its length. Example:
    // with ends 150 and 220 and lengths 50 and 70, frame 160 finds end 220, index 1, offset 160 -
    // 150 = 10; frame 150 also finds 220, offset 0.
    return FrameLocation{static_cast<int64_t>(index), frame - (*found - fileLengths_[index])};
}

std::optional<AudioDiscData::EarlyFileEnd> AudioDiscData::earlyFileEnd(int64_t frame) const
{
    const auto location = locateFrame(frame);
    if (!location) {
        return std::nullopt;
    }
    const auto index = static_cast<size_t>(location->fileIndex);
    // Only a reader open now can report an early end; a file not open yields nothing, even if it
    // is cut short.
    const AudioFile* file = openReader(index);
    const std::optional<int64_t> end = file != nullptr ? file->earlyEnd() : std::nullopt;
    if (!end || location->frameInFile < *end) {
        return std::nullopt;
    }
    const int64_t statedEnd = fileEnds_[index];
    // Example: for the second file above, which starts at 150 and reports an early end at 60, the
    // result is end 210 and statedEnd 220.
    return EarlyFileEnd{statedEnd - fileLengths_[index] + *end, statedEnd};
}

AudioFile* AudioDiscData::keptReader(size_t fileIndex) const
{
    // An out-of-range index also covers a stream that keeps no readers, whose vector is empty.
    return fileIndex < keptReaders_.size() ? keptReaders_[fileIndex].get() : nullptr;
}

AudioFile& AudioDiscData::reader(size_t fileIndex)
{
    if (AudioFile* kept = keptReader(fileIndex)) {
        return *kept;
    }
    auto found = std::find_if(openReaders_.begin(), openReaders_.end(),
                              [fileIndex](const OpenReader& open) { return open.fileIndex == fileIndex; });
    if (found != openReaders_.end()) {
        // Moves the hit to the back, the most recently used end, and keeps the others in order.
        std::rotate(found, found + 1, openReaders_.end());
        return *openReaders_.back().file;
    }
    // Close first, so the new reader never takes the count above the limit.
    if (openReaders_.size() >= maximumOpenReaders) {
        // The front is the least recently used; its OpenReader destructor lowers the shared count.
        openReaders_.erase(openReaders_.begin());
    }
    std::shared_ptr<AudioFile> file = openFile_(urls_[fileIndex]);
    if (!file) {
        throw AudioDiscDataError(Kind::errorWhileReadingAudioFile);
    }
    // The file was measured when the stream was made; a file replaced or cut since then cannot be trusted.
    if (!(file->fileDescription() == fileDescription_) || file->frameLength() != fileLengths_[fileIndex]) {
        throw AudioDiscDataError(Kind::errorWhileReadingAudioFile);
    }
    // Added only after the checks, so a rejected file is dropped here and never counted.
    openReaders_.emplace_back(fileIndex, std::move(file));
    return *openReaders_.back().file;
}

AudioFile* AudioDiscData::openReader(size_t fileIndex) const
{
    if (AudioFile* kept = keptReader(fileIndex)) {
        return kept;
    }
    auto found = std::find_if(openReaders_.begin(), openReaders_.end(),
                              [fileIndex](const OpenReader& open) { return open.fileIndex == fileIndex; });
    // Unlike reader, this opens nothing and leaves the recency order alone, so it can be const.
    return found != openReaders_.end() ? found->file.get() : nullptr;
}

void AudioDiscData::closeReaders() noexcept
{
    // Kept readers are untouched; only on-demand readers close, each lowering the shared count.
    openReaders_.clear();
}

std::shared_ptr<PcmBuffer> AudioDiscData::readBuffer(int64_t position, uint32_t frameCount)
{
    if (position < 0 || position >= frameLength_) {
        throw AudioDiscDataError(Kind::outOfRangeFrameSeeking);
    }
    // An empty buffer would let a caller that continues at position + frame length loop forever.
    if (frameCount == 0) {
        throw AudioDiscDataError(Kind::invalidRangeFrameSeeking);
    }
    try {
        // Example: a pregap of 100, position 90 and frameCount 4096 give a buffer of 10 frames; no
        // reader is touched, and the next call, at 100, reads the first file.
        if (position < static_cast<int64_t>(artificialPregapLength_)) {
            uint32_t frames = static_cast<uint32_t>(
                std::min<int64_t>(frameCount, static_cast<int64_t>(artificialPregapLength_) - position));
            auto buffer = PcmBuffer::make(processingFormat_, frames);
            buffer->setFrameLength(frames);
            return buffer;
        }
        auto location = locateFrame(position);
        if (!location) {
            throw AudioDiscDataError(Kind::outOfRangeFrameSeeking);
        }
        size_t fileIndex = static_cast<size_t>(location->fileIndex);
        // On leaving a file, the reader of that file, if still open, frees its read-ahead memory;
        // a reader that is already closed has none to give back.
        if (bufferFile_ && *bufferFile_ != fileIndex) {
            if (AudioFile* left = openReader(*bufferFile_)) {
                left->releaseReadAhead();
            }
        }
        bufferFile_ = fileIndex;
        // Example: at offset 60 of a 70-frame file, a request for 4096 is cut to 10, so a buffer
        // never crosses into the next file.
        uint32_t frames = static_cast<uint32_t>(
            std::min<int64_t>(frameCount, fileLengths_[fileIndex] - location->frameInFile));
        // Sized by what the file still holds, never by what was asked for: a header claiming a huge rate asks for
        // huge buffers of a file that may hold a few frames.
        auto buffer = PcmBuffer::make(processingFormat_, frames);
        uint32_t read = reader(fileIndex).readIntoBuffer(location->frameInFile, frames, *buffer);
        // Zero frames means the file ends before its stated length at this point; earlyFileEnd can
        // then say where.
        if (read == 0) {
            throw AudioDiscDataError(Kind::errorWhileReadingAudioFile);
        }
        return buffer;
    } catch (const std::bad_alloc&) {
        throw AudioDiscDataError(Kind::dummy);
    }
}

std::vector<std::vector<int32_t>> AudioDiscData::readSamples(int64_t from, int64_t to, bool padOutside)
{
    Channels channels;
    readSamples(from, to, padOutside, channels);
    return channels;
}

void AudioDiscData::readSamples(int64_t from, int64_t to, bool padOutside, Channels& channels)
{
    if (frameLength_ < 1) {
        channels.clear();
        return;
    }
    if (to < from) {
        throw AudioDiscDataError(Kind::invalidRangeFrameSeeking);
    }
    // Without padding, both ends must lie in [0, frameLength_).
    if (!padOutside && (from < 0 || to >= frameLength_)) {
        throw AudioDiscDataError(Kind::outOfRangeFrameSeeking);
    }
    // Counts are 32-bit frame counts; a longer range (or one whose length overflows) is no range we serve.
    auto span = checkedSub(to, from);
    // Example: from 0 to 2^32 - 2 passes with a count of 2^32 - 1; one frame more is refused.
    if (!span || *span >= static_cast<int64_t>(std::numeric_limits<uint32_t>::max())) {
        throw AudioDiscDataError(Kind::invalidRangeFrameSeeking);
    }
    const int64_t count = *span + 1;

    // Runs on every exit, thrown or returned, so a read that leaves the process over budget drops
    // this stream's on-demand readers; kept readers stay.
    struct CloseReadersOverBudget {
        AudioDiscData& data;
        ~CloseReadersOverBudget()
        {
            if (sharedOpenReaderCount() > sharedReaderBudget) {
                data.closeReaders();
            }
        }
    } closeReadersOnReturn{*this};

    try {
        channels.resize(static_cast<size_t>(fileDescription_.channelCount));
        for (auto& channel : channels) {
            channel.resize(static_cast<size_t>(count));
        }
        // destinations_ is a member, so its storage is reused from read to read.
        destinations_.resize(channels.size());
        // Frames [filled, filled + frames) of the range become silence.
        auto silence = [&](int64_t filled, int64_t frames) {
            for (auto& channel : channels) {
                std::fill_n(channel.begin() + filled, frames, 0);
            }
        };
        // A range wholly outside the stream, possible only with padding, is all silence and opens
        // no reader.
        if (to < 0 || from >= frameLength_) {
            silence(0, count);
            return;
        }
        int64_t filled = 0;
        if (from < 0) {
            silence(0, -from);
            filled = -from;
        }
        const int64_t last = std::min(to, frameLength_ - 1);
        // trailing counts the padded frames past the end.
        const int64_t trailing = to - last;
        int64_t start = std::max<int64_t>(from, 0);
        const int64_t pregap = artificialPregapLength_;
        if (start < pregap) {
            // Example: a pregap of 100, with from -5 and to 104, gives a count of 110: five padded
            // frames, then 100 pregap frames, then frames 100 to 104 from the first file at
            // offsets 0 to 4.
            int64_t inPregap = std::min(last - start + 1, pregap - start);
            silence(filled, inPregap);
            filled += inPregap;
            if (last < pregap) {
                silence(filled, trailing);
                return;
            }
            start = pregap;
        }

        auto first = locateFrame(start);
        auto final = locateFrame(last);
        if (!first || !final) {
            throw AudioDiscDataError(Kind::outOfRangeFrameSeeking);
        }
        // Inner files are read whole; only the first and the last are cut to the range.
        for (int64_t index = first->fileIndex; index <= final->fileIndex; ++index) {
            size_t fileIndex = static_cast<size_t>(index);
            int64_t begin = index == first->fileIndex ? first->frameInFile : 0;
            int64_t end = index == final->fileIndex ? final->frameInFile : fileLengths_[fileIndex] - 1;
            int64_t frames = end - begin + 1;
            for (size_t c = 0; c < channels.size(); ++c) {
                // Each channel's destination moves on by the frames already written.
                destinations_[c] = channels[c].data() + filled;
            }
            if (!reader(fileIndex).readFramesInto(begin, frames, destinations_)) {
                throw AudioDiscDataError(Kind::errorWhileReadingAudioFile);
            }
            filled += frames;
        }
        silence(filled, trailing);
    } catch (const std::bad_alloc&) {
        throw AudioDiscDataError(Kind::dummy);
    }
}

} // namespace PlivonKit
