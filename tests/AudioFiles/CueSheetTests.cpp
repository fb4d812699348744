/*
 * Tests CueSheet on both ways of building one. The first is a direct constructor fed tracks and
 * filenames through the local helpers. The second is a URL constructor that logs an access line,
 * decodes the file's text, parses it, and fills contents, filenames, tracks and release metadata.
 * Gap and rip-style rules are checked on hand-built sheets, the text helpers as static functions,
 * and loading on files written into a temporary directory. The loading tests also check which
 * error type escapes for each kind of bad input and which log lines come before it.
 */
#include <gtest/gtest.h>

#include "PlivonKit/AudioFiles/CueSheet.h"
#include "PlivonKit/AudioFiles/CueSheetParser.h"
#include "PlivonKit/AudioFiles/TextFileDecoder.h"
#include "PlivonKit/Platform/FileError.h"
#include "PlivonKit/Platform/Logger.h"
#include "tests/support/TempDir.h"

using namespace PlivonKit;
using PlivonTest::TempDir;

namespace {

// Builds a track with no subdivisions and empty metadata; the index is zero-based, so track(4,
// ...) reports number 5.
CueSheet::Track track(int index, std::optional<int64_t> pregap, std::optional<int64_t> postgap)
{
    return CueSheet::Track(index, {}, pregap, postgap, TrackMetadata{});
}

// Every sheet made here shares one file URL and empty contents; only the filenames and tracks
// vary.
CueSheet sheet(std::vector<std::string> filenames, std::vector<CueSheet::Track> tracks)
{
    return CueSheet(Url::fileURL("/music/a.cue", false), "", std::move(filenames), std::move(tracks), ReleaseMetadata{});
}

} // namespace

// Going by the rows, a sheet is noncompliant when any track after the first has a pregap or any
// track has a postgap. Presence counts, not size, so a pregap of 0 on the second track is enough.
TEST(CueSheet, GapTestAcceptsOnlyTheFirstTracksSoftPregap)
{
    struct Row {
        const char* name;
        std::vector<CueSheet::Track> tracks;
        bool noncompliant;
    } rows[] = {
        {"no tracks", {}, false},
        {"no gaps", {track(0, {}, {}), track(1, {}, {})}, false},
        {"pregap on the first track", {track(0, 88200, {}), track(1, {}, {})}, false},
        {"pregap on the second track", {track(0, {}, {}), track(1, 588, {})}, true},
        {"postgap on the first track", {track(0, {}, 44100), track(1, {}, {})}, true},
        {"postgap on the last track", {track(0, 88200, {}), track(1, {}, 44100)}, true},
        {"a zero pregap still counts", {track(0, {}, {}), track(1, 0, {})}, true},
    };
    for (auto& row : rows) {
        auto cueSheet = sheet({"a.wav"}, row.tracks);
        EXPECT_EQ(cueSheet.hasNoncompliantGaps(), row.noncompliant) << row.name;
    }
    // firstTrackFakePregap is the first track's pregap and ignores later tracks. It is nullopt
    // when there are no tracks or when that track has none.
    EXPECT_EQ(sheet({}, {}).firstTrackFakePregap(), std::nullopt);
    EXPECT_EQ(sheet({}, {track(0, 88200, {}), track(1, 588, {})}).firstTrackFakePregap(), 88200);
    EXPECT_EQ(sheet({}, {track(0, {}, {})}).firstTrackFakePregap(), std::nullopt);
}

TEST(CueSheet, RipStyleTrackNumbersAndDisplayNames)
{
    // Exactly one filename gives range; none or several give files.
    EXPECT_EQ(sheet({"a.wav"}, {}).ripStyle(), CueSheet::RipStyle::range);
    EXPECT_EQ(sheet({}, {}).ripStyle(), CueSheet::RipStyle::files);
    EXPECT_EQ(sheet({"a.wav", "b.wav"}, {}).ripStyle(), CueSheet::RipStyle::files);
    EXPECT_EQ(track(4, {}, {}).number(), 5);
    // Each Track construction draws a new id, so two otherwise identical tracks still differ.
    EXPECT_NE(track(0, {}, {}).id, track(0, {}, {}).id);
    // Without a string table the key itself is shown.
    EXPECT_EQ(CueSheet::displayName(CueSheet::RipStyle::range), "kPKCueSheet_RipStyle_Range");
    EXPECT_EQ(CueSheet::displayName(CueSheet::RipStyle::files), "kPKCueSheet_RipStyle_Multi");
    EXPECT_EQ(CueSheet::displayName(CueSheet::Track::PregapType::noncompliant), "kPKCueSheetPregapType_Noncompliant");
    EXPECT_EQ(CueSheet::displayName(CueSheet::Track::PregapType::none), "kPKCueSheetPregapType_None");
}

TEST(CueSheet, TextHelpers)
{
    using Subdivision = CueSheet::Track::Subdivision;
    // Minutes print unpadded, while seconds and frames print at two digits. Negative values keep
    // their sign without padding, as in "-5:00:-12", and 3000000000 minutes print in full.
    EXPECT_EQ(Subdivision::msfText(0, 2, 0), "00:02:00");
    EXPECT_EQ(Subdivision::msfText(2, 5, 70), "02:05:70");
    EXPECT_EQ(Subdivision::msfText(100, 0, 0), "100:00:00");
    EXPECT_EQ(Subdivision::msfText(-5, 0, -12), "-5:00:-12");
    EXPECT_EQ(Subdivision::msfText(3000000000LL, 0, 0), "3000000000:00:00");

    struct Row {
        const char* text;
        bool blank;
    } rows[] = {
        {"", true},         {"   ", true},  {" \t \t", true}, {"\u00A0\u2003", true}, // no-break and em spaces
        {" x ", false},     {"\n", false},  {" \r\n", false}, {"\u2028", false},      {"\xFF", false},
    };
    // Only spaces, tabs and the listed Unicode spaces count as blank. Any line break, line
    // separator or undecodable byte makes the line non-blank.
    for (const auto& row : rows) {
        EXPECT_EQ(CueSheet::isBlankLine(row.text), row.blank) << row.text;
    }
}

