#include "PlivonKit/Playback/AudioDiscPlayerError.h"

namespace PlivonKit {

std::optional<std::string> AudioDiscPlayerError::errorDescription() const
{
    return value_ == noError ? "No Error" : "Dummy";
}

std::string AudioDiscPlayerError::typeName() const
{
    return value_ == noError ? "AudioDiscPlayerError.noError" : "AudioDiscPlayerError.dummy";
}

} // namespace PlivonKit
