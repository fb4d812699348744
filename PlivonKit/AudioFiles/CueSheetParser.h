#pragma once
// The cue sheet parser: turns the whole decoded text of a sheet into file names, tracks and release metadata in
// one forward pass, one line at a time, and writes a numbered diagnostic line for each line it reads (category
// "CueSheet+Parser"). It keeps no state between calls. A fault that makes the sheet unusable throws, and then
// nothing is returned.
//
// The grammar as read: the first word of a line is its command, matched case-sensitively and whole; a leading
// "REM" is skipped, so every REM key also works without it and every command after it; data-track types end the
// sheet; an INDEX line may carry a quoted chapter title; commands it does not know are logged and skipped.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "PlivonKit/AudioFiles/CueSheet.h"
#include "PlivonKit/AudioFiles/CueSheetScanner.h"
#include "PlivonKit/ValueTypes/LogStatus.h"

namespace PlivonKit {

class CueSheet::Parser {
public:
    using SyntaxError = CueSheetErrors::SyntaxError;

    struct Result {
        std::vector<std::string> filenames; ///< as quoted, a name equal to the one just before it not repeated
        std::vector<Track> tracks;          ///< one per AUDIO track; at least one
        ReleaseMetadata metadata;
    };

    /// Throws SyntaxError or one of its nested error types (each with the line), CueSheet::Invalid (noAudioFile)
    /// for a sheet without FILE lines, or AudioDiscError (dummy) for INDEX 00 on a track with a soft pregap.
    static Result parse(std::string_view text);

    struct Time {
        int64_t minutes = 0;
        int64_t seconds = 0;
        int64_t blocks = 0;
    };

    /// Reads minutes:seconds:blocks at the scanner, nothing skipped between the items. Throws the
    /// SyntaxError::IndexError family with `line`.
    static Time scanIndexTime(CueSheetScanner& scanner, int64_t line);

    /// The time in frames at 44 100 per second (588 per block); throws IndexError (invalidFormat) with `line`
    /// when it does not fit in 64 bits.
    static int64_t frames(const Time& time, int64_t line);
};

/// Writes one diagnostic line of the parser: "[Cue Sheet Line 007] " (at least three digits), the status prefix,
/// a space, the title indented by `level` and padded to 32 columns, a space and the text; without a title, the
/// prefix, a space and the text. `none`, `info`, `valid` and `ignored` log at the info level, `warning` at the
/// default level, `error` at the error level. `makeText` runs only when that level is enabled.
void logCueSheetLine(int64_t line, LogStatus status, const std::optional<std::string>& title, unsigned level,
                     const std::function<std::string()>& makeText);

} // namespace PlivonKit
