#pragma once
// The failures of the FLAC reader, each with the libFLAC status that describes it. Failures to open a file say so
// with its name ("The file “a.flac” couldn't be opened as FLAC audio.") and why in the failure reason; failures while
// reading describe the cause in one sentence, which the player shows beside the file and the position.

#include <FLAC/stream_decoder.h>
#include <cstdint>
#include <functional>
#include <string>

#include "PlivonKit/Platform/LocalizedError.h"

namespace PlivonKit {

class FLACError final : public LocalizedError {
public:
    enum class Case : uint8_t {
        initFailed,               ///< libFLAC cannot open the file; payload: the init status
        metadataProcessingFailed, ///< the metadata blocks cannot be read; payload: the decoder state
        seekFailed,               ///< a seek fails; payload: the decoder state
        decodingError,            ///< libFLAC reported an error while decoding; payload: the error status
        readFailed,               ///< a decoding step fails; payload: the decoder state
        decoderAllocationFailed,  ///< libFLAC cannot create a decoder
        missingStreamInfo,        ///< the metadata holds no STREAMINFO block
        invalidStreamInfo,        ///< STREAMINFO states no channels, no sample rate or an impossible bit depth
        notFLAC,                  ///< the file does not begin with the FLAC stream marker (after any ID3v2 tags)
    };

    static FLACError initFailed(FLAC__StreamDecoderInitStatus status) { return {Case::initFailed, int(status)}; }
    static FLACError metadataProcessingFailed(FLAC__StreamDecoderState state)
    {
        return {Case::metadataProcessingFailed, int(state)};
    }
    static FLACError seekFailed(FLAC__StreamDecoderState state) { return {Case::seekFailed, int(state)}; }
    static FLACError decodingError(FLAC__StreamDecoderErrorStatus status) { return {Case::decodingError, int(status)}; }
    static FLACError readFailed(FLAC__StreamDecoderState state) { return {Case::readFailed, int(state)}; }
    static FLACError decoderAllocationFailed() { return {Case::decoderAllocationFailed, 0}; }
    static FLACError missingStreamInfo() { return {Case::missingStreamInfo, 0}; }
    static FLACError invalidStreamInfo() { return {Case::invalidStreamInfo, 0}; }
    static FLACError notFLAC() { return {Case::notFLAC, 0}; }

    Case errorCase() const { return case_; }
    /// The libFLAC status or state the case carries (cast it to the case's type); 0 for cases without one.
    int payload() const { return payload_; }
    /// The same error naming the file (its last path component) in its texts.
    FLACError namingFile(std::string fileName) const
    {
        FLACError named = *this;
        named.fileName_ = std::move(fileName);
        return named;
    }
    /// Empty when the error names no file.
    const std::string& fileName() const { return fileName_; }

    std::optional<std::string> errorDescription() const override;
    std::optional<std::string> failureReason() const override;
    std::string typeName() const override;

    /// Case and payload; the file name plays no part.
    bool operator==(const FLACError& other) const { return case_ == other.case_ && payload_ == other.payload_; }

private:
    FLACError(Case errorCase, int payload) : case_(errorCase), payload_(payload) {}

    Case case_;
    int payload_;
    std::string fileName_;
};

} // namespace PlivonKit

template <>
struct std::hash<PlivonKit::FLACError> {
    size_t operator()(const PlivonKit::FLACError& error) const noexcept
    {
        return std::hash<int>()(static_cast<int>(error.errorCase()) * 1024 + error.payload());
    }
};
