// The worker threads here take pieces of tracks one by one, read them through a reader of their own into a sample
// buffer of their own, and hand each piece's sums or failure back through one queue. They run at a lower priority
// than the caller, never call the caller's progress callback and never share a reader; the calling thread alone
// merges the pieces, reports progress, and joins every worker before it returns or rethrows.

#include "PlivonKit/AccurateRip/ChecksumComputation.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include "PlivonKit/AccurateRip/ChecksumError.h"
#include "PlivonKit/AccurateRip/IncrementalChecksummer.h"
#include "PlivonKit/AccurateRip/VerificationCancelled.h"
#include "PlivonKit/Disc/AudioDisc.h"
#include "PlivonKit/Disc/AudioDiscData.h"
#include "PlivonKit/Platform/CheckedMath.h"

namespace PlivonKit::AccurateRip {

namespace {

/// end - start + 1, when it fits.
std::optional<int64_t> rangeLength(int64_t start, int64_t end)
{
    auto difference = checkedSub(end, start);
    return difference ? checkedAdd(*difference, int64_t(1)) : std::nullopt;
}

// How much nicer than their caller the worker threads are: enough for the scheduler to let playback and the
// interface run first, while the workers still get whatever the machine has to spare.
constexpr int workerNiceIncrement = 10;

void lowerThisThreadsPriority()
{
    // On Linux the nice value belongs to the thread; a thread starts with its creator's.
    const pid_t thread = ::gettid();
    errno = 0;
    const int current = ::getpriority(PRIO_PROCESS, static_cast<id_t>(thread));
    if (current == -1 && errno != 0) {
        return;
    }
    // Raising one's own nice value needs no privilege; should it fail, the work runs at normal priority.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(thread), std::min(current + workerNiceIncrement, 19));
}

// Stops a piece's work between two reads once another piece has failed or a stop was requested.
struct Cancelled {};

/// Buffer frames [first, first + count) of one track's buffer (its range widened by the radius on both sides).
struct Piece {
    size_t track = 0;
    int64_t first = 0;
    int64_t count = 0;
};

/// The track's buffer length: its range plus the radius on both sides (checked before any piece is cut).
int64_t bufferLength(const TrackRange& range, int64_t radius)
{
    return range.length + 2 * radius;
}

std::vector<Piece> cutIntoPieces(const std::vector<TrackRange>& ranges, int64_t radius, size_t threads,
                                 int64_t smallestPiece)
{
    int64_t total = 0;
    for (const auto& range : ranges) {
        total = saturatingAdd(total, bufferLength(range, radius));
    }
    // About eight pieces per thread: the last pieces to finish then leave little idle time behind them.
    const int64_t share = total / int64_t(threads * 8) + 1;
    const int64_t pieceLength = threads > 1 ? std::max({smallestPiece, share, int64_t(1)}) : total;
    std::vector<Piece> pieces;
    for (size_t t = 0; t < ranges.size(); ++t) {
        const int64_t length = bufferLength(ranges[t], radius);
        const int64_t count = std::max<int64_t>(1, length / pieceLength + (length % pieceLength != 0 ? 1 : 0));
        // Near-equal pieces: the first `length % count` are one frame longer.
        int64_t first = 0;
        for (int64_t i = 0; i < count; ++i) {
            const int64_t size = length / count + (i < length % count ? 1 : 0);
            pieces.push_back({t, first, size});
            first += size;
        }
    }
    return pieces;
}

IncrementalChecksummer sumPiece(const TrackRange& range, int64_t radius, bool isFirstTrack, bool isLastTrack,
                                const Piece& piece, const FrameReader& read, SampleChannels& channels,
                                int64_t framesPerRead, const std::atomic<bool>& cancelled,
                                const std::stop_token& stopToken)
{
    IncrementalChecksummer checksummer(range.length, radius, isFirstTrack, isLastTrack, piece.first, piece.count);
    int64_t from = range.start - radius + piece.first; // checked before any piece started
    while (!checksummer.isComplete()) {
        if (cancelled.load(std::memory_order_relaxed) || stopToken.stop_requested()) {
            throw Cancelled();
        }
        const int64_t count = std::min(framesPerRead, checksummer.remainingFrames());
        read(from, from + count - 1, channels);
        if (channels.size() < 2 || int64_t(channels[0].size()) != count || int64_t(channels[1].size()) != count) {
            throw ChecksumError::invalidAudioDiscTOC();
        }
        checksummer.append(std::span(channels[0].data(), size_t(count)), std::span(channels[1].data(), size_t(count)));
        from += count;
    }
    return checksummer;
}

// The threads of one computation and what they hand back. The parent thread alone merges and reports.
class PieceWorkers {
public:
    struct Finished {
        size_t piece = 0;
        std::optional<IncrementalChecksummer> sums;
        std::exception_ptr failure;
    };

