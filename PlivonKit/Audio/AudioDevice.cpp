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

/// The desktop's sound server, natively, when it answers; ALSA through PortAudio where none does (ALSA would route
/// to a server through its pulse plugin, which does not keep up). Keeps `current` when it is of the kind chosen.
std::shared_ptr<AudioDevice> serverOrPortAudio(const std::shared_ptr<AudioDevice>& current, bool running)
{
    const Logger logger = Logger::kit("AudioEngine");
    auto* pulse = dynamic_cast<PulseAudioDevice*>(current.get());
    if (pulse != nullptr && running) {
        return current; // it plays: the server answers (or its failure is on its way)
    }
    if (PulseAudioDevice::serverAnswers()) {
        logger.info("The sound server answers; playing through it.");
        return pulse != nullptr ? current : std::make_shared<PulseAudioDevice>();
    }
    logger.info("No sound server answers; playing through PortAudio (ALSA).");
    return dynamic_cast<PortAudioDevice*>(current.get()) != nullptr ? current : std::make_shared<PortAudioDevice>();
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
