/*
 * Tests the AudioDisc value model and how a disc is assembled from measured files and cues through
 * the fixtures makeDisc and makeCues. The tests cover identity by id, cue and track values,
 * sources and position-style raw values, and the fields of an assembled disc. They also cover
 * metadata picked by track index, CD-DA eligibility, the invariant and overflow checks that make
 * assembly throw, the logged table of contents, artwork lookup next to a folder or cue sheet, and
 * the disc identifiers. Rejections go through expectDummy, which accepts only an AudioDiscError of
 * case dummy.
 */
#include <gtest/gtest.h>

#include <limits>
#include <unordered_set>

#include "tests/support/DiscFixtures.h"
#include "PlivonKit/Disc/AudioDiscDataError.h"
#include "PlivonKit/Platform/Logger.h"
#include "PlivonKit/ValueTypes/AudioDiscError.h"
#include "tests/support/TempDir.h"

using namespace PlivonKit;
using namespace PlivonTest;

namespace {

// Each entry is a key frame, a track index and a subdivision, as cue 2's description shows.
// Subdivision 0 is a pregap cue, so this sheet has two tracks, each with a pregap and two
// chapters.
const std::vector<CueSpec> twoTracks = {{0, 0, 0}, {88200, 0, 1}, {264600, 1, 1}, {352800, 1, 2}};

// Passes only if build throws an AudioDiscError of case dummy; any other exception, or no
// exception at all, is a failure labelled with what.
template <typename Build>
void expectDummy(Build&& build, const char* what)
{
    try {
        build();
        // Reached only when build returned normally, which means the input that should have been
        // refused was accepted.
        ADD_FAILURE() << what << ": built";
    } catch (const AudioDiscError& error) {
        EXPECT_EQ(error.kind(), AudioDiscError::Case::dummy) << what;
    } catch (const std::exception& error) {
        ADD_FAILURE() << what << ": " << error.what();
    }
}

} // namespace

// Discs built from identical input are different discs, while a copy keeps the original's identity
// and hash, and each track carries its own id.
TEST(AudioDiscModel, IdentityIsTheIdAlone)
{
    AudioDisc first = makeDisc({.fileLengths = {441000}, .cues = twoTracks});
    AudioDisc second = makeDisc({.fileLengths = {441000}, .cues = twoTracks});
    EXPECT_NE(first, second);
    AudioDisc copy = first;
    EXPECT_EQ(copy, first);
    EXPECT_EQ(std::hash<AudioDisc>()(copy), std::hash<AudioDisc>()(first));
    EXPECT_NE(first.tracks()[0].id, second.tracks()[0].id);
}

TEST(AudioDiscModel, CueAndTrackValues)
{
    auto cues = makeCues({{0, 0, 0}, {88200, 0, 1}, {264600, 1, 1, "Intro"}, {352800, 1, 2}});
    // Subdivision 0 makes a pregap cue and any higher subdivision makes a chapter; the track
    // number is the track index plus one.
    EXPECT_EQ(cues[0].cueType(), AudioCue::CueType::pregap);
    EXPECT_EQ(cues[1].cueType(), AudioCue::CueType::chapter);
    EXPECT_EQ(cues[3].cueType(), AudioCue::CueType::chapter);
    EXPECT_EQ(cues[0].trackNumber(), 1);
    EXPECT_EQ(cues[2].description(), "Key Frame: 264600 (Track: 1, Chapter: 1)");

    AudioCue copy = cues[2];
    EXPECT_EQ(copy, cues[2]);
    EXPECT_EQ(std::hash<AudioCue>()(copy), std::hash<AudioCue>()(cues[2]));
    // The combining accent is not canonically equivalent to nothing, so this title now differs
    // from "Intro".
    copy.title = "Intro\u0301";
    EXPECT_NE(copy, cues[2]);
    // Titles compare by canonical equivalence.
    AudioCue composed = cues[2], decomposed = cues[2];
    composed.title = "Caf\u00e9";
    decomposed.title = "Cafe\u0301";
    EXPECT_EQ(composed, decomposed);
    // Equal titles must also hash alike, so the hash has to be taken over the canonical form too.
    EXPECT_EQ(std::hash<AudioCue>()(composed), std::hash<AudioCue>()(decomposed));

    AudioDisc disc = makeDisc({.fileLengths = {441000}, .cues = twoTracks});
    // indexInDisc answers the cue's position in the given disc, and nothing when there is no disc.
    EXPECT_EQ(disc.cues()[2].indexInDisc(&disc), 2);
    EXPECT_EQ(disc.cues()[2].indexInDisc(nullptr), std::nullopt);
    // A cue with the same fields from another disc is not this disc's cue.
    AudioDisc other = makeDisc({.fileLengths = {441000}, .cues = twoTracks});
    // The fields match cue 2 of disc, so membership is decided by the disc the cue came from and
    // not by its values.
    EXPECT_EQ(other.cues()[2].indexInDisc(&disc), std::nullopt);

    EXPECT_EQ(disc.tracks()[1].number(), 2);
    AudioTrack track = disc.tracks()[1];
    EXPECT_EQ(track, disc.tracks()[1]);
    EXPECT_EQ(std::hash<AudioTrack>()(track), std::hash<AudioTrack>()(disc.tracks()[1]));
}

