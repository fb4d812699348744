#include "PlivonKit/Audio/Varispeed.h"

#include <samplerate.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "PlivonKit/Audio/AudioEngineError.h"

namespace PlivonKit {

namespace {

// Output frames per step of the exact linear converter; bounds the input it takes at once.
constexpr uint32_t linearChunkFrames = 64;
// Input frames the sinc converter asks for at a time.
constexpr uint32_t sincInputChunkFrames = 128;
// libsamplerate's limit on the ratio of output to input rate; the same bound keeps the linear window small.
constexpr double maximumStep = 256;

// Owns one libsamplerate converter in callback mode.
class SampleRateConverter {
public:
    SampleRateConverter(int type, uint32_t channelCount, src_callback_t callback, void* context)
    {
        int error = 0;
        state_ = src_callback_new(callback, type, static_cast<int>(channelCount), &error, context);
        if (state_ == nullptr) {
            throw AudioEngineError::startFailed(std::string("libsamplerate: ") + src_strerror(error));
        }
    }
    ~SampleRateConverter() { src_delete(state_); }
    SampleRateConverter(const SampleRateConverter&) = delete;
    SampleRateConverter& operator=(const SampleRateConverter&) = delete;

    SRC_STATE* get() const { return state_; }

private:
    SRC_STATE* state_ = nullptr;
};

} // namespace

struct Varispeed::SincState {
    SincState(int type, uint32_t channelCount)
        : input(static_cast<size_t>(sincInputChunkFrames) * channelCount),
          converter(type, channelCount, &SincState::supply, this)
    {
    }

    // libsamplerate asks for more input: one chunk from the graph, or none while draining (end of input).
    static long supply(void* context, float** data) noexcept
    {
        auto* self = static_cast<SincState*>(context);
        if (self->draining || self->source == nullptr) {
            return 0;
        }
        try {
            self->source->pull(self->input.data(), sincInputChunkFrames);
        } catch (...) {
            return 0;
        }
        *data = self->input.data();
        return sincInputChunkFrames;
    }

