/*
 * Turns each FLAC failure case and its libFLAC payload into the texts a LocalizedError shows: a
 * description, an optional failure reason and a type name. The six opening-failure cases share one
 * description, which names the file once namingFile has set it, and carry their cause in the
 * failure reason. The reading-failure cases (seek, read, decoding) put the whole cause in the
 * description and give no reason. The type name is a fixed "FLACError.<case>" string that the file
 * name never changes.
 */
#include "PlivonKit/AudioFiles/FLACError.h"

namespace PlivonKit {

std::optional<std::string> FLACError::errorDescription() const
{
    // The curly quotes are written as escapes; with no file name the sentence is generic. For
    // example, a fileName_ of "a.flac" gives "The file “a.flac” couldn't be opened as FLAC audio."
    const std::string opening = fileName_.empty() ? std::string("The FLAC file couldn't be opened.")
                                                  : "The file \u201C" + fileName_ + "\u201D couldn't be opened as FLAC audio.";
    // Every opening case returns the same sentence; failureReason tells them apart.
    switch (case_) {
    case Case::initFailed:
    case Case::metadataProcessingFailed:
    case Case::decoderAllocationFailed:
    case Case::missingStreamInfo:
    case Case::invalidStreamInfo:
    case Case::notFLAC: return opening;
    case Case::seekFailed: return "The FLAC stream can't be positioned there: the file may be damaged or cut short.";
    case Case::readFailed:
        // For readFailed the payload is a decoder state. End of stream gets the cut-short
        // sentence, and any other state gets the damaged sentence.
        if (payload_ == FLAC__STREAM_DECODER_END_OF_STREAM) {
            return "The FLAC stream ends before the length its header states: the file may be cut short.";
        }
        return "The FLAC stream can't be decoded any further: the file may be damaged.";
    case Case::decodingError:
        // For decodingError the payload is an error status. Lost sync and a frame CRC mismatch
        // each have their own sentence, and every other status falls through to the general one.
        if (payload_ == FLAC__STREAM_DECODER_ERROR_STATUS_LOST_SYNC) {
            return "The FLAC data is damaged: the decoder lost its place in the stream.";
        }
        if (payload_ == FLAC__STREAM_DECODER_ERROR_STATUS_FRAME_CRC_MISMATCH) {
            return "The FLAC data is damaged: a frame's checksum doesn't match its samples.";
        }
        return "The FLAC data is damaged: a frame can't be decoded.";
    }
    // Reached only when case_ holds a value outside the enumerators, since every case above
    // returns.
    return std::nullopt;
}

std::optional<std::string> FLACError::failureReason() const
{
    // Only the opening cases give a reason. The reading cases answer nullopt because their
    // description already states the cause.
    switch (case_) {
    case Case::initFailed:
        // A memory-allocation init status gets the memory sentence; every other init status gets
        // the generic one.
        if (payload_ == FLAC__STREAM_DECODER_INIT_STATUS_MEMORY_ALLOCATION_ERROR) {
            return "There isn't enough memory to read it.";
        }
        return "The file can't be read.";
    case Case::metadataProcessingFailed:
        return "Its FLAC header is missing or damaged: the file may not be FLAC audio, or may be cut short.";
    case Case::decoderAllocationFailed: return "There isn't enough memory for a FLAC decoder.";
    case Case::missingStreamInfo:
        return "Its FLAC header lacks the stream information that gives the sample rate, the channels and the length.";
    case Case::invalidStreamInfo:
        return "Its stream information states no channels, no sample rate or an impossible bit depth.";
    case Case::notFLAC: return "It isn't FLAC audio: it doesn't begin with a FLAC header.";
    case Case::seekFailed:
    case Case::readFailed:
    // Listed so that the switch names every case.
    case Case::decodingError: return std::nullopt;
    }
    return std::nullopt;
}

std::string FLACError::typeName() const
{
    // Each name is the class name, a dot and the case. The file name plays no part, so a named and
    // an unnamed copy share a type name.
    switch (case_) {
    case Case::initFailed: return "FLACError.initFailed";
    case Case::metadataProcessingFailed: return "FLACError.metadataProcessingFailed";
    case Case::seekFailed: return "FLACError.seekFailed";
    case Case::decodingError: return "FLACError.decodingError";
    case Case::readFailed: return "FLACError.readFailed";
    case Case::decoderAllocationFailed: return "FLACError.decoderAllocationFailed";
    case Case::missingStreamInfo: return "FLACError.missingStreamInfo";
    case Case::invalidStreamInfo: return "FLACError.invalidStreamInfo";
    case Case::notFLAC: return "FLACError.notFLAC";
    }
    // Reached only for a case_ value outside the enumerators.
    return "FLACError";
}

} // namespace PlivonKit