TEST(AudioDiscModel, SourceAndPositionStyle)
{
    Url url = Url::fileURL("/music/a.cue", false);
    auto cueSheet = AudioDisc::Source::cueSheet(url);
    auto folder = AudioDisc::Source::directory(url);
    EXPECT_EQ(cueSheet.kind(), AudioDisc::Source::Kind::cueSheet);
    EXPECT_EQ(folder.url(), url);
    // The same URL under two kinds gives two different sources: equality and hashing include the
    // kind.
    EXPECT_NE(cueSheet, folder);
    EXPECT_EQ(cueSheet, AudioDisc::Source::cueSheet(url));
    EXPECT_NE(std::hash<AudioDisc::Source>()(cueSheet), std::hash<AudioDisc::Source>()(folder));

    EXPECT_EQ(rawValue(AudioDisc::PositionStyle::block), "Blocks (i.e. Sectors)");
    EXPECT_EQ(rawValue(AudioDisc::PositionStyle::frame), "Frames");
    EXPECT_EQ(positionStyleFromRawValue("Frames"), AudioDisc::PositionStyle::frame);
    EXPECT_EQ(positionStyleFromRawValue("Blocks (i.e. Sectors)"), AudioDisc::PositionStyle::block);
    // Raw values match exactly, letter case included, so "frames" is no position style.
    EXPECT_EQ(positionStyleFromRawValue("frames"), std::nullopt);
    EXPECT_EQ(AudioDisc::allPositionStyles[0], AudioDisc::PositionStyle::block);
}

TEST(AudioDiscAssembly, FieldsOfAnAssembledDisc)
{
    // 100000 plus 341000 frames give the 441000 total, and the fixture names files by position, so
    // the second file is 2.wav.
    AudioDisc disc = makeDisc({.fileLengths = {100000, 341000}, .cues = twoTracks, .pregap = 0});
    EXPECT_EQ(disc.audioFileURLs().size(), 2u);
    EXPECT_EQ(disc.audioFileURLs()[1].lastPathComponent(), "2.wav");
    EXPECT_EQ(disc.totalFrames(), 441000);
    EXPECT_EQ(disc.frameRate(), 44100);
    EXPECT_EQ(disc.fileType(), AudioFileType::wave);
    EXPECT_EQ(disc.bitDepth(), 16);
    EXPECT_EQ(disc.channelCount(), 2);
    EXPECT_EQ(disc.processingFormat(), (AudioFormat{44100.0, 2}));
    EXPECT_FALSE(disc.releaseMetadata().has_value());
    EXPECT_FALSE(disc.artworkURL().has_value());
    ASSERT_EQ(disc.tracks().size(), 2u);
    // Each track lists the indices of its cues, here the pregap and INDEX 01 cues of each track.
    EXPECT_EQ(disc.tracks()[0].cueIndices, (std::vector<int64_t>{0, 1}));
    EXPECT_EQ(disc.tracks()[1].cueIndices, (std::vector<int64_t>{2, 3}));
    EXPECT_FALSE(disc.tracks()[0].metadata.has_value());

    AudioDisc withPregap = makeDisc({.fileLengths = {441000}, .cues = twoTracks, .pregap = 588});
    // The pregap is added in front of the files, so the total becomes 441000 + 588 = 441588.
    EXPECT_EQ(withPregap.artificialPregapFrameLength(), 588u);
    EXPECT_EQ(withPregap.totalFrames(), 441588);
}

