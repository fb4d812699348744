/*
 * Tests the cue sheet parser end to end. Each test feeds sheet text to Parser::parse under a
 * ScopedLogCapture, then checks the returned filenames, tracks, subdivisions and metadata together
 * with the per-line diagnostics logged under the "CueSheet+Parser" category. The helpers in the
 * anonymous namespace run one parse and keep either its result or the thrown exception, plus the
 * captured lines, so a test can assert on the log of a failing sheet as well as a passing one.
 * Positions are sample counts: 588 per frame, 44100 per second and 2646000 per minute, so mm:ss:ff
 * becomes mm*2646000 + ss*44100 + ff*588.
 */
#include <gtest/gtest.h>

#include <exception>

#include "PlivonKit/AudioFiles/CueSheetParser.h"
#include "PlivonKit/Platform/Format.h"
#include "PlivonKit/Platform/Logger.h"
#include "PlivonKit/ValueTypes/AudioDiscError.h"

using namespace PlivonKit;
using Parser = CueSheet::Parser;
using Subdivision = CueSheet::Track::Subdivision;

namespace {

// Log category the parser writes its per-line diagnostics to; every capture in these tests filters
// on it.
constexpr const char* kCategory = "CueSheet+Parser";
// A minimal FILE line that opens one WAVE file, prepended to sheets that need an audio file before
// their tracks or index points.
const std::string kFile = "FILE \"a.wav\" WAVE\n";

// Outcome of one parse: exactly one of result or error is set by parse(), and lines holds the
// diagnostics logged either way.
struct Parsed {
    std::optional<Parser::Result> result;
    std::exception_ptr error;
    std::vector<std::string> lines;

