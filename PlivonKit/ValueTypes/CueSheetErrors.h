#pragma once
// The errors of cue sheet loading and parsing. `CueSheet` aliases them under its own names
// (CueSheet::Invalid, CueSheet::Parser::SyntaxError, ...); they live down here because the release-date
// parser throws them too.
//
// Every case carries the number of the cue sheet line it arose on (counted from 1; -1 when a parser runs
// without a line, as the date parser does for tag values). The errors a failed load shows the user say it in
// sentences: SyntaxError with its own description, the others as "The cue sheet has an error on line N." with a
// failure reason that says what is wrong there; Invalid says what the sheet as a whole lacks. The date errors,
// which only ever reach a log (the parser warns and goes on), answer LocalizedError's generic form, which names
// the dotted type, the case and the line:
// "The operation couldn't be completed. (CueSheet.Parser.SyntaxError.DateError.invalidFormat, line 4)".
//
// The nested types are separate error types, not kinds of SyntaxError: a handler that catches
// SyntaxError does not catch SyntaxError::IndexError.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "PlivonKit/Platform/LocalizedError.h"

namespace PlivonKit::CueSheetErrors {

namespace detail {

/// A case of one error type with its line: the dotted type name, the case name and the line.
class LineError : public LocalizedError {
public:
    int64_t line() const { return line_; }
    std::optional<int64_t> lineNumber() const override { return line_; }
    std::string typeName() const override;

    /// "The cue sheet has an error on line N." for a case that says what is wrong (lineFault); else absent.
    std::optional<std::string> errorDescription() const override;
    /// lineFault: what is wrong on the line, as a sentence.
    std::optional<std::string> failureReason() const override { return lineFault(); }

protected:
    /// What is wrong on the line, as a sentence; absent for a case without texts of its own.
    virtual std::optional<std::string> lineFault() const { return std::nullopt; }

    LineError(const char* dottedType, const char* caseName, int64_t line)
        : dottedType_(dottedType), caseName_(caseName), line_(line)
    {
    }

private:
    const char* dottedType_;
    const char* caseName_;
    int64_t line_;
};

} // namespace detail

/// Faults of a sheet as a whole; no line. An empty sheet, or a file that is no cue sheet at all, names no audio
/// file: "The cue sheet names no audio file."
class Invalid final : public LocalizedError {
public:
    enum class Case : uint8_t {
        general,      ///< the text decoder's initial error
        notAFileURL,  ///< never raised
        noAudioFile,  ///< a sheet without FILE lines
        noAudioTrack, ///< never raised
    };

    explicit Invalid(Case kind) : kind_(kind) {}
    static Invalid general() { return Invalid(Case::general); }
    static Invalid notAFileURL() { return Invalid(Case::notAFileURL); }
    static Invalid noAudioFile() { return Invalid(Case::noAudioFile); }
    static Invalid noAudioTrack() { return Invalid(Case::noAudioTrack); }

    Case kind() const { return kind_; }
    std::optional<std::string> errorDescription() const override;
    std::optional<std::string> failureReason() const override;
    /// "CueSheet.Invalid.noAudioFile"
    std::string typeName() const override;

    bool operator==(const Invalid& other) const { return kind_ == other.kind_; }

private:
    Case kind_;
};

/// A fault of one line. Its two cases have descriptions of their own:
/// - general: "Syntax error on line N"; the failure reason says a quoted text stands where a number belongs
/// - noArgument: "The command 'CMD' on line N is missing its argument"; the failure reason says what it needs
class SyntaxError final : public detail::LineError {
public:
    enum class Case : uint8_t { general, noArgument };

    class DateError;
    class IndexError;
    class TrackError;
    class FileError;

    static SyntaxError general(int64_t line) { return SyntaxError(Case::general, line, {}); }
    static SyntaxError noArgument(int64_t line, std::string command)
    {
        return SyntaxError(Case::noArgument, line, std::move(command));
    }

    Case kind() const { return kind_; }
    /// The command word of `noArgument`; empty for `general`.
    const std::string& command() const { return command_; }

    std::optional<std::string> errorDescription() const override;
    std::optional<std::string> failureReason() const override;

private:
    SyntaxError(Case kind, int64_t line, std::string command);
    Case kind_;
    std::string command_;
};

/// Faults of a DATE text. `inconsistentValues` is never raised.
class SyntaxError::DateError final : public detail::LineError {
public:
    enum class Case : uint8_t { invalidSeparator, invalidFormat, inconsistentValues };
    class InvalidYear;
    class InvalidMonth;
    class InvalidDay;