// Track metadata is taken by the track's index into the metadata list, not by the track's position
// in the disc's list.
TEST(AudioDiscAssembly, TracksTakeTheirMetadataByIndex)
{
    Metadata metadata;
    metadata.release = ReleaseMetadata{};
    metadata.release->title = "Album";
    TrackMetadata first, second;
    first.title = "One";
    second.title = "Two";
    metadata.tracks = std::vector<TrackMetadata>{first, second};

    AudioDisc disc = makeDisc({.fileLengths = {441000}, .cues = twoTracks, .metadata = metadata});
    EXPECT_EQ(disc.releaseMetadata()->title, "Album");
    EXPECT_EQ(disc.tracks()[1].metadata->title, "Two");

    // Cues that start at track index 2 leave an empty track 0 ahead; track 2's record is out of the list's range.
    AudioDisc late = makeDisc({.fileLengths = {441000}, .cues = {{0, 2, 1}, {1000, 3, 1}}, .metadata = metadata});
    ASSERT_EQ(late.tracks().size(), 3u);
    EXPECT_EQ(late.tracks()[0].index, 0);
    EXPECT_TRUE(late.tracks()[0].cueIndices.empty());
    // The empty track's index 0 picks the first record, "One".
    EXPECT_EQ(late.tracks()[0].metadata->title, "One");
    EXPECT_EQ(late.tracks()[1].index, 2);
    // Index 2 falls past the two-record list, so that track has no metadata.
    EXPECT_FALSE(late.tracks()[1].metadata.has_value());
    // trackStartFrame looks tracks up by index: index 2 starts at its first cue, and index 0 has
    // no cue to start at.
    EXPECT_EQ(late.trackStartFrame(2), 0);
    EXPECT_EQ(late.trackStartFrame(0), std::nullopt);
}

// A disc can be CD-DA only at 44100 Hz, 16 bits and 2 channels, with a total length of whole
// 588-frame blocks. FLAC files qualify as well as WAVE.
TEST(AudioDiscAssembly, CanBeCDDA)
{
    struct Row {
        const char* name;
        AudioFileDescription description;
        int64_t frames;
        uint32_t pregap;
        bool cdda;
    };
    const std::vector<Row> rows = {
        {"CD-DA, whole blocks", cddaDescription(), 588 * 1000, 0, true},
        {"one frame more", cddaDescription(), 588 * 1000 + 1, 0, false},
        {"the pregap completes the last block", cddaDescription(), 588 * 1000 - 100, 100, true},
        {"48000 Hz", {AudioFileType::wave, 16, 2, 48000.0}, 588 * 1000, 0, false},
        {"24 bits", {AudioFileType::wave, 24, 2, 44100.0}, 588 * 1000, 0, false},
        {"mono", {AudioFileType::wave, 16, 1, 44100.0}, 588 * 1000, 0, false},
        {"FLAC CD-DA", cddaDescription(AudioFileType::flac), 588 * 1000, 0, true},
    };
    for (const auto& row : rows) {
        AudioDisc disc = makeDisc(
            {.fileLengths = {row.frames}, .cues = {{0, 0, 1}}, .pregap = row.pregap, .description = row.description});
        EXPECT_EQ(disc.canBeCDDA(), row.cdda) << row.name;
    }
}

