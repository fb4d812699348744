/*
 * Gives each AudioDiscDataError kind a name, a description for the user and an optional failure
 * reason, all from one table function, textsOf. The constructor copies those texts and, for
 * emptyAudioFile and inconsistentAudioFormat, appends the file name passed as the value to the
 * reason. typeName and kindName read the name from the same table.
 */
#include "PlivonKit/Disc/AudioDiscDataError.h"

namespace PlivonKit {

namespace {

// The texts of one kind; an absent description or reason stays absent on the error.
struct KindTexts {
    std::string_view name;
    std::optional<std::string_view> description;
    std::optional<std::string_view> reason;
};

KindTexts textsOf(AudioDiscDataError::Kind kind)
{
    using Kind = AudioDiscDataError::Kind;
    // The shared description of every kind raised while the stream is built.
    constexpr std::string_view creation = AudioDiscDataError::discAudioDataCreationErrorString;
    switch (kind) {
    // Raised when no buffer can be had: said as what it is, since the player shows it as the cause.
    case Kind::dummy: return {"dummy", "There isn't enough memory to read the disc's audio.", std::nullopt};
    case Kind::UnknownError: return {"UnknownError", "Unknown Error", std::nullopt};
    // What the player shows as the cause when the disc's audio cannot be read, beside the file and the position.
    case Kind::outOfRangeFrameSeeking:
        return {"outOfRangeFrameSeeking", "A position beyond the end of the disc's audio was asked for.", std::nullopt};
    case Kind::invalidRangeFrameSeeking:
        return {"invalidRangeFrameSeeking", "A range of the disc's audio that ends before it starts was asked for.",
                std::nullopt};
    case Kind::errorWhileReadingAudioFile:
        return {"errorWhileReadingAudioFile",
                "An audio file delivered fewer frames than it holds: it may have been changed or cut short since the "
                "disc was opened.",
                std::nullopt};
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
    // Reached only for a value outside the listed enumerators, which reads as UnknownError.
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
    // Both kinds have a reason in the table, so failureReason_ holds a value to append to.
    // Example: an empty file named a.flac gives a reason that ends with a blank line and then the
    // name.
    if (kind == Kind::emptyAudioFile && value_) {
        *failureReason_ += ":\n\n " + *value_;
    }
    // The name is set in curly quotes inside the sentence about how the file differs.
    if (kind == Kind::inconsistentAudioFormat && value_) {
        *failureReason_ += " \u201C" + *value_ +
                           "\u201D differs from the first one in its file type, bit depth, channel count or sample rate.";
    }
}

std::string AudioDiscDataError::typeName() const
{
    // Example: the emptyAudioFile kind gives AudioDiscDataError.emptyAudioFile.
    return "AudioDiscDataError." + std::string(kindName(kind_));
}

std::string_view AudioDiscDataError::kindName(Kind kind)
{
    return textsOf(kind).name;
}

} // namespace PlivonKit
