#pragma once
// The one routine that carries out what the stream's state says of the frames the engine hands over
// (ServerStreamState::Write: drop them, keep them aside, append them, or write them at a place over what the server
// holds), for every server buffer: PulseAudioDevice's is libpulse's stream (a write with a seek), the tests' server in
// miniature keeps a model of one. A server keeps what lay beyond the frames a write at a place covers, and its sink
// plays it unless it is written over too; the state sees that it is (coveringWhatTheServerHeld).

#include <cstdint>
#include <optional>
#include <span>

#include "PlivonKit/Audio/AudioDevice.h"
#include "PlivonKit/Audio/ServerStreamState.h"
#include "PlivonKit/Platform/TickClock.h"

namespace PlivonKit {

/// A sound server's buffer of the stream, as writeRendered() writes into it.
class ServerBuffer {
public:
    /// Room for up to `frames` frames (interleaved stereo) to take the engine's frames into; `frames` becomes how
    /// many it holds. Null when the server gives none now.
    virtual float* beginWrite(uint32_t& frames) noexcept = 0;
    /// The room beginWrite() gave goes unwritten.
    virtual void cancelWrite() noexcept = 0;
    /// Writes `frames` frames from `data` (the room beginWrite() gave, or, once it was cancelled, the frames kept
    /// aside) at stream frame `position` over what the server holds from there, or, absent, where the last write
    /// ended. What the server holds beyond the frames written stays. False when the server refuses it (the stream no
    /// longer plays); the room is then still open.
    virtual bool write(const float* data, uint32_t frames, std::optional<int64_t> position) noexcept = 0;
    /// `write` was carried out (or the frames dropped) for `frames` frames of the engine's: carries out what it asks
    /// of the server (Write::requests), now that the frames went. Not after a write the server refused.
    virtual void carriedOut(const ServerStreamState::Write& write, uint32_t frames) noexcept = 0;

protected:
    ~ServerBuffer() = default;
};

/// What writeRendered() did.
struct RenderedWrites {
    /// Frames of what was to be written that were not.
    uint64_t unwritten = 0;
    /// It stopped short: the engine had less rendered than asked, or the state dropped its frames (held back for a
    /// rewrite's new audio, or too late for their place). Worth trying again soon.
    bool shortOfFrames = false;
    /// The server refused a write: the stream no longer plays.
    bool refused = false;
};

/// Takes what the engine has rendered, as much as `state` writes when the server asks for `requested` frames
/// (ServerStreamState::framesToWrite), and carries out on `server` what `state` says of each piece, on `clock`'s
/// time. New audio is kept aside in `keptAside` (interleaved stereo) until it goes out in one write; no piece is
/// taken that would not fit beside what is kept there. Under the lock that guards `state`; never allocates.
RenderedWrites writeRendered(ServerStreamState& state, AudioDevice::Client& engine, ServerBuffer& server,
                             std::span<float> keptAside, uint64_t requested, const TickClock& clock) noexcept;

} // namespace PlivonKit
