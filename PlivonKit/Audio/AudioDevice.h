#pragma once
// The end of the audio graph: an output that takes interleaved float32 frames from the engine.
//
// Lifecycle: open() (learn the format), start() (the device begins reading from its client), close() (no client call
// runs after it returns). A device paced by a clock reads on a thread of its own (PortAudio's real-time callback,
// the null device's timer, libpulse's loop) and the engine renders ahead of it on a render thread; a hand-paced
// device (the virtual one in tests) renders the graph and reads it on the thread of whoever drives it, with no render
// thread at all.
//
// Who calls what:
// - the engine's owner's thread: open(), start(), close(), and the commands below (pause, resume, flush, drain,
//   setVolume, rewrite) when the owner pauses, plays, changes the volume or the rate;
// - the engine's notifier thread and the thread that starts or stops the node playing (the buffering engine's
//   scheduling queue): the same commands, when the ring holds the new audio after a stop or the node stops;
// - the engine's render thread: only latencyFrames() and heardFrames(), which must be real-time safe;
// - the device's own thread: the Client's methods, and nothing of the device's own API. A device may also call
//   them from a command or from start(), on the caller's thread (a sound server's resume writes what the ring holds
//   and its rewrite may ask the engine to render again; either, or its start(), may find the server gone and say
//   so), provided it never runs two of them at once: the ring has one reader.
// The engine calls the commands one at a time (under its output lock); they may come from any of those threads
// between start() and close(), and also before start().

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "PlivonKit/Audio/Varispeed.h"
#include "PlivonKit/Platform/AudioFormat.h"

namespace PlivonKit {

class AudioDevice {
public:
    /// What a device reads from: the engine.
    class Client {
    public:
        /// Real-time safe: copies `frames` interleaved frames of the device format into `interleaved`, with silence
        /// for whatever the graph has not rendered yet. Never allocates, locks, logs or waits.
        virtual void readOutput(float* interleaved, uint32_t frames) noexcept = 0;
        /// Hand-paced devices only: renders exactly `frames` frames of the graph, on the caller's thread, ready for
        /// the next readOutput().
        virtual void renderGraph(uint32_t frames) noexcept = 0;
        /// Hand-paced devices only: after a readOutput(), lets the completions of what has now been heard run.
        virtual void afterRead() noexcept = 0;
        /// What readAvailable() took. The engine numbers the frames it renders (output frames, from 0 at each start);
        /// frames it dropped unread are skipped, so numbers only grow.
        struct Taken {
            uint32_t frames = 0;
            /// The number of the first frame taken.
            uint64_t firstFrame = 0;
            /// When these frames begin the new audio a rewrite asked for: the output frame from which on they replace
            /// what the device holds (see AudioDevice::rewrite), and which request to render again (rewriteFrom's
            /// answer) they answer: two requests may name the same frame.
            std::optional<uint64_t> replaces;
            uint64_t request = 0;
        };
        /// Real-time safe, for devices that can leave part of a request open (a sound server, which keeps a buffer
        /// of its own): copies up to `frames` frames the graph has rendered and says which; never pads with silence.
        virtual Taken readAvailable(float* interleaved, uint32_t frames) noexcept = 0;
        /// After AudioDevice::rewrite(), on the device's thread (or within the rewrite() call): what the device holds
        /// from output frame `frame` on is to be replaced. The engine
        /// renders again from the audio of that frame on, and the first frames it renders come with Taken::replaces
        /// and Taken::request set to the number this answers (requests are numbered from 1). Only the newest request
        /// is rendered. Real-time safe.
        virtual uint64_t rewriteFrom(uint64_t frame) noexcept = 0;
        /// The device's latency changed while it read nothing (a pause took effect): lets the render side count
        /// what has now been heard. Real-time safe.
        virtual void latencyChanged() noexcept = 0;
        /// After pause(), on a device that learns where it stopped only later (AudioDevice::settlesPausesLater): it
        /// has, and heardFrames() says it, to the frame, until the device plays again. From the device's thread, or
        /// within pause(); real-time safe.
        virtual void pauseSettled() noexcept = 0;
        /// The device failed and will play nothing more (the sound server, or its output, went away); failure() says
        /// why. Once, from the device's thread or from within one of its commands or start() on the caller's thread
        /// (where the device found the failure); real-time safe, and safe under the engine's output lock, which the
        /// commands are called under. The engine tells its owner, on its notifier thread.
        virtual void deviceFailed() noexcept = 0;

    protected:
        ~Client() = default;
    };

    enum class Pacing {
        clock, ///< reads on its own schedule; the engine renders ahead on a render thread
        hand,  ///< read only when its owner says so; the owner's thread renders the graph
    };

    /// What an opened device plays: interleaved float32 at `format` (1 or 2 channels), read `framesPerPeriod` at a
    /// time (a typical count; a callback may ask for fewer or more). The engine renders ahead into a ring of at least
    /// four periods, and of at least `ringFrames` where a device wants to be handed more at once.
    struct Configuration {
        AudioFormat format;
        uint32_t framesPerPeriod = 512;
        uint32_t ringFrames = 0;
    };

