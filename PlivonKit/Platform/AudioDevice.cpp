/*
 * Picks the output device from the PLIVON_AUDIO_DEVICE environment variable: exactly "null" gives
 * a null device; any other value, or none, gives PortAudio.
 */
#include "PlivonKit/Platform/AudioDevice.h"

#include <cstdlib>
#include <string_view>

#include "PlivonKit/Platform/NullAudioDevice.h"
#include "PlivonKit/Platform/PortAudioDevice.h"

namespace PlivonKit {

std::shared_ptr<AudioDevice> AudioDevice::makeDefault()
{
    const char* choice = std::getenv("PLIVON_AUDIO_DEVICE");
    if (choice != nullptr && std::string_view(choice) == "null") {
        return std::make_shared<NullAudioDevice>();
    }
    return std::make_shared<PortAudioDevice>();
}

} // namespace PlivonKit