TEST(AudioDiscAssembly, RefusesWhatBreaksTheInvariants)
{
    const std::vector<int64_t> oneFile = {441000};
    // Each line breaks one assembly rule and expects the dummy case.
    expectDummy([&] { makeDisc({.fileLengths = {}, .cues = twoTracks}); }, "no files");
    expectDummy([&] { makeDisc({.fileLengths = oneFile, .cues = {}}); }, "no cues");
    expectDummy([&] { makeDisc({.fileLengths = oneFile, .cues = {{0, 0, 1}, {0, 1, 1}}}); }, "equal key frames");
    expectDummy([&] { makeDisc({.fileLengths = oneFile, .cues = {{0, 1, 1}, {10, 0, 1}}}); }, "track index falls");
    expectDummy([&] { makeDisc({.fileLengths = oneFile, .cues = {{0, 0, 1}, {10, 0, 1}}}); }, "INDEX 01 twice");
    expectDummy([&] { makeDisc({.fileLengths = oneFile, .cues = {{0, 0, 0}, {10, 0, 0}}}); }, "two pregaps");
    // A key frame one past the 441000-frame total is refused, while the last line of the test
    // accepts one exactly at the total.
    expectDummy([&] { makeDisc({.fileLengths = oneFile, .cues = {{0, 0, 1}, {441001, 1, 1}}}); }, "beyond the end");
    expectDummy([&] { makeDisc({.fileLengths = oneFile, .cues = {{-5, -1, 1}}}); }, "negative track index");
    expectDummy(
        [&] {
            // The cue is given index 5 at position 1, and the constructor is called directly with
            // it, so assembly must check that each cue's index equals its position.
            auto cues = makeCues({{0, 0, 1}, {10, 1, 1}});
            cues[1].index = 5;
            AudioDisc(measuredFiles(oneFile, cddaDescription()), 0, cues,
                      AudioDisc::Source::directory(Url::fileURL("/nonexistent-plivon-folder/", true)), std::nullopt);
        },
        "cue numbered out of place");
    // A last cue exactly at the end is accepted.
    EXPECT_NO_THROW(makeDisc({.fileLengths = oneFile, .cues = {{0, 0, 1}, {441000, 1, 1}}}));
}

// The files' lengths and the pregap are summed with overflow checks, and a sum past the largest
// int64_t is refused instead of wrapping.
TEST(AudioDiscAssembly, LengthSumsThatOverflowFail)
{
    // huge plus 20 overflows by 10, and huge plus a pregap of 11 overflows by 1.
    constexpr int64_t huge = std::numeric_limits<int64_t>::max() - 10;
    expectDummy([&] { makeDisc({.fileLengths = {huge, 20}, .cues = {{0, 0, 1}}}); }, "files");
    expectDummy([&] { makeDisc({.fileLengths = {huge}, .cues = {{0, 0, 1}}, .pregap = 11}); }, "pregap");
    // Just below the limit is a disc.
    AudioDisc big = makeDisc({.fileLengths = {huge}, .cues = {{0, 0, 1}}, .pregap = 10});
    EXPECT_EQ(big.totalFrames(), std::numeric_limits<int64_t>::max());
    // The last cue ends one frame before the total, so its end frame is one below the maximum.
    EXPECT_EQ(big.cueEndFrame(0), std::numeric_limits<int64_t>::max() - 1);
}

TEST(AudioDiscAssembly, RefusesUnsoundFormatsAndEmptyFiles)
{
    // The rates are zero, fractional, negative, NaN, infinite and one past the largest 32-bit
    // unsigned value; each is refused.
    for (double rate : {0.0, 0.5, -44100.0, std::numeric_limits<double>::quiet_NaN(),
                        std::numeric_limits<double>::infinity(), 4294967296.0}) {
        expectDummy([&] { makeDisc({.fileLengths = {1000}, .cues = {{0, 0, 1}}, .description = {AudioFileType::wave, 16, 2, rate}}); },
                    "sample rate");
    }
    expectDummy([&] { makeDisc({.fileLengths = {1000}, .cues = {{0, 0, 1}}, .description = {AudioFileType::wave, 16, 0, 44100}}); },
                "no channels");

    // An empty file is reported as a data error naming the file, not as the dummy case, and 2.wav
    // is the fixture's name for the second file.
    try {
        makeDisc({.fileLengths = {1000, 0}, .cues = {{0, 0, 1}}});
        ADD_FAILURE() << "built";
    } catch (const AudioDiscDataError& error) {
        EXPECT_EQ(error.kind(), AudioDiscDataError::Kind::emptyAudioFile);
        EXPECT_EQ(error.value(), "2.wav");
    }
}