    DateError(Case kind, int64_t line);
    static DateError invalidSeparator(int64_t line) { return DateError(Case::invalidSeparator, line); }
    static DateError invalidFormat(int64_t line) { return DateError(Case::invalidFormat, line); }
    static DateError inconsistentValues(int64_t line) { return DateError(Case::inconsistentValues, line); }
    Case kind() const { return kind_; }

private:
    Case kind_;
};

class SyntaxError::DateError::InvalidYear final : public detail::LineError {
public:
    enum class Case : uint8_t { notFound, belowMinimum };
    InvalidYear(Case kind, int64_t line);
    static InvalidYear notFound(int64_t line) { return InvalidYear(Case::notFound, line); }
    static InvalidYear belowMinimum(int64_t line) { return InvalidYear(Case::belowMinimum, line); }
    Case kind() const { return kind_; }

private:
    Case kind_;
};

class SyntaxError::DateError::InvalidMonth final : public detail::LineError {
public:
    enum class Case : uint8_t { notFound, below1, above12 };
    InvalidMonth(Case kind, int64_t line);
    static InvalidMonth notFound(int64_t line) { return InvalidMonth(Case::notFound, line); }
    static InvalidMonth below1(int64_t line) { return InvalidMonth(Case::below1, line); }
    static InvalidMonth above12(int64_t line) { return InvalidMonth(Case::above12, line); }
    Case kind() const { return kind_; }

private:
    Case kind_;
};

class SyntaxError::DateError::InvalidDay final : public detail::LineError {
public:
    enum class Case : uint8_t { notFound, below1, above31 };
    InvalidDay(Case kind, int64_t line);
    static InvalidDay notFound(int64_t line) { return InvalidDay(Case::notFound, line); }
    static InvalidDay below1(int64_t line) { return InvalidDay(Case::below1, line); }
    static InvalidDay above31(int64_t line) { return InvalidDay(Case::above31, line); }
    Case kind() const { return kind_; }

private:
    Case kind_;
};

/// Faults of INDEX lines and of the times of INDEX, PREGAP and POSTGAP.
/// `invalidFormat` is never raised.
class SyntaxError::IndexError final : public detail::LineError {
public:
    enum class Case : uint8_t {
        invalidSeparator,
        invalidFormat,
        beforeTrack,
        beforeAudioFile,
        pregapIndexAfterChapterIndex,
    };
    class InvalidNumber;
    class InvalidMinute;
    class InvalidSecond;
    class InvalidBlock;

    IndexError(Case kind, int64_t line);
    static IndexError invalidSeparator(int64_t line) { return IndexError(Case::invalidSeparator, line); }
    static IndexError invalidFormat(int64_t line) { return IndexError(Case::invalidFormat, line); }
    static IndexError beforeTrack(int64_t line) { return IndexError(Case::beforeTrack, line); }
    static IndexError beforeAudioFile(int64_t line) { return IndexError(Case::beforeAudioFile, line); }
    static IndexError pregapIndexAfterChapterIndex(int64_t line)
    {
        return IndexError(Case::pregapIndexAfterChapterIndex, line);
    }
    Case kind() const { return kind_; }

protected:
    std::optional<std::string> lineFault() const override;

private:
    Case kind_;
};

/// `notFound` is never raised.
class SyntaxError::IndexError::InvalidNumber final : public detail::LineError {
public:
    enum class Case : uint8_t { notFound, notANumber, negative, aboveExpected, above99 };
    InvalidNumber(Case kind, int64_t line);
    static InvalidNumber notFound(int64_t line) { return InvalidNumber(Case::notFound, line); }
    static InvalidNumber notANumber(int64_t line) { return InvalidNumber(Case::notANumber, line); }
    static InvalidNumber negative(int64_t line) { return InvalidNumber(Case::negative, line); }
    static InvalidNumber aboveExpected(int64_t line) { return InvalidNumber(Case::aboveExpected, line); }
    static InvalidNumber above99(int64_t line) { return InvalidNumber(Case::above99, line); }
    Case kind() const { return kind_; }

protected:
    std::optional<std::string> lineFault() const override;

private:
    Case kind_;
};

class SyntaxError::IndexError::InvalidMinute final : public detail::LineError {
public:
    enum class Case : uint8_t { notFound, negative };
    InvalidMinute(Case kind, int64_t line);
    static InvalidMinute notFound(int64_t line) { return InvalidMinute(Case::notFound, line); }
    static InvalidMinute negative(int64_t line) { return InvalidMinute(Case::negative, line); }
    Case kind() const { return kind_; }

protected:
    std::optional<std::string> lineFault() const override;

private:
    Case kind_;
};

class SyntaxError::IndexError::InvalidSecond final : public detail::LineError {
public:
    enum class Case : uint8_t { notFound, negative, above59 };
    InvalidSecond(Case kind, int64_t line);
    static InvalidSecond notFound(int64_t line) { return InvalidSecond(Case::notFound, line); }
    static InvalidSecond negative(int64_t line) { return InvalidSecond(Case::negative, line); }
    static InvalidSecond above59(int64_t line) { return InvalidSecond(Case::above59, line); }
    Case kind() const { return kind_; }

protected:
    std::optional<std::string> lineFault() const override;

private:
    Case kind_;
};

class SyntaxError::IndexError::InvalidBlock final : public detail::LineError {
public:
    enum class Case : uint8_t { notFound, negative, above74 };
    InvalidBlock(Case kind, int64_t line);
    static InvalidBlock notFound(int64_t line) { return InvalidBlock(Case::notFound, line); }
    static InvalidBlock negative(int64_t line) { return InvalidBlock(Case::negative, line); }
    static InvalidBlock above74(int64_t line) { return InvalidBlock(Case::above74, line); }
    Case kind() const { return kind_; }

protected:
    std::optional<std::string> lineFault() const override;

private:
    Case kind_;
};

/// Faults of TRACK lines. `noType` and `invalid` are never raised.
class SyntaxError::TrackError final : public detail::LineError {
public:
    enum class Case : uint8_t { unknownType, noType, invalid };
    class InvalidNumber;