    PieceWorkers(const std::vector<TrackRange>& ranges, int64_t radius, const std::vector<Piece>& pieces,
                 const FrameReaderFactory& openReader, int64_t framesPerRead, std::stop_token stopToken)
        : ranges_(ranges), radius_(radius), pieces_(pieces), openReader_(openReader), framesPerRead_(framesPerRead),
          stopToken_(std::move(stopToken))
    {
    }

    ~PieceWorkers()
    {
        cancelled_ = true;
        for (auto& thread : threads_) {
            thread.join();
        }
    }

    void start(size_t threadCount)
    {
        for (size_t i = 0; i < threadCount; ++i) {
            threads_.emplace_back([this] { run(); });
        }
    }

    /// Waits for the next finished piece; absent once a stop was requested. Rethrows a piece's failure.
    std::optional<Finished> next()
    {
        std::unique_lock lock(mutex_);
        if (!finishedChanged_.wait(lock, stopToken_, [this] { return !finished_.empty(); })) {
            return std::nullopt;
        }
        Finished done = std::move(finished_.front());
        finished_.pop_front();
        lock.unlock();
        if (done.failure) {
            cancelled_ = true;
            std::rethrow_exception(done.failure);
        }
        return done;
    }

private:
    void run()
    {
        lowerThisThreadsPriority();
        const size_t trackCount = ranges_.size();
        // One reader and one sample buffer per thread, used for every piece it takes.
        FrameReader read;
        SampleChannels channels;
        for (;;) {
            const size_t index = nextPiece_.fetch_add(1);
            if (index >= pieces_.size() || cancelled_) {
                return;
            }
            const Piece& piece = pieces_[index];
            Finished done;
            done.piece = index;
            try {
                if (!read) {
                    read = openReader_();
                }
                done.sums = sumPiece(ranges_[piece.track], radius_, piece.track == 0, piece.track == trackCount - 1,
                                     piece, read, channels, framesPerRead_, cancelled_, stopToken_);
            } catch (const Cancelled&) {
                return;
            } catch (...) {
                done.failure = std::current_exception();
            }
            std::lock_guard lock(mutex_);
            finished_.push_back(std::move(done));
            finishedChanged_.notify_one();
        }
    }

    const std::vector<TrackRange>& ranges_;
    const int64_t radius_;
    const std::vector<Piece>& pieces_;
    const FrameReaderFactory& openReader_;
    const int64_t framesPerRead_;
    const std::stop_token stopToken_;
    std::atomic<size_t> nextPiece_ = 0;
    std::atomic<bool> cancelled_ = false;
    std::vector<std::thread> threads_;

    std::mutex mutex_; // protects finished_
    std::condition_variable_any finishedChanged_;
    std::deque<Finished> finished_;
};

} // namespace

size_t availableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) {
            return size_t(count);
        }
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

std::vector<TrackRange> trackRanges(const AudioDisc& disc)
{
    const auto& tracks = disc.tracks();
    std::vector<int64_t> starts;
    starts.reserve(tracks.size());
    for (const auto& track : tracks) {
        // The first cue when it is the INDEX 01, else the second when that is: a pregap cue is passed over.
        auto startCue = disc.trackStartCue(track.index);
        if (!startCue) {
            throw ChecksumError::invalidAudioDiscTOC();
        }
        starts.push_back(startCue->keyFrame);
    }
    if (disc.totalFrames() < 1) {
        throw ChecksumError::invalidAudioDiscTOC();
    }
    std::vector<TrackRange> ranges;
    ranges.reserve(starts.size());
    for (size_t t = 0; t < starts.size(); ++t) {
        const int64_t start = starts[t];
        const int64_t end = t + 1 < starts.size() ? starts[t + 1] - 1 : disc.totalFrames() - 1;
        auto length = rangeLength(start, end);
        if (start < 0 || !length || *length < 1) {
            throw ChecksumError::invalidAudioDiscTOC();
        }
        ranges.push_back({start, end, *length});
    }
    return ranges;
}