    /// The kinds of device the default choice knows.
    enum class Kind {
        soundServer, ///< PulseAudioDevice
        portAudio,   ///< PortAudioDevice
        null,        ///< NullAudioDevice
        other,       ///< anything else (tests)
    };

    /// What went wrong once a device failed.
    struct Failure {
        /// The sound server still answers, but the output it played to went away and none is left (its last sink):
        /// the server did not stop answering, and the owner says so.
        bool outputGone = false;
        /// In the backend's words.
        std::string text;
    };

    /// How an engine comes by its device each time it starts from stopped: given the device it played through last
    /// (absent the first time) and whether that one still runs, the device to play through now (the same one to
    /// keep it).
    using Choice = std::function<std::shared_ptr<AudioDevice>(const std::shared_ptr<AudioDevice>& current,
                                                              bool running)>;

    virtual ~AudioDevice() = default;

    /// The environment's choice, made again each time: the device PLIVON_AUDIO_DEVICE names (pulse, portaudio or
    /// null, for headless runs), kept for good; unset, the sound server through libpulse whenever one answers (a
    /// running one is kept without asking), else PortAudio (ALSA), with a log line saying which. So a player started
    /// before the desktop's sound server uses it once it answers.
    static Choice defaultChoice();
    /// Always `device`: a device handed in is kept as it is.
    static Choice fixedChoice(std::shared_ptr<AudioDevice> device);

    /// A short name for log lines ("PortAudio: HDA Intel PCH", "null").
    virtual std::string name() const = 0;
    virtual Kind kind() const { return Kind::other; }
    virtual Pacing pacing() const { return Pacing::clock; }
    /// The rate converter the graph should use in front of this device.
    virtual Varispeed::Converter converter() const { return Varispeed::Converter::sinc; }
    /// Frames the device has read but not yet played out (its own buffer and what lies beyond it), as far as it
    /// knows. Real-time safe; the render side asks it to tell when a frame has been heard.
    virtual uint32_t latencyFrames() const noexcept { return 0; }
    /// The output frames played out so far (see Client::Taken), for a device that knows which frame it plays from
    /// what it took; absent otherwise, and then latencyFrames() tells. Real-time safe.
    virtual std::optional<uint64_t> heardFrames() const noexcept { return std::nullopt; }

    /// Opens the device, preferring `preferred`'s sample rate. Throws AudioEngineError with the backend's text.
    virtual Configuration open(const AudioFormat& preferred) = 0;
    /// Begins reading from `client`, which stays valid until close(). Throws AudioEngineError.
    virtual void start(Client& client) = 0;
    /// Stops reading and closes; no call into the client runs after it returns. Harmless when not open.
    virtual void close() noexcept = 0;

    // Pausing. The engine calls these one at a time from the threads named above, also before start() (the device
    // then starts paused). A device that cannot stop asking leaves them empty: it goes on calling
    // readOutput(), which then gives silence and takes nothing.
    /// Stops playing the client's frames at once and takes none, keeping what the device holds, so that resume()
    /// plays on from the next frame, without a gap or a repeat.
    virtual void pause() noexcept {}
    /// Whether the device learns which frame it stopped at only a while after pause() (a sound server, from its
    /// answer to the cork): it then calls Client::pauseSettled() once it has, unless it plays again or fails first.
    /// A device that answers false knows it when pause() returns.
    virtual bool settlesPausesLater() const { return false; }
    virtual void resume() noexcept {}
    /// While paused: drops what the device holds and has not played (the graph's audio before a seek or a stop).
    virtual void flush() noexcept {}
    /// Takes nothing more from the client, plays out what the device holds, then pauses by itself as pause() would
    /// have (the end of the audio). pause() or resume() meanwhile cuts it short. Answers false when the device
    /// cannot; the engine then pauses it.
    virtual bool drain() noexcept { return false; }
    /// Plays at `volume` (0...1) from now on, applied after everything the device holds, so that it is heard at
    /// once; answers false when the device cannot, and the engine scales what the device reads instead.
    virtual bool setVolume(float /*volume*/) noexcept { return false; }
    /// Whether the device can replace what it holds and has not played (a sound server's buffer) while it plays:
    /// then a new rate is heard from the frame being heard without stopping the sound (see rewrite()).
    virtual bool canRewrite() const { return false; }
    /// Replaces what the device holds beyond the frames it is about to play with new audio, on its own thread and
    /// without stopping: it tells the client from which output frame (Client::rewriteFrom) and writes the frames that
    /// come with Taken::replaces over what it holds from there. Never waits. Owner's thread.
    virtual void rewrite() noexcept {}
    /// What went wrong after deviceFailed(); an empty text otherwise.
    virtual Failure failure() const { return {}; }
};

} // namespace PlivonKit