    // libsamplerate keeps a pointer into this between reads, so it is never reallocated.
    std::vector<float> input;
    Input* source = nullptr;
    bool draining = false;
    double lastRatio = 1;
    SampleRateConverter converter;
};

Varispeed::Varispeed() = default;
Varispeed::~Varispeed() = default;

void Varispeed::setRate(float rate)
{
    if (std::isnan(rate)) {
        return;
    }
    rate_.store(std::clamp(rate, minimumRate, maximumRate), std::memory_order_relaxed);
}

void Varispeed::configure(Converter converter, double inputRate, double outputRate, uint32_t channelCount)
{
    double largestStep = inputRate * maximumRate / outputRate;
    double smallestStep = inputRate * minimumRate / outputRate;
    if (!(largestStep <= maximumStep && smallestStep >= 1 / maximumStep)) {
        throw AudioEngineError::unsupportedFormat(AudioFormat{inputRate, channelCount});
    }
    converter_ = converter;
    inputRate_ = inputRate;
    outputRate_ = outputRate;
    channelCount_ = channelCount;
    sinc_.reset();
    window_.clear();
    if (converter == Converter::sinc) {
        // When the device plays the input's own rate the converter only runs while the rate is not 1, an effect
        // that already changes pitch: its fastest filter (flat to 80 % of the band, 97 dB signal to noise) costs
        // less than half of the medium one. A device at another rate hears everything through the converter, so
        // that gets the medium filter (flat to 90 %, the same noise floor).
        int type = inputRate == outputRate ? SRC_SINC_FASTEST : SRC_SINC_MEDIUM_QUALITY;
        sinc_ = std::make_unique<SincState>(type, channelCount);
    } else {
        linearChunkInputFrames_ = static_cast<uint32_t>(std::ceil(linearChunkFrames * largestStep)) + 1;
        window_.assign(static_cast<size_t>(linearChunkInputFrames_ + 2) * channelCount, 0.0f);
    }
    reset();
}

void Varispeed::reset() noexcept
{
    converting_ = false;
    position_ = 0;
    std::fill(window_.begin(), window_.end(), 0.0f);
    if (sinc_) {
        src_reset(sinc_->converter.get());
        sinc_->draining = false;
    }
}

void Varispeed::render(float* interleaved, uint32_t frames, Input& input) noexcept
{
    double step = inputRate_ * static_cast<double>(rate_.load(std::memory_order_relaxed)) / outputRate_;
    lastStep_ = step;
    lastRenderDirect_ = step == 1.0 && !converting_;
    if (step == 1.0) {
        uint32_t done = 0;
        if (converting_) {
            // Hand on what the converter still holds, so leaving a rate change loses no audio already taken.
            done = sinc_ ? drainSinc(interleaved, frames) : 0;
            reset();
        }
        input.pull(interleaved + static_cast<size_t>(done) * channelCount_, frames - done);
        return;
    }
    if (!converting_) {
        reset();
        converting_ = true;
    }
    if (converter_ == Converter::sinc) {
        renderSinc(interleaved, frames, step, input);
    } else {
        renderLinear(interleaved, frames, step, input);
    }
}

uint32_t Varispeed::conversionDelay() const
{
    if (lastRenderDirect_ || converter_ == Converter::exactLinear) {
        return 0; // the linear converter's last output frame is its last input frame
    }
    // The converter takes its input a chunk ahead and its filter reaches about 50 input frames (at least as many
    // at the output rate when slowing down) to either side; a margin on top only delays a report by a few frames.
    double step = std::max(lastStep_, 1.0 / maximumStep);
    double frames = (sincInputChunkFrames + 64.0 * std::max(1.0, step)) / step + 64.0;
    return static_cast<uint32_t>(std::ceil(std::min(frames, 1.0e6)));
}

void Varispeed::renderSinc(float* interleaved, uint32_t frames, double step, Input& input) noexcept
{
    sinc_->source = &input;
    sinc_->lastRatio = 1 / step;
    long made = src_callback_read(sinc_->converter.get(), sinc_->lastRatio, frames, interleaved);
    sinc_->source = nullptr;
    made = std::clamp<long>(made, 0, frames);
    std::fill(interleaved + static_cast<size_t>(made) * channelCount_,
              interleaved + static_cast<size_t>(frames) * channelCount_, 0.0f);
}

uint32_t Varispeed::drainSinc(float* interleaved, uint32_t frames) noexcept
{
    sinc_->draining = true;
    long made = src_callback_read(sinc_->converter.get(), sinc_->lastRatio, frames, interleaved);
    sinc_->draining = false;
    return static_cast<uint32_t>(std::clamp<long>(made, 0, frames));
}

void Varispeed::renderLinear(float* interleaved, uint32_t frames, double step, Input& input) noexcept
{
    // Output frame k reads the input at position P(k+1) - 1, where P(n) is the sum of the first n steps; taking
    // input only up to frame ⌈P(k+1)⌉ makes the count exact. At the start of each chunk position_ is rebased so that
    // the frames taken so far end at 0: window_ then holds frames -2 and -1 followed by the chunk's new ones.
    const size_t channels = channelCount_;
    for (uint32_t done = 0; done < frames;) {
        uint32_t count = std::min(linearChunkFrames, frames - done);
        double end = position_;
        for (uint32_t k = 0; k < count; ++k) {
            end += step;
        }
        auto needed = static_cast<uint32_t>(std::max(0.0, std::ceil(end)));
        needed = std::min(needed, linearChunkInputFrames_);
        input.pull(window_.data() + 2 * channels, needed);
        float* out = interleaved + done * channels;
        for (uint32_t k = 0; k < count; ++k) {
            position_ += step;
            double target = position_ - 1;
            double whole = std::floor(target);
            auto fraction = static_cast<float>(target - whole);
            auto index = static_cast<size_t>(std::clamp(whole + 2, 0.0, static_cast<double>(needed + 1)));
            if (index == needed + 1) {
                fraction = 0.0f; // the last frame taken; nothing lies beyond it yet
            }
            const float* a = window_.data() + index * channels;
            for (size_t c = 0; c < channels; ++c) {
                out[k * channels + c] = fraction == 0.0f ? a[c] : a[c] + (a[c + channels] - a[c]) * fraction;
            }
        }
        // Keep the last two frames taken as history and rebase.
        std::memmove(window_.data(), window_.data() + static_cast<size_t>(needed) * channels, 2 * channels * sizeof(float));
        position_ -= needed;
        done += count;
    }
}

} // namespace PlivonKit
