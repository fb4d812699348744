/*
 * Builds the type names and user-facing texts of the cue sheet errors. Each line error is
 * constructed with a dotted type path and a case name that is looked up in a table by the case's
 * numeric value, and typeName joins the two with a dot. LineError gives a description naming the
 * line only when lineFault returns a text, and the lineFault overrides hold the sentence that says
 * what is wrong on the line. Invalid and SyntaxError build their own description and failure
 * reason from their case.
 */
#include "PlivonKit/ValueTypes/CueSheetErrors.h"

namespace PlivonKit::CueSheetErrors {

namespace {

// Case names, indexed by the enumerations' declaration order.
constexpr const char* invalidNames[] = {"general", "notAFileURL", "noAudioFile", "noAudioTrack"};
constexpr const char* syntaxNames[] = {"general", "noArgument"};
constexpr const char* dateNames[] = {"invalidSeparator", "invalidFormat", "inconsistentValues"};
constexpr const char* yearNames[] = {"notFound", "belowMinimum"};
constexpr const char* monthNames[] = {"notFound", "below1", "above12"};
constexpr const char* dayNames[] = {"notFound", "below1", "above31"};
constexpr const char* indexNames[] = {"invalidSeparator", "invalidFormat", "beforeTrack", "beforeAudioFile",
                                      "pregapIndexAfterChapterIndex"};
constexpr const char* indexNumberNames[] = {"notFound", "notANumber", "negative", "aboveExpected", "above99"};
constexpr const char* minuteNames[] = {"notFound", "negative"};
constexpr const char* secondNames[] = {"notFound", "negative", "above59"};
constexpr const char* blockNames[] = {"notFound", "negative", "above74"};
constexpr const char* trackNames[] = {"unknownType", "noType", "invalid"};
constexpr const char* trackNumberNames[] = {"notFound", "negative", "zero", "above99", "inconsistentWithTrackCount"};
constexpr const char* fileNames[] = {"unknownAudioFormat", "invalidFileName", "invalidFileType", "emptyFileType"};

// Looks the case up by its underlying value, and a value past the end of the table gives "unknown"
// instead of reading beyond the array. For example, a case at position 2 of its enumeration gives
// monthNames[2], "above12".
template <typename Case, size_t N>
const char* nameOf(const char* const (&names)[N], Case kind)
{
    auto index = static_cast<size_t>(kind);
    return index < N ? names[index] : "unknown";
}

// Shared prefixes of the dotted type names; nested types spell out their full path in their
// constructors.
constexpr const char* syntaxType = "CueSheet.Parser.SyntaxError";
constexpr const char* dateType = "CueSheet.Parser.SyntaxError.DateError";
constexpr const char* indexType = "CueSheet.Parser.SyntaxError.IndexError";
constexpr const char* trackType = "CueSheet.Parser.SyntaxError.TrackError";

/// The words of a tail as the sheet has them, without the blanks around them.
std::string trimmed(const std::string& text)
{
    // Only spaces and tabs are trimmed: a tail of blanks alone gives the empty text, and "
    // WAVE\t" gives "WAVE".
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    // The length runs from the first to the last non-blank character inclusive, hence the + 1.
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

} // namespace

std::string detail::LineError::typeName() const
{
    // For a SyntaxError of case noArgument this gives "CueSheet.Parser.SyntaxError.noArgument".
    return std::string(dottedType_) + "." + caseName_;
}

std::optional<std::string> detail::LineError::errorDescription() const
{
    // Without a line fault there is no description at all, rather than a bare line number.
    if (!lineFault()) {
        return std::nullopt;
    }
    return "The cue sheet has an error on line " + std::to_string(line_) + ".";
}

std::string Invalid::typeName() const
{
    // Invalid builds its dotted name here rather than through LineError::typeName, for example
    // "CueSheet.Invalid.noAudioTrack".
    return std::string("CueSheet.Invalid.") + nameOf(invalidNames, kind_);
}

std::optional<std::string> Invalid::errorDescription() const
{
    switch (kind_) {
    case Case::general:
    // An unreadable sheet and a non-local one share a description; only the failure reason tells
    // them apart.
    case Case::notAFileURL: return "The cue sheet couldn't be read.";
    case Case::noAudioFile: return "The cue sheet names no audio file.";
    case Case::noAudioTrack: return "The cue sheet has no audio track.";
    }
    return std::nullopt;
}

std::optional<std::string> Invalid::failureReason() const
{
    switch (kind_) {
    // The general case gives no reason beyond its description.
    case Case::general: return std::nullopt;
    case Case::notAFileURL: return "It is not a local file.";
    case Case::noAudioFile:
        return "A cue sheet needs a FILE line with the name of the audio file its tracks are in. This file has none: "
               "it may be empty, or not a cue sheet at all.";
    // Data tracks alone do not meet this rule.
    case Case::noAudioTrack: return "A cue sheet needs at least one TRACK line of the type AUDIO.";
    }
    return std::nullopt;
}

SyntaxError::SyntaxError(Case kind, int64_t line, std::string command)
    : LineError(syntaxType, nameOf(syntaxNames, kind), line), kind_(kind), command_(std::move(command))
{
}

std::optional<std::string> SyntaxError::errorDescription() const
{
    switch (kind_) {
    case Case::general:
        return "Syntax error on line " + std::to_string(line());
    case Case::noArgument:
        return "The command '" + command_ + "' on line " + std::to_string(line()) + " is missing its argument";
    }
    return std::nullopt;
}

std::optional<std::string> SyntaxError::failureReason() const
{
    switch (kind_) {
    // A general syntax error is given a single reason: a quoted text where a number belongs.
    case Case::general: return "The line holds a text in double quotes where a number belongs.";
    case Case::noArgument:
        // FILE gets its own wording because its argument is a quoted file name rather than a
        // value.
        if (command_ == "FILE") {
            return "A FILE line needs the name of its audio file in double quotes.";
        }
        // Other commands are named in the text, as in "The DATE command needs a value after it."
        return "The " + command_ + " command needs a value after it.";
    }
    return std::nullopt;
}

SyntaxError::DateError::DateError(Case kind, int64_t line)
    : LineError(dateType, nameOf(dateNames, kind), line), kind_(kind)
{
}

// Nested error types pass their full dotted path, so InvalidYear's notFound is named
// "CueSheet.Parser.SyntaxError.DateError.InvalidYear.notFound".
SyntaxError::DateError::InvalidYear::InvalidYear(Case kind, int64_t line)
    : LineError("CueSheet.Parser.SyntaxError.DateError.InvalidYear", nameOf(yearNames, kind), line), kind_(kind)
{
}

SyntaxError::DateError::InvalidMonth::InvalidMonth(Case kind, int64_t line)
    : LineError("CueSheet.Parser.SyntaxError.DateError.InvalidMonth", nameOf(monthNames, kind), line), kind_(kind)
{
}

SyntaxError::DateError::InvalidDay::InvalidDay(Case kind, int64_t line)
    : LineError("CueSheet.Parser.SyntaxError.DateError.InvalidDay", nameOf(dayNames, kind), line), kind_(kind)
{
}

SyntaxError::IndexError::IndexError(Case kind, int64_t line)
    : LineError(indexType, nameOf(indexNames, kind), line), kind_(kind)
{
}

SyntaxError::IndexError::InvalidNumber::InvalidNumber(Case kind, int64_t line)
    : LineError("CueSheet.Parser.SyntaxError.IndexError.InvalidNumber", nameOf(indexNumberNames, kind), line),
      kind_(kind)
{
}

SyntaxError::IndexError::InvalidMinute::InvalidMinute(Case kind, int64_t line)
    : LineError("CueSheet.Parser.SyntaxError.IndexError.InvalidMinute", nameOf(minuteNames, kind), line),
      kind_(kind)
{
}

SyntaxError::IndexError::InvalidSecond::InvalidSecond(Case kind, int64_t line)
    : LineError("CueSheet.Parser.SyntaxError.IndexError.InvalidSecond", nameOf(secondNames, kind), line),
      kind_(kind)
{
}

SyntaxError::IndexError::InvalidBlock::InvalidBlock(Case kind, int64_t line)
    : LineError("CueSheet.Parser.SyntaxError.IndexError.InvalidBlock", nameOf(blockNames, kind), line), kind_(kind)
{
}

// Only the unknownType text uses the stored type, quoting it back as the sheet wrote it.
SyntaxError::TrackError::TrackError(Case kind, int64_t line, std::string type)
    : LineError(trackType, nameOf(trackNames, kind), line), kind_(kind), type_(std::move(type))
{
}

SyntaxError::TrackError::InvalidNumber::InvalidNumber(Case kind, int64_t line)
    : LineError("CueSheet.Parser.SyntaxError.TrackError.InvalidNumber", nameOf(trackNumberNames, kind), line),
      kind_(kind)
{
}

// The type is kept as given; the invalidFileType text trims it before quoting it.
SyntaxError::FileError::FileError(Case kind, int64_t line, std::string type)
    : LineError("CueSheet.Parser.SyntaxError.FileError", nameOf(fileNames, kind), line), kind_(kind),
      type_(std::move(type))
{
}

// MARK: - What is wrong on a line

std::optional<std::string> SyntaxError::IndexError::lineFault() const
{
    switch (kind_) {
    case Case::invalidSeparator:
        // The text also names PREGAP and POSTGAP lines, whose times share the
        // minutes:seconds:blocks form.
        return "The time of an INDEX, PREGAP or POSTGAP line must be minutes, seconds and blocks separated by colons, "
               "as in 03:25:10.";
    case Case::invalidFormat: return "An INDEX line must hold an index number and a time.";
    case Case::beforeTrack: return "An INDEX line must come after a TRACK line.";
    case Case::beforeAudioFile: return "An INDEX line must come after a FILE line that names its audio file.";
    case Case::pregapIndexAfterChapterIndex:
        return "INDEX 00, the pregap, must come before the track's other index points.";
    }
    return std::nullopt;
}

std::optional<std::string> SyntaxError::IndexError::InvalidNumber::lineFault() const
{
    switch (kind_) {
    case Case::notFound: return "The INDEX line has no index number.";
    case Case::notANumber: return "The INDEX line's index number is not a number.";
    case Case::negative: return "An index number can't be negative.";
    case Case::aboveExpected:
        // By this rule, a track with INDEX 00 and INDEX 01 must have 02 next, and a 03 there is
        // aboveExpected.
        return "A track's index numbers must count up from 01 without gaps (after an INDEX 00, if there is one).";
    case Case::above99: return "An index number can't be greater than 99.";
    }
    return std::nullopt;
}

std::optional<std::string> SyntaxError::IndexError::InvalidMinute::lineFault() const
{
    switch (kind_) {
    case Case::notFound: return "The time has no minutes: it must be minutes, seconds and blocks, as in 03:25:10.";
    case Case::negative: return "The minutes of a time can't be negative.";
    }
    return std::nullopt;
}

std::optional<std::string> SyntaxError::IndexError::InvalidSecond::lineFault() const
{
    switch (kind_) {
    case Case::notFound: return "The time has no seconds: it must be minutes, seconds and blocks, as in 03:25:10.";
    case Case::negative: return "The seconds of a time can't be negative.";
    case Case::above59: return "The seconds of a time can't be greater than 59.";
    }
    return std::nullopt;
}

std::optional<std::string> SyntaxError::IndexError::InvalidBlock::lineFault() const
{
    switch (kind_) {
    case Case::notFound:
        // Blocks are 75ths of a second, so they run from 0 to 74, as the above74 text states.
        return "The time has no blocks (75ths of a second): it must be minutes, seconds and blocks, as in 03:25:10.";
    case Case::negative: return "The blocks of a time can't be negative.";
    case Case::above74: return "The blocks of a time (75ths of a second) can't be greater than 74.";
    }
    return std::nullopt;
}

std::optional<std::string> SyntaxError::TrackError::lineFault() const
{
    switch (kind_) {
    case Case::unknownType:
        return "The track type '" + type_ + "' is unknown: a track is AUDIO, or a data track such as MODE1/2352.";
    case Case::noType: return "The TRACK line has no type, such as AUDIO.";
    case Case::invalid: return "The TRACK line must hold a track number and a type, as in TRACK 01 AUDIO.";
    }
    return std::nullopt;
}

std::optional<std::string> SyntaxError::TrackError::InvalidNumber::lineFault() const
{
    switch (kind_) {
    case Case::notFound: return "The TRACK line has no track number.";
    case Case::negative: return "A track number can't be negative.";
    case Case::zero: return "Track numbers start at 01; 00 is no track number.";
    case Case::above99: return "A track number can't be greater than 99.";
    case Case::inconsistentWithTrackCount:
        // For example, a TRACK 03 that comes right after TRACK 01.
        return "Track numbers must count up from 01 without gaps, and this TRACK line's number is not the next one.";
    }
    return std::nullopt;
}

std::optional<std::string> SyntaxError::FileError::lineFault() const
{
    switch (kind_) {
    case Case::unknownAudioFormat: return "The FILE line names an audio format that can't be played.";
    case Case::invalidFileName: return "The FILE line's file name can't be used.";
    case Case::invalidFileType:
        // The type is trimmed so that blanks around it in the sheet don't appear inside the
        // quotes: "  MP3 " is shown as 'MP3'.
        return "The file type '" + trimmed(type_) +
               "' can't be played: the type of a FILE line must be WAVE, AIFF or FLAC.";
    case Case::emptyFileType: return "The FILE line has no file type after the file name.";
    }
    // Reached only by a value outside the declared cases; the other switches in this file end the
    // same way.
    return std::nullopt;
}

} // namespace PlivonKit::CueSheetErrors
