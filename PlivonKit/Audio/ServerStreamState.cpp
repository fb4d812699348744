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
    block_.restart();
    rewrite_ = Rewrite::idle;
    holding_ = false;
    renderFrom_.reset();
    newAudioAt_.reset();
    cover_ = 0;
    kept_ = 0;
    slack_ = rewriteSlack;
}

void ServerStreamState::pause()
{
    paused_ = true;
    draining_ = false;
    block_.restart();
}

void ServerStreamState::resume()
{
    resumedWhileAsking_ = paused_ && rewrite_ == Rewrite::askingWhereTheServerReads;
    paused_ = false;
    draining_ = false;
    block_.restart();
}

void ServerStreamState::flush()
{
    flushed_ = true;
    placing_ = false;
    record_.forget();
    block_.restart();
    rewrite_ = Rewrite::idle;
    holding_ = false;
    renderFrom_.reset();
    newAudioAt_.reset();
    cover_ = 0;
    kept_ = 0;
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
    switch (rewrite_) {
    case Rewrite::askingWhereTheServerReads:
        // Its reply places the new audio, rendered at the rate wanted by then.
        return {};
    case Rewrite::awaitingTheNewAudio:
        // Nothing of the last change has been written: this one starts from the same frame, at the same place.
        return renderAgainFrom(*renderFrom_, newAudioAt_, now);
    case Rewrite::idle:
    case Rewrite::coveringWhatTheServerHeld:
        break;
    }
    if (!record_.placed() || record_.empty()) {
        // The server holds nothing of ours that we know of: what is not written yet is all there is to render again.
        placedAt_ = now;
        return renderAgainFrom(takenEnd_, std::nullopt, now);
    }
    rewrite_ = Rewrite::askingWhereTheServerReads;
    holding_ = false;
    slack_ = rewriteSlack;
    Requests requests;
    requests.askTiming = true;
    return requests;
}

ServerStreamState::Requests ServerStreamState::renderAgainFrom(uint64_t frame, std::optional<int64_t> at,
                                                               TimePoint now)
{
    rewrite_ = Rewrite::awaitingTheNewAudio;
    holding_ = false;
    kept_ = 0;
    renderFrom_ = frame;
    renderRequest_ = 0;
    newAudioAt_ = at;
    renderAskedAt_ = now;
    Requests requests;
    requests.renderFrom = frame;
    return requests;
}

int64_t ServerStreamState::rewriteMarginFrames() const
{
    return block_.bound() + static_cast<int64_t>(std::ceil(framesIn(slack_)));
}

ServerStreamState::Requests ServerStreamState::placeRewrite(TimePoint now)
{
    if (!timing_ || !record_.placed() || record_.empty()) {
        placedAt_ = now;
        return renderAgainFrom(takenEnd_, std::nullopt, now);
    }
    const int64_t read = *timing_->read;
    placedAt_ = timing_->at;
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
        Requests requests = renderAgainFrom(frame, std::nullopt, now);
        requests.flush = true;
        return requests;
    }
    if (resumedWhileAsking_) {
        // Asked while paused: a reply that does not see the stream play again was made before the uncork reached
        // the server, which then takes what its sink holds at once.
        resumedWhileAsking_ = false;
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
    cover_ = record_.end() - at;
    return renderAgainFrom(frame, at < record_.end() ? std::optional(at) : std::nullopt, now);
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
    }
    if (rewrite_ != Rewrite::askingWhereTheServerReads) {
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
    if (rewrite_ == Rewrite::askingWhereTheServerReads && holding_) {
        return 0;
    }
    return std::max<uint64_t>(requested, static_cast<uint64_t>(std::max<int64_t>(cover_, 0)));
}

ServerStreamState::Write ServerStreamState::offer(const AudioDevice::Client::Taken& taken, TimePoint now)
{
    const uint32_t frames = taken.frames;
    const uint64_t firstFrame = taken.firstFrame;
    const std::optional<uint64_t> replaces = taken.replaces;
    Write write;
    auto late = [&] {
        // The sink may have read where the new audio goes: asked again, with more time for it.
        rewrite_ = Rewrite::askingWhereTheServerReads;
        holding_ = true;
        cover_ = 0;
        kept_ = 0;
        slack_ = std::min(2 * slack_, std::chrono::milliseconds(std::chrono::seconds(1)));
        write.kind = Write::Kind::drop;
        write.late = true;
        write.requests.askTiming = true;
        return write;
    };
    const bool newAudio = replaces && replaces == renderFrom_ && taken.request == renderRequest_;
    uint64_t first = firstFrame;
    uint64_t count = frames;
    std::optional<int64_t> position;
    if (kept_ > 0 && !replaces && firstFrame == keptFirst_ + kept_) {
        // More of the new audio being gathered.
        first = keptFirst_;
        count = kept_ + frames;
        position = newAudioAt_;
    } else {
        kept_ = 0; // anything gathered is of a request since replaced
        if (rewrite_ == Rewrite::awaitingTheNewAudio && !newAudio) {
            if (now - renderAskedAt_ < newAudioWaitLimit) {
                write.kind = Write::Kind::drop; // rendered before the engine took the request: it drops them
                return write;
            }
            // The new audio never came where the engine's frames say it begins: the server is asked again.
            return late();
        }
        if (rewrite_ == Rewrite::askingWhereTheServerReads && holding_) {
            write.kind = Write::Kind::drop;
            return write;
        }
        if (replaces && !newAudio && renderFrom_) {
            write.kind = Write::Kind::drop; // of a request since replaced: the engine renders the newest next
            return write;
        }
        if (newAudio) {
            // Only awaited audio is new audio: a request's number is forgotten once its audio is written.
            position = newAudioAt_;
            keepFor_ = static_cast<uint32_t>(std::clamp<int64_t>(cover_, 0, keepable_));
        }
    }
    if (position) {
        if (!inTime(*position, now)) {
            return late();
        }
        if (count < keepFor_) {
            write.kind = Write::Kind::keep;
            write.kept = kept_;
            keptFirst_ = first;
            kept_ = static_cast<uint32_t>(count);
            return write;
        }
        write.kind = Write::Kind::at;
        write.position = *position;
        write.kept = kept_;
        write.sinceReply = now - placedAt_;
        kept_ = 0;
    }
    if (newAudio || write.kind == Write::Kind::at) {
        rewrite_ = Rewrite::coveringWhatTheServerHeld;
        renderFrom_.reset();
        slack_ = rewriteSlack;
    }
    record_.wrote(first, count, write.kind == Write::Kind::at ? std::optional(write.position) : std::nullopt);
    cover_ = std::max<int64_t>(cover_ - static_cast<int64_t>(count), 0);
    if (rewrite_ == Rewrite::coveringWhatTheServerHeld && cover_ == 0) {
        rewrite_ = Rewrite::idle;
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
    double position = read - timing_->sinkFrames;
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
