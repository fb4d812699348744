#pragma once
// The errors of opening a disc's audio files and of reading its frame stream. A value built from a kind and an
// optional detail; the user-facing texts follow from both when the error is made.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "PlivonKit/Platform/LocalizedError.h"

namespace PlivonKit {

class AudioDiscDataError final : public LocalizedError {
public:
    /// What went wrong. Kinds 1 and 7 to 15 name failures nothing raises today.
    enum class Kind : uint8_t {
        dummy = 0,                        ///< no buffer could be allocated
        UnknownError = 1,
        outOfRangeFrameSeeking = 2,       ///< a position or range outside the stream
        invalidRangeFrameSeeking = 3,     ///< a range that ends before it starts
        errorWhileReadingAudioFile = 4,   ///< a file delivered no frames where it should have
        emptyAudioFile = 5,               ///< a file without frames; the value names it
        inconsistentAudioFormat = 6,      ///< files of different type, depth, channels or rate
        inconsistentSampleRate = 7,
        inconsistentFormatID = 8,
        inconsistentFormatFlags = 9,
        inconsistentBytesPerPacket = 10,
        inconsistentFramesPerPacket = 11,
        inconsistentBytesPerFrame = 12,
        inconsistentChannelsPerFrame = 13,
        inconsistentBitsPerChannel = 14,
        inconsistentBitDepth = 15,
    };

    static constexpr std::string_view discAudioDataCreationErrorString = "Error creating disc from audio files.";
    static constexpr std::string_view inconsistantFormatErrorDescription =
        "All audio files need to use the same audio format.";

    explicit AudioDiscDataError(Kind kind, std::optional<std::string> value = std::nullopt);

    Kind kind() const { return kind_; }
    /// The detail: for `emptyAudioFile`, the file name; for `inconsistentAudioFormat`, the name of the file whose
    /// format differs from the first file's, which the failure reason names; absent otherwise.
    const std::optional<std::string>& value() const { return value_; }

    std::optional<std::string> errorDescription() const override { return errorDescription_; }
    std::optional<std::string> failureReason() const override { return failureReason_; }
    /// Always absent.
    std::optional<std::string> recoverySuggestion() const override { return std::nullopt; }
    /// "AudioDiscDataError.outOfRangeFrameSeeking" and so on.
    std::string typeName() const override;

    bool operator==(const AudioDiscDataError& other) const
    {
        return kind_ == other.kind_ && value_ == other.value_;
    }

    /// The case name of a kind ("emptyAudioFile").
    static std::string_view kindName(Kind kind);

private:
    Kind kind_;
    std::optional<std::string> value_;
    std::optional<std::string> errorDescription_;
    std::optional<std::string> failureReason_;
};

} // namespace PlivonKit
