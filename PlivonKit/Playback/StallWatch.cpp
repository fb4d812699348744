/*
 * Tracks whether the listener waits on a read, fed facts through its methods and answering what to
 * tell. awaits and returned follow the read reading goes on with; ranDry and waitsToStart mark why
 * the node waits. look and timerFired move the awaited read into reported_ and later tell its end.
 * wait_ numbers the waits so that an earlier timer does nothing.
 */
#include "PlivonKit/Playback/StallWatch.h"

namespace PlivonKit {

bool StallWatch::awaits(const Read& read)
{
    awaited_ = read;
    // A look is due only once the node ran dry and no stall is told yet.
    return dry_ && !reported_;
}

bool StallWatch::returned(uint64_t number)
{
    if (awaited_ && awaited_->number == number) {
        awaited_.reset();
    }
    // reported_ stays set so that look() can tell the end with its duration.
    if (reported_ && reported_->number == number) {
        reportedReturned_ = true;
        return true;
    }
    return false;
}

bool StallWatch::ranDry()
{
    dry_ = true;
    return awaited_.has_value() && !reported_;
}

StallWatch::Answer StallWatch::waitsToStart(TimePoint now)
{
    Answer answer;
    if (dry_ || waitingToStart_) {
        return answer; // a dry node waits for the read in progress already
    }
    waitingToStart_ = true;
    waitingSince_ = now;
    answer.lookAgainIn = startStallGrace;
    answer.wait = ++wait_;
    return answer;
}

StallWatch::Answer StallWatch::reset()
{
    Answer answer;
    if (reported_) {
        answer.ended = reported_->stall;
    }
    awaited_.reset();
    reported_.reset();
    reportedReturned_ = false;
    dry_ = false;
    waitingToStart_ = false;
    // Timers armed before the reset now find a different wait_ and answer nothing.
    ++wait_;
    return answer;
}

void StallWatch::forget()
{
    reset();
}

StallWatch::Answer StallWatch::look(TimePoint now)
{
    Answer answer;
    if (reported_) {
        if (reportedReturned_) {
            answer.ended = reported_->stall;
            answer.answeredAfter = now - reported_->began;
            reported_.reset();
            reportedReturned_ = false;
        }
        return answer;
    }
    if (dry_ && awaited_) {
        reported_ = awaited_;
        answer.report = awaited_->stall;
    }
    return answer;
}

StallWatch::Answer StallWatch::timerFired(uint64_t wait, TimePoint now)
{
    Answer answer;
    if (wait != wait_ || !waitingToStart_ || reported_) {
        return answer; // the node started, another wait began, or a stall is told already
    }
    // Example: a wait since 0 ms, fired at 300 ms, looks again in 200 ms.
    if (now - waitingSince_ < startStallGrace) {
        answer.lookAgainIn = waitingSince_ + startStallGrace - now;
        answer.wait = wait;
        return answer;
    }
    if (awaited_) {
        reported_ = awaited_;
        answer.report = awaited_->stall;
    } else {
        // Between two reads: the next one is looked at after another while, if the node still waits.
        answer.lookAgainIn = startStallGrace;
        answer.wait = wait;
    }
    return answer;
}

} // namespace PlivonKit
