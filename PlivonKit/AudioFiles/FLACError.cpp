#include "PlivonKit/AudioFiles/FLACError.h"

namespace PlivonKit {

std::string FLACError::typeName() const
{
    switch (case_) {
    case Case::initFailed: return "FLACError.initFailed";
    case Case::metadataProcessingFailed: return "FLACError.metadataProcessingFailed";
    case Case::seekFailed: return "FLACError.seekFailed";
    case Case::decodingError: return "FLACError.decodingError";
    case Case::readFailed: return "FLACError.readFailed";
    case Case::decoderAllocationFailed: return "FLACError.decoderAllocationFailed";
    case Case::missingStreamInfo: return "FLACError.missingStreamInfo";
    case Case::invalidStreamInfo: return "FLACError.invalidStreamInfo";
    }
    return "FLACError";
}

} // namespace PlivonKit
