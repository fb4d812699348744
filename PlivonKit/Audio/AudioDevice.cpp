#include "PlivonKit/Audio/AudioDevice.h"

#include <cstdlib>
#include <optional>
#include <string_view>

#include "PlivonKit/Audio/NullAudioDevice.h"
#include "PlivonKit/Audio/PortAudioDevice.h"
#include "PlivonKit/Audio/PulseAudioDevice.h"
#include "PlivonKit/Platform/Logger.h"

namespace PlivonKit {

namespace {

/// The device PLIVON_AUDIO_DEVICE names; absent when it names none (and a line says so when it names no device).
std::optional<std::shared_ptr<AudioDevice>> namedDevice()
{
    std::string_view choice;
    if (const char* value = std::getenv("PLIVON_AUDIO_DEVICE")) {
        choice = value;
    }
    if (choice == "null") {
        return std::make_shared<NullAudioDevice>();
    }
    if (choice == "pulse") {
        return std::make_shared<PulseAudioDevice>();
    }
    if (choice == "portaudio") {
        return std::make_shared<PortAudioDevice>();
    }
    if (!choice.empty()) {
        Logger::kit("AudioEngine").log(LogLevel::error, [&] {
            return "PLIVON_AUDIO_DEVICE=" + std::string(choice) +
                   " names no output (pulse, portaudio or null); the default is used.";
        });
    }
    return std::nullopt;
}

/// The desktop's sound server, natively, when one listens; ALSA through PortAudio where none does (ALSA would route
/// to a server through its pulse plugin, which does not keep up). Keeps `current` when it is of the kind chosen. Asks
/// only whether the server's socket takes a connection, which a local server's does at once, busy or not: a server
/// that then does not answer is the device's to report.
std::shared_ptr<AudioDevice> serverOrPortAudio(const std::shared_ptr<AudioDevice>& current, bool running)
{
    const Logger logger = Logger::kit("AudioEngine");
    const AudioDevice::Kind kind = current ? current->kind() : AudioDevice::Kind::other;
    if (kind == AudioDevice::Kind::soundServer && running) {
        return current; // it plays: the server answers (or its failure is on its way)
    }
    if (PulseAudioDevice::serverListens()) {
        logger.info("The sound server answers; playing through it.");
        return kind == AudioDevice::Kind::soundServer ? current : std::make_shared<PulseAudioDevice>();
    }
    logger.info("No sound server answers; playing through PortAudio (ALSA).");
    return kind == AudioDevice::Kind::portAudio ? current : std::make_shared<PortAudioDevice>();
}

} // namespace

AudioDevice::Choice AudioDevice::defaultChoice()
{
    if (auto named = namedDevice()) {
        return fixedChoice(*named);
    }
    return &serverOrPortAudio;
}

AudioDevice::Choice AudioDevice::fixedChoice(std::shared_ptr<AudioDevice> device)
{
    return [device = std::move(device)](const std::shared_ptr<AudioDevice>&, bool) { return device; };
}

} // namespace PlivonKit
