/*
 * Tests the cue sheet errors: the line-level syntax errors, the nested date, index, track and file
 * errors, and the whole-sheet Invalid errors. Each error is made by a factory function. Most are
 * then boxed as a LocalizedError so that the description, failure reason, recovery suggestion,
 * line number and what() are read through the base. The date errors fall back to a generic text,
 * while the index, track and file errors share one description that names the line and differ in
 * their failure reason. The static asserts pin down that nested error types do not inherit from
 * their enclosing types.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <type_traits>

#include "PlivonKit/ValueTypes/CueSheetErrors.h"

using namespace PlivonKit;
using namespace PlivonKit::CueSheetErrors;

using DateError = SyntaxError::DateError;
using IndexError = SyntaxError::IndexError;
using TrackError = SyntaxError::TrackError;
using FileError = SyntaxError::FileError;

// Nested errors are separate types: a handler for SyntaxError must not catch them.
static_assert(!std::is_base_of_v<SyntaxError, DateError>);
// If an inner error derived from an outer one, a catch for the outer type placed first would take
// it; these asserts stop the build if that ever happens.
static_assert(!std::is_base_of_v<SyntaxError, IndexError>);
static_assert(!std::is_base_of_v<IndexError, IndexError::InvalidNumber>);
static_assert(!std::is_base_of_v<DateError, DateError::InvalidYear>);

TEST(CueSheetErrors, SyntaxErrorTexts)
{
    // The general case names its line in the description, and what() returns that same
    // description.
    auto general = SyntaxError::general(7);
    EXPECT_EQ(general.errorDescription(), "Syntax error on line 7");
    EXPECT_EQ(general.failureReason(), "The line holds a text in double quotes where a number belongs.");
    EXPECT_EQ(general.recoverySuggestion(), std::nullopt);
    EXPECT_EQ(general.lineNumber(), 7);
    EXPECT_STREQ(general.what(), "Syntax error on line 7");

    // The noArgument failure reason depends on the command: TITLE gets the generic "needs a value"
    // wording, while FILE gets its own text about the quoted file name.
    auto title = SyntaxError::noArgument(12, "TITLE");
    EXPECT_EQ(title.errorDescription(), "The command 'TITLE' on line 12 is missing its argument");
    EXPECT_EQ(title.failureReason(), "The TITLE command needs a value after it.");
    EXPECT_EQ(title.recoverySuggestion(), std::nullopt);
    EXPECT_EQ(title.command(), "TITLE");

    EXPECT_EQ(SyntaxError::noArgument(3, "FILE").failureReason(),
              "A FILE line needs the name of its audio file in double quotes.");
    // A line of -1 is printed as it is, with no special wording.
    EXPECT_EQ(SyntaxError::noArgument(-1, "DATE").errorDescription(),
              "The command 'DATE' on line -1 is missing its argument");
}

TEST(CueSheetErrors, DateErrorsUseTheGenericForm)
{
    // They only reach the parser's warnings and the tag loader's printout, never an alert.
    struct Row {
        std::function<std::unique_ptr<LocalizedError>()> make;
        std::string text;
    };
    // Copies the concrete error into a unique_ptr<LocalizedError>, so the checks below call each
    // text through the base and see what the concrete type overrides.
    auto box = [](auto error) { return std::unique_ptr<LocalizedError>(new decltype(error)(error)); };
    const std::string prefix = "The operation couldn't be completed. (CueSheet.Parser.SyntaxError.DateError.";
    const std::vector<Row> rows = {
        {[&] { return box(DateError::invalidSeparator(5)); }, "invalidSeparator, line 5)"},
        {[&] { return box(DateError::invalidFormat(-1)); }, "invalidFormat, line -1)"},
        {[&] { return box(DateError::inconsistentValues(2)); }, "inconsistentValues, line 2)"},
        {[&] { return box(DateError::InvalidYear::notFound(1)); }, "InvalidYear.notFound, line 1)"},
        {[&] { return box(DateError::InvalidYear::belowMinimum(1)); }, "InvalidYear.belowMinimum, line 1)"},
        {[&] { return box(DateError::InvalidMonth::notFound(2)); }, "InvalidMonth.notFound, line 2)"},
        {[&] { return box(DateError::InvalidMonth::below1(2)); }, "InvalidMonth.below1, line 2)"},
        {[&] { return box(DateError::InvalidMonth::above12(2)); }, "InvalidMonth.above12, line 2)"},
        {[&] { return box(DateError::InvalidDay::notFound(3)); }, "InvalidDay.notFound, line 3)"},
        {[&] { return box(DateError::InvalidDay::below1(3)); }, "InvalidDay.below1, line 3)"},
        {[&] { return box(DateError::InvalidDay::above31(3)); }, "InvalidDay.above31, line 3)"},
    };
    for (const auto& row : rows) {
        auto error = row.make();
        SCOPED_TRACE(row.text);
        EXPECT_EQ(error->errorDescription(), std::nullopt);
        EXPECT_EQ(error->failureReason(), std::nullopt);
        EXPECT_EQ(error->recoverySuggestion(), std::nullopt);
        EXPECT_EQ(error->localizedDescription(), prefix + row.text);
        EXPECT_EQ(std::string(error->what()), prefix + row.text);
    }
}

TEST(CueSheetErrors, LoadErrorsSayTheLineAndWhatIsWrongThere)
{
    struct Row {
        std::function<std::unique_ptr<LocalizedError>()> make;
        int64_t line;
        std::string reason;
    };
    auto box = [](auto error) { return std::unique_ptr<LocalizedError>(new decltype(error)(error)); };
    // The tail shared by the failure reasons for missing minutes, seconds and blocks.
    const std::string time = "it must be minutes, seconds and blocks, as in 03:25:10.";
    const std::vector<Row> rows = {
        {[&] { return box(IndexError::invalidSeparator(4)); }, 4,
         "The time of an INDEX, PREGAP or POSTGAP line must be minutes, seconds and blocks separated by colons, as "
         "in 03:25:10."},
        {[&] { return box(IndexError::invalidFormat(4)); }, 4, "An INDEX line must hold an index number and a time."},
        {[&] { return box(IndexError::beforeTrack(4)); }, 4, "An INDEX line must come after a TRACK line."},
        {[&] { return box(IndexError::beforeAudioFile(4)); }, 4,
         "An INDEX line must come after a FILE line that names its audio file."},
        {[&] { return box(IndexError::pregapIndexAfterChapterIndex(4)); }, 4,
         "INDEX 00, the pregap, must come before the track's other index points."},
        {[&] { return box(IndexError::InvalidNumber::notFound(9)); }, 9, "The INDEX line has no index number."},
        {[&] { return box(IndexError::InvalidNumber::notANumber(9)); }, 9,
         "The INDEX line's index number is not a number."},
        {[&] { return box(IndexError::InvalidNumber::negative(9)); }, 9, "An index number can't be negative."},
        {[&] { return box(IndexError::InvalidNumber::aboveExpected(9)); }, 9,
         "A track's index numbers must count up from 01 without gaps (after an INDEX 00, if there is one)."},
        {[&] { return box(IndexError::InvalidNumber::above99(9)); }, 9, "An index number can't be greater than 99."},
        {[&] { return box(IndexError::InvalidMinute::notFound(10)); }, 10, "The time has no minutes: " + time},
        {[&] { return box(IndexError::InvalidMinute::negative(10)); }, 10, "The minutes of a time can't be negative."},
        {[&] { return box(IndexError::InvalidSecond::notFound(11)); }, 11, "The time has no seconds: " + time},
        {[&] { return box(IndexError::InvalidSecond::negative(11)); }, 11, "The seconds of a time can't be negative."},
        {[&] { return box(IndexError::InvalidSecond::above59(11)); }, 11,
         "The seconds of a time can't be greater than 59."},
        {[&] { return box(IndexError::InvalidBlock::notFound(12)); }, 12,
         "The time has no blocks (75ths of a second): " + time},
        {[&] { return box(IndexError::InvalidBlock::negative(12)); }, 12, "The blocks of a time can't be negative."},
        {[&] { return box(IndexError::InvalidBlock::above74(12)); }, 12,
         "The blocks of a time (75ths of a second) can't be greater than 74."},
        {[&] { return box(TrackError::unknownType(13, "BINARY")); }, 13,
         "The track type 'BINARY' is unknown: a track is AUDIO, or a data track such as MODE1/2352."},
        {[&] { return box(TrackError::noType(13)); }, 13, "The TRACK line has no type, such as AUDIO."},
        {[&] { return box(TrackError::invalid(13)); }, 13,
         "The TRACK line must hold a track number and a type, as in TRACK 01 AUDIO."},
        {[&] { return box(TrackError::InvalidNumber::notFound(14)); }, 14, "The TRACK line has no track number."},
        {[&] { return box(TrackError::InvalidNumber::negative(14)); }, 14, "A track number can't be negative."},
        {[&] { return box(TrackError::InvalidNumber::zero(14)); }, 14,
         "Track numbers start at 01; 00 is no track number."},
        {[&] { return box(TrackError::InvalidNumber::above99(14)); }, 14, "A track number can't be greater than 99."},
        {[&] { return box(TrackError::InvalidNumber::inconsistentWithTrackCount(14)); }, 14,
         "Track numbers must count up from 01 without gaps, and this TRACK line's number is not the next one."},
        {[&] { return box(FileError::unknownAudioFormat(15)); }, 15,
         "The FILE line names an audio format that can't be played."},
        {[&] { return box(FileError::invalidFileName(15)); }, 15, "The FILE line's file name can't be used."},
        // The type is the tail of the line, blank first; the text shows the word alone.
        {[&] { return box(FileError::invalidFileType(15, " BINARY ")); }, 15,
         "The file type 'BINARY' can't be played: the type of a FILE line must be WAVE, AIFF or FLAC."},
        {[&] { return box(FileError::emptyFileType(15)); }, 15, "The FILE line has no file type after the file name."},
    };
    // The type name labels each row, since several rows share a line number.
    for (const auto& row : rows) {
        auto error = row.make();
        SCOPED_TRACE(error->typeName());
        const std::string description = "The cue sheet has an error on line " + std::to_string(row.line) + ".";
        EXPECT_EQ(error->errorDescription(), description);
        EXPECT_EQ(error->failureReason(), row.reason);
        EXPECT_EQ(error->recoverySuggestion(), std::nullopt);
        EXPECT_EQ(error->lineNumber(), row.line);
        EXPECT_EQ(std::string(error->what()), description);
    }

    // The Invalid errors concern the whole sheet, so none of them has a line number. Only general
    // has no failure reason.
    const struct {
        Invalid error;
        std::string description;
        std::optional<std::string> reason;
    } sheets[] = {
        {Invalid::general(), "The cue sheet couldn't be read.", std::nullopt},
        {Invalid::notAFileURL(), "The cue sheet couldn't be read.", "It is not a local file."},
        {Invalid::noAudioFile(), "The cue sheet names no audio file.",
         "A cue sheet needs a FILE line with the name of the audio file its tracks are in. This file has none: it may "
         "be empty, or not a cue sheet at all."},
        {Invalid::noAudioTrack(), "The cue sheet has no audio track.",
         "A cue sheet needs at least one TRACK line of the type AUDIO."},
    };
    // Each Invalid error is labelled by its type name, since two of them share the same
    // description.
    for (const auto& sheet : sheets) {
        SCOPED_TRACE(sheet.error.typeName());
        EXPECT_EQ(sheet.error.errorDescription(), sheet.description);
        EXPECT_EQ(sheet.error.failureReason(), sheet.reason);
        EXPECT_EQ(sheet.error.recoverySuggestion(), std::nullopt);
        EXPECT_EQ(sheet.error.lineNumber(), std::nullopt);
    }
}

TEST(CueSheetErrors, PayloadsAndEquality)
{
    // unknownType keeps the unknown type word and the line apart from the texts, and kind() names
    // the case.
    auto track = TrackError::unknownType(6, "MODE2/2336");
    EXPECT_EQ(track.kind(), TrackError::Case::unknownType);
    EXPECT_EQ(track.type(), "MODE2/2336");
    EXPECT_EQ(track.line(), 6);
    // invalidFileType returns the type word as it was passed.
    auto file = FileError::invalidFileType(2, "MP3");
    EXPECT_EQ(file.kind(), FileError::Case::invalidFileType);
    EXPECT_EQ(file.type(), "MP3");

    // Invalid values compare and hash by their case alone.
    EXPECT_EQ(Invalid::noAudioFile(), Invalid::noAudioFile());
    EXPECT_NE(Invalid::noAudioFile(), Invalid::noAudioTrack());
    EXPECT_EQ(std::hash<Invalid>()(Invalid::noAudioFile()), std::hash<Invalid>()(Invalid::noAudioFile()));
    EXPECT_EQ(Invalid::noAudioFile().lineNumber(), std::nullopt);
}
