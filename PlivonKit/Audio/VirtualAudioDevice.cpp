/*
 * Drives the engine's render graph by hand, with one mutex held for every call. open() throws the
 * failure set by setFailure, or else clears any earlier disconnect and fixes the format. start()
 * keeps the client that render() and readWithoutRendering() call, and close() drops it. While no
 * client is kept, or after a disconnect, both reads answer zero-filled frames.
 */
#include "PlivonKit/Audio/VirtualAudioDevice.h"

#include <algorithm>

#include "PlivonKit/Audio/AudioEngineError.h"

namespace PlivonKit {

VirtualAudioDevice::VirtualAudioDevice(Options options) : options_(options)
{
    // The channel count is forced into 1...2 and the period to at least 1, so render()'s chunk
    // loop always moves forward; for example, a channelCount of 6 becomes 2.
    options_.channelCount = std::clamp<uint32_t>(options_.channelCount, 1, 2);
    options_.framesPerPeriod = std::max<uint32_t>(options_.framesPerPeriod, 1);
}

AudioDevice::Configuration VirtualAudioDevice::open(const AudioFormat& preferred)
{
    std::lock_guard lock(mutex_);
    if (failure_) {
        throw AudioEngineError::startFailed(*failure_);
    }
    lost_.reset();
    // A sampleRate of 0 or less takes the preferred rate, but the channel count is always the
    // device's own.
    format_ = AudioFormat{options_.sampleRate > 0 ? options_.sampleRate : preferred.sampleRate, options_.channelCount};
    return Configuration{*format_, options_.framesPerPeriod};
}

void VirtualAudioDevice::start(Client& client)
{
    std::lock_guard lock(mutex_);
    client_ = &client;
}

void VirtualAudioDevice::close() noexcept
{
    std::lock_guard lock(mutex_);
    client_ = nullptr;
    format_.reset();
}

void VirtualAudioDevice::setFailure(std::optional<std::string> backendText)
{
    std::lock_guard lock(mutex_);
    failure_ = std::move(backendText);
}

void VirtualAudioDevice::disconnect(std::string backendText)
{
    std::lock_guard lock(mutex_);
    // A loss is reported only once per open, and only while a client is started; deviceFailed is
    // called with the mutex still held.
    if (client_ == nullptr || lost_) {
        return;
    }
    lost_ = Failure{.text = std::move(backendText)};
    client_->deviceFailed();
}

AudioDevice::Failure VirtualAudioDevice::failure() const
{
    std::lock_guard lock(mutex_);
    return lost_.value_or(Failure{});
}

std::vector<float> VirtualAudioDevice::render(uint32_t frames)
{
    std::lock_guard lock(mutex_);
    std::vector<float> output(static_cast<size_t>(frames) * options_.channelCount, 0.0f);
    if (client_ == nullptr || lost_) {
        return output;
    }
    // Renders in chunks of at most framesPerPeriod: 600 frames at 256 go as 256, 256 and 88, each
    // rendered, read into its place in the output, then followed by afterRead.
    for (uint32_t done = 0; done < frames;) {
        uint32_t count = std::min(options_.framesPerPeriod, frames - done);
        client_->renderGraph(count);
        client_->readOutput(output.data() + static_cast<size_t>(done) * options_.channelCount, count);
        client_->afterRead();
        done += count;
    }
    return output;
}

std::vector<float> VirtualAudioDevice::readWithoutRendering(uint32_t frames)
{
    std::lock_guard lock(mutex_);
    std::vector<float> output(static_cast<size_t>(frames) * options_.channelCount, 0.0f);
    if (client_ != nullptr && !lost_) {
        client_->readOutput(output.data(), frames);
        client_->afterRead();
    }
    return output;
}

bool VirtualAudioDevice::isStarted() const
{
    std::lock_guard lock(mutex_);
    return client_ != nullptr;
}

std::optional<AudioFormat> VirtualAudioDevice::format() const
{
    std::lock_guard lock(mutex_);
    return format_;
}

} // namespace PlivonKit
