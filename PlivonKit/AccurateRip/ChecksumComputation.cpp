// The worker threads here each take whole tracks, read them through a reader of their own and hand each result or
// failure back through one queue. They never call the caller's progress callback and never share a reader; the
// calling thread alone reports progress, and it joins every worker before it returns or rethrows.

#include "PlivonKit/AccurateRip/ChecksumComputation.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "PlivonKit/AccurateRip/ChecksumError.h"
#include "PlivonKit/AccurateRip/IncrementalChecksummer.h"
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

// Stops a track's work between two reads once another track has failed.
struct Cancelled {};

Checksum checksumOfTrack(const TrackRange& range, int64_t radius, int64_t trackIndex, int64_t trackCount,
                         const FrameReader& read, int64_t framesPerRead, const std::atomic<bool>& cancelled)
{
    IncrementalChecksummer checksummer(range.length, radius, trackIndex == 0, trackIndex == trackCount - 1);
    int64_t from = range.start - radius; // checked before any track started
    while (!checksummer.isComplete()) {
        if (cancelled.load(std::memory_order_relaxed)) {
            throw Cancelled();
        }
        const int64_t count = std::min(framesPerRead, checksummer.remainingFrames());
        SampleChannels channels = read(from, from + count - 1);
        if (channels.size() < 2 || int64_t(channels[0].size()) != count || int64_t(channels[1].size()) != count) {
            throw ChecksumError::invalidAudioDiscTOC();
        }
        checksummer.append(channels[0], channels[1]);
        from += count;
    }
    return checksummer.checksum(trackIndex);
}

// The threads of one computation and what they hand back. The parent thread alone reports progress.
class TrackWorkers {
public:
    TrackWorkers(const std::vector<TrackRange>& ranges, int64_t radius, const FrameReaderFactory& openReader,
                 int64_t framesPerRead)
        : ranges_(ranges), radius_(radius), openReader_(openReader), framesPerRead_(framesPerRead)
    {
    }

    ~TrackWorkers()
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

    /// Waits for the next finished track; rethrows its failure.
    Checksum next()
    {
        std::unique_lock lock(mutex_);
        finishedChanged_.wait(lock, [this] { return !finished_.empty(); });
        Finished done = std::move(finished_.front());
        finished_.pop_front();
        lock.unlock();
        if (done.failure) {
            cancelled_ = true;
            std::rethrow_exception(done.failure);
        }
        return std::move(done.checksum);
    }

private:
    struct Finished {
        Checksum checksum;
        std::exception_ptr failure;
    };

    void run()
    {
        const int64_t count = int64_t(ranges_.size());
        // One reader per thread, opened for its first track and used for every track it takes after that.
        FrameReader read;
        for (;;) {
            const int64_t index = nextTrack_.fetch_add(1);
            if (index >= count || cancelled_) {
                return;
            }
            Finished done;
            try {
                if (!read) {
                    read = openReader_();
                }
                done.checksum =
                    checksumOfTrack(ranges_[size_t(index)], radius_, index, count, read, framesPerRead_, cancelled_);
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
    const FrameReaderFactory& openReader_;
    const int64_t framesPerRead_;
    std::atomic<int64_t> nextTrack_ = 0;
    std::atomic<bool> cancelled_ = false;
    std::vector<std::thread> threads_;

    std::mutex mutex_; // protects finished_
    std::condition_variable finishedChanged_;
    std::deque<Finished> finished_;
};

} // namespace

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

std::vector<Checksum> computeChecksums(const AudioDisc& disc, int64_t offsetRadius, const ChecksumProgress& progress)
{
    const auto ranges = trackRanges(disc);
    const auto& urls = disc.audioFileURLs();
    const uint32_t pregap = disc.artificialPregapFrameLength();
    FrameReaderFactory openReader = [&urls, pregap]() -> FrameReader {
        auto data = std::make_shared<AudioDiscData>(urls, pregap);
        return [data](int64_t from, int64_t to) { return data->readSamples(from, to, true); };
    };
    return computeChecksums(ranges, offsetRadius, openReader, progress);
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
        threads = std::max(1u, std::thread::hardware_concurrency());
    }
    threads = std::min(threads, ranges.size());

    TrackWorkers workers(ranges, offsetRadius, openReader, std::max<int64_t>(1, options.framesPerRead));
    workers.start(threads);
    result.reserve(ranges.size());
    for (int64_t completed = 1; completed <= trackCount; ++completed) {
        result.push_back(workers.next());
        if (progress) {
            progress(completed, trackCount);
        }
    }
    std::sort(result.begin(), result.end(),
              [](const Checksum& a, const Checksum& b) { return a.trackIndex < b.trackIndex; });
    return result;
}

} // namespace PlivonKit::AccurateRip
