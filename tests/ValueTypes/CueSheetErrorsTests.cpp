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
static_assert(!std::is_base_of_v<SyntaxError, IndexError>);
static_assert(!std::is_base_of_v<IndexError, IndexError::InvalidNumber>);
static_assert(!std::is_base_of_v<DateError, DateError::InvalidYear>);

TEST(CueSheetErrors, SyntaxErrorTexts)
{
    auto general = SyntaxError::general(7);
    EXPECT_EQ(general.errorDescription(), "Syntax error on line 7");
    EXPECT_EQ(general.failureReason(), "7");
    EXPECT_EQ(general.recoverySuggestion(), std::nullopt);
    EXPECT_EQ(general.lineNumber(), 7);
    EXPECT_STREQ(general.what(), "Syntax error on line 7");

    auto title = SyntaxError::noArgument(12, "TITLE");
    EXPECT_EQ(title.errorDescription(), "The command 'TITLE' on line 12 is missing its argument");
    EXPECT_EQ(title.failureReason(), "12:TITLE");
    EXPECT_EQ(title.recoverySuggestion(), std::nullopt);
    EXPECT_EQ(title.command(), "TITLE");

    EXPECT_EQ(SyntaxError::noArgument(3, "FILE").failureReason(), "3:FILE");
    EXPECT_EQ(SyntaxError::noArgument(-1, "DATE").errorDescription(),
              "The command 'DATE' on line -1 is missing its argument");
}

