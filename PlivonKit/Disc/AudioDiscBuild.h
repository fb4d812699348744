#pragma once
// A disc built off the caller's thread and handed back on the main thread: a cue sheet's, a folder's, or an album
// folder's (the disc of its one cue sheet when it holds exactly one, else its audio files). Everything the build
// reads (the sheet, the folder's listing, every audio file) is read on a worker, so the caller never waits on a
// file, however long a read takes; the files are opened for playback, and the disc's first playback stream is
// made of their readers (AudioDisc::makePlaybackData), as many as the process's budget of kept files allows.
//
// Lifecycle: start() queues the build and answers its handle; a worker builds the disc and posts the completion
// with the result to the main executor, once, never inline; a failure is logged as the owner's alert says it.
// cancel() (on the main thread) tells the build that nobody waits for its disc any more: one not begun never
// begins; one under way closes the files it keeps at once, on the calling thread, gives their shares of the budget
// back and stops before its next file. The one file its worker may be inside a read of stays open, and counted
// against the budget, until that read returns (a read that hangs on a share cannot be interrupted): a build stuck
// there holds its worker and that file only. A disc built but not handed over yet is released at once. The
// completion then runs, soon, with a cancelled result. After the completion has run, cancel() does nothing.
//
// Threads: each build runs on a thread of its own; at most `maximumRunning` builds that are not cancelled run at
// once, the others wait their turn in the order they were started, so any number of them asked for at once holds
// few files open. A cancelled build no longer counts: one stuck in a read that never returns holds up no other.
// The completion runs on the main thread; the handle may be kept and released on any thread.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

#include "PlivonKit/Disc/AudioDisc.h"
#include "PlivonKit/Platform/MainExecutor.h"
#include "PlivonKit/Platform/Url.h"

namespace PlivonKit {

class AudioDiscBuild : public std::enable_shared_from_this<AudioDiscBuild> {
public:
    /// Builds that run at once, not counting cancelled ones.
    static constexpr size_t maximumRunning = 4;

    /// What is built.
    enum class Kind : uint8_t {
        cueSheet,    ///< the disc of the cue sheet at the URL (anything else fails as the sheet's reading does)
        folder,      ///< the disc of the folder's audio files, one track per file
        albumFolder, ///< the disc of the folder's one cue sheet when it holds exactly one, else as `folder`
    };

    /// What a build ended with: the disc, the error that ended it, or its cancellation.
    class Result {
    public:
        /// Where the disc comes from, as far as the build got: the cue sheet an album folder led to, else what was
        /// asked for.
        const AudioDisc::Source& source() const { return source_; }
        /// The disc; null without one.
        const std::shared_ptr<const AudioDisc>& disc() const { return disc_; }
        /// The error that ended the build; null with a disc, and for a cancelled build.
        std::exception_ptr error() const { return error_; }
        bool isCancelled() const { return !disc_ && !error_; }

        static Result success(AudioDisc::Source source, AudioDisc disc);
        static Result failure(AudioDisc::Source source, std::exception_ptr error);
        static Result cancelled(AudioDisc::Source source);

    private:
        Result(AudioDisc::Source source, std::shared_ptr<const AudioDisc> disc, std::exception_ptr error);
        AudioDisc::Source source_;
        std::shared_ptr<const AudioDisc> disc_;
        std::exception_ptr error_;
    };

    using Completion = std::function<void(Result)>;

    /// Queues the build of `url` as `kind`; `completion` runs on `mainExecutor` with the result.
    static std::shared_ptr<AudioDiscBuild> start(Kind kind, Url url, std::shared_ptr<MainExecutor> mainExecutor,
                                                 Completion completion);

    /// The build on the calling thread, as its worker runs it. Throws what the builders throw, and
    /// AudioDiscError::cancelled once `stop` is stopped; `source` is set to what was built as soon as that is known.
    static AudioDisc buildHere(Kind kind, const Url& url, AudioDisc::Source& source, std::stop_token stop = {});

    /// See the lifecycle above.
    void cancel();

    Kind kind() const { return kind_; }
    const Url& url() const { return url_; }

private:
    enum class Phase : uint8_t {
        waiting,   ///< in the queue
        running,   ///< on its worker
        built,     ///< its result is posted, not handed over yet
        cancelled, ///< its cancelled result is posted
        delivered, ///< the completion has run
    };

    AudioDiscBuild(Kind kind, Url url, std::shared_ptr<MainExecutor> mainExecutor, Completion completion);
    /// Starts the worker, or the cancelled result when none can be started.
    void launch();
    /// The worker's job.
    void run() noexcept;
    /// Posts the hand-over of the result to the main thread.
    void post();
    /// On the main thread: runs the completion with the result, or a cancelled one.
    void deliver();
    /// The build no longer counts as running; starts the next one waiting.
    void leaveRunning();
    AudioDisc::Source requestedSource() const;

    const Kind kind_;
    const Url url_;
    const std::shared_ptr<MainExecutor> mainExecutor_;
    std::stop_source stop_;

    std::mutex mutex_; // protects the fields below
    Phase phase_ = Phase::waiting;
    /// The result from the worker until the main thread takes it.
    std::optional<Result> result_;
    /// Run once, on the main thread; released then.
    Completion completion_;

    /// Counted among the running builds; under the lock of the queue of builds.
    bool counted_ = false;
};

} // namespace PlivonKit