    // Gives the parsed result, or turns the stored failure into a runtime_error naming the error's
    // dotted type, so a failing test reports which error it hit rather than an opaque exception.
    const Parser::Result& ok() const
    {
        // The result is absent only when Parser::parse threw, so error holds that exception here;
        // errors that are not LocalizedError propagate unchanged.
        if (!result) {
            try {
                std::rethrow_exception(error);
            } catch (const LocalizedError& e) {
                throw std::runtime_error("parse failed: " + e.typeName());
            }
        }
        return *result;
    }
};

// Runs one parse and collects its outcome. Any exception is stored instead of escaping, so the log
// lines are gathered on both paths.
Parsed parse(std::string_view text)
{
    // The capture must exist before parsing starts, or the diagnostics written while parsing would
    // be lost.
    ScopedLogCapture capture;
    Parsed parsed;
    try {
        parsed.result = Parser::parse(text);
    } catch (...) {
        parsed.error = std::current_exception();
    }
    // Read after parsing, including after a throw, so lines logged before an error stay visible to
    // the test.
    parsed.lines = capture.lines(kCategory);
    return parsed;
}

/// The dotted type and case of the error a text fails with, and its line (absent without one); "" when it parses.
std::pair<std::string, std::optional<int64_t>> failure(std::string_view text)
{
    // Example: a sheet whose only line is "FILE a.wav WAVE" gives
    // {"CueSheet.Parser.SyntaxError.noArgument", 1}, and a sheet with no FILE line gives the
    // noAudioFile type with no line.
    auto parsed = parse(text);
    if (!parsed.error) {
        return {"", std::nullopt};
    }
    // Only LocalizedError is caught; any other exception leaves this function and fails the
    // calling test.
    try {
        std::rethrow_exception(parsed.error);
    } catch (const LocalizedError& error) {
        return {error.typeName(), error.lineNumber()};
    }
}

// Exact, whole-line match by linear search; a line that only starts with the wanted text does not
// count.
bool contains(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

} // namespace

// A two-file sheet as rippers write it, with CRLF line ends, an empty line, no final line break and odd quoting.
TEST(CueSheetParser, GoldenTranscriptOfARipperStyleSheet)
{
    // Points of note, by sheet line: 7 ends the title at its second quote; 17 has no closing
    // quote; 18 uses single quotes; 23 is unquoted; 25 is blank; the lines after 26 belong to a
    // second file; and 28 has no final line break.
    const std::string sheet = "REM GENRE \"Progressive Rock\"\r\n"
                              "REM DATE 1999\r\n"
                              "REM DISCID 8A0B4C0D\r\n"
                              "REM COMMENT \"ExactAudioCopy v1.6\"\r\n"
                              "CATALOG 0724349701220\r\n"
                              "PERFORMER \"The Band\"\r\n"
                              "TITLE \"Live at \"Home\"\"\r\n"
                              "FILE \"Disc 1 - Part A.wav\" WAVE\r\n"
                              "  TRACK 01 AUDIO\r\n"
                              "    TITLE \"Intro\"\r\n"
                              "    PERFORMER \"The Band, Guest\"\r\n"
                              "    FLAGS DCP\r\n"
                              "    ISRC GBAYE9900001\r\n"
                              "    PREGAP 00:02:00\r\n"
                              "    INDEX 01 00:00:00\r\n"
                              "  TRACK 02 AUDIO\r\n"
                              "    TITLE \"Unclosed\r\n"
                              "    PERFORMER 'Single Quotes'\r\n"
                              "    INDEX 00 04:10:20\r\n"
                              "    INDEX 01 04:12:00\r\n"
                              "    INDEX 02 06:00:00 \"Solo\"\r\n"
                              "  TRACK 03 AUDIO\r\n"
                              "    TITLE Unquoted Title\r\n"
                              "    INDEX 00 09:58:70\r\n"
                              "\r\n"
                              "FILE \"Disc 1 - Part B.wav\" WAVE\r\n"
                              "    INDEX 01 00:00:00\r\n"
                              "    POSTGAP 00:01:00";
    // The capture is taken directly here, without the parse() helper, so its sink can be inspected
    // below for levels and subsystem.
    ScopedLogCapture capture;
    auto result = Parser::parse(sheet);
    const std::vector<std::string> expected = {
        "[Cue Sheet Line 001] [-] Ignored -  The command 'GENRE' is not supported.",
        "[Cue Sheet Line 002] [+] Valid   -  Release Date                     1999",
        "[Cue Sheet Line 003] [-] Ignored -  The command 'DISCID' is not supported.",
        "[Cue Sheet Line 004] [-] Ignored -  The command 'COMMENT' is not supported.",
        "[Cue Sheet Line 005] [+] Valid   -  Disc Catalog                     0724349701220",
        "[Cue Sheet Line 006] [+] Valid   -  Performer(s)                     The Band",
        "[Cue Sheet Line 007] [+] Valid   -  Disc Title                       Live at ",
        "[Cue Sheet Line 008] [+] Valid   -  Audio File 01 - Type: WAVE       Disc 1 - Part A.wav",
        "[Cue Sheet Line 009] [+] Valid   -      > Track 01 - Type: Audio     ",
        "[Cue Sheet Line 010] [+] Valid   -          > Title                  Intro",
        "[Cue Sheet Line 011] [+] Valid   -          > Performer(s)           Guest & The Band",
        "[Cue Sheet Line 012] [-] Ignored -  The command 'FLAGS' is not supported.",
        "[Cue Sheet Line 013] [+] Valid   -          > Track ISRC             GBAYE9900001",
        "[Cue Sheet Line 014] [+] Valid   -          > Soft Pregap            Duration 00:02:00",
        "[Cue Sheet Line 015] [+] Valid   -          > Chapter I              Starts at 00:00:00",
        "[Cue Sheet Line 016] [+] Valid   -      > Track 02 - Type: Audio     ",
        "[Cue Sheet Line 017] [!] Warning -  Quote not ended",
        "[Cue Sheet Line 017] [+] Valid   -          > Title                  Unclosed",
        "[Cue Sheet Line 018] [!] Warning -  18:PERFORMER",
        "[Cue Sheet Line 019] [+] Valid   -          > Pregap                 Starts at 04:10:20",
        "[Cue Sheet Line 020] [+] Valid   -          > Chapter I              Starts at 04:12:00",
        "[Cue Sheet Line 021] [+] Valid   -          > Chapter II             Starts at 06:00:00 - \u201CSolo\u201D",
        "[Cue Sheet Line 022] [+] Valid   -      > Track 03 - Type: Audio     ",
        "[Cue Sheet Line 023] [!] Warning -  23:TITLE",
        "[Cue Sheet Line 024] [+] Valid   -          > Pregap                 Starts at 09:58:70",
        "[Cue Sheet Line 025] [-] Ignored -  Empty line",
        "[Cue Sheet Line 026] [+] Valid   -  Audio File 02 - Type: WAVE       Disc 1 - Part B.wav",
        "[Cue Sheet Line 027] [+] Valid   -          > Chapter I              Starts at 00:00:00",
        "[Cue Sheet Line 028] [+] Valid   -          > Soft Postgap           Duration 00:01:00",
    };
    EXPECT_EQ(capture.lines(kCategory), expected);
    for (const auto& entry : capture.sink().entries(kCategory)) {
        bool warning = entry.text.find("[!] Warning") != std::string::npos;
        // Warnings are logged at the default level and every other status at info, so a log
        // filtered at info still shows the valid and ignored lines.
        EXPECT_EQ(entry.level, warning ? LogLevel::defaultLevel : LogLevel::info) << entry.text;
        EXPECT_EQ(entry.subsystem, "com.zobrant.PlivonKit");
    }

    // Both FILE names are kept in order; their zero-based positions are what the second field of
    // each Subdivision refers to.
    EXPECT_EQ(result.filenames, (std::vector<std::string>{"Disc 1 - Part A.wav", "Disc 1 - Part B.wav"}));
    ASSERT_EQ(result.tracks.size(), 3u);
    const auto& one = result.tracks[0];
    const auto& two = result.tracks[1];
    const auto& three = result.tracks[2];
    EXPECT_EQ(one.index, 0);
    EXPECT_EQ(three.index, 2);
    EXPECT_EQ(one.subdivisions, (std::vector<Subdivision>{{1, 0, 0}}));
    // PREGAP 00:02:00 gives a soft pregap of 2 * 44100 = 88200 samples; it is stored apart from
    // the index points and adds no subdivision.
    EXPECT_EQ(one.fakePregap, 88200);
    EXPECT_EQ(one.fakePostgap, std::nullopt);
    // Subdivision fields here are index number, file position and sample position. INDEX 00
    // 04:10:20 gives 250 * 44100 + 20 * 588 = 11036760.
    EXPECT_EQ(two.subdivisions,
              (std::vector<Subdivision>{{0, 0, 250 * 44100 + 20 * 588}, {1, 0, 252 * 44100}, {2, 0, 360 * 44100}}));
    // The INDEX 01 after the second FILE line, with no TRACK line between, is a point of track
    // three in file 1 at sample 0.
    EXPECT_EQ(three.subdivisions, (std::vector<Subdivision>{{0, 0, 598 * 44100 + 70 * 588}, {1, 1, 0}}));
    // The POSTGAP on the sheet's last line, which has no line break, is still read: 00:01:00 is
    // 44100 samples on the latest track.
    EXPECT_EQ(three.fakePostgap, 44100);

    ASSERT_TRUE(one.metadata && two.metadata && three.metadata);
    EXPECT_EQ(one.metadata->title, "Intro");
    EXPECT_EQ(one.metadata->isrc, "GBAYE9900001");
    // "The Band, Guest" is split at the comma and trimmed into two names.
    EXPECT_EQ(one.metadata->artists.performers, (NameSet{"The Band", "Guest"}));
    // One entry per index point of the track, nullopt where INDEX carries no quoted title; the
    // pregap point is not counted for track one since it has none.
    EXPECT_EQ(one.metadata->chaptersTitle, (std::vector<std::optional<std::string>>{std::nullopt}));
    EXPECT_EQ(two.metadata->title, "Unclosed");
    EXPECT_TRUE(two.metadata->artists.performers.empty());
    // Track two has three index points, and only INDEX 02 has a quoted title. Its single-quoted
    // PERFORMER was rejected with a warning, so it has no performers.
    EXPECT_EQ(two.metadata->chaptersTitle,
              (std::vector<std::optional<std::string>>{std::nullopt, std::nullopt, "Solo"}));
    // An unquoted TITLE only warns and sets no title.
    EXPECT_EQ(three.metadata->title, std::nullopt);

    EXPECT_EQ(result.metadata.title, "Live at ");
    EXPECT_EQ(result.metadata.catalogueNumber, "0724349701220");
    EXPECT_EQ(result.metadata.artists.performers, (NameSet{"The Band"}));
    EXPECT_EQ(result.metadata.initialDate, AudioDiscDate(1999));
    // A lone year from DATE fills both the initial and the edition date.
    EXPECT_EQ(result.metadata.editionDate, AudioDiscDate(1999));
}

TEST(CueSheetParser, PlainASCIIAndOtherTextAreReadAlike)
{
    // An ASCII sheet is read byte by byte; one other character anywhere makes the whole text go through code
    // points. Both must read every line the same.
    const std::string ascii = "REM GENRE Rock\r\n"
                              "PERFORMER \"  The Band ,Guest,The Band\"\r\n"
                              "TITLE \"\t\"\n"
                              "REMARK 1\n"
                              "REM\n"
                              "   \t \n"
                              "FILE \"a b.wav\"\t WAVE \r"
                              "\tTRACK 01 AUDIO\r\n"
                              "    TITLE \"Unclosed\n"
                              "    SONGWRITER \"One, Two , One\"\n"
                              "    REPLAYGAIN_TRACK_GAIN -7.25 dB\n"
                              "    REPLAYGAIN_TRACK_PEAK 0.98\n"
                              "    INDEX 00 00:00:00\n"
                              "    INDEX 01 00:02:00 \"Start\"\n"
                              "    INDEX 02 01:00:00\"NoSpace\"\n"
                              "  TRACK 02 AUDIO\n"
                              "    PREGAP 00:01:10\n"
                              "    FLAGS DCP\n"
                              "FILE \"a b.wav\" WAVE\n"
                              "    INDEX 01 03:00:00\n"
                              "  TRACK 03 MODE1/2352\n";
    // After the data track nothing is read; before it, a line of no command only logs.
    const std::string other = "REM COMMENT \"\u00D8resund\"\n" + ascii;
    // The same ASCII text, parsed once as is and once behind a first line holding a non-ASCII
    // character, so the two read paths can be compared line for line.
    auto plain = parse(ascii);
    auto decoded = parse(other);
    const auto& a = plain.ok();
    const auto& b = decoded.ok();
    EXPECT_EQ(a.filenames, b.filenames);
    EXPECT_EQ(a.metadata, b.metadata);
    ASSERT_EQ(a.tracks.size(), 2u);
    ASSERT_EQ(b.tracks.size(), a.tracks.size());
    for (size_t t = 0; t < a.tracks.size(); ++t) {
        EXPECT_EQ(a.tracks[t].subdivisions, b.tracks[t].subdivisions) << t;
        EXPECT_EQ(a.tracks[t].fakePregap, b.tracks[t].fakePregap) << t;
        EXPECT_EQ(a.tracks[t].metadata, b.tracks[t].metadata) << t;
    }
    // Leading and trailing spaces around each comma-separated name are trimmed, and the repeated
    // "The Band" is kept once.
    EXPECT_EQ(a.metadata.artists.performers, (NameSet{"Guest", "The Band"}));
    // SONGWRITER fills the composers set; "One, Two , One" reduces to two names.
    EXPECT_EQ(a.tracks[0].metadata->artists.composers, (NameSet{"One", "Two"}));
    // The extra first line of the decoded sheet logs one more entry, since REM COMMENT is reported
    // as unsupported.
    ASSERT_EQ(decoded.lines.size(), plain.lines.size() + 1);
    for (size_t i = 0; i < plain.lines.size(); ++i) {
        // The same text, one line further down.
        auto renumbered = plain.lines[i];
        // "[Cue Sheet Line " is 16 characters, so the three digits of the line number start at
        // offset 16. Example: "001" becomes "002" for the shifted sheet.
        const auto number = std::stoi(renumbered.substr(16, 3)) + 1;
        renumbered.replace(16, 3, PlivonKit::stringPrintf("%03d", number));
        EXPECT_EQ(decoded.lines[i + 1], renumbered);
    }

    // A name in ASCII and a name outside it can still be canonically one: the Kelvin sign is the letter K.
    auto kelvin = parse("PERFORMER \"K,\u212A, k\"\nFILE \"K.wav\" WAVE\nFILE \"\u212A.wav\" WAVE\n");
    // The second FILE name is canonically equal to the first, so it is not added as a separate
    // file.
    EXPECT_EQ(kelvin.ok().filenames, (std::vector<std::string>{"K.wav"}));
    // Canonical equivalence merges the Kelvin sign into "K", but case still matters, so "k" stays
    // a name of its own.
    EXPECT_EQ(kelvin.ok().metadata.artists.performers, (NameSet{"K", "k"}));
}

TEST(CueSheetParser, DiagnosticLineFormat)
{
    ScopedLogCapture capture;
    // Arguments are line number, status, optional title, indent level and a builder for the
    // trailing text. With status none, no marker and no title column are written, just two spaces
    // and the text.
    logCueSheetLine(7, LogStatus::none, std::nullopt, 0, [] { return "plain"; });
    // Line numbers are padded to three digits but not cut when wider, and a title longer than its
    // column is written whole. Indent 3 shifts the title 12 spaces right behind "> ".
    logCueSheetLine(1234, LogStatus::error, std::string("A title that is longer than the column"), 3,
                    [] { return "text"; });
    // A short title is padded with spaces to its column even when the text is empty, which is why
    // expected lines can end in spaces.
    logCueSheetLine(42, LogStatus::info, std::string("Title"), 0, [] { return ""; });
    EXPECT_EQ(capture.lines(kCategory), (std::vector<std::string>{
                                            "[Cue Sheet Line 007]  plain",
                                            "[Cue Sheet Line 1234] [X] Error   -              > A title that is "
                                            "longer than the column text",
                                            "[Cue Sheet Line 042] [i] Info    -  Title                            ",
                                        }));
    auto entries = capture.sink().entries(kCategory);
    // A line with status none is logged at info, and the error status at error level.
    EXPECT_EQ(entries[0].level, LogLevel::info);
    EXPECT_EQ(entries[1].level, LogLevel::error);

    // Nothing is built when the level is off.
    ScopedLogCapture quiet(LogLevel::error);
    bool built = false;
    // The nested capture filters below error, so this warning is dropped before its text is
    // needed; the builder must not run.
    logCueSheetLine(1, LogStatus::warning, std::nullopt, 0, [&] {
        built = true;
        return "";
    });
    EXPECT_FALSE(built);
}

TEST(CueSheetParser, LinesAndLineBreaks)
{
    // A BOM is noted and read past.
    auto bom = parse("\uFEFF" + kFile);
    // The byte order mark does not count as a character of the FILE line, which still parses.
    EXPECT_EQ(bom.ok().filenames.size(), 1u);
    EXPECT_EQ(bom.lines.front(), "[Cue Sheet Line 001] [i] Info    -  BOM detected");
    EXPECT_EQ(bom.lines[1], "[Cue Sheet Line 001] [+] Valid   -  Audio File 01 - Type: WAVE       a.wav");

    // CR LF, LF and CR each end one line; an empty line between two commands has its own number.
    auto mixed = parse("FLAGS A\r\nFLAGS B\nFLAGS C\r\r\nFILE \"a.wav\" WAVE\u2028FLAGS E\u0085FLAGS F");
    EXPECT_EQ(mixed.lines, (std::vector<std::string>{
                               "[Cue Sheet Line 001] [-] Ignored -  The command 'FLAGS' is not supported.",
                               "[Cue Sheet Line 002] [-] Ignored -  The command 'FLAGS' is not supported.",
                               "[Cue Sheet Line 003] [-] Ignored -  The command 'FLAGS' is not supported.",
                               "[Cue Sheet Line 004] [-] Ignored -  Empty line",
                               "[Cue Sheet Line 005] [+] Valid   -  Audio File 01 - Type: WAVE       a.wav",
                               "[Cue Sheet Line 006] [-] Ignored -  The command 'FLAGS' is not supported.",
                               "[Cue Sheet Line 007] [-] Ignored -  The command 'FLAGS' is not supported.",
                           }));

    // A last line of spaces without a line break; REM alone; a line of tabs.
    auto blank = parse(kFile + "REM\n\t \t\nREM   \n   ");
    // REM with nothing after it, with or without trailing spaces, reports a missing argument. A
    // line of tabs inside the text is an "Empty line", while a blank last line with no break gets
    // the "Empty or blank line" message.
    EXPECT_EQ(blank.lines, (std::vector<std::string>{
                               "[Cue Sheet Line 001] [+] Valid   -  Audio File 01 - Type: WAVE       a.wav",
                               "[Cue Sheet Line 002] [-] Ignored -  The command 'REM' has no following argument",
                               "[Cue Sheet Line 003] [-] Ignored -  Empty line",
                               "[Cue Sheet Line 004] [-] Ignored -  The command 'REM' has no following argument",
                               "[Cue Sheet Line 005] [-] Ignored -  Empty or blank line",
                           }));
}

TEST(CueSheetParser, CommandsMatchCaseSensitivelyAndRemIsAPrefix)
{
    // Lowercase commands are not recognised. "REM " and a bare "REM" prefix are both stripped, so
    // "REMARK" is read as command ARK and "REMINDEX" as INDEX.
    auto parsed = parse("rem DATE 1999\n"
                        "DATE 2001\n" + kFile +
                        "track 01 AUDIO\n"
                        "REM TRACK 01 AUDIO\n"
                        "REMARK 1\n"
                        "REMINDEX 01 00:00:00\n"
                        // REMIXER is a command of its own, with or without REM; REMIXERS is not.
                        "REMIXER \"DJ\"\n"
                        "REM REMIXER \"DJ 2\"\n"
                        "REMIXERS x\n");
    const auto& result = parsed.ok();
    EXPECT_EQ(parsed.lines, (std::vector<std::string>{
                                "[Cue Sheet Line 001] [-] Ignored -  The command 'rem' is not supported.",
                                "[Cue Sheet Line 002] [+] Valid   -  Release Date                     2001",
                                "[Cue Sheet Line 003] [+] Valid   -  Audio File 01 - Type: WAVE       a.wav",
                                "[Cue Sheet Line 004] [-] Ignored -  The command 'track' is not supported.",
                                "[Cue Sheet Line 005] [+] Valid   -      > Track 01 - Type: Audio     ",
                                "[Cue Sheet Line 006] [-] Ignored -  The command 'ARK' is not supported.",
                                "[Cue Sheet Line 007] [+] Valid   -          > Chapter I              Starts at 00:00:00",
                                "[Cue Sheet Line 008] [+] Valid   -          > Remixers(s)            DJ",
                                "[Cue Sheet Line 009] [+] Valid   -          > Remixers(s)            DJ 2",
                                "[Cue Sheet Line 010] [-] Ignored -  The command 'IXERS' is not supported.",
                            }));
    EXPECT_EQ(result.metadata.initialDate, AudioDiscDate(2001));
    // The second REMIXER line, reached through REM, replaces the first rather than adding to it.
    EXPECT_EQ(result.tracks[0].metadata->artists.remixers, (NameSet{"DJ 2"}));
    ASSERT_EQ(result.tracks.size(), 1u);
    EXPECT_EQ(result.tracks[0].subdivisions.size(), 1u);
}

// Each line is finished once: a line that a handler leaves early must not take the next line with it.
TEST(CueSheetParser, EveryLineIsReadAfterEarlyEndingLines)
{
    auto parsed = parse(kFile +
                        "TRACK 01 AUDIO\n"
                        "FLAGS DCP\n"
                        "INDEX 00 00:00:00\n"
                        "CDTEXTFILE \"x.cdt\"\n"
                        "INDEX 01 00:02:00\n"
                        "TRACK 02\n"
                        "INDEX 02 00:04:00\n"
                        "TRACK 03 AUDIO\n"
                        "INDEX 01 00:06:00\n");
    const auto& result = parsed.ok();
    ASSERT_EQ(result.tracks.size(), 2u);
    // TRACK 02 without a type starts no track: its INDEX 02 is a chapter of the first track.
    EXPECT_EQ(result.tracks[0].subdivisions,
              (std::vector<Subdivision>{{0, 0, 0}, {1, 0, 88200}, {2, 0, 176400}}));
    // INDEX 01 00:06:00 lands at 6 * 44100 = 264600 samples, in track three, which is the second
    // entry of tracks.
    EXPECT_EQ(result.tracks[1].subdivisions, (std::vector<Subdivision>{{1, 0, 264600}}));
    // The CDTEXTFILE line warns with an empty text.
    EXPECT_TRUE(contains(parsed.lines, "[Cue Sheet Line 007] [!] Warning -  "));
    EXPECT_TRUE(contains(parsed.lines, "[Cue Sheet Line 010] [+] Valid   -          > Chapter I              "
                                       "Starts at 00:06:00"));
}

TEST(CueSheetParser, Files)
{
    // The same name twice in a row is kept once, but the line is still logged with its own number.
    auto twice = parse(kFile + kFile + "FILE \"b.flac\" FLAC\nFILE \"a.wav\" AIFF\n");
    // Only the second "a.wav", which directly repeats the first, is merged. The later "a.wav"
    // after "b.flac" is added again as a third file.
    EXPECT_EQ(twice.ok().filenames, (std::vector<std::string>{"a.wav", "b.flac", "a.wav"}));
    // The merged repeat is still logged as "Audio File 02", so the file numbers in the log count
    // FILE lines, not kept names.
    EXPECT_EQ(twice.lines[1], "[Cue Sheet Line 002] [+] Valid   -  Audio File 02 - Type: WAVE       a.wav");
    EXPECT_EQ(twice.lines[3], "[Cue Sheet Line 004] [+] Valid   -  Audio File 03 - Type: AIFF       a.wav");

    // Names are compared as text, under canonical equivalence: "é" precomposed and decomposed is one file, and
    // the index points after the second line stay in it.
    auto accented = parse("FILE \"Caf\u00E9.wav\" WAVE\nFILE \"Cafe\u0301.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n");
    // The first spelling is the one kept, and the track after the second FILE line points to file
    // 0.
    EXPECT_EQ(accented.ok().filenames, (std::vector<std::string>{"Caf\u00E9.wav"}));
    EXPECT_EQ(accented.ok().tracks[0].subdivisions, (std::vector<Subdivision>{{1, 0, 0}}));

    // The type may be padded; the name is kept exactly as written.
    auto padded = parse("FILE \" Song .wav\"   FLAC  \t\n");
    // Spaces inside the quotes are part of the name, while spaces and a tab around the type are
    // read past.
    EXPECT_EQ(padded.ok().filenames, (std::vector<std::string>{" Song .wav"}));

    // A FILE line without a type warns but still names the file, so the index points after it land in it.
    auto untyped = parse(kFile +
                         "TRACK 01 AUDIO\n"
                         "INDEX 01 00:00:00\n"
                         "FILE \"b.wav\"\n"
                         "TRACK 02 AUDIO\n"
                         "INDEX 01 00:00:00\n");
    const auto& result = untyped.ok();
    EXPECT_EQ(result.filenames, (std::vector<std::string>{"a.wav", "b.wav"}));
    // Even without a type, b.wav is file 1, so the index point after it lands there.
    EXPECT_EQ(result.tracks[1].subdivisions, (std::vector<Subdivision>{{1, 1, 0}}));
    EXPECT_EQ(untyped.lines[3], "[Cue Sheet Line 004] [!] Warning -  ");

    // An unclosed quote leaves no type: the quote warning, then the type warning.
    auto unclosed = parse("FILE \"a.wav WAVE\n");
    // With no closing quote, the rest of the line becomes the name, including " WAVE", so no type
    // is left to read.
    EXPECT_EQ(unclosed.ok().filenames, (std::vector<std::string>{"a.wav WAVE"}));
    EXPECT_EQ(unclosed.lines, (std::vector<std::string>{"[Cue Sheet Line 001] [!] Warning -  Quote not ended",
                                                        "[Cue Sheet Line 001] [!] Warning -  "}));
}

TEST(CueSheetParser, TracksAndDataTracks)
{
    // A data track ends the sheet: nothing after it is read, not even a broken line.
    std::string four;
    for (int i = 1; i <= 4; ++i) {
        four += "TRACK 0" + std::to_string(i) + " AUDIO\nINDEX 01 0" + std::to_string(i) + ":00:00\n";
    }
    auto data = parse(kFile + four + "TRACK 05 MODE1/2352\nINDEX 01 30:00:00\nTRACK 99 BROKEN\n");
    EXPECT_EQ(data.ok().tracks.size(), 4u);
    // Track four's INDEX 01 04:00:00 is 4 * 2646000 = 10584000 samples.
    EXPECT_EQ(data.ok().tracks[3].subdivisions, (std::vector<Subdivision>{{1, 0, 4 * 2646000}}));
    // The data track is logged as unsupported and is the last entry, and it is not added to
    // tracks.
    EXPECT_EQ(data.lines.back(), "[Cue Sheet Line 010] [+] Valid   -      > Track 05 - Unsupported Type: MODE1/2352 ");

    // As the first track, each of these data types still yields one track, but one with no index
    // points.
    for (const char* type : {"MODE1/2048", "MODE2/2336", "MODE2/2352", "MODEx/2xxx"}) {
        auto first = parse(kFile + "TRACK 01 " + type + "\n");
        ASSERT_EQ(first.ok().tracks.size(), 1u) << type;
        EXPECT_TRUE(first.ok().tracks[0].subdivisions.empty());
    }

    // Tracks without index points are still tracks; 01 and 1 are the same number.
    auto bare = parse(kFile + "TRACK 1 AUDIO\nTRACK 02 AUDIO\nTRACK 003 AUDIO\n");
    // Leading zeros do not matter in track numbers: 1, 02 and 003 are read as tracks one to three.
    ASSERT_EQ(bare.ok().tracks.size(), 3u);
    for (const auto& track : bare.ok().tracks) {
        EXPECT_TRUE(track.subdivisions.empty());
        ASSERT_TRUE(track.metadata);
        EXPECT_EQ(*track.metadata, TrackMetadata{});
    }
    // The index field is zero-based: TRACK 003 has index 2.
    EXPECT_EQ(bare.ok().tracks[2].index, 2);
}

TEST(CueSheetParser, IndexPointsTimesAndChapterTitles)
{
    auto parsed = parse(kFile +
                        "TRACK 01 AUDIO\n"
                        "INDEX 01 01:02:03\n"
                        "INDEX 02 03:00:00 \"Intro\"\n"
                        "INDEX 03 04:00:00\"Glued\"\n"
                        "INDEX 04 05:00:00  \"Open\n"
                        "INDEX 05 06:00:00 \"\"\n"
                        "INDEX 06 120:00:00\n"
                        "INDEX 07 +7:+08:+09 trailing words\n");
    const auto& track = parsed.ok().tracks.at(0);
    // 01:02:03 is 2646000 + 2 * 44100 + 3 * 588 = 2735964. Minutes above 99 are accepted, and
    // explicit plus signs with trailing words still give 7:08:09.
    EXPECT_EQ(track.subdivisions, (std::vector<Subdivision>{
                                      {1, 0, 2735964},
                                      {2, 0, 3 * 2646000},
                                      {3, 0, 4 * 2646000},
                                      {4, 0, 5 * 2646000},
                                      {5, 0, 6 * 2646000},
                                      {6, 0, 7200LL * 44100},
                                      {7, 0, 7 * 2646000 + 8 * 44100 + 9 * 588},
                                  }));
    // Only a title quoted after at least one space counts. The glued "Glued" and the empty "" give
    // none, and the unclosed "Open" keeps the rest of the line after a warning.
    EXPECT_EQ(track.metadata->chaptersTitle, (std::vector<std::optional<std::string>>{
                                                 std::nullopt, "Intro", std::nullopt, "Open", std::nullopt,
                                                 std::nullopt, std::nullopt}));
    EXPECT_TRUE(contains(parsed.lines, "[Cue Sheet Line 004] [+] Valid   -          > Chapter II             "
                                       "Starts at 03:00:00 - \u201CIntro\u201D"));
    EXPECT_TRUE(contains(parsed.lines, "[Cue Sheet Line 005] [+] Valid   -          > Chapter III            "
                                       "Starts at 04:00:00"));
    EXPECT_TRUE(contains(parsed.lines, "[Cue Sheet Line 006] [!] Warning -  Quote not ended"));
    // Minutes are logged with as many digits as they have, at least two.
    EXPECT_TRUE(contains(parsed.lines, "[Cue Sheet Line 008] [+] Valid   -          > Chapter VI             "
                                       "Starts at 120:00:00"));
    // The logged time is reformatted from the parsed numbers, so the plus signs and trailing words
    // do not appear.
    EXPECT_TRUE(contains(parsed.lines, "[Cue Sheet Line 009] [+] Valid   -          > Chapter VII            "
                                       "Starts at 07:08:09"));
}

// The index numbers are checked as a count, not as a sequence.
TEST(CueSheetParser, IndexCountRules)
{
    struct Row {
        const char* name;
        const char* indexes; // index numbers of one track, in order
        std::string error;   // "" when accepted
        std::optional<int64_t> line;
    } rows[] = {
        {"pregap and start", "00 01", "", {}},
        {"start and chapters", "01 02 03 04", "", {}},
        {"pregap, start, chapters", "00 01 02 03", "", {}},
        {"start twice", "01 01", "", {}},
        {"pregap then chapter 2", "00 02", "", {}},
        {"chapter 99 after 98 points", "", "", {}},
        {"pregap after start", "01 00", "CueSheet.Parser.SyntaxError.IndexError.pregapIndexAfterChapterIndex", 4},
        {"pregap twice", "00 00", "CueSheet.Parser.SyntaxError.IndexError.pregapIndexAfterChapterIndex", 4},
        {"start as third point", "00 01 01", "CueSheet.Parser.SyntaxError.IndexError.InvalidNumber.aboveExpected", 5},
        {"chapter 2 first", "02", "CueSheet.Parser.SyntaxError.IndexError.InvalidNumber.aboveExpected", 3},
        {"chapter 3 after start", "01 03", "CueSheet.Parser.SyntaxError.IndexError.InvalidNumber.aboveExpected", 4},
        {"chapter 2 as fourth point", "00 01 02 02", "CueSheet.Parser.SyntaxError.IndexError.InvalidNumber.aboveExpected", 6},
        {"chapter 2 twice after start", "01 02 02", "", {}},
        {"negative", "01 -1", "CueSheet.Parser.SyntaxError.IndexError.InvalidNumber.negative", 4},
        {"index 100", "01 100", "CueSheet.Parser.SyntaxError.IndexError.InvalidNumber.above99", 4},
    };
    for (const auto& row : rows) {
        std::string sheet = kFile + "TRACK 01 AUDIO\n";
        std::string numbers = row.indexes;
        // This row's 99 points, numbered 1 to 99, are generated instead of written in the table.
        if (std::string(row.name) == "chapter 99 after 98 points") {
            for (int i = 1; i <= 99; ++i) {
                numbers += (i > 1 ? " " : "") + std::to_string(i);
            }
        }
        size_t start = 0;
        // Splits the numbers at single spaces into one INDEX line each. When no space is left, the
        // last piece runs to the end; an empty string adds no INDEX line, leaving a track without
        // points.
        while (start < numbers.size()) {
            size_t end = numbers.find(' ', start);
            sheet += "INDEX " + numbers.substr(start, end - start) + " 00:00:00\n";
            start = end == std::string::npos ? numbers.size() : end + 1;
        }
        auto [type, line] = failure(sheet);
        EXPECT_EQ(type, row.error) << row.name;
        EXPECT_EQ(line, row.line) << row.name;
    }
}

TEST(CueSheetParser, StructuralErrorsCarryTheirLine)
{
    // The table pairs sheets with the dotted error type and line they must fail with; rows with no
    // line expect errors raised without a line number.
    const std::string track = "TRACK 01 AUDIO\n";
    const std::string syntax = "CueSheet.Parser.SyntaxError.";
    struct Row {
        std::string sheet;
        std::string error;
        std::optional<int64_t> line;
    } rows[] = {
        {"", "CueSheet.Invalid.noAudioFile", {}},
        {"TITLE \"x\"\nTRACK 01 AUDIO\n", "CueSheet.Invalid.noAudioFile", {}},
        {"FILE a.wav WAVE\n", syntax + "noArgument", 1},
        {"FILE \"\" WAVE\n", syntax + "noArgument", 1},
        {"FILE \"a.wav\" wave\n", syntax + "FileError.invalidFileType", 1},
        {"FILE \"a.wav\" MP3\n", syntax + "FileError.invalidFileType", 1},
        {"FILE \"a.wav\"   \n", syntax + "FileError.invalidFileType", 1},
        {kFile + "TRACK 01 AUDIO\nTRACK 03 AUDIO\n", syntax + "TrackError.InvalidNumber.inconsistentWithTrackCount", 3},
        {kFile + "TRACK 00 AUDIO\n", syntax + "TrackError.InvalidNumber.zero", 2},
        {kFile + "TRACK 100 AUDIO\n", syntax + "TrackError.InvalidNumber.above99", 2},
        {kFile + "TRACK -1 AUDIO\n", syntax + "TrackError.InvalidNumber.negative", 2},
        {kFile + "TRACK AUDIO\n", syntax + "TrackError.InvalidNumber.notFound", 2},
        {kFile + "TRACK 02 AUDIO\n", syntax + "TrackError.InvalidNumber.inconsistentWithTrackCount", 2},
        {kFile + "TRACK \"01\" AUDIO\n", syntax + "general", 2},
        {kFile + "TRACK 01 CDG\n", syntax + "TrackError.unknownType", 2},
        {kFile + "TRACK 01 audio\n", syntax + "TrackError.unknownType", 2},
        {"INDEX 01 00:00:00\n" + kFile, syntax + "IndexError.beforeTrack", 1},
        {track + "INDEX 01 00:00:00\n" + kFile, syntax + "IndexError.beforeAudioFile", 2},
        {track + "INDEX 00 00:00:00\n" + kFile, syntax + "IndexError.beforeAudioFile", 2},
        {kFile + track + "INDEX \"01\" 00:00:00\n", syntax + "general", 3},
        {kFile + track + "INDEX xx 00:00:00\n", syntax + "IndexError.InvalidNumber.notANumber", 3},
        {kFile + track + "INDEX 01 00:60:00\n", syntax + "IndexError.InvalidSecond.above59", 3},
        {kFile + track + "INDEX 01 00:00:75\n", syntax + "IndexError.InvalidBlock.above74", 3},
        {kFile + track + "INDEX 01 00-00-00\n", syntax + "IndexError.invalidSeparator", 3},
        {kFile + track + "INDEX 01 00:00-00\n", syntax + "IndexError.invalidSeparator", 3},
        {kFile + track + "INDEX 01 00 :00:00\n", syntax + "IndexError.invalidSeparator", 3},
        {kFile + track + "INDEX 01\n", syntax + "IndexError.InvalidMinute.notFound", 3},
        {kFile + track + "INDEX 01 -1:00:00\n", syntax + "IndexError.InvalidMinute.negative", 3},
        {kFile + track + "INDEX 01 00:\n", syntax + "IndexError.InvalidSecond.notFound", 3},
        {kFile + track + "INDEX 01 00:-1:00\n", syntax + "IndexError.InvalidSecond.negative", 3},
        {kFile + track + "INDEX 01 00:00:\n", syntax + "IndexError.InvalidBlock.notFound", 3},
        {kFile + track + "INDEX 01 00:00:-1\n", syntax + "IndexError.InvalidBlock.negative", 3},
        // The time is read before the number is checked.
        {kFile + track + "INDEX 100 00:60:00\n", syntax + "IndexError.InvalidSecond.above59", 3},
        // Minutes whose frame count would not fit in 64 bits, exactly or after saturating.
        {kFile + track + "INDEX 01 3485779303423:00:00\n", syntax + "IndexError.invalidFormat", 3},
        {kFile + track + "INDEX 01 3485779303422:59:74\n", syntax + "IndexError.invalidFormat", 3},
        {kFile + track + "INDEX 01 99999999999999999999999:00:00\n", syntax + "IndexError.invalidFormat", 3},
        {kFile + track + "PREGAP 3485779303423:00:00\n", syntax + "IndexError.invalidFormat", 3},
        {kFile + track + "POSTGAP 9223372036854775807:00:00\n", syntax + "IndexError.invalidFormat", 3},
        {kFile + track + "PREGAP\n", syntax + "IndexError.InvalidMinute.notFound", 3},
        {kFile + track + "PREGAP \"00:02:00\"\n", syntax + "IndexError.InvalidMinute.notFound", 3},
        {kFile + track + "POSTGAP 00:02\n", syntax + "IndexError.invalidSeparator", 3},
        // INDEX 00 on a track with a soft pregap: the disc error, without a line, before the other checks.
        {kFile + track + "PREGAP 00:02:00\nINDEX 00 00:00:00\n", "AudioDiscError.dummy", {}},
        {track + "PREGAP 00:02:00\nINDEX 00 00:00:00\n", "AudioDiscError.dummy", {}},
    };
    // A sheet that parses would give an empty type and no line, so it fails any row that names an
    // error.
    for (const auto& row : rows) {
        auto [type, line] = failure(row.sheet);
        EXPECT_EQ(type, row.error) << row.sheet;
        EXPECT_EQ(line, row.line) << row.sheet;
    }

    // The largest times whose frame counts still fit are accepted.
    auto largest = parse(kFile + track + "INDEX 01 3485779303422:00:00\nINDEX 02 3485779303421:59:74\n");
    // 3485779303422 minutes times 2646000 samples per minute still fits in a signed 64-bit
    // position, while one minute more does not.
    EXPECT_EQ(largest.ok().tracks[0].subdivisions[0].position, 3485779303422LL * 2646000);
    // The largest accepted value for a time with seconds and frames: one minute less than the
    // overflowing row, with 59 seconds and 74 frames added.
    EXPECT_EQ(largest.ok().tracks[0].subdivisions[1].position, 3485779303421LL * 2646000 + 59 * 44100 + 74 * 588);
}

TEST(CueSheetParser, ErrorPayloadsAndTypes)
{
    // Each block rethrows the stored error and catches it as the specific error type to read its
    // payload. An error of another type would escape and fail the test.
    auto fileType = parse("FILE \"a.wav\" MP3\n");
    try {
        std::rethrow_exception(fileType.error);
    } catch (const Parser::SyntaxError::FileError& error) {
        // The file type reported is everything after the closing quote, leading space included.
        EXPECT_EQ(error.type(), " MP3"); // the untrimmed tail
    }
    auto noArgument = parse("TITLE \"x\"\nFILE a.wav WAVE\n");
    try {
        std::rethrow_exception(noArgument.error);
    } catch (const Parser::SyntaxError& error) {
        // The description names the command and the line, here 2 because a TITLE line comes first.
        EXPECT_EQ(error.localizedDescription(), "The command 'FILE' on line 2 is missing its argument");
        EXPECT_EQ(error.failureReason(), "A FILE line needs the name of its audio file in double quotes.");
    }
    auto unknownType = parse(kFile + "TRACK 01 CDI/2352\n");
    try {
        std::rethrow_exception(unknownType.error);
    } catch (const Parser::SyntaxError::TrackError& error) {
        EXPECT_EQ(error.type(), "CDI/2352");
    }
    // The diagnostics written before an error stay in the log.
    auto broken = parse("FLAGS DCP\nFILE \"a.wav\" OGG\n");
    EXPECT_EQ(broken.lines, (std::vector<std::string>{
                                "[Cue Sheet Line 001] [-] Ignored -  The command 'FLAGS' is not supported."}));
}

TEST(CueSheetParser, SoftGaps)
{
    auto parsed = parse("POSTGAP 00:00:01\n" + kFile +
                        "TRACK 01 AUDIO\nPREGAP 00:01:00\nPREGAP 00:02:00\nINDEX 01 00:00:00\n"
                        "TRACK 02 AUDIO\nINDEX 01 05:00:00\nPOSTGAP 00:03:00\n");
    const auto& result = parsed.ok();
    // 00:02:00 is 2 * 44100 = 88200 samples.
    EXPECT_EQ(result.tracks[0].fakePregap, 88200); // the second line replaces the first
    EXPECT_EQ(result.tracks[0].fakePostgap, 588);   // given before the first TRACK line
    EXPECT_EQ(result.tracks[1].fakePregap, std::nullopt);
    // 00:03:00 is 3 * 44100 = 132300 samples.
    EXPECT_EQ(result.tracks[1].fakePostgap, 3 * 44100);
    // Soft gaps are logged as durations, indented like track entries, even when given before the
    // first track.
    EXPECT_EQ(parsed.lines[0], "[Cue Sheet Line 001] [+] Valid   -          > Soft Postgap           Duration 00:00:01");
    EXPECT_EQ(parsed.lines[4], "[Cue Sheet Line 005] [+] Valid   -          > Soft Pregap            Duration 00:02:00");
}

// MARK: - Metadata commands

TEST(CueSheetParser, ArtistCommands)
{
    auto parsed = parse("PERFORMER \"A, B ,C\"\n"
                        "FEATURING \"X,,Y\"\n"
                        "COMPOSER \"Old\"\n"
                        "SONGWRITER \"New\"\n"
                        "CONDUCTOR \"Maestro\"\n"
                        "REMIXER \"DJ\"\n"
                        "PERFORMER \"\"\n"
                        "PERFORMER \"  \t \"\n"
                        "PERFORMER Unquoted\n" + kFile +
                        "PERFORMER \"Still Release\"\n"
                        "TRACK 01 AUDIO\n"
                        "PERFORMER \"First\"\n"
                        "PERFORMER \"Second\"\n"
                        "SONGWRITER \"Writer\"\n"
                        "COMPOSER \"Composer\"\n"
                        "FEATURING \"Guest\"\n"
                        "CONDUCTOR \"Baton\"\n"
                        "REMIXER \"Mixer\"\n");
    const auto& result = parsed.ok();
    const auto& release = result.metadata.artists;
    EXPECT_EQ(release.performers, (NameSet{"Still Release"})); // a second line replaces the first
    EXPECT_EQ(release.featuring, (NameSet{"X", "", "Y"}));      // an empty piece is a name
    EXPECT_EQ(release.composers, (NameSet{"New"}));             // SONGWRITER and COMPOSER share a set
    EXPECT_EQ(release.conductors, (NameSet{"Maestro"}));
    EXPECT_EQ(release.remixers, (NameSet{"DJ"}));
    const auto& track = result.tracks[0].metadata->artists;
    // Within a track, a second PERFORMER line replaces the first as well.
    EXPECT_EQ(track.performers, (NameSet{"Second"}));
    EXPECT_EQ(track.composers, (NameSet{"Composer"}));
    EXPECT_EQ(track.featuring, (NameSet{"Guest"}));
    EXPECT_EQ(track.conductors, (NameSet{"Baton"}));
    EXPECT_EQ(track.remixers, (NameSet{"Mixer"}));

    EXPECT_EQ(parsed.lines, (std::vector<std::string>{
                                "[Cue Sheet Line 001] [+] Valid   -  Performer(s)                     A, B & C",
                                "[Cue Sheet Line 002] [+] Valid   -  Release Featured Artists(s)      , X & Y",
                                "[Cue Sheet Line 003] [+] Valid   -  Release Composer(s)              Old",
                                "[Cue Sheet Line 004] [+] Valid   -  Release Composer(s)              New",
                                "[Cue Sheet Line 005] [+] Valid   -  Release Conductor(s)             Maestro",
                                "[Cue Sheet Line 006] [+] Valid   -  Release Remixers(s)              DJ",
                                "[Cue Sheet Line 007] [!] Warning -  7:PERFORMER",
                                "[Cue Sheet Line 008] [!] Warning -  8:PERFORMER",
                                "[Cue Sheet Line 009] [!] Warning -  9:PERFORMER",
                                "[Cue Sheet Line 010] [+] Valid   -  Audio File 01 - Type: WAVE       a.wav",
                                "[Cue Sheet Line 011] [+] Valid   -  Performer(s)                     Still Release",
                                "[Cue Sheet Line 012] [+] Valid   -      > Track 01 - Type: Audio     ",
                                "[Cue Sheet Line 013] [+] Valid   -          > Performer(s)           First",
                                "[Cue Sheet Line 014] [+] Valid   -          > Performer(s)           Second",
                                "[Cue Sheet Line 015] [+] Valid   -          > Composer(s)            Writer",
                                "[Cue Sheet Line 016] [+] Valid   -          > Composer(s)            Composer",
                                "[Cue Sheet Line 017] [+] Valid   -          > Featured Artists(s)    Guest",
                                "[Cue Sheet Line 018] [+] Valid   -          > Conductor(s)           Baton",
                                "[Cue Sheet Line 019] [+] Valid   -          > Remixers(s)            Mixer",
                            }));

    // Canonically equal names are one name, kept as first written.
    auto accented = parse("PERFORMER \"Zoe, Beyonce\u0301,Beyonc\u00E9 ,Amy,Zoe\"\n" + kFile);
    EXPECT_EQ(accented.ok().metadata.artists.performers, (NameSet{"Amy", "Beyonce\u0301", "Zoe"}));
    EXPECT_EQ(accented.lines[0], "[Cue Sheet Line 001] [+] Valid   -  Performer(s)                     "
                                 "Amy, Beyonce\u0301 & Zoe");
}

TEST(CueSheetParser, TitlesCatalogIsrcAndDates)
{
    auto parsed = parse("TITLE \"Album\" ignored tail\n"
                        "TITLE \"   \"\n"
                        "CATALOG 0123456789012  \n"
                        "ISRC USAAA0000001\n"
                        "DATE 1999-05-07\n"
                        "DATE 1856\n"
                        "DATE \"  \"\n"
                        "DATE\n"
                        "TITLE\n" + kFile +
                        "TITLE \"First Track\"\n"
                        "ISRC\n"
                        "TRACK 01 AUDIO\n"
                        "ISRC\n"
                        "ISRC \"GB-AAA-00-00002\" tail\n"
                        "CATALOG \"0000000000000\"\n");
    const auto& result = parsed.ok();
    EXPECT_EQ(result.metadata.title, "   "); // a later line replaces, spaces and all
    EXPECT_EQ(result.metadata.catalogueNumber, "0000000000000");
    EXPECT_EQ(result.metadata.initialDate, AudioDiscDate(1999, 5, 7));
    EXPECT_EQ(result.metadata.editionDate, AudioDiscDate(1999, 5, 7));
    EXPECT_EQ(result.tracks[0].metadata->title, "First Track");
    // The value inside the quotes is kept as written, hyphens included, and the tail after the
    // closing quote is dropped.
    EXPECT_EQ(result.tracks[0].metadata->isrc, "GB-AAA-00-00002");
    EXPECT_EQ(result.tracks[0].metadata->subtitle, std::nullopt);

    EXPECT_EQ(parsed.lines, (std::vector<std::string>{
        "[Cue Sheet Line 001] [+] Valid   -  Disc Title                       Album",
        "[Cue Sheet Line 002] [+] Valid   -  Disc Title                          ",
        "[Cue Sheet Line 003] [+] Valid   -  Disc Catalog                     0123456789012  ",
        // Line 4, an ISRC before the first track, leaves no entry.
        "[Cue Sheet Line 005] [+] Valid   -  Release Date                     1999-05-07",
        "[Cue Sheet Line 006] [!] Warning -  The operation couldn't be completed. "
        "(CueSheet.Parser.SyntaxError.DateError.InvalidYear.belowMinimum, line 6)",
        "[Cue Sheet Line 007] [!] Warning -  The command 'DATE' on line 7 is missing its argument",
        "[Cue Sheet Line 008] [!] Warning -  8:DATE",
        "[Cue Sheet Line 009] [!] Warning -  9:TITLE",
        "[Cue Sheet Line 010] [+] Valid   -  Audio File 01 - Type: WAVE       a.wav",
        "[Cue Sheet Line 011] [+] Valid   -          > Title                  First Track",
        "[Cue Sheet Line 013] [+] Valid   -      > Track 01 - Type: Audio     ",
        "[Cue Sheet Line 014] [!] Warning -  14:ISRC",
        "[Cue Sheet Line 015] [+] Valid   -          > Track ISRC             GB-AAA-00-00002",
        "[Cue Sheet Line 016] [+] Valid   -  Disc Catalog                     0000000000000",
    }));
}

TEST(CueSheetParser, DiscNumbersCompilationAndBonusTracks)
{
    std::string tracks;
    for (int i = 1; i <= 10; ++i) {
        char line[32];
        std::snprintf(line, sizeof line, "TRACK %02d AUDIO\n", i);
        tracks += line;
    }
    // The unquoted value, a value with a slash, one with a leading space and one too large to fit
    // each warn with just their line number; the quoted "-3" and "+0" are accepted.
    auto parsed = parse("DISCNUMBER 1\n"
                        "DISCNUMBER \"1/2\"\n"
                        "DISCNUMBER \" 1\"\n"
                        "DISCNUMBER \"99999999999999999999\"\n"
                        "DISCNUMBER \"-3\"\n"
                        "TOTALDISCS \"+0\"\n"
                        "COMPILATION FALSE\n"
                        "BONUSTRACKS\n" + kFile + tracks +
                        "BONUSTRACKS \"Bonus\"\n"
                        "TRACK 11 AUDIO\n");
    const auto& release = parsed.ok().metadata;
    EXPECT_EQ(release.discNumber, -3);
    EXPECT_EQ(release.totalDiscs, 0);
    EXPECT_EQ(release.releaseType, ReleaseMetadata::ReleaseType::compilation);
    // The bonus section starts at the zero-based index of the next track: after ten tracks, index
    // 10, which is logged as "Section11".
    EXPECT_EQ(release.firstBonusTrackIndex, 10);
    EXPECT_EQ(release.bonusTracksTitle, "Bonus");
    const std::vector<std::string> head(parsed.lines.begin(), parsed.lines.begin() + 8);
    EXPECT_EQ(head, (std::vector<std::string>{
                        "[Cue Sheet Line 001] [!] Warning -  1",
                        "[Cue Sheet Line 002] [!] Warning -  2",
                        "[Cue Sheet Line 003] [!] Warning -  3",
                        "[Cue Sheet Line 004] [!] Warning -  4",
                        "[Cue Sheet Line 005] [+] Valid   -  Disc Number                      -3",
                        "[Cue Sheet Line 006] [+] Valid   -  Total Disc                       0",
                        "[Cue Sheet Line 007] [+] Valid   -  Release Type                     Compilation",
                        "[Cue Sheet Line 008] [+] Valid   -  Bonus Tracks Section01           ",
                    }));
    EXPECT_TRUE(contains(parsed.lines, "[Cue Sheet Line 020] [+] Valid   -  Bonus Tracks Section11           'Bonus'"));

    // A later BONUSTRACKS without a title replaces both the start, now index 1, and the earlier
    // title "Old".
    auto untitled = parse(kFile + "TRACK 01 AUDIO\nBONUSTRACKS \"Old\"\nBONUSTRACKS\nTRACK 02 AUDIO\n");
    EXPECT_EQ(untitled.ok().metadata.firstBonusTrackIndex, 1);
    EXPECT_EQ(untitled.ok().metadata.bonusTracksTitle, std::nullopt);

    // A quoted disc number after the FILE line is still release metadata.
    auto quoted = parse(kFile + "DISCNUMBER \"2\"\n");
    EXPECT_EQ(quoted.ok().metadata.discNumber, 2);
}

TEST(CueSheetParser, ReplayGain)
{
    auto parsed = parse("REPLAYGAIN_TRACK_GAIN -1.5 dB\n" + kFile +
                        "REPLAYGAIN_ALBUM_GAIN -7.89 dB\n"
                        "REPLAYGAIN_ALBUM_PEAK 0.987654\n"
                        "TRACK 01 AUDIO\n"
                        "REPLAYGAIN_TRACK_PEAK 0.5\n"
                        "TRACK 02 AUDIO\n"
                        "REPLAYGAIN_TRACK_GAIN +2\n"
                        "TRACK 03 AUDIO\n"
                        "REPLAYGAIN_TRACK_GAIN \"3.0\"\n"
                        "REPLAYGAIN_TRACK_PEAK dB\n"
                        "REPLAYGAIN_TRACK_GAIN 1e999\n"
                        "REPLAYGAIN_TRACK_GAIN 4.25\n"
                        "REPLAYGAIN_TRACK_GAIN 6.5\n"
                        "REPLAYGAIN_TRACK_PEAK 1.0E-1\n");
    const auto& result = parsed.ok();
    EXPECT_EQ(result.metadata.discReplayGain, (ReplayGain{-7.89, 0.987654}));
    // A gain before the first TRACK line counts for the first track.
    EXPECT_EQ(result.tracks[0].metadata->replayGain, (ReplayGain{-1.5, 0.5}));
    EXPECT_EQ(result.tracks[1].metadata->replayGain, std::nullopt); // only a gain: no pair
    EXPECT_EQ(result.tracks[2].metadata->replayGain, (ReplayGain{6.5, 0.1})); // after the last TRACK line
    // A track gain given before any TRACK is logged as a track entry, formatted with two decimals
    // and " dB".
    EXPECT_EQ(parsed.lines[0], "[Cue Sheet Line 001] [+] Valid   -          > Replay Gain            -1.50 dB");
    EXPECT_EQ(parsed.lines[2], "[Cue Sheet Line 003] [+] Valid   -  Disc Replay Gain                 -7.89 dB");
    // Peaks are logged with six decimals.
    EXPECT_EQ(parsed.lines[3], "[Cue Sheet Line 004] [+] Valid   -  Disc Peak Amplitude              0.987654");
    EXPECT_TRUE(contains(parsed.lines, "[Cue Sheet Line 006] [+] Valid   -          > Peak Amplitude         0.500000"));
    EXPECT_TRUE(contains(parsed.lines, "[Cue Sheet Line 010] [!] Warning -  10"));
    EXPECT_TRUE(contains(parsed.lines, "[Cue Sheet Line 011] [!] Warning -  11"));
    EXPECT_TRUE(contains(parsed.lines, "[Cue Sheet Line 012] [!] Warning -  12"));

    // A disc gain without a disc peak leaves discReplayGain empty.
    auto half = parse(kFile + "REPLAYGAIN_ALBUM_GAIN -7.89 dB\n");
    EXPECT_EQ(half.ok().metadata.discReplayGain, std::nullopt);
}

TEST(CueSheetParser, InvalidUtf8IsReadAsReplacementCharacters)
{
    // \xE9 is not followed by the continuation bytes a UTF-8 lead byte needs, and \xFF never
    // starts a UTF-8 sequence. Each is read as one U+FFFD, while the text around it is kept.
    auto parsed = parse("TITLE \"Caf\xE9\"\nFILE \"\xFF.wav\" WAVE\n");
    EXPECT_EQ(parsed.ok().metadata.title, "Caf\uFFFD");
    EXPECT_EQ(parsed.ok().filenames, (std::vector<std::string>{"\uFFFD.wav"}));
}
