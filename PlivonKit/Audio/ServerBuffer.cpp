/*
 * Moves the engine's rendered frames to the server in pieces, each no larger than what still fits
 * in keptAside beside the frames gathered there, and does on the server what the state's verdict
 * says: drop, gather aside, write at a position, or append. It stops at the first short read, drop
 * or refused write, and reports the frames left unwritten.
 */
#include "PlivonKit/Audio/ServerBuffer.h"

#include <algorithm>

namespace PlivonKit {

RenderedWrites writeRendered(ServerStreamState& state, AudioDevice::Client& engine, ServerBuffer& server,
                             std::span<float> keptAside, uint64_t requested, const TickClock& clock) noexcept
{
    using Kind = ServerStreamState::Write::Kind;
    RenderedWrites result;
    uint64_t frames = state.framesToWrite(requested, clock.now());
    // Two floats per stereo frame: 4096 floats keep 2048 frames.
    const auto keepable = static_cast<uint32_t>(keptAside.size() / 2);
    while (frames > 0) {
        // Never more than can be kept aside with the new audio gathered so far (see ServerStreamState::offer).
        auto room = static_cast<uint32_t>(std::min<uint64_t>(frames, keepable - state.keptFrames()));
        float* data = server.beginWrite(room);
        if (data == nullptr) {
            break;
        }
        const AudioDevice::Client::Taken taken = engine.readAvailable(data, room);
        if (taken.frames == 0) {
            server.cancelWrite();
            result.shortOfFrames = true;
            break;
        }
        const ServerStreamState::Write write = state.offer(taken, clock.now());
        if (write.kind == Kind::drop) {
            server.cancelWrite();
            // Dropped frames still go through carriedOut, so the requests the verdict carries are
            // made.
            server.carriedOut(write, taken.frames);
            result.shortOfFrames = true;
            break;
        }
        bool roomOpen = true;
        // The frames land after the write.kept frames already gathered, at float write.kept * 2;
        // the server's room is cancelled and any write goes out from keptAside.
        if (write.kind == Kind::keep || write.kept > 0) {
            // Kept aside with the new audio gathered so far; it goes out in one write.
            std::copy_n(data, static_cast<size_t>(taken.frames) * 2,
                        keptAside.begin() + static_cast<ptrdiff_t>(write.kept) * 2);
            server.cancelWrite();
            roomOpen = false;
            data = keptAside.data();
        }
        if (write.kind != Kind::keep &&
            !server.write(data, write.kept + taken.frames,
                          write.kind == Kind::at ? std::optional(write.position) : std::nullopt)) {
            if (roomOpen) {
                server.cancelWrite();
            }
            result.refused = true;
            break;
        }
        server.carriedOut(write, taken.frames);
        frames -= taken.frames;
        if (taken.frames < room) {
            result.shortOfFrames = true;
            break;
        }
    }
    result.unwritten = frames;
    return result;
}

} // namespace PlivonKit