std::vector<Checksum> computeChecksums(std::shared_ptr<const AudioDisc> disc, int64_t offsetRadius,
                                       const ChecksumProgress& progress, std::stop_token stopToken,
                                       size_t threadCount)
{
    if (!disc) {
        throw std::invalid_argument("no disc");
    }
    const auto ranges = trackRanges(*disc);
    // Each reader holds the disc, so its file list lives as long as any thread reads.
    FrameReaderFactory openReader = [disc]() -> FrameReader {
        auto data = std::make_shared<AudioDiscData>(disc->audioFileURLs(), disc->artificialPregapFrameLength());
        return [data](int64_t from, int64_t to, SampleChannels& channels) {
            data->readSamples(from, to, true, channels);
        };
    };
    ChecksumOptions options;
    options.maximumConcurrentTracks = threadCount;
    options.stopToken = std::move(stopToken);
    return computeChecksums(ranges, offsetRadius, openReader, progress, options);
}

std::vector<Checksum> computeChecksums(const std::vector<TrackRange>& ranges, int64_t offsetRadius,
                                       const FrameReaderFactory& openReader, const ChecksumProgress& progress,
                                       const ChecksumOptions& options)
{
    if (offsetRadius < 0 || offsetRadius > IncrementalChecksummer::maximumOffsetRadius) {
        throw std::invalid_argument("offset radius out of range");
    }
    for (const auto& range : ranges) {
        if (range.length < 1 || rangeLength(range.start, range.end) != range.length || !checkedSub(range.start, offsetRadius) ||
            !checkedAdd(range.end, offsetRadius) || !checkedAdd(range.length, 2 * offsetRadius)) {
            throw ChecksumError::invalidAudioDiscTOC();
        }
    }
    if (options.stopToken.stop_requested()) {
        throw VerificationCancelled();
    }

    const int64_t trackCount = int64_t(ranges.size());
    if (progress) {
        progress(0, trackCount);
    }
    std::vector<Checksum> result;
    if (trackCount == 0) {
        return result;
    }
    size_t threads = options.maximumConcurrentTracks;
    if (threads == 0) {
        threads = availableCores();
    }
    const auto pieces = cutIntoPieces(ranges, offsetRadius, threads, std::max<int64_t>(1, options.smallestPiece));
    threads = std::min(threads, pieces.size());

    PieceWorkers workers(ranges, offsetRadius, pieces, openReader, std::max<int64_t>(1, options.framesPerRead),
                         options.stopToken);
    workers.start(threads);

    // Per track: the pieces merged so far from its first on, and those that finished before a piece ahead of them.
    struct TrackSums {
        std::optional<IncrementalChecksummer> merged;
        std::map<int64_t, IncrementalChecksummer> waiting; // by first frame
    };
    std::vector<TrackSums> tracks(ranges.size());
    result.reserve(ranges.size());
    int64_t completed = 0;
    while (completed < trackCount) {
        auto done = workers.next();
        if (!done) {
            throw VerificationCancelled();
        }
        const Piece& piece = pieces[done->piece];
        auto& sums = tracks[piece.track];
        if (piece.first == 0) {
            sums.merged = std::move(*done->sums);
        } else {
            sums.waiting.emplace(piece.first, std::move(*done->sums));
        }
        while (sums.merged && !sums.waiting.empty() && sums.waiting.begin()->first == sums.merged->endFrame()) {
            sums.merged->merge(sums.waiting.begin()->second);
            sums.waiting.erase(sums.waiting.begin());
        }
        if (sums.merged && sums.merged->endFrame() == bufferLength(ranges[piece.track], offsetRadius)) {
            result.push_back(sums.merged->checksum(int64_t(piece.track)));
            sums.merged.reset();
            ++completed;
            if (progress) {
                progress(completed, trackCount);
            }
        }
    }
    std::sort(result.begin(), result.end(),
              [](const Checksum& a, const Checksum& b) { return a.trackIndex < b.trackIndex; });
    return result;
}

} // namespace PlivonKit::AccurateRip