TEST(CueSheetErrors, ErrorsWithoutTextsUseTheGenericForm)
{
    struct Row {
        std::function<std::unique_ptr<LocalizedError>()> make;
        std::string text;
    };
    auto box = [](auto error) { return std::unique_ptr<LocalizedError>(new decltype(error)(error)); };
    const std::string prefix = "The operation couldn't be completed. (CueSheet.";
    const std::vector<Row> rows = {
        {[&] { return box(Invalid::general()); }, "Invalid.general)"},
        {[&] { return box(Invalid::notAFileURL()); }, "Invalid.notAFileURL)"},
        {[&] { return box(Invalid::noAudioFile()); }, "Invalid.noAudioFile)"},
        {[&] { return box(Invalid::noAudioTrack()); }, "Invalid.noAudioTrack)"},
        {[&] { return box(DateError::invalidSeparator(5)); }, "Parser.SyntaxError.DateError.invalidSeparator, line 5)"},
        {[&] { return box(DateError::invalidFormat(-1)); }, "Parser.SyntaxError.DateError.invalidFormat, line -1)"},
        {[&] { return box(DateError::inconsistentValues(2)); },
         "Parser.SyntaxError.DateError.inconsistentValues, line 2)"},
        {[&] { return box(DateError::InvalidYear::notFound(1)); },
         "Parser.SyntaxError.DateError.InvalidYear.notFound, line 1)"},
        {[&] { return box(DateError::InvalidYear::belowMinimum(1)); },
         "Parser.SyntaxError.DateError.InvalidYear.belowMinimum, line 1)"},
        {[&] { return box(DateError::InvalidMonth::notFound(2)); },
         "Parser.SyntaxError.DateError.InvalidMonth.notFound, line 2)"},
        {[&] { return box(DateError::InvalidMonth::below1(2)); },
         "Parser.SyntaxError.DateError.InvalidMonth.below1, line 2)"},
        {[&] { return box(DateError::InvalidMonth::above12(2)); },
         "Parser.SyntaxError.DateError.InvalidMonth.above12, line 2)"},
        {[&] { return box(DateError::InvalidDay::notFound(3)); },
         "Parser.SyntaxError.DateError.InvalidDay.notFound, line 3)"},
        {[&] { return box(DateError::InvalidDay::below1(3)); },
         "Parser.SyntaxError.DateError.InvalidDay.below1, line 3)"},
        {[&] { return box(DateError::InvalidDay::above31(3)); },
         "Parser.SyntaxError.DateError.InvalidDay.above31, line 3)"},
        {[&] { return box(IndexError::invalidSeparator(4)); },
         "Parser.SyntaxError.IndexError.invalidSeparator, line 4)"},
        {[&] { return box(IndexError::invalidFormat(4)); }, "Parser.SyntaxError.IndexError.invalidFormat, line 4)"},
        {[&] { return box(IndexError::beforeTrack(4)); }, "Parser.SyntaxError.IndexError.beforeTrack, line 4)"},
        {[&] { return box(IndexError::beforeAudioFile(4)); },
         "Parser.SyntaxError.IndexError.beforeAudioFile, line 4)"},
        {[&] { return box(IndexError::pregapIndexAfterChapterIndex(4)); },
         "Parser.SyntaxError.IndexError.pregapIndexAfterChapterIndex, line 4)"},
        {[&] { return box(IndexError::InvalidNumber::notFound(9)); },
         "Parser.SyntaxError.IndexError.InvalidNumber.notFound, line 9)"},
        {[&] { return box(IndexError::InvalidNumber::notANumber(9)); },
         "Parser.SyntaxError.IndexError.InvalidNumber.notANumber, line 9)"},
        {[&] { return box(IndexError::InvalidNumber::negative(9)); },
         "Parser.SyntaxError.IndexError.InvalidNumber.negative, line 9)"},
        {[&] { return box(IndexError::InvalidNumber::aboveExpected(9)); },
         "Parser.SyntaxError.IndexError.InvalidNumber.aboveExpected, line 9)"},
        {[&] { return box(IndexError::InvalidNumber::above99(9)); },
         "Parser.SyntaxError.IndexError.InvalidNumber.above99, line 9)"},
        {[&] { return box(IndexError::InvalidMinute::notFound(10)); },
         "Parser.SyntaxError.IndexError.InvalidMinute.notFound, line 10)"},
        {[&] { return box(IndexError::InvalidMinute::negative(10)); },
         "Parser.SyntaxError.IndexError.InvalidMinute.negative, line 10)"},
        {[&] { return box(IndexError::InvalidSecond::notFound(11)); },
         "Parser.SyntaxError.IndexError.InvalidSecond.notFound, line 11)"},
        {[&] { return box(IndexError::InvalidSecond::negative(11)); },
         "Parser.SyntaxError.IndexError.InvalidSecond.negative, line 11)"},
        {[&] { return box(IndexError::InvalidSecond::above59(11)); },
         "Parser.SyntaxError.IndexError.InvalidSecond.above59, line 11)"},
        {[&] { return box(IndexError::InvalidBlock::notFound(12)); },
         "Parser.SyntaxError.IndexError.InvalidBlock.notFound, line 12)"},
        {[&] { return box(IndexError::InvalidBlock::negative(12)); },
         "Parser.SyntaxError.IndexError.InvalidBlock.negative, line 12)"},
        {[&] { return box(IndexError::InvalidBlock::above74(12)); },
         "Parser.SyntaxError.IndexError.InvalidBlock.above74, line 12)"},
        {[&] { return box(TrackError::unknownType(13, "MODE1/2352")); },
         "Parser.SyntaxError.TrackError.unknownType, line 13)"},
        {[&] { return box(TrackError::noType(13)); }, "Parser.SyntaxError.TrackError.noType, line 13)"},
        {[&] { return box(TrackError::invalid(13)); }, "Parser.SyntaxError.TrackError.invalid, line 13)"},
        {[&] { return box(TrackError::InvalidNumber::notFound(14)); },
         "Parser.SyntaxError.TrackError.InvalidNumber.notFound, line 14)"},
        {[&] { return box(TrackError::InvalidNumber::negative(14)); },
         "Parser.SyntaxError.TrackError.InvalidNumber.negative, line 14)"},
        {[&] { return box(TrackError::InvalidNumber::zero(14)); },
         "Parser.SyntaxError.TrackError.InvalidNumber.zero, line 14)"},
        {[&] { return box(TrackError::InvalidNumber::above99(14)); },
         "Parser.SyntaxError.TrackError.InvalidNumber.above99, line 14)"},
        {[&] { return box(TrackError::InvalidNumber::inconsistentWithTrackCount(14)); },
         "Parser.SyntaxError.TrackError.InvalidNumber.inconsistentWithTrackCount, line 14)"},
        {[&] { return box(FileError::unknownAudioFormat(15)); },
         "Parser.SyntaxError.FileError.unknownAudioFormat, line 15)"},
        {[&] { return box(FileError::invalidFileName(15)); },
         "Parser.SyntaxError.FileError.invalidFileName, line 15)"},
        {[&] { return box(FileError::invalidFileType(15, "MP3")); },
         "Parser.SyntaxError.FileError.invalidFileType, line 15)"},
        {[&] { return box(FileError::emptyFileType(15)); }, "Parser.SyntaxError.FileError.emptyFileType, line 15)"},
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

TEST(CueSheetErrors, PayloadsAndEquality)
{
    auto track = TrackError::unknownType(6, "MODE2/2336");
    EXPECT_EQ(track.kind(), TrackError::Case::unknownType);
    EXPECT_EQ(track.type(), "MODE2/2336");
    EXPECT_EQ(track.line(), 6);
    auto file = FileError::invalidFileType(2, "MP3");
    EXPECT_EQ(file.kind(), FileError::Case::invalidFileType);
    EXPECT_EQ(file.type(), "MP3");

    EXPECT_EQ(Invalid::noAudioFile(), Invalid::noAudioFile());
    EXPECT_NE(Invalid::noAudioFile(), Invalid::noAudioTrack());
    EXPECT_EQ(std::hash<Invalid>()(Invalid::noAudioFile()), std::hash<Invalid>()(Invalid::noAudioFile()));
    EXPECT_EQ(Invalid::noAudioFile().lineNumber(), std::nullopt);
}
