#include "PlivonKit/Audio/ServerStreamState.h"

#include <algorithm>
#include <cmath>

namespace PlivonKit {

ServerStreamState::ServerStreamState(double rate, uint32_t keepableFrames)
    : rate_(rate), keepable_(keepableFrames), block_(rate)
{
}

double ServerStreamState::framesIn(TickClock::Duration duration) const
{
    return std::chrono::duration<double>(duration).count() * rate_;
}

// MARK: The server's answers

void ServerStreamState::sent(TimePoint now)
{
    if (awaiting_++ == 0) {
        awaitingSince_ = now;
    }
}

void ServerStreamState::answered(TimePoint now)
{
    awaiting_ = std::max(0, awaiting_ - 1);
    awaitingSince_ = now;
}

bool ServerStreamState::stoppedAnswering(TimePoint now) const
{
    return awaiting_ > 0 && now - awaitingSince_ > answerTimeout;
}

// MARK: The stream's life

void ServerStreamState::created()
{
    draining_ = false;
    flushed_ = true;
    placing_ = false;
    record_.reset(0);
    takenEnd_ = 0;
    timing_.reset();
    stoppedAtRead_ = false;
    block_.restart();
    endRewrite();
}

void ServerStreamState::pause()
{
    corkAnswered_ = corkAnswered_ && paused_;
    paused_ = true;
    draining_ = false;
    block_.restart();
}

void ServerStreamState::resume()
{
    rewrite_.asking.resumed = paused_ && rewrite_.step == Rewrite::askingWhereTheServerReads;
    paused_ = false;
    draining_ = false;
    corkAnswered_ = false;
    stoppedAtRead_ = false;
    block_.restart();
}

void ServerStreamState::flush()
{
    flushed_ = true;
    placing_ = false;
    record_.forget();
    block_.restart();
    endRewrite();
}

void ServerStreamState::drainEnded(bool playedOut)
{
    draining_ = false;
    paused_ = paused_ || playedOut;
}

// MARK: The rewrite

std::string_view ServerStreamState::name(Rewrite step)
{
    switch (step) {
    case Rewrite::idle: return "idle";
    case Rewrite::askingWhereTheServerReads: return "asking where the server reads";
    case Rewrite::awaitingTheNewAudio: return "awaiting the new audio";
    case Rewrite::coveringWhatTheServerHeld: return "covering what the server held";
    }
    return "?";
}

ServerStreamState::Requests ServerStreamState::rewrite(TimePoint now)
{
    if (draining_) {
        return {};
    }
    switch (rewrite_.step) {
    case Rewrite::askingWhereTheServerReads:
        // Its reply places the new audio, rendered at the rate wanted by then.
        return {};
    case Rewrite::awaitingTheNewAudio: {
        // Nothing of the last change has been written: this one starts from the same frame, at the same place.
        const RewriteUnderWay::Awaiting& last = rewrite_.awaiting;
        return renderAgainFrom(last.renderFrom, last.at, last.placedAt, now);
    }
    case Rewrite::idle:
    case Rewrite::coveringWhatTheServerHeld:
        break;
    }
    if (!record_.placed() || record_.empty()) {
        // The server holds nothing of ours that we know of: what is not written yet is all there is to render again.
        return renderAgainFrom(takenEnd_, std::nullopt, now, now);
    }
    // What a rewrite before has left to cover is covered on meanwhile (`cover` stays).
    rewrite_.step = Rewrite::askingWhereTheServerReads;
    rewrite_.asking = {};
    rewrite_.awaiting = {};
    rewrite_.slack = rewriteSlack;
    Requests requests;
    requests.askTiming = true;
    return requests;
}

ServerStreamState::Requests ServerStreamState::renderAgainFrom(uint64_t frame, std::optional<int64_t> at,
                                                               TimePoint placedAt, TimePoint now)
{
    rewrite_.step = Rewrite::awaitingTheNewAudio;
    rewrite_.asking = {};
    rewrite_.awaiting = {.renderFrom = frame, .at = at, .askedAt = now, .placedAt = placedAt};
    Requests requests;
    requests.renderFrom = frame;
    return requests;
}

int64_t ServerStreamState::rewriteMarginFrames() const
{
    return block_.bound() + static_cast<int64_t>(std::ceil(framesIn(rewrite_.slack)));
}

ServerStreamState::Requests ServerStreamState::placeRewrite(TimePoint now)
{
    if (!timing_ || !record_.placed() || record_.empty()) {
        return renderAgainFrom(takenEnd_, std::nullopt, now, now);
    }
    const int64_t read = *timing_->read;
    if (paused_) {
        if (timing_->playing) {
            // A reply from before the cork took effect: the sink read on after it.
            Requests requests;
            requests.askTiming = true;
            return requests;
        }
        // Nothing plays: the server drops what it holds, and the new audio goes in where it reads.
        const uint64_t frame = record_.outputAt(read).value_or(takenEnd_);
        flush();
        Requests requests = renderAgainFrom(frame, std::nullopt, timing_->at, now);
        requests.flush = true;
        return requests;
    }
    if (rewrite_.asking.resumed) {
        // Asked while paused: a reply that does not see the stream play again was made before the uncork reached
        // the server, which then takes what its sink holds at once.
        rewrite_.asking.resumed = false;
        if (!timing_->playing) {
            Requests requests;
            requests.askTiming = true;
            return requests;
        }
    }
    // Where the sink may read before the new audio reaches the server (also what it read since the server made the
    // reply), and the frame written there. A margin beyond what the server holds leaves the new audio to follow it.
    const auto sinceReply = static_cast<int64_t>(std::ceil(framesIn(now - timing_->at)));
    const int64_t at = std::min(read + rewriteMarginFrames() + sinceReply, record_.end());
    const uint64_t frame = record_.outputAt(at).value_or(takenEnd_);
    rewrite_.cover = record_.end() - at;
    return renderAgainFrom(frame, at < record_.end() ? std::optional(at) : std::nullopt, timing_->at, now);
}

bool ServerStreamState::inTime(int64_t position, TimePoint now) const
{
    if (!timing_ || !timing_->read) {
        return true;
    }
    // As if the sink read on since the reply, also when the reply said it did not play: a stream that is not paused
    // plays again as soon as the server has anything (or the uncork) to play.
    const auto read = static_cast<double>(*timing_->read);
    const double reach = read + static_cast<double>(block_.bound()) + framesIn(now - timing_->at + rewriteLanding);
    return static_cast<double>(position) >= reach;
}

// MARK: The server's timing

ServerStreamState::Requests ServerStreamState::timing(const Timing& reply, TimePoint now)
{
    // libpulse counts our writes since the request into its write index, and marks a reply to a request older than
    // the last flush as not knowing it.
    if (reply.write && !record_.placed()) {
        record_.place(*reply.write);
    }
    placing_ = placing_ && !record_.placed();
    if (reply.read) {
        if (reply.playing && !paused_) {
            block_.note(*reply.read, reply.at);
        } else if (!reply.playing) {
            block_.restart();
        }
        timing_ = reply;
        stoppedAtRead_ = corkAnswered_ && !reply.playing;
    }
    if (rewrite_.step != Rewrite::askingWhereTheServerReads) {
        return {};
    }
    if (!reply.read) {
        Requests requests;
        requests.askTiming = true;
        return requests;
    }
    return placeRewrite(now);
}

// MARK: Writing

uint64_t ServerStreamState::framesToWrite(uint64_t requested, TimePoint now) const
{
    if (paused_ || draining_ || holdsWrites(now)) {
        return 0;
    }
    if (rewrite_.step == Rewrite::askingWhereTheServerReads && rewrite_.asking.holding) {
        return 0;
    }
    return std::max<uint64_t>(requested, static_cast<uint64_t>(std::max<int64_t>(rewrite_.cover, 0)));
}

ServerStreamState::Write ServerStreamState::offer(const AudioDevice::Client::Taken& taken, TimePoint now)
{
    const uint32_t frames = taken.frames;
    const uint64_t firstFrame = taken.firstFrame;
    const std::optional<uint64_t> replaces = taken.replaces;
    RewriteUnderWay::Awaiting& awaited = rewrite_.awaiting;
    Write write;
    auto late = [&] {
        // The sink may have read where the new audio goes: asked again, with more time for it.
        const auto slack = std::min(2 * rewrite_.slack, std::chrono::milliseconds(std::chrono::seconds(1)));
        rewrite_ = {};
        rewrite_.step = Rewrite::askingWhereTheServerReads;
        rewrite_.asking.holding = true;
        rewrite_.slack = slack;
        write.kind = Write::Kind::drop;
        write.late = true;
        write.requests.askTiming = true;
        return write;
    };
    const bool newAudio = rewrite_.step == Rewrite::awaitingTheNewAudio && replaces == awaited.renderFrom &&
                          taken.request == awaited.request;
    uint64_t first = firstFrame;
    uint64_t count = frames;
    std::optional<int64_t> position;
    if (awaited.kept > 0 && !replaces && firstFrame == awaited.keptFirst + awaited.kept) {
        // More of the new audio being gathered.
        first = awaited.keptFirst;
        count = awaited.kept + frames;
        position = awaited.at;
    } else {
        awaited.kept = 0; // anything gathered is of a request since replaced
        if (rewrite_.step == Rewrite::awaitingTheNewAudio && !newAudio) {
            if (now - awaited.askedAt < newAudioWaitLimit) {
                write.kind = Write::Kind::drop; // rendered before the engine took the request: it drops them
                return write;
            }
            // The new audio never came where the engine's frames say it begins: the server is asked again.
            return late();
        }
        if (rewrite_.step == Rewrite::askingWhereTheServerReads && rewrite_.asking.holding) {
            write.kind = Write::Kind::drop;
            return write;
        }
        if (newAudio) {
            // Only awaited audio is new audio: a request's number is forgotten once its audio is written.
            position = awaited.at;
            awaited.keepFor = static_cast<uint32_t>(std::clamp<int64_t>(rewrite_.cover, 0, keepable_));
        }
    }
    if (position) {
        if (!inTime(*position, now)) {
            return late();
        }
        if (count < awaited.keepFor) {
            write.kind = Write::Kind::keep;
            write.kept = awaited.kept;
            awaited.keptFirst = first;
            awaited.kept = static_cast<uint32_t>(count);
            return write;
        }
        write.kind = Write::Kind::at;
        write.position = *position;
        write.kept = awaited.kept;
        write.sinceReply = now - awaited.placedAt;
    }
    if (newAudio || write.kind == Write::Kind::at) {
        // The new audio is out: what it did not cover of what the server held is written over next.
        rewrite_.step = Rewrite::coveringWhatTheServerHeld;
        rewrite_.awaiting = {};
        rewrite_.slack = rewriteSlack;
    }
    record_.wrote(first, count, write.kind == Write::Kind::at ? std::optional(write.position) : std::nullopt);
    rewrite_.cover = std::max<int64_t>(rewrite_.cover - static_cast<int64_t>(count), 0);
    if (rewrite_.step == Rewrite::coveringWhatTheServerHeld && rewrite_.cover == 0) {
        endRewrite();
    }
    takenEnd_ = firstFrame + frames;
    flushed_ = false;
    if (!record_.placed() && !placing_) {
        // Where these frames landed is known from the next reply of the server.
        placing_ = true;
        write.requests.askTiming = true;
    }
    return write;
}

std::optional<uint64_t> ServerStreamState::heardFrames(TimePoint now)
{
    if (!timing_ || !timing_->read || !record_.placed() || record_.empty()) {
        return std::nullopt;
    }
    const auto read = static_cast<double>(*timing_->read);
    double position = stoppedAtRead_ ? read : read - timing_->sinkFrames;
    if (timing_->playing && !paused_) {
        // Not beyond what the sink had taken: a stream that ran dry meanwhile played nothing of ours.
        position = std::min(position + framesIn(now - timing_->at), read);
    }
    position = std::min(position, static_cast<double>(record_.end()));
    const auto heard = record_.outputAt(static_cast<int64_t>(std::floor(std::max(position, 0.0))));
    // Spans long heard are of no more use; a second of the stream is kept for a rewrite to look back on.
    record_.forgetBefore(static_cast<int64_t>(position) - static_cast<int64_t>(rate_));
    return heard;
}

} // namespace PlivonKit
