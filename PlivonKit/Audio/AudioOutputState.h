#pragma once
// The state of the audio engine's output, and every change of it, in one place. A plain value with no threads and no
// device: AudioEngine keeps one under its output lock, hands it the commands of the owner, the render side and the
// device, and carries out on the device what each change asks for (Effects). Tests drive it directly, with times of
// their choosing.
//
// Phases:
//   closed    the device is not running (before the engine starts, after it stops); what the owner asks is kept for
//             the next start.
//   priming   sound is wanted, but the hand-over ring does not hold the audio that comes next yet (after a start, a
//             node stop, or a new rate that restarts the output): the device waits, paused, until the render side
//             has filled the ring, so the new audio starts whole, with nothing of the old before it.
//   playing   the device plays what the ring holds.
//   paused    silence is wanted: the device stops at once and keeps what it holds, and so does the ring.
//   draining  silence is wanted at the end of the audio: the device plays out what it holds, then pauses by itself.
//             Play or pause meanwhile cut it short; what is left of it is dropped if a node stop came meanwhile (it is
//             of the old schedule).
//
// A device paced by hand (the test's virtual device) renders on demand: nothing of an old schedule is ever ahead of
// it, so it never primes and a new rate needs no restart. A device that can rewrite what it holds (a sound server)
// takes a new rate without stopping: it asks the render side for the new audio from a frame just ahead of the one it
// plays and writes it over what it holds; the output plays on.
//
// What the render and device threads see of this is the RenderView: the gate (closed: the engine's reads give silence
// and take nothing from the ring) and, while the ring is awaited, which filling of it (`prime`) is awaited, so that a
// ring filled for an earlier stop counts for nothing.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "PlivonKit/Platform/TickClock.h"

namespace PlivonKit {

class AudioOutputState {
public:
    enum class Phase { closed, priming, playing, paused, draining };

    enum class Command {
        open,        ///< the device starts, with a new, empty ring; `clockPaced` says how it reads
        close,       ///< the device has stopped
        play,        ///< the owner wants sound (and cuts a drain short)
        pause,       ///< the owner wants silence at once (and cuts a drain short)
        drain,       ///< the owner wants silence once the device has played out what it holds
        cannotDrain, ///< the device refused to drain: it pauses instead
        nodeStopped, ///< the node dropped its schedule: what the device and the ring hold is of the past
        primed,      ///< the render side filled the ring for the filling `prime`
        newRate,     ///< the rate changed at `time`; `nodePlaying` says whether the node plays
        fail,        ///< the device failed and plays nothing more (told to the owner once)
    };

    struct Event {
        Command command;
        uint32_t prime = 0;
        TickClock::TimePoint time{};
        bool nodePlaying = false;
        bool clockPaced = true; ///< open: the device reads on its own clock, with the ring rendered ahead of it
        bool rewrites = false;  ///< open: the device can rewrite what it holds (AudioDevice::rewrite)
    };

    /// Where the render side renders again from after a restart for a new rate.
    enum class Rewind {
        none,
        fromTaken,        ///< from the frame after the last one the device took (it plays out what it holds)
        fromFirstUnheard, ///< nothing of the schedule has been heard yet: from the first buffer not heard
    };

    /// What a change asks of the device, carried out in this order: pause, restart (pause the device and render again
    /// from where it stopped taking frames), flush, then the new RenderView is published, then drain or resume, then
    /// rewrite. Every field false: nothing.
    struct Effects {
        bool pauseDevice = false;
        Rewind restart = Rewind::none;
        bool flushDevice = false;
        bool drainDevice = false; ///< when the device refuses, apply Command::cannotDrain
        bool resumeDevice = false;
        bool rewriteDevice = false; ///< the device rewrites what it holds with audio rendered again (a new rate)
        bool reportFailure = false;
        bool operator==(const Effects&) const = default;
    };

    struct RenderView {
        bool gated = true;          ///< the engine's reads give silence and take nothing
        bool ringAwaited = false;   ///< the render side fills the ring for `prime` and reports it (Command::primed)
        uint32_t prime = 0;
        bool operator==(const RenderView&) const = default;
        uint64_t packed() const { return uint64_t{prime} << 32 | uint64_t{ringAwaited} << 1 | uint64_t{gated}; }
        static RenderView unpacked(uint64_t word)
        {
            return {(word & 1) != 0, (word & 2) != 0, static_cast<uint32_t>(word >> 32)};
        }
    };

    /// Changes of rate closer together than this are a run (a drag of the rate slider, a held key): only the first
    /// restarts the output; the rest are heard after what is rendered ahead, so a gesture breaks the sound once
    /// rather than at every step. A device that rewrites breaks nothing: every change rewrites.
    static constexpr std::chrono::milliseconds rateRunGap{150};

    /// The one place where the state changes.
    Effects apply(const Event& event);
    Effects apply(Command command) { return apply(Event{command}); }

    Phase phase() const;
    RenderView renderView() const;
    /// Whether the owner wants silence (pause or drain).
    bool silenceWanted() const { return !soundWanted_; }
    bool hasFailed() const { return failed_; }

    static std::string_view name(Phase phase);

private:
    /// Ends a drain under way: the device pauses, and drops what is left if it is of the past.
    void cutDrain(Effects& effects);

    bool clockPaced_ = true; // the device opened last
    bool rewrites_ = false;  // it can rewrite what it holds
    bool open_ = false;
    bool soundWanted_ = true;
    bool ringReady_ = true;     // the ring holds the audio that comes next
    bool draining_ = false;
    bool drainingOld_ = false;  // while draining: a node stop came, so what the device holds is of the past
    bool failed_ = false;
    uint32_t prime_ = 0;        // the filling of the ring awaited, or last awaited
    std::optional<TickClock::TimePoint> lastRateChange_;
};

} // namespace PlivonKit