TEST(AudioDiscAssembly, LogsTheTableOfContents)
{
    ScopedLogCapture capture;
    AudioDisc disc = makeDisc({.fileLengths = {441000},
                               .cues = twoTracks,
                               .source = AudioDisc::Source::directory(Url::fileURL("/nonexistent-plivon-folder/", true))});
    // The sink's entries are checked directly, so that the subsystem and level of every AudioDisc
    // entry can be compared as well as its text.
    auto entries = capture.sink().entries("AudioDisc");
    std::vector<std::string> toc;
    for (const auto& entry : entries) {
        EXPECT_EQ(entry.subsystem, "com.zobrant.PlivonKit");
        if (entry.text.rfind("[Table of Contents] ", 0) == 0) {
            EXPECT_EQ(entry.level, LogLevel::info);
            // 20 is the length of the "[Table of Contents] " prefix, so what remains can be
            // compared with tableOfContentsText.
            toc.push_back(entry.text.substr(20));
        }
        // No disc ID line is logged for a disc built from a directory.
        EXPECT_EQ(entry.text.find("Disc ID for "), std::string::npos);
    }
    EXPECT_EQ(toc, disc.tableOfContentsText(AudioDisc::PositionStyle::block, false));
    EXPECT_EQ(toc.size(), 3u + 4u);
    EXPECT_EQ(toc[0].size(), 81u);
}

// Candidates are ordered by base name first and by extension second; the disc's own name comes
// before the fixed list, and a directory named like an image is not taken.
TEST(AudioDiscArtwork, FirstBaseNameThenFirstExtension)
{
    TempDir dir;
    Url folder = Url::fileURL(dir.path().string(), true);
    dir.write("folder.png", "x");
    dir.write("cover.jpg", "x");
    dir.write("Album.png", "x");
    dir.write("artwork.png", "x");
    std::filesystem::create_directory(dir / "cover.png"); // a folder is no image

    ScopedLogCapture capture;
    EXPECT_EQ(AudioDisc::findArtworkURL(folder, "Album")->lastPathComponent(), "Album.png");
    // Without a name of its own, artwork.png is the first base name found in the fixed list.
    EXPECT_EQ(AudioDisc::findArtworkURL(folder, std::nullopt)->lastPathComponent(), "artwork.png");
    std::filesystem::remove(dir / "artwork.png");
    capture.sink().clear();
    // cover.jpg is chosen over folder.png because the cover base name comes before the folder base
    // name, even though png may come before jpg for a single name.
    EXPECT_EQ(AudioDisc::findArtworkURL(folder, std::nullopt)->lastPathComponent(), "cover.jpg");
    // Every candidate is looked up and logged, the first being the answer.
    EXPECT_EQ(capture.lines("AudioDisc"), (std::vector<std::string>{"Artwork file found              cover.jpg",
                                                                    "Artwork file found              folder.png"}));

    // Without a directory flag nothing is looked up or logged.
    capture.sink().clear();
    // A URL without the directory flag is not treated as a folder, so nothing is searched and
    // nothing is logged.
    EXPECT_EQ(AudioDisc::findArtworkURL(Url::fileURL(dir.path().string(), false), std::nullopt), std::nullopt);
    EXPECT_TRUE(capture.lines().empty());

    TempDir empty;
    Url emptyFolder = Url::fileURL(empty.path().string(), true);
    // When no candidate is found, one line names the directory that was searched.
    EXPECT_EQ(AudioDisc::findArtworkURL(emptyFolder, "Disc"), std::nullopt);
    EXPECT_EQ(capture.lines("AudioDisc"),
              std::vector<std::string>{"No artwork file found in directory: '" + empty.path().string() + "'"});
}

