#include "PlivonKit/Disc/AudioDiscDataError.h"

namespace PlivonKit {

namespace {

struct KindTexts {
    std::string_view name;
    std::optional<std::string_view> description;
    std::optional<std::string_view> reason;
};

KindTexts textsOf(AudioDiscDataError::Kind kind)
{
    using Kind = AudioDiscDataError::Kind;
    constexpr std::string_view creation = AudioDiscDataError::discAudioDataCreationErrorString;
    switch (kind) {
    case Kind::dummy: return {"dummy", "Dummy Error", std::nullopt};
    case Kind::UnknownError: return {"UnknownError", "Unknown Error", std::nullopt};
    case Kind::outOfRangeFrameSeeking: return {"outOfRangeFrameSeeking", std::nullopt, std::nullopt};
    case Kind::invalidRangeFrameSeeking: return {"invalidRangeFrameSeeking", std::nullopt, std::nullopt};
    case Kind::errorWhileReadingAudioFile: return {"errorWhileReadingAudioFile", std::nullopt, std::nullopt};
    case Kind::emptyAudioFile: return {"emptyAudioFile", creation, "One audio file has no duration"};
    case Kind::inconsistentAudioFormat:
        return {"inconsistentAudioFormat", creation, AudioDiscDataError::inconsistantFormatErrorDescription};
    case Kind::inconsistentSampleRate:
        return {"inconsistentSampleRate", creation, "All audio files need to use the same Sample Rate."};
    case Kind::inconsistentFormatID:
        return {"inconsistentFormatID", creation, "All audio files need to use the same Format ID."};
    case Kind::inconsistentFormatFlags:
        return {"inconsistentFormatFlags", creation, "All audio files need to use the same Format Flags."};
    case Kind::inconsistentBytesPerPacket:
        return {"inconsistentBytesPerPacket", creation, "All audio files need to use the same Bytes Per Packet."};
    case Kind::inconsistentFramesPerPacket:
        return {"inconsistentFramesPerPacket", creation, "All audio files need to use the same Frames Per Packet."};
    case Kind::inconsistentBytesPerFrame:
        return {"inconsistentBytesPerFrame", creation, "All audio files need to use the same Bytes Per Frame."};
    case Kind::inconsistentChannelsPerFrame:
        return {"inconsistentChannelsPerFrame", creation, "All audio files need to use the same Channels Per Frame."};
    case Kind::inconsistentBitsPerChannel:
        return {"inconsistentBitsPerChannel", creation, "All audio files need to use the same Bits Per Channel."};
    case Kind::inconsistentBitDepth:
        return {"inconsistentBitDepth", creation, "All audio files need to use the same Bit Depth."};
    }
    return {"UnknownError", "Unknown Error", std::nullopt};
}

std::optional<std::string> toString(std::optional<std::string_view> text)
{
    return text ? std::optional<std::string>(std::string(*text)) : std::nullopt;
}

} // namespace

AudioDiscDataError::AudioDiscDataError(Kind kind, std::optional<std::string> value)
    : kind_(kind), value_(std::move(value))
{
    KindTexts texts = textsOf(kind);
    errorDescription_ = toString(texts.description);
    failureReason_ = toString(texts.reason);
    if (kind == Kind::emptyAudioFile && value_) {
        *failureReason_ += ":\n\n " + *value_;
    }
}

std::string AudioDiscDataError::typeName() const
{
    return "AudioDiscDataError." + std::string(kindName(kind_));
}

std::string_view AudioDiscDataError::kindName(Kind kind)
{
    return textsOf(kind).name;
}

} // namespace PlivonKit
