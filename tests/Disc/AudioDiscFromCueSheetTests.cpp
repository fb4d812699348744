/*
 * Tests how audio discs are built from cue sheets: finding each named audio file beside the sheet,
 * laying out cue key frames from a parsed sheet, and building whole discs from sheets written to
 * temporary folders. Most tests are tables: each row gives inputs and expected results, and its
 * `what` text labels any failure. Each row gets a fresh SheetFolder for its files, and a
 * ScopedLogCapture records the "AudioDisc" log so its lines can be compared exactly. Layout tests
 * call AudioDiscFromCueSheet::layOut directly, passing file lengths in frames. Build tests go
 * through AudioDisc::initFromCueSheet or initFromCueSheetURL, which also read the audio files.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/BuilderFixtures.h"
#include "PlivonKit/AudioFiles/CueSheet.h"
#include "PlivonKit/Disc/AudioDisc.h"
#include "PlivonKit/Disc/AudioDiscFromCueSheet.h"
#include "PlivonKit/Disc/DiscIdentification.h"
#include "PlivonKit/Platform/Format.h"
#include "PlivonKit/Platform/Logger.h"
#include "PlivonKit/ValueTypes/TimecodeFormat.h"
#include "PlivonKit/ValueTypes/AudioDiscError.h"
#include "PlivonKit/ValueTypes/LogStatus.h"

using namespace PlivonKit;
using namespace PlivonTest;
using Subdivision = CueSheet::Track::Subdivision;

namespace {

// Prefix of every error line in the captured log; expected lines join it to the message, as in
// notFound + "'01.wav' Not Found".
const std::string notFound = "[X] Error   - ";

// Returns only the lines the capture holds under "AudioDisc", so lines logged under other names do
// not upset exact comparisons.
std::vector<std::string> discLines(const ScopedLogCapture& capture)
{
    return capture.lines("AudioDisc");
}

// Metadata defaults to an empty TrackMetadata rather than none; pass std::nullopt to build a track
// without any metadata record.
CueSheet::Track track(int index, std::vector<Subdivision> subdivisions, std::optional<int64_t> pregap = {},
                      std::optional<int64_t> postgap = {}, std::optional<TrackMetadata> metadata = TrackMetadata{})
{
    return CueSheet::Track(index, std::move(subdivisions), pregap, postgap, std::move(metadata));
}

// Every sheet built here has the release title "Album" and an empty second argument, so release
// metadata can be compared across rows.
CueSheet sheetAt(const Url& url, std::vector<std::string> filenames, std::vector<CueSheet::Track> tracks)
{
    ReleaseMetadata release;
    release.title = "Album";
    return CueSheet(url, "", std::move(filenames), std::move(tracks), release);
}

// Collects key frames in cue order, so a layout can be checked against one vector such as {0,
// 5000, 35000}.
std::vector<int64_t> keyFrames(const std::vector<AudioCue>& cues)
{
    std::vector<int64_t> frames;
    for (const auto& cue : cues) {
        frames.push_back(cue.keyFrame);
    }
    return frames;
}

/// "index:track:subdivision" of each cue, so one comparison shows the whole layout.
std::vector<std::string> cueShapes(const std::vector<AudioCue>& cues)
{
    std::vector<std::string> shapes;
    for (const auto& cue : cues) {
        shapes.push_back(std::to_string(cue.index) + ":" + std::to_string(cue.trackIndex) + ":" +
                         std::to_string(cue.subdivision));
    }
    return shapes;
}

/// A temporary folder holding "Album/Album.cue", with the sheet's folder and URL at hand.
struct SheetFolder {
    // root is declared before folder so it is already built when folder's initializer reads it;
    // swapping the two members would read an unbuilt TempDir.
    TempDir root;
    std::filesystem::path folder = root / "Album";
    Url sheetURL;

    // Writes a placeholder sheet so the sheet file exists; TheSheetItselfMustExist shows that
    // locating fails when it does not.
    SheetFolder() { sheetURL = fileURL(root.write("Album/Album.cue", "REM\n")); }
    // Writes below "Album/" and returns the full path. The default "RIFF" bytes are only there so
    // a regular file exists; its content is never read as audio.
    std::filesystem::path write(const std::string& name, const std::string& bytes = "RIFF") const
    {
        return root.write("Album/" + name, bytes);
    }
};

} // namespace

// MARK: - Locating files

TEST(AudioDiscLocateFile, NamesLeadToFilesBesideTheSheetOnly)
{
    // regular, fifo and directory let rows check that only regular files count as found.
    enum class Kind { regular, fifo, directory };
    struct Entry {
        std::string path; // below the sheet's folder, or below the root with a leading "^"
        Kind kind = Kind::regular;
    };
    struct Row {
        const char* what;
        std::string name; // "$ROOT" stands for the temporary root's absolute path
        std::vector<Entry> entries;
        std::optional<std::string> found;        // path below the sheet's folder
        std::optional<std::string> errorName;    // audioFileNotFound's name
        std::optional<std::vector<std::string>> lines; // the AudioDisc log, when it matters
    };
    // From the expected logs, extensions are tried in the order wav, flac, aif, aiff, skipping the
    // name's own. For "gone.wav" that is flac, aif, aiff. In lines, {} (nullopt) leaves the log
    // unchecked, while {{}} demands an empty log, as for refused names.
    const std::vector<Row> rows = {
        {"plain name", "01.wav", {{"01.wav"}}, "01.wav", {}, {{"'01.wav' Found"}}},
        {"Windows path: its last component",
         "C:\\Rips\\Album\\01.wav",
         {{"01.wav"}},
         "01.wav",
         {},
         {{"Filename by ignoring Windows filepath01.wav", "'01.wav' Found"}}},
        {"another supported extension beside the sheet",
         "01.wav",
         {{"01.flac"}},
         "01.flac",
         {},
         {{notFound + "'01.wav' Not Found", "Trying With 'flac' Extension", "'01.flac' Found"}}},
        {"the name's own extension is not tried again",
         "01.flac",
         {{"01.aiff"}},
         "01.aiff",
         {},
         {{notFound + "'01.flac' Not Found", "Trying With 'wav' Extension", notFound + "'01.wav' Not Found",
           "Trying With 'aif' Extension", notFound + "'01.aif' Not Found", "Trying With 'aiff' Extension",
           "'01.aiff' Found"}}},
        {"another letter case of the whole name",
         "01.FLAC",
         {{"01.flac"}},
         "01.flac",
         {},
         {{"'01.FLAC' Found as '01.flac' (letter case differs)"}}},
        {"a sheet written where letter case does not count",
         "Track01.WAV",
         {{"track01.wav"}},
         "track01.wav",
         {},
         {{"'Track01.WAV' Found as 'track01.wav' (letter case differs)"}}},
        {"letter case beyond ASCII", "Ärger.wav", {{"ärger.wav"}}, "ärger.wav", {}, {}},
        {"the name as written before another letter case", "a.wav", {{"A.wav"}, {"a.wav"}}, "a.wav", {}, {}},
        {"two files in other letter cases: neither is taken",
         "Track01.WAV",
         {{"track01.wav"}, {"TRACK01.wav"}},
         {},
         "Track01.WAV",
         {}},
        {"another letter case under another extension",
         "Track01.wav",
         {{"TRACK01.FLAC"}},
         "TRACK01.FLAC",
         {},
         {{notFound + "'Track01.wav' Not Found", "Trying With 'flac' Extension",
           "'Track01.flac' Found as 'TRACK01.FLAC' (letter case differs)"}}},
        {"only the file's own name in another letter case", "Sub/a.wav", {{"sub/a.wav"}}, {}, "a.wav", {}},
        {"a FIFO in another letter case is not a file", "X.wav", {{"x.wav", Kind::fifo}}, {}, "X.wav", {}},
        {"nothing found: the name as written without its Windows path",
         "C:\\Rips\\gone.wav",
         {},
         {},
         "gone.wav",
         {{"Filename by ignoring Windows filepathgone.wav", notFound + "'gone.wav' Not Found",
           "Trying With 'flac' Extension", notFound + "'gone.flac' Not Found", "Trying With 'aif' Extension",
           notFound + "'gone.aif' Not Found", "Trying With 'aiff' Extension", notFound + "'gone.aiff' Not Found"}}},
        {"forward slashes reach into subfolders", "sub/a.wav", {{"sub/a.wav"}}, "sub/a.wav", {}, {{"'a.wav' Found"}}},
        {"a subfolder's file under another extension", "sub/a.wav", {{"sub/a.flac"}}, "sub/a.flac", {}, {}},
        {"a \".\" component stays in the folder", "./a.wav", {{"a.wav"}}, "a.wav", {}, {}},
        {"a leading \"/\" is below the folder", "/etc/x.wav", {{"etc/x.wav"}}, "etc/x.wav", {}, {}},
        {"an absolute name never leaves the folder", "$ROOT/x.wav", {{"^x.wav"}}, {}, "x.wav", {}},
        {"\"..\" is refused", "../x.wav", {{"^x.wav"}}, {}, "../x.wav", {{}}},
        {"\"..\" inside the name is refused", "sub/../../x.wav", {{"sub/y.wav"}, {"^x.wav"}}, {},
         "sub/../../x.wav", {{}}},
        {"\"..\" even when it would come back", "sub/../a.wav", {{"a.wav"}}, {}, "sub/../a.wav", {{}}},
        {"a Windows \"..\" is dropped with the path", "..\\x.wav", {{"^x.wav"}, {"x.flac"}}, "x.flac", {}, {}},
        {"NUL would cut the path short", std::string("a\0.wav", 6), {{"a"}}, {}, std::string("a\0.wav", 6), {{}}},
        {"control characters are refused and never logged", "\x1b[2Ja.wav", {{"\x1b[2Ja.wav"}}, {},
         "\x1b[2Ja.wav", {{}}},
        {"a C1 control character is refused", "a\u0085.wav", {{"a\u0085.wav"}}, {}, "a\u0085.wav", {{}}},
        {"a FIFO is not a file", "x.wav", {{"x.wav", Kind::fifo}}, {}, "x.wav", {}},
        {"a FIFO is passed over for a file", "x.wav", {{"x.wav", Kind::fifo}, {"x.flac"}}, "x.flac", {}, {}},
        {"a folder is not a file", "d.wav", {{"d.wav", Kind::directory}}, {}, "d.wav", {}},
        {"an empty name", "", {}, {}, "", {{}}},
        {"backslashes only", "\\\\", {}, {}, "\\\\", {{}}},
        {"a slash only", "/", {}, {}, "/", {{}}},
    };

    // Each row gets its own SheetFolder, so files made for one row never satisfy another.
    for (const auto& row : rows) {
        SheetFolder dir;
        for (const auto& entry : row.entries) {
            // A leading "^" puts the entry directly under the root, outside the sheet's folder.
            // This lets rows prove that names like "../x.wav" are refused even though the target
            // exists.
            auto path = entry.path.front() == '^' ? dir.root / entry.path.substr(1) : dir.folder / entry.path;
            // Parent folders are made first so nested entries like "sub/a.wav" can be created.
            std::filesystem::create_directories(path.parent_path());
            switch (entry.kind) {
            case Kind::regular: std::ofstream(path) << "RIFF"; break;
            // A named pipe with owner read/write; a failed mkfifo stops the test, since later
            // expectations would be meaningless.
            case Kind::fifo: ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << row.what; break;
            case Kind::directory: std::filesystem::create_directories(path); break;
            }
        }
        std::string name = row.name;
        // "$ROOT" is five characters, so substr(5) keeps the rest; for example "$ROOT/x.wav"
        // becomes "<root>/x.wav", an absolute path to a real file outside the folder.
        if (name.rfind("$ROOT", 0) == 0) {
            name = dir.root.path().string() + name.substr(5);
        }

        // The capture starts after the files are made, so it holds only what locateAudioFile logs
        // for this row.
        ScopedLogCapture capture;
        if (row.found) {
            try {
                // The found file must sit under the sheet's folder at the row's relative path. A
                // throw here is reported as a failure rather than ending the loop.
                Url url = AudioDisc::locateAudioFile(name, dir.sheetURL);
                EXPECT_EQ(url.path(), (dir.folder / *row.found).string()) << row.what;
            } catch (const std::exception& error) {
                ADD_FAILURE() << row.what << ": " << error.what();
            }
        } else {
            // The kind and name are compared only when the helper returns an error; errorName is
            // the name as written, with any Windows path already removed.
            auto error = audioDiscErrorOf([&] { AudioDisc::locateAudioFile(name, dir.sheetURL); }, row.what);
            if (error) {
                EXPECT_EQ(error->kind(), AudioDiscError::Case::audioFileNotFound) << row.what;
                EXPECT_EQ(error->fileName(), *row.errorName) << row.what;
            }
        }
        // Rows with lines get an exact, ordered comparison, so an extra or reordered log line
        // fails the row.
        if (row.lines) {
            EXPECT_EQ(discLines(capture), *row.lines) << row.what;
        }
        // Every row, logged or not, must leave no escape byte in the log, which covers the
        // control-character rows whose names carry "\x1b".
        for (const auto& line : discLines(capture)) {
            EXPECT_EQ(line.find('\x1b'), std::string::npos) << row.what;
        }
    }
}

TEST(AudioDiscLocateFile, RefusedNamesSayTheFileIsNotBesideTheSheet)
{
    SheetFolder dir;
    // A ".." name is refused with a reason saying the file is not beside the sheet, even though no
    // file was looked for.
    auto error = audioDiscErrorOf([&] { AudioDisc::locateAudioFile("../x.wav", dir.sheetURL); }, "..");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->failureReason(),
              "The audio file '../x.wav' isn't in the same directory as the cue sheet file.");
}

TEST(AudioDiscLocateFile, TheSheetItselfMustExist)
{
    SheetFolder dir;
    // The audio file exists, so the failure can only come from the missing sheet.
    dir.write("01.wav");
    Url gone = fileURL(dir.folder / "Gone.cue");
    auto error = audioDiscErrorOf([&] { AudioDisc::locateAudioFile("01.wav", gone); }, "missing sheet");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), AudioDiscError::Case::cueSheetFileNotFound);
    // The error names the sheet by its last component, not its full path.
    EXPECT_EQ(error->fileName(), "Gone.cue");
}

// A Windows-1252 sheet names "café.wav" by the byte E9, and an archive made on Windows unpacks the file under that
// byte ("caf\xE9.wav", not the UTF-8 "caf\xC3\xA9.wav"): a name missing as decoded is looked for by its bytes.
TEST(AudioDiscFromCueSheet, NamesAreLookedForByTheSheetsOwnBytes)
{
    // One accented letter as a single Windows-1252 byte and as its two-byte UTF-8 form.
    const std::string latin1Name = "caf\xE9";
    const std::string utf8Name = "caf\xC3\xA9";
    struct Row {
        const char* what;
        std::string sheetName; // the bytes of the FILE name in the sheet
        std::vector<std::string> files;
        std::optional<std::string> found;
        std::optional<std::string> foundLine;
    } rows[] = {
        {"a Windows-1252 sheet finds the file named by its bytes", latin1Name + ".wav", {latin1Name + ".wav"},
         latin1Name + ".wav", "'caf\xC3\xA9.wav' Found by its bytes in WINDOWS-1252"},
        {"and under another extension", latin1Name + ".wav", {latin1Name + ".flac"}, latin1Name + ".flac",
         "'caf\xC3\xA9.flac' Found by its bytes in WINDOWS-1252"},
        {"the decoded name comes first", latin1Name + ".wav", {utf8Name + ".wav", latin1Name + ".wav"},
         utf8Name + ".wav", "'caf\xC3\xA9.wav' Found"},
        {"a UTF-8 sheet finds its UTF-8 name", utf8Name + ".wav", {utf8Name + ".wav"}, utf8Name + ".wav",
         "'caf\xC3\xA9.wav' Found"},
        {"a UTF-8 sheet's names have no other bytes", utf8Name + ".wav", {latin1Name + ".wav"}, std::nullopt,
         std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        SheetFolder dir;
        for (const auto& file : row.files) {
            if (file.ends_with(".flac")) {
                // The extension picks the writer, so the file found is a readable FLAC or WAVE and
                // the whole disc can be built.
                writeFlac(dir.root, "Album/" + file, 588, 1);
            } else {
                writeWave(dir.root, "Album/" + file, 588, 1);
            }
        }
        // A minimal sheet: one file and one track at 00:00:00, naming the file by the row's raw
        // bytes.
        auto sheetPath = dir.write("Album.cue", "FILE \"" + row.sheetName +
                                                    "\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
        ScopedLogCapture capture;
        if (row.found) {
            try {
                AudioDisc disc = AudioDisc::initFromCueSheetURL(fileURL(sheetPath));
                // The disc's only file URL must point to the file with the row's bytes, not to the
                // decoded name.
                EXPECT_EQ(disc.audioFileURLs(), std::vector<Url>{fileURL(dir.folder / *row.found)});
            } catch (const std::exception& error) {
                ADD_FAILURE() << error.what();
            }
            auto lines = discLines(capture);
            // The log line always shows the decoded UTF-8 name. Only its suffix tells whether the
            // file was matched by the sheet's original bytes.
            EXPECT_NE(std::find(lines.begin(), lines.end(), *row.foundLine), lines.end());
        } else {
            // A UTF-8 sheet has no other byte form to try, so the error names the decoded UTF-8
            // name even though a Windows-1252 file exists.
            auto error = audioDiscErrorOf([&] { AudioDisc::initFromCueSheetURL(fileURL(sheetPath)); }, row.what);
            ASSERT_TRUE(error);
            EXPECT_EQ(error->kind(), AudioDiscError::Case::audioFileNotFound);
            EXPECT_EQ(error->fileName(), utf8Name + ".wav");
        }
    }
}

// MARK: - Laying out the cues

TEST(AudioDiscCueLayout, KeyFramesTitlesAndMetadata)
{
    // The URL names no real file; layOut only uses the parsed sheet and the given lengths.
    const Url url = Url::fileURL("/nonexistent/Album.cue", false);
    TrackMetadata chapters;
    chapters.title = "One";
    // Entries are matched to a track's index points by position: the first entry goes with the
    // first point.
    chapters.chaptersTitle = {std::string("pregap title"), std::string("Start"), std::nullopt, std::string("Coda")};

    struct Row {
        const char* what;
        CueSheet sheet;
        std::vector<int64_t> lengths;
        uint32_t pregap;
        std::vector<int64_t> keyFrames;
        std::vector<std::string> shapes;
    } rows[] = {
        {"the soft pregap becomes the disc's pregap and shifts every cue",
         sheetAt(url, {"1.wav", "2.wav"}, {track(0, {{1, 0, 0}}, 5000), track(1, {{1, 1, 0}})}),
         {30000, 20000},
         5000,
         {0, 5000, 35000},
         {"0:0:0", "1:0:1", "2:1:1"}},
        {"without a soft pregap the list starts with track 1",
         sheetAt(url, {"1.wav"}, {track(0, {{0, 0, 0}, {1, 0, 1176}}), track(1, {{1, 0, 20000}, {2, 0, 25000}})}),
         {30000},
         0,
         {0, 1176, 20000, 25000},
         {"0:0:0", "1:0:1", "2:1:1", "3:1:2"}},
        {"a file without an index point of its own still counts",
         sheetAt(url, {"1.wav", "2.wav", "3.wav"}, {track(0, {{1, 0, 0}}), track(1, {{1, 2, 588}})}),
         {1000, 2000, 3000},
         0,
         {0, 3588},
         {"0:0:1", "1:1:1"}},
        {"a track without index points gets no cue and keeps its place",
         sheetAt(url, {"1.wav"}, {track(0, {{1, 0, 0}}), track(1, {}), track(2, {{1, 0, 900}})}),
         {1000},
         0,
         {0, 900},
         {"0:0:1", "1:2:1"}},
        {"a zero soft pregap still gives a pregap cue (the disc refuses the equal key frames)",
         sheetAt(url, {"1.wav"}, {track(0, {{1, 0, 0}}, 0)}),
         {1000},
         0,
         {0, 0},
         {"0:0:0", "1:0:1"}},
    };
    // Each row is laid out at 44100 Hz, the rate the sheets' frame values already use, so no
    // conversion changes them.
    for (const auto& row : rows) {
        auto layout = AudioDiscFromCueSheet::layOut(row.sheet, row.lengths, 44100);
        EXPECT_EQ(layout.artificialPregapFrameLength, row.pregap) << row.what;
        EXPECT_EQ(keyFrames(layout.cues), row.keyFrames) << row.what;
        EXPECT_EQ(cueShapes(layout.cues), row.shapes) << row.what;
        ASSERT_TRUE(layout.metadata.tracks) << row.what;
        // Metadata gets one record per sheet track, including tracks that received no cue.
        EXPECT_EQ(layout.metadata.tracks->size(), row.sheet.tracks.size()) << row.what;
        EXPECT_EQ(layout.metadata.release, row.sheet.metadata) << row.what;
    }

    // Titles go by the point's position in the track: after INDEX 00, INDEX 01 takes the second title. The
    // pregap's title is never used, and an absent or missing entry gives no title.
    auto titled = sheetAt(url, {"1.wav"},
                          {track(0, {{0, 0, 0}, {1, 0, 100}, {2, 0, 200}, {3, 0, 300}, {4, 0, 400}}, {}, {}, chapters),
                           track(1, {{1, 0, 500}}, {}, {}, std::nullopt)});
    // The cues are: INDEX 00 with no title, INDEX 01 "Start", INDEX 02 whose entry is nullopt,
    // INDEX 03 "Coda", INDEX 04 past the four entries, then track 1 with no metadata. Only two
    // titles appear.
    auto layout = AudioDiscFromCueSheet::layOut(titled, {1000}, 44100);
    std::vector<std::optional<std::string>> titles;
    for (const auto& cue : layout.cues) {
        titles.push_back(cue.title);
    }
    EXPECT_EQ(titles, (std::vector<std::optional<std::string>>{std::nullopt, "Start", std::nullopt, "Coda",
                                                               std::nullopt, std::nullopt}));
    // Every track has a record: a track without metadata gets the empty one.
    ASSERT_TRUE(layout.metadata.tracks);
    EXPECT_EQ((*layout.metadata.tracks)[0].title, "One");
    EXPECT_EQ((*layout.metadata.tracks)[1], TrackMetadata{});
    // Cues get distinct ids even when, as here, several belong to one track.
    EXPECT_NE(layout.cues[0].id, layout.cues[1].id);
}

TEST(AudioDiscCueLayout, RefusesWhatNamesNoFileOrOverflows)
{
    const Url url = Url::fileURL("/nonexistent/Album.cue", false);
    // INT64_MAX frames, used to push sums past what int64_t holds.
    constexpr int64_t maxFrames = std::numeric_limits<int64_t>::max();
    struct Row {
        const char* what;
        CueSheet sheet;
        std::vector<int64_t> lengths;
    } rows[] = {
        {"a pregap above 32 bits", sheetAt(url, {"1.wav"}, {track(0, {{1, 0, 0}}, int64_t{1} << 32)}), {1000}},
        {"a negative pregap", sheetAt(url, {"1.wav"}, {track(0, {{1, 0, 0}}, -588)}), {1000}},
        {"a file index past the files", sheetAt(url, {"1.wav"}, {track(0, {{1, 1, 0}})}), {1000}},
        {"a negative file index", sheetAt(url, {"1.wav"}, {track(0, {{1, -1, 0}})}), {1000}},
        {"a file index with no files at all", sheetAt(url, {}, {track(0, {{1, 0, 0}})}), {}},
        {"lengths that do not match the files", sheetAt(url, {"1.wav", "2.wav"}, {track(0, {{1, 0, 0}})}), {1000}},
        {"a key frame beyond 64 bits", sheetAt(url, {"1.wav", "2.wav"}, {track(0, {{1, 1, maxFrames}})}),
         {1000, 1000}},
        {"file lengths beyond 64 bits", sheetAt(url, {"1.wav", "2.wav", "3.wav"}, {track(0, {{1, 2, 0}})}),
         {maxFrames, maxFrames, 1}},
    };
    for (const auto& row : rows) {
        // All of these rows must fail rather than yield a layout; the kind is checked only when an
        // error comes back.
        auto error = audioDiscErrorOf([&] { AudioDiscFromCueSheet::layOut(row.sheet, row.lengths, 44100); }, row.what);
        if (error) {
            EXPECT_EQ(error->kind(), AudioDiscError::Case::dummy) << row.what;
        }
    }
    // The largest pregap that fits is taken.
    auto largest = sheetAt(url, {"1.wav"}, {track(0, {{1, 0, 0}}, int64_t{UINT32_MAX})});
    EXPECT_EQ(AudioDiscFromCueSheet::layOut(largest, {1000}, 44100).artificialPregapFrameLength, UINT32_MAX);
}

TEST(AudioDiscCueLayout, CuePositionsAreFramesOfTheAudiosRate)
{
    // The sheet counts 75 blocks a second at any rate: a soft pregap of 2 s, track 1 at 0, a chapter at block 1
    // and track 2 at 10 s. The parser hands these over as frames at 44 100 per second.
    const Url url = Url::fileURL("/nonexistent/Album.cue", false);
    // Block values here are at 44100 Hz, 588 frames per block. The pregap is 150 blocks = 88200
    // frames, the chapter is 1 block = 588 frames, and track 2 is 750 blocks = 441000 frames.
    auto sheet = sheetAt(url, {"1.wav", "2.wav"},
                         {track(0, {{1, 0, 0}, {2, 0, 588}}, 150 * 588), track(1, {{1, 1, 750 * 588}})});
    struct Row {
        double rate;
        // At 8000 Hz one block is 8000 / 75 = 106.67 frames, rounded to 107. At 22050.5 Hz it is
        // 294.006, rounded to 294.
        int64_t oneBlock; // blocks x rate / 75, exact for multiples of 75 Hz, else the nearest frame
    } rows[] = {{22050, 294},   {44100, 588},     {48000, 640},  {88200, 1176},   {96000, 1280},
                {176400, 2352}, {192000, 2560},   {11025, 147},  {8000, 107},     {22050.5, 294}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.rate);
        const auto pregap = static_cast<int64_t>(std::llround(2 * row.rate));
        const auto tenSeconds = static_cast<int64_t>(std::llround(10 * row.rate));
        // File lengths are already frames of the audio and are not converted. At 48000 Hz track 2
        // lands at 96000 + 30000000 + 480000.
        auto layout = AudioDiscFromCueSheet::layOut(sheet, {30000000, 1000}, row.rate);
        EXPECT_EQ(layout.artificialPregapFrameLength, pregap);
        EXPECT_EQ(keyFrames(layout.cues),
                  (std::vector<int64_t>{0, pregap, pregap + row.oneBlock, pregap + 30000000 + tenSeconds}));
    }
    // -588 × 96000 / 44100 = -1280, so negative values convert too.
    EXPECT_EQ(AudioDiscFromCueSheet::framesAtSampleRate(-588, 96000), -1280);
    // A result that cannot fit int64_t gives nullopt instead of a wrapped value. A zero rate also
    // gives nullopt.
    EXPECT_EQ(AudioDiscFromCueSheet::framesAtSampleRate(std::numeric_limits<int64_t>::max(), 96000), std::nullopt);
    EXPECT_EQ(AudioDiscFromCueSheet::framesAtSampleRate(588, 0), std::nullopt);
}

// MARK: - Building the disc

TEST(AudioDiscFromCueSheet, BuildsFromAParsedSheet)
{
    SheetFolder dir;
    // The sheet names WAVE files; the rip was converted to FLAC since.
    writeFlac(dir.root, "Album/01.flac", 20000, 1);
    writeFlac(dir.root, "Album/02.flac", 3000, 2);
    writeFlac(dir.root, "Album/03.flac", 10000, 3);
    // Two candidate images, so the order of artwork names can be checked.
    dir.write("Album.png", "png");
    dir.write("cover.png", "png");
    // PREGAP 00:02:00 is 2 s. INDEX 02 at 30 blocks is 30 × 588 = 17640 frames. 02.wav has a
    // Windows path and no track of its own, and track 2 starts 10 blocks into 03.wav.
    auto sheetPath = dir.write("Album.cue", "TITLE \"Album\"\n"
                                            "PERFORMER \"Artist\"\n"
                                            "FILE \"01.wav\" WAVE\n"
                                            "  TRACK 01 AUDIO\n"
                                            "    TITLE \"One\"\n"
                                            "    PREGAP 00:02:00\n"
                                            "    INDEX 01 00:00:00\n"
                                            "    INDEX 02 00:00:30 \"Second part\"\n"
                                            "FILE \"C:\\Rips\\02.wav\" WAVE\n"
                                            "FILE \"03.wav\" WAVE\n"
                                            "  TRACK 02 AUDIO\n"
                                            "    TITLE \"Two\"\n"
                                            "    INDEX 01 00:00:10\n");

    ScopedLogCapture capture;
    AudioDisc disc = AudioDisc::initFromCueSheetURL(fileURL(sheetPath));

    // 2 s × 44100 = 88200, the disc pregap implied by PREGAP 00:02:00.
    const int64_t pregap = 88200;
    EXPECT_EQ(disc.artificialPregapFrameLength(), pregap);
    // The pregap plus all three files: 88200 + 20000 + 3000 + 10000.
    EXPECT_EQ(disc.totalFrames(), pregap + 33000);
    EXPECT_EQ(disc.audioFileURLs(), (std::vector<Url>{fileURL(dir.folder / "01.flac"), fileURL(dir.folder / "02.flac"),
                                                      fileURL(dir.folder / "03.flac")}));
    // Track 2's key frame passes over 01.flac and 02.flac (23000 frames) and adds 10 × 588 = 5880
    // inside 03.flac.
    EXPECT_EQ(keyFrames(disc.cues()), (std::vector<int64_t>{0, pregap, pregap + 30 * 588, pregap + 23000 + 5880}));
    EXPECT_EQ(cueShapes(disc.cues()), (std::vector<std::string>{"0:0:0", "1:0:1", "2:0:2", "3:1:1"}));
    EXPECT_EQ(disc.cues()[0].title, std::nullopt);
    EXPECT_EQ(disc.cues()[2].title, "Second part");
    ASSERT_EQ(disc.tracks().size(), 2u);
    // Track 1 owns the pregap cue, INDEX 01 and INDEX 02.
    EXPECT_EQ(disc.tracks()[0].cueIndices, (std::vector<int64_t>{0, 1, 2}));
    ASSERT_TRUE(disc.tracks()[1].metadata);
    EXPECT_EQ(disc.tracks()[1].metadata->title, "Two");
    ASSERT_TRUE(disc.releaseMetadata());
    EXPECT_EQ(disc.releaseMetadata()->title, "Album");
    EXPECT_EQ(disc.source(), AudioDisc::Source::cueSheet(fileURL(sheetPath)));
    // The sheet's own base name comes before the common ones.
    EXPECT_EQ(disc.artworkURL(), fileURL(dir.folder / "Album.png"));
    EXPECT_EQ(disc.fileType(), AudioFileType::flac);

    auto lines = discLines(capture);
    ASSERT_FALSE(lines.empty());
    // The first logged line names the sheet by file name only.
    EXPECT_EQ(lines.front(), "New audio disc from cue sheet   Album.cue");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Filename by ignoring Windows filepath02.wav"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "'03.flac' Found"), lines.end());
}

TEST(AudioDiscFromCueSheet, TracksWithoutIndexPoints)
{
    SheetFolder dir;
    writeWave(dir.root, "Album/a.wav", 5000, 0);
    // The first track has no index point and there is no soft pregap: an empty track 0 comes first.
    AudioDisc leading = AudioDisc::initFromCueSheet(
        sheetAt(dir.sheetURL, {"a.wav"}, {track(0, {}), track(1, {{1, 0, 0}}), track(2, {{1, 0, 1000}})}));
    ASSERT_EQ(leading.tracks().size(), 3u);
    EXPECT_EQ(leading.tracks()[0].index, 0);
    EXPECT_TRUE(leading.tracks()[0].cueIndices.empty());
    // Track 2's only cue is cue 1, because the empty track 0 took no cue.
    EXPECT_EQ(leading.tracks()[2].cueIndices, (std::vector<int64_t>{1}));

    // A track in the middle without index points is missing from the disc's tracks.
    AudioDisc middle = AudioDisc::initFromCueSheet(
        sheetAt(dir.sheetURL, {"a.wav"}, {track(0, {{1, 0, 0}}), track(1, {}), track(2, {{1, 0, 1000}})}));
    ASSERT_EQ(middle.tracks().size(), 2u);
    EXPECT_EQ(middle.tracks()[1].index, 2);
    // Looking up the dropped track's index gives no track.
    EXPECT_EQ(middle.track(1), std::nullopt);
}

TEST(AudioDiscFromCueSheet, FailuresAndTheirOrder)
{
    struct Row {
        const char* what;
        std::vector<std::string> filenames;
        std::vector<CueSheet::Track> tracks;
        AudioDiscError::Case expected;
        bool logsTheStart; // whether "New audio disc from cue sheet" is written before the failure
    };
    // logsTheStart shows the order of checks: soft pregaps after track 1, soft postgaps and empty
    // track lists fail before the start is logged, while file lookup and the checks after it fail
    // after it.
    const std::vector<Row> rows = {
        {"a soft pregap on track 2, before any file is looked for",
         {"missing.wav"},
         {track(0, {{1, 0, 0}}), track(1, {{1, 0, 1000}}, 588)},
         AudioDiscError::Case::innacurateDiscFromMultiplePregapOrPostgap,
         false},
        {"a soft postgap",
         {"missing.wav"},
         {track(0, {{1, 0, 0}}, {}, 588)},
         AudioDiscError::Case::innacurateDiscFromMultiplePregapOrPostgap,
         false},
        {"no tracks", {"a.wav"}, {}, AudioDiscError::Case::dummy, false},
        {"a file not found", {"a.wav", "missing.wav"}, {track(0, {{1, 0, 0}})}, AudioDiscError::Case::audioFileNotFound,
         true},
        {"a file name that leaves the folder", {"../a.wav"}, {track(0, {{1, 0, 0}})},
         AudioDiscError::Case::audioFileNotFound, true},
        {"no file names at all", {}, {track(0, {})}, AudioDiscError::Case::dummy, true},
        {"a soft pregap and an INDEX 00 on the first track", {"a.wav"}, {track(0, {{0, 0, 0}, {1, 0, 588}}, 588)},
         AudioDiscError::Case::dummy, true},
        {"INDEX 01 twice", {"a.wav"}, {track(0, {{1, 0, 0}, {1, 0, 588}})}, AudioDiscError::Case::dummy, true},
        {"a soft pregap above 32 bits", {"a.wav"}, {track(0, {{1, 0, 0}}, int64_t{1} << 32)},
         AudioDiscError::Case::dummy, true},
        {"an index in a file the sheet does not name", {"a.wav"}, {track(0, {{1, 0, 0}}), track(1, {{1, 3, 0}})},
         AudioDiscError::Case::dummy, true},
        {"an index point beyond the end of the disc", {"a.wav"}, {track(0, {{1, 0, 0}}), track(1, {{1, 0, 5001}})},
         AudioDiscError::Case::dummy, true},
    };
    for (const auto& row : rows) {
        SheetFolder dir;
        // Every row has a.wav of 5000 frames beside the sheet, so a failure comes from the row's
        // sheet and not from a missing a.wav.
        writeWave(dir.root, "Album/a.wav", 5000, 0);
        ScopedLogCapture capture;
        auto error = audioDiscErrorOf(
            [&] { AudioDisc::initFromCueSheet(sheetAt(dir.sheetURL, row.filenames, row.tracks)); }, row.what);
        if (error) {
            EXPECT_EQ(error->kind(), row.expected) << row.what;
        }
        auto lines = discLines(capture);
        // True only when the first AudioDisc line begins with the start message; an empty log
        // counts as not started.
        EXPECT_EQ(!lines.empty() && lines.front().rfind("New audio disc from cue sheet", 0) == 0, row.logsTheStart)
            << row.what;
    }

    // A sheet that cannot be loaded fails with the loader's error, unchanged.
    SheetFolder dir;
    // The sheet file was never written, so loading it must throw; which error is thrown is not
    // checked.
    EXPECT_ANY_THROW(AudioDisc::initFromCueSheetURL(fileURL(dir.folder / "Gone.cue")));
    // A parsed soft pregap of 100000 minutes overflows the disc's 32-bit pregap.
    writeWave(dir.root, "Album/a.wav", 5000, 0);
    // 100000 minutes is 6 000 000 s. Even at 8000 Hz that is 48 000 000 000 frames, far above the
    // 4 294 967 295 that 32 bits hold.
    auto sheetPath = dir.write("Long.cue", "FILE \"a.wav\" WAVE\nTRACK 01 AUDIO\nPREGAP 100000:00:00\nINDEX 01 00:00:00\n");
    auto error = audioDiscErrorOf([&] { AudioDisc::initFromCueSheetURL(fileURL(sheetPath)); }, "long pregap");
    if (error) {
        EXPECT_EQ(error->kind(), AudioDiscError::Case::dummy);
    }
}

TEST(AudioDiscFromCueSheet, HiddenTrackDiscEndToEnd)
{
    // A CD whose first track hides audio in its pregap: track 1's INDEX 01 lies at sector 15220. One silent sparse
    // WAVE file per track, each starting at its track's INDEX 01 except the first, which holds the hidden audio.
    const std::vector<int64_t> starts = {15220, 34869, 51382, 69040, 84142, 96676, 112377,
                                         132298, 148445, 167922, 185389, 203181, 221953};
    // The lead-out in sectors. The files together must hold 243216 × 588 frames.
    const int64_t leadOut = 243216;
    SheetFolder dir;
    std::string sheet = "TITLE \"Hidden\"\n";
    // Turns sectors into mm:ss:ff at 75 per second. For 15220: 15220 / 75 = 202 s, giving
    // "03:22:70".
    auto msf = [](int64_t sectors) {
        return stringPrintf("%02lld:%02lld:%02lld", static_cast<long long>(sectors / 75 / 60),
                            static_cast<long long>(sectors / 75 % 60), static_cast<long long>(sectors % 75));
    };
    for (size_t i = 0; i < starts.size(); ++i) {
        // The first file starts at sector 0, so it also holds the 15220 sectors before track 1's
        // INDEX 01.
        int64_t begin = i == 0 ? 0 : starts[i];
        int64_t end = i + 1 < starts.size() ? starts[i + 1] : leadOut;
        std::string name = "track" + std::to_string(i + 1) + ".wav";
        // Each file holds (end - begin) sectors of 588 frames, so the files add up to the lead-out
        // exactly.
        writeSparseWave(dir.root, "Album/" + name, (end - begin) * 588);
        sheet += "FILE \"" + name + "\" WAVE\n  TRACK " + stringPrintf("%02zu", i + 1) + " AUDIO\n";
        if (i == 0) {
            // Track 1 has INDEX 00 at the file's start and INDEX 01 at the hidden audio's end, so
            // the hidden audio is its pregap and not a soft pregap.
            sheet += "    INDEX 00 00:00:00\n    INDEX 01 " + msf(starts[0]) + "\n";
        } else {
            sheet += "    INDEX 01 00:00:00\n";
        }
    }
    auto sheetPath = dir.write("Album.cue", sheet);

    AudioDisc disc = AudioDisc::initFromCueSheetURL(fileURL(sheetPath));
    EXPECT_TRUE(disc.canBeCDDA());
    EXPECT_EQ(disc.totalFrames(), leadOut * 588);
    ASSERT_EQ(disc.tracks().size(), 13u);
    for (size_t i = 0; i < starts.size(); ++i) {
        // Every track must start on its sector × 588, including track 1 after the hidden audio.
        EXPECT_EQ(disc.trackStartFrame(static_cast<int64_t>(i)), starts[i] * 588) << i;
    }

    ASSERT_TRUE(disc.identification());
    const DiscIdentification& id = *disc.identification();
    // The identification values are compared with fixed expected strings.
    EXPECT_EQ(stringPrintf("dBAR-%03lld-%08x-%08x-%08x.bin", static_cast<long long>(id.trackCount), id.arV1, id.arV2,
                           id.cddb),
              "dBAR-013-001af2de-0105994e-ad0be00d.bin");
    EXPECT_EQ(id.musicBrainz, "eaUeagQjncF0f658A4bTSup5VVE-");
}

TEST(AudioDiscFromCueSheet, TracksStartWhereTheSheetSaysAt96kHz)
{
    // 24-bit stereo at 96 kHz, one silent sparse file of 60 s holding tracks of 20, 25 and 15 s.
    SheetFolder dir;
    const int64_t rate = 96000;
    // 60 s at 96000 Hz is 5 760 000 frames.
    const int64_t frames = 60 * rate;
    WaveSpec spec;
    spec.sampleRate = rate;
    spec.bitsPerSample = 24;
    // 24-bit stereo is 6 bytes a frame, so the data is 34 560 000 bytes and fits the 32-bit size
    // field.
    spec.dataSize = static_cast<uint32_t>(frames * 6);
    Bytes header = waveFile(spec, {});
    auto wave = dir.write("Album.wav", std::string(header.begin(), header.end()));
    // Growing the file past the header gives the full data size without writing the samples.
    std::filesystem::resize_file(wave, header.size() + static_cast<uintmax_t>(frames) * 6);
    // Sheet times stay in 75-per-second blocks at any rate. 00:20:00 is 20 s, which is 1 920 000
    // frames at 96000 Hz. Track 3's INDEX 00 at 44 s gives a 1 s pregap.
    auto sheetPath = dir.write("Album.cue", "FILE \"Album.wav\" WAVE\n"
                                            "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                            "  TRACK 02 AUDIO\n    INDEX 01 00:20:00\n"
                                            "  TRACK 03 AUDIO\n    INDEX 00 00:44:00\n    INDEX 01 00:45:00\n");

    AudioDisc disc = AudioDisc::initFromCueSheetURL(fileURL(sheetPath));
    EXPECT_FALSE(disc.canBeCDDA());
    EXPECT_EQ(disc.frameRate(), rate);
    EXPECT_EQ(disc.trackStartFrame(1), 20 * rate);
    EXPECT_EQ(disc.pregapStartFrame(2), 44 * rate);
    EXPECT_EQ(disc.trackStartFrame(2), 45 * rate);
    const auto style = TimecodeFormat::Style::discPlayerCentiseconds;
    std::vector<std::string> lengths;
    for (int64_t track = 0; track < 3; ++track) {
        // Appending the next track's pregap, track 2 runs from 20 s to 45 s, giving 25 s.
        lengths.push_back(disc.trackLengthTimecode(track, AudioDisc::TrackLengthMode::appendingFollowingTrackPregap)
                              ->formatted(style));
    }
    EXPECT_EQ(lengths, (std::vector<std::string>{"20.00", "25.00", "15.00"}));
    EXPECT_EQ(disc.pregapLengthTimecode(2)->formatted(style), "01.00");
    // Without track 3's 1 s pregap, track 2 runs from 20 s to 44 s.
    EXPECT_EQ(disc.trackDuration(1, AudioDisc::TrackLengthMode::excludingFollowingTrackPregap), 24.0);
    EXPECT_EQ(disc.sectionLengthTimecode(AudioDisc::ReleaseSection::all, AudioDisc::LengthMode::firstTrackStart)
                  .formatted(style),
              "1:00.00");

    // The table of contents counts frames of the audio and shows the sheet's times.
    auto toc = disc.tableOfContentsText(AudioDisc::PositionStyle::block, false);
    // Seven rows are expected; entry 4 must show track 2's start both in frames (1920000) and as
    // the time 00:20.00.
    ASSERT_EQ(toc.size(), 7u);
    EXPECT_NE(toc[4].find("1920000"), std::string::npos) << toc[4];
    EXPECT_NE(toc[4].find("00:20.00"), std::string::npos) << toc[4];
    // Entry 6 must show track 3's start at 00:45.00 and its length of 00:15.00.
    EXPECT_NE(toc[6].find("00:45.00"), std::string::npos) << toc[6];
    EXPECT_NE(toc[6].find("00:15.00"), std::string::npos) << toc[6];
}
