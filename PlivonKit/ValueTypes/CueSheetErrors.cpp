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

template <typename Case, size_t N>
const char* nameOf(const char* const (&names)[N], Case kind)
{
    auto index = static_cast<size_t>(kind);
    return index < N ? names[index] : "unknown";
}

constexpr const char* syntaxType = "CueSheet.Parser.SyntaxError";
constexpr const char* dateType = "CueSheet.Parser.SyntaxError.DateError";
constexpr const char* indexType = "CueSheet.Parser.SyntaxError.IndexError";
constexpr const char* trackType = "CueSheet.Parser.SyntaxError.TrackError";

} // namespace

std::string detail::LineError::typeName() const
{
    return std::string(dottedType_) + "." + caseName_;
}

std::string Invalid::typeName() const
{
    return std::string("CueSheet.Invalid.") + nameOf(invalidNames, kind_);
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
    case Case::general:
        return std::to_string(line());
    case Case::noArgument:
        return std::to_string(line()) + ":" + command_;
    }
    return std::nullopt;
}

SyntaxError::DateError::DateError(Case kind, int64_t line)
    : LineError(dateType, nameOf(dateNames, kind), line), kind_(kind)
{
}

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

SyntaxError::TrackError::TrackError(Case kind, int64_t line, std::string type)
    : LineError(trackType, nameOf(trackNames, kind), line), kind_(kind), type_(std::move(type))
{
}

SyntaxError::TrackError::InvalidNumber::InvalidNumber(Case kind, int64_t line)
    : LineError("CueSheet.Parser.SyntaxError.TrackError.InvalidNumber", nameOf(trackNumberNames, kind), line),
      kind_(kind)
{
}

SyntaxError::FileError::FileError(Case kind, int64_t line, std::string type)
    : LineError("CueSheet.Parser.SyntaxError.FileError", nameOf(fileNames, kind), line), kind_(kind),
      type_(std::move(type))
{
}

} // namespace PlivonKit::CueSheetErrors