    static TrackError unknownType(int64_t line, std::string type)
    {
        return TrackError(Case::unknownType, line, std::move(type));
    }
    static TrackError noType(int64_t line) { return TrackError(Case::noType, line, {}); }
    static TrackError invalid(int64_t line) { return TrackError(Case::invalid, line, {}); }
    Case kind() const { return kind_; }
    /// The type word of `unknownType`; empty for the other cases.
    const std::string& type() const { return type_; }

protected:
    std::optional<std::string> lineFault() const override;

private:
    TrackError(Case kind, int64_t line, std::string type);
    Case kind_;
    std::string type_;
};

class SyntaxError::TrackError::InvalidNumber final : public detail::LineError {
public:
    enum class Case : uint8_t { notFound, negative, zero, above99, inconsistentWithTrackCount };
    InvalidNumber(Case kind, int64_t line);
    static InvalidNumber notFound(int64_t line) { return InvalidNumber(Case::notFound, line); }
    static InvalidNumber negative(int64_t line) { return InvalidNumber(Case::negative, line); }
    static InvalidNumber zero(int64_t line) { return InvalidNumber(Case::zero, line); }
    static InvalidNumber above99(int64_t line) { return InvalidNumber(Case::above99, line); }
    static InvalidNumber inconsistentWithTrackCount(int64_t line)
    {
        return InvalidNumber(Case::inconsistentWithTrackCount, line);
    }
    Case kind() const { return kind_; }

protected:
    std::optional<std::string> lineFault() const override;

private:
    Case kind_;
};

/// Faults of FILE lines. Only `invalidFileType` is raised.
class SyntaxError::FileError final : public detail::LineError {
public:
    enum class Case : uint8_t { unknownAudioFormat, invalidFileName, invalidFileType, emptyFileType };

    static FileError unknownAudioFormat(int64_t line) { return FileError(Case::unknownAudioFormat, line, {}); }
    static FileError invalidFileName(int64_t line) { return FileError(Case::invalidFileName, line, {}); }
    static FileError invalidFileType(int64_t line, std::string type)
    {
        return FileError(Case::invalidFileType, line, std::move(type));
    }
    static FileError emptyFileType(int64_t line) { return FileError(Case::emptyFileType, line, {}); }
    Case kind() const { return kind_; }
    /// The type word of `invalidFileType`; empty for the other cases.
    const std::string& type() const { return type_; }

protected:
    std::optional<std::string> lineFault() const override;

private:
    FileError(Case kind, int64_t line, std::string type);
    Case kind_;
    std::string type_;
};

} // namespace PlivonKit::CueSheetErrors

template <>
struct std::hash<PlivonKit::CueSheetErrors::Invalid> {
    size_t operator()(const PlivonKit::CueSheetErrors::Invalid& error) const noexcept
    {
        return std::hash<int>()(static_cast<int>(error.kind()));
    }
};
