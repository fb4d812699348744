// Building discs on workers. A queue shared by the process holds the builds waiting for their turn and counts those
// running. Each running build has a detached thread of its own, whose job is to build one disc, keep the result for
// the main thread (or release it there and then when the build was cancelled meanwhile) and post the hand-over. It
// holds no lock while it reads and never runs the completion itself.

#include "PlivonKit/Disc/AudioDiscBuild.h"

#include <algorithm>
#include <deque>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "PlivonKit/AudioFiles/CueSheet.h"
#include "PlivonKit/Disc/AudioDiscFromFolder.h"
#include "PlivonKit/Platform/LocalizedError.h"
#include "PlivonKit/Platform/Logger.h"
#include "PlivonKit/Platform/OpenFileBudget.h"
#include "PlivonKit/Platform/ThreadName.h"
#include "PlivonKit/ValueTypes/AudioDiscError.h"

namespace PlivonKit {

namespace {

struct BuildQueue {
    std::mutex mutex; // protects waiting, running and every build's `counted_`
    std::deque<std::shared_ptr<AudioDiscBuild>> waiting;
    size_t running = 0;
};

BuildQueue& buildQueue()
{
    // Never destroyed: a worker stuck in a read may outlive everything else.
    static auto* queue = new BuildQueue;
    return *queue;
}

const Logger& buildLogger()
{
    static const Logger logger = Logger::kit("AudioDisc");
    return logger;
}

/// The sheet, counted against the budget of kept files while it is open, as the disc's audio files are: a read that
/// hangs on a share holds it open until it returns.
CueSheet readCueSheet(const Url& url)
{
    const OpenFileBudget::Share share = OpenFileBudget::Share::forOpening();
    return CueSheet(url);
}

/// What the alert of a failed build says, its reason (the system's, for a file) in brackets.
std::string describeFailure(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const LocalizedError& localized) {
        const auto reason = localized.failureReason();
        return localized.localizedDescription() + (reason ? " (" + *reason + ")" : std::string());
    } catch (const std::exception& other) {
        return other.what();
    } catch (...) {
        return "an unknown error";
    }
}

} // namespace

AudioDiscBuild::Result::Result(AudioDisc::Source source, std::shared_ptr<const AudioDisc> disc,
                               std::exception_ptr error)
    : source_(std::move(source)), disc_(std::move(disc)), error_(std::move(error))
{
}

AudioDiscBuild::Result AudioDiscBuild::Result::success(AudioDisc::Source source, AudioDisc disc)
{
    return Result(std::move(source), std::make_shared<const AudioDisc>(std::move(disc)), nullptr);
}

AudioDiscBuild::Result AudioDiscBuild::Result::failure(AudioDisc::Source source, std::exception_ptr error)
{
    return Result(std::move(source), nullptr, std::move(error));
}

AudioDiscBuild::Result AudioDiscBuild::Result::cancelled(AudioDisc::Source source)
{
    return Result(std::move(source), nullptr, nullptr);
}

AudioDiscBuild::AudioDiscBuild(Kind kind, Url url, std::shared_ptr<MainExecutor> mainExecutor, Completion completion)
    : kind_(kind), url_(std::move(url)), mainExecutor_(std::move(mainExecutor)), completion_(std::move(completion))
{
}

std::shared_ptr<AudioDiscBuild> AudioDiscBuild::start(Kind kind, Url url, std::shared_ptr<MainExecutor> mainExecutor,
                                                      Completion completion)
{
    std::shared_ptr<AudioDiscBuild> build(
        new AudioDiscBuild(kind, std::move(url), std::move(mainExecutor), std::move(completion)));
    bool now = false;
    {
        BuildQueue& queue = buildQueue();
        std::lock_guard lock(queue.mutex);
        if (queue.running < maximumRunning) {
            ++queue.running;
            build->counted_ = true;
            now = true;
        } else {
            queue.waiting.push_back(build);
        }
    }
    if (now) {
        build->launch();
    }
    return build;
}

AudioDisc::Source AudioDiscBuild::requestedSource() const
{
    return kind_ == Kind::cueSheet ? AudioDisc::Source::cueSheet(url_)
                                   : AudioDisc::Source::directory(url_.withDirectoryFlag(true));
}

AudioDisc AudioDiscBuild::buildHere(Kind kind, const Url& url, AudioDisc::Source& source, std::stop_token stop)
{
    if (stop.stop_requested()) {
        throw AudioDiscError::cancelled();
    }
    switch (kind) {
    case Kind::cueSheet: {
        source = AudioDisc::Source::cueSheet(url);
        const CueSheet cueSheet = readCueSheet(url);
        if (stop.stop_requested()) {
            throw AudioDiscError::cancelled();
        }
        return AudioDisc::initFromCueSheet(cueSheet, AudioDisc::Opening::forPlayback, stop);
    }
    case Kind::albumFolder:
        // An album folder with its cue sheet is that sheet's disc: its pregaps, chapters and titles live there.
        // With several sheets the choice is the user's, and the folder plays as a folder disc.
        if (const auto sheets = AudioDiscFromFolder::cueSheetURLs(url); sheets.size() == 1) {
            buildLogger().info("The folder " + url.path() + " holds one cue sheet, '" +
                               sheets.front().lastPathComponent() + "': building its disc");
            return buildHere(Kind::cueSheet, sheets.front(), source, stop);
        }
        [[fallthrough]];
    case Kind::folder:
        source = AudioDisc::Source::directory(url.withDirectoryFlag(true));
        return AudioDiscFromFolder::build(url, stop);
    }
    throw AudioDiscError::dummy();
}

