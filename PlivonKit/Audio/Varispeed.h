#pragma once
// The rate stage of the audio graph: plays its input faster or slower, pitch following speed like a turntable, and
// converts the input's sample rate to the device's in the same step. The rate can be set from any thread; the
// render thread reads it once per render cycle.
//
// Lifecycle: the engine configures it when it starts (input and output rates, channels), renders through it on the
// render thread, and resets it when the player node stops or the engine restarts. With rate 1 and equal rates the
// converter is bypassed and samples pass unchanged.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace PlivonKit {

class Varispeed {
public:
    /// How the sample rate is converted.
    enum class Converter {
        sinc,        ///< libsamplerate's band-limited converter: what the device hears
        exactLinear, ///< linear interpolation with exact frame counts (tests): after n output frames at a steady
                     ///< step s = input rate × rate ÷ output rate, exactly ⌈n·s⌉ input frames have been taken
    };

    static constexpr float minimumRate = 0.25f;
    static constexpr float maximumRate = 4.0f;

    Varispeed();
    ~Varispeed();
    Varispeed(const Varispeed&) = delete;
    Varispeed& operator=(const Varispeed&) = delete;

    /// The playback rate, initially 1.
    float rate() const { return rate_.load(std::memory_order_relaxed); }
    /// Sets the rate, clamped to minimumRate...maximumRate; a value that is not a number is ignored.
    void setRate(float rate);

private:
    friend class AudioEngine;

    /// Where the stage takes its input from: fills `frames` interleaved frames of the input's channels.
    class Input {
    public:
        virtual void pull(float* interleaved, uint32_t frames) noexcept = 0;

    protected:
        ~Input() = default;
    };

    struct SincState;

    /// Prepares for rendering (allocates); the engine calls it before its render thread starts. Throws
    /// AudioEngineError when the converter cannot be made.
    void configure(Converter converter, double inputRate, double outputRate, uint32_t channelCount);
    /// Forgets the converter's history and any input it had taken but not yet turned into output.
    void reset() noexcept;
    /// Produces exactly `frames` interleaved output frames. Render side only; never allocates, locks or waits.
    void render(float* interleaved, uint32_t frames, Input& input) noexcept;
    /// The input frames one output frame steps over at the rate set now.
    double step() const noexcept
    {
        return inputRate_ * static_cast<double>(rate_.load(std::memory_order_relaxed)) / outputRate_;
    }
    /// Whether the converter is a filter whose output depends on the frames before (sinc): one that starts fresh
    /// makes its first frames of silence it never had.
    bool filters() const noexcept { return converter_ == Converter::sinc; }
    /// Whether the last render() passed its input straight through, one frame for one.
    bool lastRenderWasDirect() const { return lastRenderDirect_; }
    /// At most how many output frames the last input frame taken by render() comes out later than the end of
    /// that render: what the converter holds (its input chunk and filter).
    uint32_t conversionDelay() const;

    void renderLinear(float* interleaved, uint32_t frames, double step, Input& input) noexcept;
    void renderSinc(float* interleaved, uint32_t frames, double step, Input& input) noexcept;
    /// Empties the sinc converter into the start of `interleaved`; answers the frames it gave.
    uint32_t drainSinc(float* interleaved, uint32_t frames) noexcept;

    std::atomic<float> rate_{1.0f};

    // Render state, touched only by configure/reset/render (the engine keeps those on one thread at a time).
    Converter converter_ = Converter::sinc;
    double inputRate_ = 44100;
    double outputRate_ = 44100;
    uint32_t channelCount_ = 2;
    bool converting_ = false; // the last cycle went through the converter
    bool lastRenderDirect_ = true;
    double lastStep_ = 1;
    std::unique_ptr<SincState> sinc_;
    // exactLinear: `position_` is the input position reached, counted from the frame before `window_` starts;
    // `window_` holds the last two frames taken (history) followed by the frames taken for the current chunk.
    double position_ = 0;
    std::vector<float> window_;
    uint32_t linearChunkInputFrames_ = 0;
};

} // namespace PlivonKit
