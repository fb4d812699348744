/*
 * Tests building an audio disc from a folder of audio files: which names are kept and in what
 * order, which cue sheets are listed beside them, which errors a build ends with, and how the
 * asynchronous build posts its result to a main executor. Later tests use FolderWatch to count
 * file opens. They check that the build opens each file once and that the first playback stream
 * reuses the readers the build opened. They also check how the per-stream and process-wide
 * open-file budgets decide which readers stay open and which files are opened again on demand. The
 * helpers at the top write tagged FLAC and titled WAVE files, write albums of numbered WAVE files
 * and reduce a build to the name of the error it ends with.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <taglib/flacfile.h>
#include <taglib/infotag.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/BuilderFixtures.h"
#include "tests/support/FolderWatch.h"
#include "tests/support/OpenFileLimit.h"
#include "tests/support/WaitFor.h"
#include "PlivonKit/Disc/AudioDisc.h"
#include "PlivonKit/Disc/AudioDiscData.h"
#include "PlivonKit/Disc/AudioDiscFromFolder.h"
#include "PlivonKit/Platform/LocalizedError.h"
#include "PlivonKit/Platform/Logger.h"
#include "PlivonKit/Platform/LoopMainExecutor.h"
#include "PlivonKit/Platform/ManualMainExecutor.h"
#include "PlivonKit/Platform/OpenFileBudget.h"
#include "PlivonKit/ValueTypes/AudioDiscError.h"

using namespace PlivonKit;
using namespace PlivonTest;

namespace {

/// A FLAC file with Vorbis comments added by TagLib.
DiscFile writeTaggedFlac(const TempDir& dir, const std::string& name, int64_t frames,
                         const std::map<std::string, std::string>& comments, uint32_t seed = 0)
{
    // The untagged file is written first and then reopened through TagLib, so the audio stream is
    // the same as writeFlac's for the same frames and seed, and only the metadata block differs.
    DiscFile written = writeFlac(dir, name, frames, seed);
    TagLib::FLAC::File file(written.path.c_str());
    // Passing true makes TagLib create a Vorbis comment block when the freshly written file has
    // none, so the pointer can be used without a null check.
    auto* comment = file.xiphComment(true);
    // The comments come from a std::map, so each key is added once, in key order.
    for (const auto& [key, value] : comments) {
        comment->addField(TagLib::String(key, TagLib::String::UTF8), TagLib::String(value, TagLib::String::UTF8));
    }
    // A failed save throws instead of returning an untagged file, so a test cannot go on to check
    // titles that were never written.
    if (!file.save()) {
        throw std::runtime_error("TagLib could not save " + written.path.string());
    }
    return written;
}

/// A WAVE file titled in a RIFF INFO chunk added by TagLib.
DiscFile writeTitledWave(const TempDir& dir, const std::string& name, int64_t frames, const std::string& title,
                         uint32_t seed)
{
    DiscFile written = writeWave(dir, name, frames, seed);
    TagLib::RIFF::WAV::File file(written.path.c_str());
    // InfoTag() gives the RIFF INFO tag, and only its title is set; the WAVE audio from writeWave
    // is left as written.
    file.InfoTag()->setTitle(TagLib::String(title, TagLib::String::UTF8));
    if (!file.save()) {
        throw std::runtime_error("TagLib could not save " + written.path.string());
    }
    return written;
}

/// The dotted type and case of the error a build ends with ("AudioDiscError.dummy"); "" when it builds.
std::string buildErrorOf(const Url& folderURL)
{
    // The built disc is discarded, because only how the build ends matters here.
    try {
        AudioDiscFromFolder::build(folderURL);
    } catch (const LocalizedError& error) {
        return error.typeName();
    } catch (const std::exception& error) {
        // Any other exception still gives a non-empty answer, prefixed so that it can never equal
        // an expected type name, and the failing row shows its message.
        return std::string("std::exception: ") + error.what();
    }
    return "";
}

/// A folder "Album" of 100-frame WAVE files named from `first`.wav to `last`.wav.
struct Album {
    // Files are kept in the order they were written, which is ascending numeric order from first
    // to last.
    std::vector<DiscFile> files;
    /// Each file's name, once.
    std::map<std::string, int> once;
};

// For example, writeAlbum(dir, 10, 26) writes 17 files, 10.wav through 26.wav, which is 1700
// frames in all.
Album writeAlbum(const TempDir& dir, int first, int last)
{
    Album album;
    for (int i = first; i <= last; ++i) {
        const std::string name = std::to_string(i) + ".wav";
        // Each file is seeded with its own number so that neighbouring files hold different
        // samples, and a stream that read the wrong file would not match streamOf.
        album.files.push_back(writeWave(dir, "Album/" + name, 100, static_cast<uint32_t>(i)));
        album.once[name] = 1;
    }
    return album;
}

// Reduces URLs to their last path component, so expectations compare file names only and not the
// temporary directory's path.
std::vector<std::string> pathsOf(const std::vector<Url>& urls)
{
    std::vector<std::string> names;
    for (const auto& url : urls) {
        names.push_back(url.lastPathComponent());
    }
    return names;
}

} // namespace

// Two tagged FLAC files become one track each, with release metadata from the tags and artwork
// from the same folder; the JPEG and text files are not taken as audio.
TEST(AudioDiscFromFolder, OneTrackPerFileWithTagMetadataAndArtwork)
{
    TempDir dir;
    writeTaggedFlac(dir, "Album/01.flac", 3000, {{"TITLE", "First"}, {"ALBUM", "The Album"}});
    writeTaggedFlac(dir, "Album/02.flac", 2000, {{"TITLE", "Second"}});
    dir.write("Album/cover.jpg", "jpg");
    dir.write("Album/notes.txt", "notes");
    const auto folder = dir / "Album";

    // As file dialogs and drops give it: no trailing separator. The artwork is still found.
    const Url folderURL = Url::fileURL(folder.string(), false);
    // The capture is opened before the build so that every AudioDisc line the build logs is
    // recorded.
    ScopedLogCapture capture;
    AudioDisc disc = AudioDiscFromFolder::build(folderURL);

    EXPECT_EQ(pathsOf(disc.audioFileURLs()), (std::vector<std::string>{"01.flac", "02.flac"}));
    EXPECT_EQ(disc.artificialPregapFrameLength(), 0u);
    // 3000 frames from 01.flac plus 2000 from 02.flac; no pregap is added, as the line above
    // checks.
    EXPECT_EQ(disc.totalFrames(), 5000);
    ASSERT_EQ(disc.cues().size(), 2u);
    // Each file gives one cue whose index and track index equal its position, with subdivision 1
    // and no title of its own.
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(disc.cues()[i].index, static_cast<int64_t>(i));
        EXPECT_EQ(disc.cues()[i].trackIndex, static_cast<int64_t>(i));
        EXPECT_EQ(disc.cues()[i].subdivision, 1);
        EXPECT_EQ(disc.cues()[i].title, std::nullopt);
    }
    // The second cue starts where the first file ends, at frame 3000.
    EXPECT_EQ(disc.cues()[1].keyFrame, 3000);
    ASSERT_EQ(disc.tracks().size(), 2u);
    ASSERT_TRUE(disc.tracks()[0].metadata && disc.tracks()[1].metadata);
    EXPECT_EQ(disc.tracks()[0].metadata->title, "First");
    EXPECT_EQ(disc.tracks()[1].metadata->title, "Second");
    ASSERT_TRUE(disc.releaseMetadata());
    // Only 01.flac carries an ALBUM tag, and the release title is read from it.
    EXPECT_EQ(disc.releaseMetadata()->title, "The Album");
    EXPECT_EQ(disc.artworkURL(), fileURL(folder / "cover.jpg"));
    EXPECT_EQ(disc.source().kind(), AudioDisc::Source::Kind::directory);
    EXPECT_EQ(disc.source().url().path(), folder.string());
    // CD-DA audio, but a folder disc has no identifiers.
    EXPECT_EQ(disc.identification(), std::nullopt);

    auto lines = capture.lines("AudioDisc");
    ASSERT_GE(lines.size(), 3u);
    // These log texts are compared exactly, including the column padding and the path that follows
    // the last message with no separator.
    EXPECT_EQ(lines.front(), "New audio disc from directory   " + folder.string());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Viable audio file(s) found      2"), lines.end());
    EXPECT_EQ(lines.back(), "Audio disc successfully initialised" + folder.string());
}

// The first check needs no disk, since the folder does not exist: the filter works on the names
// alone. A kept name ends in a lowercase .flac, .aif, .aiff or .wav after some other text. So
// "b.FLAC", "c.wave", ".flac", "h.flac.txt", "g.mp3" and "j" are dropped, and "i.wav.flac" is kept
// by its last extension.
TEST(AudioDiscFromFolder, NamesAreKeptByExtensionAndSortedByCodePoint)
{
    const Url folder = Url::fileURL("/nonexistent/Album", true);
    std::vector<std::string> names = {"a.flac", "b.FLAC", "c.wave", "d.aif", "e.aiff", "f.wav",
                                      "g.mp3",  ".flac",  "h.flac.txt", "i.wav.flac", "j"};
    EXPECT_EQ(pathsOf(AudioDiscFromFolder::audioFileURLs(folder, names)),
              (std::vector<std::string>{"a.flac", "d.aif", "e.aiff", "f.wav", "i.wav.flac"}));

    // Each row gives names and the order sortNames must leave them in.
    struct Row {
        const char* what;
        std::vector<std::string> names, sorted;
    } rows[] = {
        {"digits compare as text", {"2.flac", "10.flac", "1.flac"}, {"1.flac", "10.flac", "2.flac"}},
        {"capitals before small letters", {"a.wav", "Z.wav", "B.wav"}, {"B.wav", "Z.wav", "a.wav"}},
        // A decomposed "é" starts with "e" byte-wise, but its canonical form U+00E9 comes after "f".
        {"canonical forms, not bytes", {"e\u0301.wav", "f.wav", "e.wav"}, {"e.wav", "f.wav", "e\u0301.wav"}},
    };
    for (auto& row : rows) {
        // sortNames reorders the vector in place; row.what names the rule when a row fails.
        AudioDiscFromFolder::sortNames(row.names);
        EXPECT_EQ(row.names, row.sorted) << row.what;
    }

    // In a real folder the name order is the disc order.
    TempDir dir;
    // If the order were numeric, 2.wav (3000 frames) would come first and cue 1 would start at
    // 3000. Text order puts 10.wav first, so cue 1 starts at 1000.
    writeWave(dir, "10.wav", 1000, 0);
    writeWave(dir, "2.wav", 3000, 0);
    AudioDisc disc = AudioDiscFromFolder::build(fileURL(dir.path()));
    EXPECT_EQ(pathsOf(disc.audioFileURLs()), (std::vector<std::string>{"10.wav", "2.wav"}));
    EXPECT_EQ(disc.cues()[1].keyFrame, 1000);
}

// A cue sheet is a name ending in .cue, in either letter case. It must be a regular file or a
// symlink to one; an empty file still counts. "._" copies, directories, FIFOs and dangling links
// are left out.
TEST(AudioDiscFromFolder, CueSheetsInAFolder)
{
    TempDir dir;
    writeWave(dir, "album/01.wav", 1000, 0);
    dir.write("album/Album.cue", "FILE \"01.wav\" WAVE\n");
    dir.write("album/B side.CUE", "");
    dir.write("album/._Album.cue", "a copy's resource fork, not a sheet");
    dir.write("album/notes.cue.txt", "");
    std::filesystem::create_directories(dir / "album/Folder.cue");
    // A FIFO named like a sheet must be passed over by its file type; the listing does not open
    // it.
    ASSERT_EQ(::mkfifo((dir / "album/Pipe.cue").c_str(), 0600), 0);
    std::filesystem::create_symlink("Album.cue", dir / "album/Link.cue");
    std::filesystem::create_symlink("Gone.cue", dir / "album/Dangling.cue");

    // Link.cue points at Album.cue and is listed as a separate entry under its own name.
    EXPECT_EQ(pathsOf(AudioDiscFromFolder::cueSheetURLs(fileURL(dir / "album"))),
              (std::vector<std::string>{"Album.cue", "B side.CUE", "Link.cue"}));
    // The URL's path is the folder path joined with the sheet name.
    EXPECT_EQ(AudioDiscFromFolder::cueSheetURLs(fileURL(dir / "album"))[0].path(), (dir / "album/Album.cue").string());
    // A missing folder, and a path that is a plain file, both give an empty list, not an error.
    EXPECT_TRUE(AudioDiscFromFolder::cueSheetURLs(fileURL(dir / "gone")).empty());
    EXPECT_TRUE(AudioDiscFromFolder::cueSheetURLs(fileURL(dir / "album/01.wav")).empty());
}

// Each row builds a fresh folder and names the error the build must end with. Checking type names
// keeps rows independent of the build's wording.
TEST(AudioDiscFromFolder, Failures)
{
    struct Row {
        const char* what;
        std::function<std::filesystem::path(const TempDir&)> make; // answers the path to build from
        // A trailing "." marks a prefix match on the type alone, used where the case depends on
        // the file decoder or the system call.
        std::string error; // the error's type and case; a trailing "." matches any case of the type
    };
    const std::vector<Row> rows = {
        {"nothing at the path", [](const TempDir& d) { return d / "gone"; }, "AudioDiscError.directoryDoesntExist"},
        {"an empty folder",
         [](const TempDir& d) {
             std::filesystem::create_directory(d / "empty");
             return d / "empty";
         },
         "AudioDiscError.noAudioFileInDirectory"},
        {"capital extensions are not kept",
         [](const TempDir& d) {
             // Capital extensions fail the name filter, so a folder holding only this file counts
             // as having no audio file at all.
             writeFlac(d, "f/TRACK01.FLAC", 1000, 0);
             return d / "f";
         },
         "AudioDiscError.noAudioFileInDirectory"},
        {"\"wave\" is not kept",
         [](const TempDir& d) {
             // A ".wave" extension is likewise dropped, so the folder is reported empty rather
             // than unreadable.
             writeWave(d, "f/01.wave", 1000, 0);
             return d / "f";
         },
         "AudioDiscError.noAudioFileInDirectory"},
        {"a plain file cannot be listed",
         [](const TempDir& d) { return writeWave(d, "01.wav", 1000, 0).path; }, "FileError."},
        {"a kept name that is no FLAC stream",
         [](const TempDir& d) {
             // The name passes the filter, so the failure comes from decoding the content, and
             // only the FLAC error type is checked.
             d.write("f/01.flac", "not a FLAC stream at all");
             return d / "f";
         },
         "FLACError."},
        {"FLAC and WAVE of one rate, depth and channel count",
         [](const TempDir& d) {
             // The two files differ only in file type, and that alone makes the disc inconsistent.
             writeFlac(d, "f/01.flac", 1000, 0);
             writeWave(d, "f/02.wav", 1000, 0);
             return d / "f";
         },
         "AudioDiscDataError.inconsistentAudioFormat"},
        {"a FIFO named like a FLAC file is refused, never waited on",
         [](const TempDir& d) {
             std::filesystem::create_directory(d / "f");
             // Opening a FIFO for reading would block until a writer appears, so this row shows
             // that the build checks the file type before opening and fails instead of hanging the
             // test.
             if (::mkfifo((d / "f" / "01.flac").c_str(), 0600) != 0) {
                 throw std::runtime_error("mkfifo failed");
             }
             return d / "f";
         },
         "FileError.notRegularFile"},
        {"a folder named like a WAVE file",
         [](const TempDir& d) {
             // A directory with an audio name passes the name filter and is refused by the same
             // regular-file check.
             std::filesystem::create_directories(d / "f" / "01.wav");
             return d / "f";
         },
         "FileError.notRegularFile"},
    };
    // A new TempDir per row keeps each row's files out of the other rows' folders.
    for (const auto& row : rows) {
        TempDir dir;
        std::string error = buildErrorOf(fileURL(row.make(dir)));
        if (row.error.back() == '.') {
            // rfind with a start position of 0 tests for a prefix; the actual error is printed
            // when it does not match.
            EXPECT_EQ(error.rfind(row.error, 0), 0u) << row.what << ": " << error;
        } else {
            EXPECT_EQ(error, row.error) << row.what;
        }
    }
}

// The completion must arrive on the main executor and never run inside initFromDirectory, on both
// the success path and the failure path.
TEST(AudioDiscFromFolder, BuildsOffTheMainThreadAndPostsTheOutcomeBack)
{
    TempDir dir;
    writeWave(dir, "Album/01.wav", 1000, 0);
    writeWave(dir, "Album/02.wav", 2000, 0);

    struct Delivery {
        bool onMainThread = false;
        std::optional<AudioDisc::DirectoryResult> result;
    };
    // The test's thread is the main thread: it runs the loop until the completion arrives and ends it.
    auto build = [](const Url& url) {
        // A fresh executor per build keeps a leftover quit or completion from one build out of the
        // next.
        auto main = std::make_shared<LoopMainExecutor>();
        Delivery delivery;
        // The completion holds its own shared_ptr to the executor, so it can call quit on it
        // whichever thread runs it.
        AudioDisc::initFromDirectory(url, main, [&delivery, main](AudioDisc::DirectoryResult result) {
            // isCurrent is sampled when the completion runs, which is what shows it ran on the
            // loop's thread.
            delivery = {main->isCurrent(), std::move(result)};
            main->quit();
        });
        // Here the loop has not run yet, so a result already present could only have been
        // delivered inline.
        EXPECT_FALSE(delivery.result) << "the completion ran inline";
        // run returns only after the completion calls quit.
        main->run();
        return delivery;
    };

    Delivery success = build(fileURL(dir / "Album"));
    EXPECT_TRUE(success.onMainThread);
    ASSERT_TRUE(success.result);
    EXPECT_EQ(success.result->error(), nullptr);
    EXPECT_EQ(success.result->disc().tracks().size(), 2u);

    Delivery failure = build(fileURL(dir / "gone"));
    EXPECT_TRUE(failure.onMainThread);
    ASSERT_TRUE(failure.result);
    // A failed build still delivers a result, one that carries the error instead of a disc.
    EXPECT_NE(failure.result->error(), nullptr);
    try {
        // disc() throws the stored error, so reaching the next line means a disc came out of a
        // missing folder.
        failure.result->disc();
        ADD_FAILURE() << "a disc from a folder that does not exist";
    } catch (const AudioDiscError& error) {
        EXPECT_EQ(error.kind(), AudioDiscError::Case::directoryDoesntExist);
    }
}

// For both formats, measuring, checking and reading tags cost one open per file. The build's
// readers are then handed to the first playback stream, which plays even after the folder is
// renamed.
TEST(AudioDiscFromFolder, EachFileIsOpenedOnceAndItsReaderPlaysTheDisc)
{
    struct Row {
        const char* extension;
        // The writer has writeTitledWave's signature so that it can be stored directly, while the
        // FLAC row wraps writeTaggedFlac to turn the title into a TITLE comment.
        std::function<DiscFile(const TempDir&, const std::string& name, int64_t frames, const std::string& title,
                               uint32_t seed)>
            write;
    };
    const std::vector<Row> rows = {
        {"flac",
         [](const TempDir& d, const std::string& name, int64_t frames, const std::string& title, uint32_t seed) {
             return writeTaggedFlac(d, name, frames, {{"TITLE", title}}, seed);
         }},
        {"wav", writeTitledWave},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.extension);
        TempDir dir;
        const std::vector<std::string> names = {std::string("1.") + row.extension, std::string("2.") + row.extension,
                                                std::string("3.") + row.extension};
        const std::vector<DiscFile> files = {row.write(dir, "Album/" + names[0], 1000, "One", 1),
                                             row.write(dir, "Album/" + names[1], 1500, "Two", 2),
                                             row.write(dir, "Album/" + names[2], 700, "Three", 3)};
        // The watch starts after the files are written, so the writers' own opens are not counted.
        FolderWatch watch(dir / "Album");

        AudioDisc disc = AudioDiscFromFolder::build(fileURL(dir / "Album"));
        // Measured, checked and its tags read (through TagLib), each file opened once.
        const std::map<std::string, int> once = {{names[0], 1}, {names[1], 1}, {names[2], 1}};
        // take() answers the counts since the previous take and starts over, as the empty map
        // expected after the first playback stream shows.
        EXPECT_EQ(watch.take().opened, once);
        ASSERT_EQ(disc.tracks().size(), 3u);
        EXPECT_EQ(disc.tracks()[2].metadata->title, "Three");

        // The first playback stream is made of the build's readers; a later one opens the files anew.
        std::shared_ptr<AudioDiscData> data = disc.makePlaybackData();
        EXPECT_TRUE(data->keepsReadersOpen());
        EXPECT_EQ(watch.take().opened, (std::map<std::string, int>{}));
        EXPECT_TRUE(disc.makePlaybackData()->keepsReadersOpen());
        EXPECT_EQ(watch.take().opened, once);

        // Those readers play the disc when its folder has moved away since.
        std::filesystem::rename(dir / "Album", dir / "Moved");
        // The files hold 1000, 1500 and 700 frames, 3200 in all, so 0 through 3199 is the whole
        // disc read in one call.
        EXPECT_EQ(data->readSamples(0, 3199, false), streamOf(0, files));
        EXPECT_EQ(watch.take().totalOpened(), 0);
    }
}

// With 17 files against a per-stream budget of 16, the build still opens each file once. The
// stream keeps none of them open and opens each as it is read.
TEST(AudioDiscFromFolder, AFolderOfMoreFilesThanAStreamKeepsOpenIsOpenedOnceAndThenReadOnDemand)
{
    // Under an open-file limit of 64 a stream keeps at most 16 files open.
    OpenFileLimit limit(64);
    // The per-stream budget is a quarter of the open-file limit: 64 gives 16.
    ASSERT_EQ(AudioDiscData::keptOpenReaderBudget(), 16u);
    TempDir dir;
    // Files 10.wav through 26.wav give 17 files, one more than the stream may keep.
    const auto [files, once] = writeAlbum(dir, 10, 26);
    FolderWatch watch(dir / "Album");
    ScopedLogCapture log;

    AudioDisc disc = AudioDiscFromFolder::build(fileURL(dir / "Album"));
    EXPECT_EQ(watch.take().opened, once);
    // This warning is logged during the build, before any playback stream exists.
    EXPECT_EQ(log.lines("AudioDiscData"),
              std::vector<std::string>{"The disc has 17 audio files, more than the 16 kept open while it plays: each "
                                       "is opened when it is read, so the disc stops playing if its files are moved "
                                       "or renamed meanwhile."});
    std::shared_ptr<AudioDiscData> data = disc.makePlaybackData();
    // The stream keeps no readers at all, rather than keeping 16 and opening only the 17th on
    // demand.
    EXPECT_FALSE(data->keepsReadersOpen());
    EXPECT_EQ(data->openReaderCount(), 0u);
    FolderWatch::Counts made = watch.take();
    EXPECT_EQ(made.totalOpened(), 0);
    EXPECT_EQ(made.totalReads(), 0);

    // Each file is opened by the read that needs it, a few at a time.
    EXPECT_EQ(data->readSamples(0, 1699, false), streamOf(0, files));
    EXPECT_EQ(watch.take().opened, once);
    // maximumOpenReaders bounds how many files an on-demand stream has open at once while it
    // reads.
    EXPECT_LE(data->openReaderCount(), AudioDiscData::maximumOpenReaders);
}

// When the process-wide budget has room for only 3 more files, a 5-file disc keeps 3 of its
// build's readers, and the other 2 are opened by the reads that need them. The stream returns its
// 3 shares when it is destroyed.
TEST(AudioDiscFromFolder, FilesThatFindTheProcesssBudgetSpentAreMeasuredOnceAndReadOnDemand)
{
    // Under a limit of 64 the process keeps 32 files open; a stream would keep 16. Other discs hold all but 3.
    OpenFileLimit limit(64);
    // The process budget is half the open-file limit: 64 gives 32, twice what one stream may keep.
    ASSERT_EQ(OpenFileBudget::capacity(), 32);
    OpenFileBudget::Lease others;
    // Each take leases one share, and the loop stops with 3 shares left; a failed take means the
    // budget ran out early.
    while (OpenFileBudget::inUse() < OpenFileBudget::capacity() - 3) {
        ASSERT_TRUE(others.take());
    }
    TempDir dir;
    const auto [files, once] = writeAlbum(dir, 1, 5);
    FolderWatch watch(dir / "Album");
    ScopedLogCapture log;

    AudioDisc disc = AudioDiscFromFolder::build(fileURL(dir / "Album"));
    EXPECT_EQ(watch.take().opened, once);
    std::shared_ptr<AudioDiscData> data = disc.makePlaybackData();
    // 3 readers are kept, which fill the budget, so the stream counts as not keeping all its
    // readers open.
    EXPECT_EQ(data->keptReaderCount(), 3u);
    EXPECT_FALSE(data->keepsReadersOpen());
    EXPECT_EQ(OpenFileBudget::inUse(), OpenFileBudget::capacity());
    EXPECT_EQ(log.lines("AudioDiscData"),
              std::vector<std::string>{"Only 3 of the disc's 5 audio files are kept open while it plays: the process "
                                       "keeps at most 32 files open for its discs. The others are opened when they "
                                       "are read, so the disc stops playing if they are moved or renamed meanwhile."});

    // The first three play from the build's readers; the other two are opened again by the reads that need them.
    EXPECT_EQ(data->readSamples(0, 499, false), streamOf(0, files));
    EXPECT_EQ(watch.take().opened, (std::map<std::string, int>{{"4.wav", 1}, {"5.wav", 1}}));

    // The stream's shares go back with it.
    data.reset();
    // Destroying the stream returns its 3 shares, so only the other discs' leases remain.
    EXPECT_EQ(OpenFileBudget::inUse(), OpenFileBudget::capacity() - 3);
}

// Eight folders build concurrently under a limit that lets any one stream keep its 32 files but
// does not leave room for every folder's files at once. Every build must succeed and every disc
// must play.
TEST(AudioDiscFromFolder, ManyFoldersBuiltAtOnceUnderALowFileLimitAllBuildAndPlay)
{
    constexpr int folders = 8;
    constexpr int filesPerFolder = 32;
    constexpr int64_t frames = 100;
    TempDir dir;
    std::vector<std::vector<DiscFile>> files(folders);
    for (int folder = 0; folder < folders; ++folder) {
        for (int index = 0; index < filesPerFolder; ++index) {
            // Names start at 10.wav so that the files sort by text in the same order they were
            // written.
            files[folder].push_back(writeWave(dir, "f" + std::to_string(folder) + "/" + std::to_string(index + 10) +
                                                       ".wav",
                                              frames, static_cast<uint32_t>(index)));
        }
    }
    // Room for every folder's files to be kept by a stream (a quarter of the limit), but not for all of them at
    // once beside what the process has open.
    OpenFileLimit limit(std::max<rlim_t>(4 * filesPerFolder, 2 * openDescriptorCount() + 48));

    auto main = std::make_shared<ManualMainExecutor>();
    std::vector<std::optional<AudioDisc::DirectoryResult>> results(folders);
    for (int folder = 0; folder < folders; ++folder) {
        // The URLs carry a trailing directory flag, unlike the fileURL helper used elsewhere.
        AudioDisc::initFromDirectory(Url::fileURL((dir / ("f" + std::to_string(folder))).string(), true), main,
                                     [&results, folder](AudioDisc::DirectoryResult result) {
                                         results[static_cast<size_t>(folder)] = std::move(result);
                                     });
    }
    // Every disc is built before any is taken: those built first keep their files meanwhile.
    ASSERT_TRUE(waitFor([&] { return main->pendingCount() >= static_cast<size_t>(folders); }));
    // The eight completions run here, on the test's thread, each filling its own slot in results.
    main->runUntilIdle();
    for (int folder = 0; folder < folders; ++folder) {
        SCOPED_TRACE("folder " + std::to_string(folder));
        const auto& result = results[static_cast<size_t>(folder)];
        ASSERT_TRUE(result);
        // A LocalizedError from disc() is reported with its description and the loop goes on to
        // the other folders.
        try {
            EXPECT_EQ(result->disc().tracks().size(), static_cast<size_t>(filesPerFolder));
        } catch (const LocalizedError& error) {
            ADD_FAILURE() << error.localizedDescription();
        }
    }
    // Each plays, its files read through the readers kept or opened again.
    for (int folder = 0; folder < folders; ++folder) {
        const auto& result = results[static_cast<size_t>(folder)];
        // Failed builds were already reported above, so they are skipped here instead of throwing
        // again.
        if (!result || result->error()) {
            continue;
        }
        std::shared_ptr<AudioDiscData> data = result->disc().makePlaybackData();
        // 32 files of 100 frames make 3200 frames per folder, so 0 through 3199 reads each disc in
        // one call.
        EXPECT_EQ(data->readSamples(0, filesPerFolder * frames - 1, false),
                  streamOf(0, files[static_cast<size_t>(folder)]));
    }
}