void AudioDiscBuild::launch()
{
    {
        std::lock_guard lock(mutex_);
        if (phase_ != Phase::waiting) {
            return; // cancelled on its way here: the cancellation is posted and the place given up
        }
        phase_ = Phase::running;
    }
    try {
        std::thread([self = shared_from_this()] { self->run(); }).detach();
    } catch (...) {
        // No thread could be started: the caller still hears of it on its main thread.
        bool now = false;
        {
            std::lock_guard lock(mutex_);
            if (phase_ == Phase::running) {
                result_ = Result::failure(requestedSource(), std::current_exception());
                phase_ = Phase::built;
                now = true;
            }
        }
        if (now) {
            post();
        }
        leaveRunning();
    }
}

void AudioDiscBuild::run() noexcept
{
    setCurrentThreadName("discBuild");
    std::optional<Result> result;
    try {
        AudioDisc::Source source = requestedSource();
        try {
            AudioDisc disc = buildHere(kind_, url_, source, stop_.get_token());
            result = Result::success(std::move(source), std::move(disc));
        } catch (...) {
            result = Result::failure(std::move(source), std::current_exception());
        }
    } catch (...) {
        // Only allocation can fail here: the owner hears of the build as cancelled.
    }
    // Told while the error is still the worker's alone: once handed over, the owner may release it any time.
    std::string failure;
    try {
        if (result && result->error()) {
            failure = std::string(kind_ == Kind::cueSheet ? "The disc of the cue sheet " : "The disc of the folder ") +
                      url_.path() + " couldn't be built: " + describeFailure(result->error());
        }
    } catch (...) {
        // Only allocation can fail here; the owner hears of the failure all the same.
    }
    bool answer = false;
    {
        std::lock_guard lock(mutex_);
        if (phase_ == Phase::running) {
            phase_ = result ? Phase::built : Phase::cancelled;
            result_ = std::exchange(result, std::nullopt);
            answer = true;
        }
    }
    // A cancelled build's disc closes what it still has open here, on the thread that opened it.
    result.reset();
    if (answer && !failure.empty()) {
        // The owner shows it; the log keeps it.
        buildLogger().error(failure);
    }
    if (answer) {
        post();
    }
    leaveRunning();
}

void AudioDiscBuild::post()
{
    try {
        mainExecutor_->post([self = shared_from_this()] { self->deliver(); });
    } catch (...) {
        // Only allocation can fail here, and nobody could be told.
    }
}

void AudioDiscBuild::deliver()
{
    std::optional<Result> result;
    Completion completion;
    {
        std::lock_guard lock(mutex_);
        result = std::exchange(result_, std::nullopt);
        completion = std::exchange(completion_, nullptr);
        phase_ = Phase::delivered;
    }
    if (completion) {
        completion(result ? std::move(*result) : Result::cancelled(requestedSource()));
    }
}

void AudioDiscBuild::cancel()
{
    std::optional<Result> dropped;
    bool now = false;
    {
        std::lock_guard lock(mutex_);
        switch (phase_) {
        case Phase::waiting:
        case Phase::running:
            now = true;
            break;
        case Phase::built:
            // Its hand-over is posted already and will find no result.
            dropped = std::exchange(result_, std::nullopt);
            break;
        case Phase::cancelled:
        case Phase::delivered:
            return;
        }
        phase_ = Phase::cancelled;
    }
    // The files it keeps are closed now and their shares given back, even while a read of another holds its worker.
    stop_.request_stop();
    leaveRunning();
    if (now) {
        post();
    }
    // `dropped` releases a built disc's files here.
}

void AudioDiscBuild::leaveRunning()
{
    std::vector<std::shared_ptr<AudioDiscBuild>> next;
    {
        BuildQueue& queue = buildQueue();
        std::lock_guard lock(queue.mutex);
        std::erase(queue.waiting, shared_from_this());
        if (std::exchange(counted_, false)) {
            --queue.running;
        }
        while (queue.running < maximumRunning && !queue.waiting.empty()) {
            next.push_back(std::move(queue.waiting.front()));
            queue.waiting.pop_front();
            next.back()->counted_ = true;
            ++queue.running;
        }
    }
    for (const auto& build : next) {
        build->launch();
    }
}

} // namespace PlivonKit
