#pragma once
// A disc's audio files read as one stream of sample frames: the artificial pregap (silence), then every file in
// disc order without gaps. Positions are the disc's absolute frames.
//
// Lifecycle: the constructor opens and checks every file one after another, or takes files a disc's build opened
// and checked already (AudioDisc::openAudioFiles), opening none. A stream made to keep its readers
// (`Readers::keptOpen`, the player's) holds them all from then until it is released, so the disc plays on when its
// folder is renamed or moved; a disc of more files than `keptOpenReaderBudget()` is read as below, with a log line
// that says so. Every kept reader is one share of the process's budget of kept files (OpenFileBudget), held while
// the stream lives: a file that found the budget spent is not kept but read as below, also with a log line.
// Otherwise (`Readers::onDemand`, the verifier's) the constructor keeps none open: reads open readers as they need
// them and keep at most `maximumOpenReaders` open (the most recently used), so a disc of any number of files stays
// within the process's file limit, and consecutive reads continue in an open file. While all such streams together
// hold more than `sharedReaderBudget` readers, `readSamples` closes its readers before it returns, so even
// thousands of streams alive at once (one per track) hold few files open. A reader opened later must still match
// what the constructor measured; a file changed since reads as an error.
//
// Readers read their files ahead in large pieces and keep the memory for it; `readBuffer`, which reads one file
// after another, has the reader of the file it leaves give that memory back, so that a disc of many files held open
// keeps one file's read-ahead, not one for each.
//
// An instance keeps no state between calls beyond its open readers (and which file the last buffer came from), stays
// usable after any failure, and is used from one thread or queue at a time. Each client (the player, each verifier
// task) makes its own.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "PlivonKit/AudioFiles/AudioFileDescription.h"
#include "PlivonKit/Disc/AudioDisc.h"
#include "PlivonKit/Platform/AudioFormat.h"
#include "PlivonKit/Platform/OpenFileBudget.h"
#include "PlivonKit/Platform/PcmBuffer.h"
#include "PlivonKit/Platform/Url.h"

namespace PlivonKit {

class AudioFile;

class AudioDiscData {
public:
    static constexpr size_t maximumOpenReaders = 2;
    /// Readers that all streams of the process together keep open between `readSamples` calls.
    static constexpr int64_t sharedReaderBudget = 64;
    /// The most files a stream keeps open for its whole life.
    static constexpr size_t keptOpenReaderLimit = 256;

    /// How a stream holds its files' readers.
    enum class Readers {
        onDemand, ///< opened as reads need them, a few at a time
        keptOpen, ///< all of them from construction until release, within keptOpenReaderBudget() and the
                  ///< process's budget of kept files
    };

    /// How many files a stream keeps open: keptOpenReaderLimit, or a quarter of the process's open-file limit when
    /// that is less, so that a disc held open leaves room for everything else.
    static size_t keptOpenReaderBudget();
    /// Whether a stream keeps this many files open (at most keptOpenReaderBudget()); when it does not, the log says
    /// that each will be opened when it is read.
    static bool keepsOpen(size_t fileCount);
    /// Logs that the process's budget of kept files let a disc keep only `kept` of its `fileCount` files open.
    static void logKeptShort(size_t kept, size_t fileCount);

    /// Where a stream frame lies: the file's index and the frame's offset in that file.
    struct FrameLocation {
        int64_t fileIndex = 0;
        int64_t frameInFile = 0;
        bool operator==(const FrameLocation&) const = default;
    };

    /// How the stream opens a file. The default chooses the reader by the extension and logs no description;
    /// tests pass readers of their own.
    using FileOpener = std::function<std::shared_ptr<AudioFile>(const Url&)>;

    /// Opens every file (extension "flac", "aif", "aiff", "wav" or "wave", any case) without logging its
    /// description, then checks them in order; with `Readers::keptOpen` keeps them open (each for which the
    /// process's budget has a share). Throws
    /// AudioDiscError::dummy for no files, a missing or unknown extension or an unsound format; the readers' errors;
    /// AudioDiscDataError emptyAudioFile and inconsistentAudioFormat (with the file name); the first file that fails
    /// decides.
    AudioDiscData(const std::vector<Url>& audioFileURLs, uint32_t artificialPregapLength, FileOpener openFile = {},
                  Readers readers = Readers::onDemand);
    /// A stream over files already opened, measured and checked (AudioDisc::openAudioFiles), which opens none of them
    /// here: it takes the readers `files.keptFiles` holds, with their shares, and keeps them as `Readers::keptOpen`
    /// does, and opens the others (every one, without readers) as reads need them, as `Readers::onDemand` does.
    /// Throws AudioDiscError::dummy for no files, an unsound format, readers that are not one per file or a length
    /// beyond 64 bits; AudioDiscDataError emptyAudioFile.
    static AudioDiscData fromOpenedFiles(AudioDisc::OpenedAudioFiles files, uint32_t artificialPregapLength,
                                         FileOpener openFile = {});
    ~AudioDiscData();
    AudioDiscData(AudioDiscData&&) noexcept;
    AudioDiscData& operator=(AudioDiscData&&) noexcept;
    AudioDiscData(const AudioDiscData&) = delete;
    AudioDiscData& operator=(const AudioDiscData&) = delete;

    const std::vector<Url>& audioFileURLs() const { return urls_; }
    uint32_t artificialPregapLength() const { return artificialPregapLength_; }
    const AudioFileDescription& fileDescription() const { return fileDescription_; }
    /// The format of every buffer `readBuffer` returns.
    const AudioFormat& processingFormat() const { return processingFormat_; }
    /// The pregap plus every file's frames; at least 1.
    int64_t frameLength() const { return frameLength_; }

