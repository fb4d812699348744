#include "PlivonKit/Audio/AudioDevice.h"

#include <cstdlib>
#include <string_view>

#include "PlivonKit/Audio/NullAudioDevice.h"
#include "PlivonKit/Audio/PortAudioDevice.h"
#include "PlivonKit/Audio/PulseAudioDevice.h"
#include "PlivonKit/Platform/Logger.h"

namespace PlivonKit {

std::shared_ptr<AudioDevice> AudioDevice::makeDefault()
{
    const Logger logger = Logger::kit("AudioEngine");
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
        logger.log(LogLevel::error, [&] {
            return "PLIVON_AUDIO_DEVICE=" + std::string(choice) +
                   " names no output (pulse, portaudio or null); the default is used.";
        });
    }
    // The desktop's sound server, natively; ALSA through PortAudio where none answers (ALSA would route to a
    // server through its pulse plugin, which does not keep up).
    if (PulseAudioDevice::serverAnswers()) {
        return std::make_shared<PulseAudioDevice>();
    }
    logger.info("No sound server answers; playing through PortAudio (ALSA).");
    return std::make_shared<PortAudioDevice>();
}

} // namespace PlivonKit
