#include "PlivonKit/Audio/AudioOutputState.h"

namespace PlivonKit {

AudioOutputState::Phase AudioOutputState::phase() const
{
    if (!open_) {
        return Phase::closed;
    }
    if (draining_) {
        return Phase::draining;
    }
    if (!soundWanted_) {
        return Phase::paused;
    }
    return ringReady_ ? Phase::playing : Phase::priming;
}

AudioOutputState::RenderView AudioOutputState::renderView() const
{
    return RenderView{phase() != Phase::playing, !ringReady_, prime_};
}

void AudioOutputState::cutDrain(Effects& effects)
{
    if (!draining_) {
        return;
    }
    draining_ = false;
    effects.pauseDevice = true;
    effects.flushDevice = effects.flushDevice || drainingOld_;
    drainingOld_ = false;
}

AudioOutputState::Effects AudioOutputState::apply(const Event& event)
{
    Effects effects;
    const bool wasPlaying = phase() == Phase::playing;
    switch (event.command) {
    case Command::open:
        open_ = true;
        clockPaced_ = event.clockPaced;
        rewrites_ = event.rewrites && event.clockPaced;
        failed_ = false;
        draining_ = false;
        drainingOld_ = false;
        // A fresh ring holds nothing of the node: a clock-paced device waits until it does.
        ringReady_ = !clockPaced_;
        if (!ringReady_) {
            ++prime_;
        }
        // The device is told before it starts whether it starts playing.
        effects.resumeDevice = phase() == Phase::playing;
        effects.pauseDevice = !effects.resumeDevice;
        break;
    case Command::close:
        open_ = false;
        draining_ = false;
        drainingOld_ = false;
        break;
    case Command::play:
        cutDrain(effects);
        soundWanted_ = true;
        break;
    case Command::pause:
        cutDrain(effects);
        soundWanted_ = false;
        break;
    case Command::drain:
        cutDrain(effects);
        soundWanted_ = false;
        if (wasPlaying) {
            // The device takes nothing more and plays out what it took; the ring keeps what it holds, as when paused.
            draining_ = true;
            effects.drainDevice = true;
        }
        break;
    case Command::cannotDrain:
        if (draining_) {
            draining_ = false;
            drainingOld_ = false;
            effects.pauseDevice = true;
        }
        break;
    case Command::nodeStopped:
        if (!clockPaced_) {
            break; // rendered on demand: nothing of the old schedule is ahead of the device
        }
        ringReady_ = false;
        ++prime_;
        if (open_) {
            if (draining_) {
                drainingOld_ = true; // the end of the old schedule plays out; what is left goes when it is cut short
            } else {
                effects.flushDevice = true;
            }
        }
        break;
    case Command::primed:
        if (event.prime == prime_) {
            ringReady_ = true;
        }
        break;
    case Command::newRate: {
        const bool inARun = lastRateChange_ && event.time - *lastRateChange_ < rateRunGap;
        lastRateChange_ = event.time;
        // Nothing is rendered ahead at the old rate before a node plays, and a hand-paced device renders on demand.
        if (!open_ || !clockPaced_ || !event.nodePlaying || draining_ || failed_) {
            break;
        }
        if (rewrites_ && ringReady_) {
            effects.rewriteDevice = true; // heard from just ahead of the frame being heard, and the output plays on
            break;
        }
        if (inARun) {
            break;
        }
        // After a node stop nothing of the new schedule has been heard yet.
        effects.restart = ringReady_ ? Rewind::fromTaken : Rewind::fromFirstUnheard;
        ringReady_ = false;
        ++prime_;
        break;
    }
    case Command::fail:
        // Told once; a device that failed after it was closed plays nothing anyway.
        effects.reportFailure = open_ && !failed_;
        failed_ = failed_ || open_;
        break;
    }
    if (open_ && event.command != Command::open) {
        const Phase now = phase();
        if (now == Phase::playing && !wasPlaying) {
            effects.resumeDevice = true;
        } else if (wasPlaying && now != Phase::playing && now != Phase::draining && effects.restart == Rewind::none) {
            effects.pauseDevice = true; // a restart pauses the device itself
        }
    }
    return effects;
}

std::string_view AudioOutputState::name(Phase phase)
{
    switch (phase) {
    case Phase::closed: return "closed";
    case Phase::priming: return "priming";
    case Phase::playing: return "playing";
    case Phase::paused: return "paused";
    case Phase::draining: return "draining";
    }
    return {};
}

} // namespace PlivonKit