// A file whose name matches a candidate only in another letter case is accepted when it is the
// only such match. The exact spelling always wins, and two differently cased matches for one name
// are both ignored.
TEST(AudioDiscArtwork, EveryCandidateInOrderAlsoInAnotherLetterCase)
{
    // Covers named on systems where letter case does not count; each is answered, in order, so that one that cannot
    // be decoded can be passed over.
    TempDir dir;
    Url folder = Url::fileURL(dir.path().string(), true);
    dir.write("Folder.JPG", "x");
    dir.write("cover.png", "x");
    dir.write("Cover.png", "x"); // the name as written comes first; this one is no other candidate
    dir.write("Front.Png", "x");
    dir.write("FRONT.png", "x"); // two in other letter cases: which was meant cannot be told
    ScopedLogCapture capture;
    auto found = AudioDisc::findArtworkURLs(folder, "album");
    std::vector<std::string> names;
    for (const auto& url : found) {
        names.push_back(url.lastPathComponent());
    }
    // Only Folder.JPG is found by its case variant; Front.Png and FRONT.png cancel each other out,
    // and Cover.png is shadowed by cover.png.
    EXPECT_EQ(names, (std::vector<std::string>{"cover.png", "Folder.JPG"}));
    EXPECT_EQ(capture.lines("AudioDisc"),
              (std::vector<std::string>{"Artwork file found              cover.png",
                                        "Artwork file found              Folder.JPG (for 'folder.jpg')"}));
    EXPECT_EQ(AudioDisc::findArtworkURL(folder, "album")->lastPathComponent(), "cover.png");

    // ALBUM.png matches the cue sheet's base name Album only in another case, and it still comes
    // first.
    dir.write("ALBUM.png", "x");
    AudioDisc disc = makeDisc({.fileLengths = {441000},
                               .cues = twoTracks,
                               .source = AudioDisc::Source::cueSheet(Url::fileURL((dir / "Album.cue").string(), false))});
    // The three URLs are ALBUM.png, cover.png and Folder.JPG, in that order.
    ASSERT_EQ(disc.artworkURLs().size(), 3u);
    EXPECT_EQ(disc.artworkURLs()[0].lastPathComponent(), "ALBUM.png");
    EXPECT_EQ(disc.artworkURL(), disc.artworkURLs()[0]);
}

// A cue-sheet disc looks for artwork named after the sheet first; a folder disc has no such name
// and falls to the fixed list.
TEST(AudioDiscArtwork, CueSheetDiscUsesTheSheetsBaseName)
{
    TempDir dir;
    dir.write("Album.png", "x");
    dir.write("artwork.png", "x");
    AudioDisc disc = makeDisc({.fileLengths = {441000},
                               .cues = twoTracks,
                               .source = AudioDisc::Source::cueSheet(Url::fileURL((dir / "Album.cue").string(), false))});
    ASSERT_TRUE(disc.artworkURL().has_value());
    EXPECT_EQ(disc.artworkURL()->lastPathComponent(), "Album.png");

    AudioDisc folderDisc = makeDisc({.fileLengths = {441000},
                                     .cues = twoTracks,
                                     .source = AudioDisc::Source::directory(Url::fileURL(dir.path().string(), true))});
    EXPECT_EQ(folderDisc.artworkURL()->lastPathComponent(), "artwork.png");
}

TEST(AudioDiscAssembly, IdentifiersWeighTracksByTheirOwnNumbers)
{
    // Track 2 of the sheet had no index points, so the disc has tracks 1 and 3; AccurateRip ID 2 weighs track 3's
    // start by 3, not by its place in the list.
    const int64_t block = 588;
    auto disc = PlivonTest::makeDisc({.fileLengths = {20000 * block},
                                      .cues = {{0, 0, 1}, {10000 * block, 2, 1}}});
    ASSERT_TRUE(disc.identification());
    EXPECT_EQ(disc.identification()->trackCount, 2);
    // The expected sum has one term for each track and one for the disc's end: 1 for track 1,
    // 10000 × 3 for track 3, and 20000 × 3 for the end.
    EXPECT_EQ(disc.identification()->arV2, 1u * 1 + 10000u * 3 + 20000u * 3);
}
