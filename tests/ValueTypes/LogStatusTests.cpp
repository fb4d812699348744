/*
 * Checks the pieces of a log line: fixed-width status prefixes, titles indented by level and
 * padded to a common column, and whole status lines written to a captured logger. It also checks
 * severity parsing and the short text that names a source location.
 */
#include <gtest/gtest.h>

#include "PlivonKit/ValueTypes/LogStatus.h"

using namespace PlivonKit;

TEST(LogStatus, PrefixesAreFourteenCharacters)
{
    // Only the none status has an empty prefix; the five others are all exactly fourteen
    // characters, so the titles after them line up.
    EXPECT_EQ(logStatusPrefix(LogStatus::none), "");
    for (auto status : {LogStatus::info, LogStatus::valid, LogStatus::ignored, LogStatus::warning, LogStatus::error}) {
        EXPECT_EQ(logStatusPrefix(status).size(), 14u);
    }
    EXPECT_EQ(logStatusPrefix(LogStatus::warning), "[!] Warning - ");
}

TEST(LogStatus, IndentedTitles)
{
    // Titles are padded to 32 columns: "Artwork file found" is 18 characters plus 14 spaces. Each
    // level indents 4 spaces before "> ", but level 7 still gets only 12, and a title already past
    // 32 columns is neither padded nor cut.
    struct Row {
        std::optional<std::string> title;
        unsigned level;
        std::string expected;
    } rows[] = {
        {std::nullopt, 0, ""},
        {"Artwork file found", 0, "Artwork file found" + std::string(14, ' ')},
        {std::string(40, 't'), 2, std::string(8, ' ') + "> " + std::string(40, 't')},
        {"x", 7, std::string(12, ' ') + "> x" + std::string(17, ' ')},
        {std::string(26, 'a'), 1, "    > " + std::string(26, 'a')},
        // Padding counts user-perceived characters, not bytes.
        {"Caf\u00E9 e\u0301", 0, "Caf\u00E9 e\u0301" + std::string(26, ' ')},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(indentedTitle(row.title, row.level), row.expected) << row.title.value_or("<none>");
    }
}

TEST(LogStatus, LinesAndDisabledLevels)
{
    // With capture at the default level, the debug call below is dropped and its message closure
    // is never run, as the built flag shows.
    ScopedLogCapture capture(LogLevel::defaultLevel);
    auto logger = Logger::kit("AudioDisc");
    logStatusLine(logger, LogLevel::defaultLevel, LogStatus::none, std::nullopt, 0, [] { return "just this"; });
    logStatusLine(logger, LogLevel::defaultLevel, LogStatus::info, std::string("Artwork file found"), 0,
                  [] { return "cover.jpg"; });
    bool built = false;
    logStatusLine(logger, LogLevel::debug, LogStatus::error, std::string("Title"), 0, [&] {
        built = true;
        return "never";
    });
    EXPECT_FALSE(built);
    auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "just this");
    // A finished line is the status prefix, then the padded title, then the message text.
    EXPECT_EQ(lines[1], "[i] Info    - Artwork file found" + std::string(14, ' ') + "cover.jpg");
}

TEST(LogStatus, SeverityAndErrorLocation)
{
    EXPECT_FALSE(severityLevelFromRawValue(8));
    EXPECT_EQ(severityLevelFromRawValue(7), SeverityLevel::debug);
    // Debug orders above emergency, so a greater level means a less severe one.
    EXPECT_GT(SeverityLevel::debug, SeverityLevel::emergency);
    // The description is the last path component, then the line number zero-padded to four
    // characters with the sign counted, so -3 becomes -003 and 12345 keeps all five digits.
    struct Row {
        ErrorLocation location;
        const char* description;
    } rows[] = {
        {{"/src/Kit/F", 42}, "<F:0042>"},
        {{"F.cpp", 7}, "<F.cpp:0007>"},
        // The last path component of a folder path is the folder, with or without a trailing slash.
        {{"/src/Kit/", 12345}, "<Kit:12345>"},
        {{"/src/Kit//", -3}, "<Kit:-003>"},
        {{"/", 1}, "</:0001>"},
        {{"", 0}, "<:0000>"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.location.description(), row.description) << row.location.codeFilePath;
    }
}