TEST(CueSheet, LoadingDecodesParsesAndDrawsNewIdentifiers)
{
    TempDir dir;
    // Windows-1252 text: the title's curly quotes survive decoding.
    auto path = dir.write("Disc.cue", "TITLE \"\x93Live\x94\"\r\nFILE \"a.wav\" WAVE\r\nTRACK 01 AUDIO\r\nINDEX 01 00:00:00\r\n");
    auto url = Url::fileURL(path.string());
    // The capture must exist before loading so that the access line and the decoder line are both
    // recorded.
    ScopedLogCapture capture;
    CueSheet first(url);
    CueSheet second(url);
    // Loading one file twice gives equal url, contents and filenames, but fresh ids for the sheet
    // and for each of its tracks.
    EXPECT_NE(first.id, second.id);
    ASSERT_EQ(first.tracks.size(), 1u);
    EXPECT_NE(first.tracks[0].id, second.tracks[0].id);
    EXPECT_EQ(first.url, url);
    EXPECT_EQ(first.url, second.url);
    EXPECT_EQ(first.contents, "TITLE \"\u201CLive\u201D\"\r\nFILE \"a.wav\" WAVE\r\nTRACK 01 AUDIO\r\nINDEX 01 00:00:00\r\n");
    EXPECT_EQ(first.contents, second.contents);
    EXPECT_EQ(first.filenames, (std::vector<std::string>{"a.wav"}));
    EXPECT_EQ(first.filenames, second.filenames);
    ASSERT_TRUE(first.metadata);
    EXPECT_EQ(first.metadata->title, "\u201CLive\u201D");
    // "INDEX 01 00:00:00" becomes the single subdivision {1, 0, 0}.
    EXPECT_EQ(first.tracks[0].subdivisions, (std::vector<CueSheet::Track::Subdivision>{{1, 0, 0}}));

    auto lines = capture.lines("CueSheet");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Accessing Cue Sheet File: 'Disc.cue'");
    EXPECT_EQ(capture.sink().entries("CueSheet")[0].level, LogLevel::info);
    // The decoder runs after the access line.
    auto all = capture.lines();
    EXPECT_EQ(all[0], "Accessing Cue Sheet File: 'Disc.cue'");
    EXPECT_EQ(all[1], "Decoding cue file Disc.cue");
}

TEST(CueSheet, LoadingAlwaysHasReleaseMetadata)
{
    TempDir dir;
    // A FILE line with no TRACK still yields one track without subdivisions, and the metadata is
    // present but default rather than absent.
    auto path = dir.write("bare.cue", "FILE \"a.wav\" WAVE\n");
    CueSheet cueSheet(Url::fileURL(path.string()));
    ASSERT_TRUE(cueSheet.metadata);
    EXPECT_EQ(*cueSheet.metadata, ReleaseMetadata{});
    ASSERT_EQ(cueSheet.tracks.size(), 1u);
    EXPECT_TRUE(cueSheet.tracks[0].subdivisions.empty());
}

TEST(CueSheet, LoadingPassesErrorsOnUnchanged)
{
    TempDir dir;
    {
        ScopedLogCapture capture;
        // A non-file URL fails in decoding, after the access line is logged and before any decoder
        // or parser output.
        auto url = Url::parse("https://example.com/disc.cue");
        ASSERT_TRUE(url);
        EXPECT_THROW(CueSheet{*url}, TextFileDecoderError);
        EXPECT_EQ(capture.lines("CueSheet"), (std::vector<std::string>{"Accessing Cue Sheet File: 'disc.cue'"}));
        EXPECT_TRUE(capture.lines("CueSheet+Parser").empty()); // the parser never ran
        EXPECT_TRUE(capture.lines("TextFileDecoder").empty());
    }
    // Each later stage raises its own exception: FileError for an absent file, Invalid for text
    // with no FILE line, and a parser error for a bad track number.
    EXPECT_THROW(CueSheet{Url::fileURL((dir / "missing.cue").string())}, FileError);
    auto noFile = dir.write("nofile.cue", "TITLE \"x\"\n");
    EXPECT_THROW(CueSheet{Url::fileURL(noFile.string())}, CueSheet::Invalid);
    auto badTrack = dir.write("badtrack.cue", "FILE \"a.wav\" WAVE\nTRACK 00 AUDIO\n");
    // The error is caught by its concrete type so the case and the 1-based line of the offending
    // TRACK can be checked. Any other exception type escapes and fails the test.
    try {
        CueSheet cueSheet(Url::fileURL(badTrack.string()));
        ADD_FAILURE() << "loaded";
    } catch (const CueSheet::Parser::SyntaxError::TrackError::InvalidNumber& error) {
        EXPECT_EQ(error.kind(), CueSheet::Parser::SyntaxError::TrackError::InvalidNumber::Case::zero);
        EXPECT_EQ(error.line(), 2);
    }
}
