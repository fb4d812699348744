/*
 * Plays through PortAudio's default output device in 32-bit float, with two channels or one when
 * the device has only one. open() picks the device and the rate and keeps them in a Session;
 * start() builds a PortAudioStream from it, which opens and starts the stream and stops and closes
 * it when destroyed; close() drops the Session and with it the stream. The library is initialised
 * once per process under a mutex. The callback hands each period to the client's readOutput and
 * counts output underflows into an atomic the device owns.
 */
#include "PlivonKit/Audio/PortAudioDevice.h"

#include <portaudio.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>

#include "PlivonKit/Audio/AudioEngineError.h"

namespace PlivonKit {

namespace {

// The period size reported to the engine in the Configuration and asked of Pa_OpenStream.
constexpr unsigned long framesPerCallback = 512;

std::string portAudioText(PaError error)
{
    // For a host error, the host API's own text is more specific than PortAudio's generic one.
    if (error == paUnanticipatedHostError) {
        if (const PaHostErrorInfo* info = Pa_GetLastHostErrorInfo(); info != nullptr && info->errorText != nullptr) {
            return std::string("PortAudio: ") + info->errorText;
        }
    }
    return std::string("PortAudio: ") + Pa_GetErrorText(error);
}

// PortAudio initialised once per process, on first use, and never terminated: initialising probes every host API and
// device (slow, and noisy on stderr), and must not race another thread's. A failure is tried again next time.
std::atomic<int> initializations{0};

void initializePortAudioOnce()
{
    static std::mutex mutex;
    static bool initialized = false;
    std::lock_guard lock(mutex);
    if (initialized) {
        return;
    }
    // Counts attempts, failed ones included; libraryInitializations reports it.
    initializations.fetch_add(1);
    if (PaError error = Pa_Initialize(); error != paNoError) {
        throw AudioEngineError::deviceUnavailable(portAudioText(error));
    }
    // Set only on success, so a failed attempt is made again on the next open.
    initialized = true;
}

// What the callback reaches: the engine, and the count of the output's underflows.
struct CallbackTarget {
    AudioDevice::Client& client;
    std::atomic<uint64_t>& underflows;
};

// Runs on PortAudio's real-time thread: copy out of the ring and count an underflow, nothing else.
int renderCallback(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                   PaStreamCallbackFlags flags, void* userData) noexcept
{
    auto* target = static_cast<CallbackTarget*>(userData);
    if ((flags & paOutputUnderflow) != 0) {
        target->underflows.fetch_add(1, std::memory_order_relaxed);
    }
    target->client.readOutput(static_cast<float*>(output), static_cast<uint32_t>(frames));
    // paContinue keeps the stream running until it is stopped.
    return paContinue;
}

// An open PortAudio stream.
class PortAudioStream {
public:
    PortAudioStream(const PaStreamParameters& parameters, double sampleRate, AudioDevice::Client& client,
                    std::atomic<uint64_t>& underflows)
        : target_{client, underflows}
    {
        // Output only, with no input parameters; target_ lives in this object, whose destructor
        // stops the stream before target_ goes.
        PaError error = Pa_OpenStream(&stream_, nullptr, &parameters, sampleRate, framesPerCallback, paNoFlag,
                                      &renderCallback, &target_);
        if (error != paNoError) {
            throw AudioEngineError::deviceUnavailable(portAudioText(error));
        }
    }
    ~PortAudioStream()
    {
        Pa_StopStream(stream_); // returns once the last callback has finished
        Pa_CloseStream(stream_);
    }
    PortAudioStream(const PortAudioStream&) = delete;
    PortAudioStream& operator=(const PortAudioStream&) = delete;

    void start()
    {
        if (PaError error = Pa_StartStream(stream_); error != paNoError) {
            throw AudioEngineError::deviceUnavailable(portAudioText(error));
        }
    }
    /// The output latency PortAudio reports, in seconds (0 when it reports none).
    double outputLatency() const
    {
        const PaStreamInfo* info = Pa_GetStreamInfo(stream_);
        // A missing stream info or a non-positive latency both read as 0.
        return info != nullptr && info->outputLatency > 0 ? info->outputLatency : 0;
    }

private:
    CallbackTarget target_;
    PaStream* stream_ = nullptr;
};

} // namespace

struct PortAudioDevice::Session {
    PaStreamParameters parameters{};
    double sampleRate = 0;
    std::string deviceName;
    std::optional<PortAudioStream> stream;
};

PortAudioDevice::PortAudioDevice() = default;

PortAudioDevice::~PortAudioDevice() { close(); }

std::string PortAudioDevice::name() const
{
    return session_ ? "PortAudio: " + session_->deviceName : std::string("PortAudio");
}

AudioDevice::Configuration PortAudioDevice::open(const AudioFormat& preferred)
{
    // Opening again first drops any earlier session and its stream.
    close();
    initializePortAudioOnce();
    auto session = std::make_unique<Session>();
    PaDeviceIndex device = Pa_GetDefaultOutputDevice();
    const PaDeviceInfo* info = device == paNoDevice ? nullptr : Pa_GetDeviceInfo(device);
    if (info == nullptr) {
        throw AudioEngineError::deviceUnavailable("PortAudio: no default output device");
    }
    if (info->maxOutputChannels < 1) {
        throw AudioEngineError::deviceUnavailable("PortAudio: the default device has no output channels");
    }
    session->deviceName = info->name != nullptr ? info->name : "";
    session->parameters.device = device;
    // At most two channels are used: a device with 8 outputs gets 2, a mono one gets 1.
    session->parameters.channelCount = std::min(info->maxOutputChannels, 2);
    session->parameters.sampleFormat = paFloat32;
    // The device's high default latency asks for larger buffers.
    session->parameters.suggestedLatency = info->defaultHighOutputLatency;
    session->parameters.hostApiSpecificStreamInfo = nullptr;
    // Playing at the disc's own rate spares a conversion; otherwise the device's rate and the graph converts.
    session->sampleRate = Pa_IsFormatSupported(nullptr, &session->parameters, preferred.sampleRate) == paFormatIsSupported
                              ? preferred.sampleRate
                              : info->defaultSampleRate;
    Configuration configuration{
        AudioFormat{session->sampleRate, static_cast<uint32_t>(session->parameters.channelCount)}, framesPerCallback};
    session_ = std::move(session);
    return configuration;
}

void PortAudioDevice::start(Client& client)
{
    if (!session_) {
        throw AudioEngineError::deviceUnavailable("PortAudio: the output was not opened");
    }
    // Any earlier stream is stopped before a new one calls into the client.
    session_->stream.reset();
    underflows_.store(0, std::memory_order_relaxed);
    session_->stream.emplace(session_->parameters, session_->sampleRate, client, underflows_);
    try {
        session_->stream->start();
    } catch (...) {
        // A stream that opened but failed to start is closed before the error goes on.
        session_->stream.reset();
        throw;
    }
    // Seconds times the rate, capped at 1e9 before the cast: 0.1 s at 48000 Hz gives 4800 frames.
    latencyFrames_.store(static_cast<uint32_t>(std::min(session_->stream->outputLatency() * session_->sampleRate, 1e9)),
                         std::memory_order_relaxed);
}

// Destroying the session destroys its stream, which stops and closes it.
void PortAudioDevice::close() noexcept { session_.reset(); }

int PortAudioDevice::libraryInitializations() { return initializations.load(); }

} // namespace PlivonKit