    /// A new buffer of the frames from `position`, ending short at the end of the pregap or of a file (also where a
    /// file cut short ends): continue at `position` plus its frame length. Its capacity is the frames it can hold
    /// there, at most `frameCount`. Throws AudioDiscDataError outOfRangeFrameSeeking (a negative position or one
    /// at or past the end), invalidRangeFrameSeeking (no frames asked for), dummy (no buffer could be allocated),
    /// errorWhileReadingAudioFile (a file gave no frames: past the end of one cut short, see earlyFileEnd), and the
    /// readers' errors.
    std::shared_ptr<PcmBuffer> readBuffer(int64_t position, uint32_t frameCount);

    /// The integer samples of the inclusive range `from`...`to`, one list per channel, each of `to` - `from` + 1
    /// values. Pregap frames are silence; with `padOutside`, so are frames before 0 or at or past the end.
    /// Throws AudioDiscDataError invalidRangeFrameSeeking (`to` before `from`, or more than 2^32 - 1 frames),
    /// outOfRangeFrameSeeking (outside the stream without padding), errorWhileReadingAudioFile, dummy (no memory).
    std::vector<std::vector<int32_t>> readSamples(int64_t from, int64_t to, bool padOutside);
    /// The same samples into `channels`, which the caller owns and reuses from read to read: resized to the
    /// stream's channel count and each list to the range's length, so once they have held a range this long a read
    /// allocates nothing. Throws as above; after a failure their contents are unspecified.
    void readSamples(int64_t from, int64_t to, bool padOutside, std::vector<std::vector<int32_t>>& channels);

    /// The file and offset of a stream frame; absent inside the pregap and at or past the end.
    std::optional<FrameLocation> locateFrame(int64_t frame) const;

    /// A file whose frames end before the length its header states, in stream frames.
    struct EarlyFileEnd {
        int64_t end = 0;       ///< the frame after its last one: nothing of it reads from here on
        int64_t statedEnd = 0; ///< the frame after the length its header states: the next file's first frame
        bool operator==(const EarlyFileEnd&) const = default;
    };
    /// When `frame` lies in a file that reads have found to end before its stated length, at or after that end
    /// (where readBuffer throws errorWhileReadingAudioFile): where the file ends. Absent otherwise; asks only the
    /// readers open now.
    std::optional<EarlyFileEnd> earlyFileEnd(int64_t frame) const;

    /// Readers this stream has open right now: those it keeps, and at most `maximumOpenReaders` of the others.
    size_t openReaderCount() const { return keptReaderCount() + openReaders_.size(); }
    /// Whether this stream keeps every file open.
    bool keepsReadersOpen() const { return !keptReaders_.empty() && keptReaderCount() == keptReaders_.size(); }
    /// The files this stream keeps open for its whole life.
    size_t keptReaderCount() const;
    /// Readers that the streams of the process which open them on demand have open right now.
    static int64_t sharedOpenReaderCount();

private:
    AudioDiscData(AudioDisc::OpenedAudioFiles files, uint32_t artificialPregapLength, FileOpener openFile);

    /// A reader counted in the process-wide total while it is held.
    class OpenReader {
    public:
        OpenReader(size_t fileIndex, std::shared_ptr<AudioFile> file);
        ~OpenReader();
        OpenReader(OpenReader&& other) noexcept;
        OpenReader& operator=(OpenReader&& other) noexcept;
        OpenReader(const OpenReader&) = delete;
        OpenReader& operator=(const OpenReader&) = delete;

        size_t fileIndex;
        std::shared_ptr<AudioFile> file;
    };

    /// Sets the files' ends and the stream's length from the lengths, checking the files in order: the first one
    /// without frames, with a description (when given) other than the first file's, or that takes the length beyond
    /// 64 bits decides the error.
    void measure(std::span<const AudioFileDescription> descriptions = {});
    /// Keeps the readers opened for the stream (one per file, null for a file not kept), with their shares of the
    /// budget; a stream that keeps none reads every file on demand.
    void holdReaders(std::vector<std::shared_ptr<AudioFile>> readers, std::shared_ptr<OpenFileBudget::Lease> shares);
    /// The reader of a file, opened if needed; the least recently used one is closed to make room.
    AudioFile& reader(size_t fileIndex);
    /// The reader of a file if it is open; null otherwise.
    AudioFile* openReader(size_t fileIndex) const;
    /// The reader the stream keeps for a file; null when it keeps none.
    AudioFile* keptReader(size_t fileIndex) const;
    void closeReaders() noexcept;

    FileOpener openFile_;
    std::vector<Url> urls_;
    std::vector<int64_t> fileLengths_;
    /// Stream frame just past each file: the running sums of the lengths, pregap included.
    std::vector<int64_t> fileEnds_;
    uint32_t artificialPregapLength_ = 0;
    AudioFileDescription fileDescription_;
    AudioFormat processingFormat_;
    int64_t frameLength_ = 0;
    std::shared_ptr<OpenFileBudget::Lease> keptFiles_; // the kept readers' shares of the process's budget
    // One per file while the stream keeps any (null for a file it does not keep), else none. After their shares, so
    // that they are closed before the shares go back.
    std::vector<std::shared_ptr<AudioFile>> keptReaders_;
    std::vector<OpenReader> openReaders_;                  // opened on demand, least recently used first
    std::vector<int32_t*> destinations_;  // where the current piece of a sample read goes, one per channel
    std::optional<size_t> bufferFile_;    // the file the last buffer was read from
};

} // namespace PlivonKit
