// Discs built on workers: what each kind of build makes, the hand-over on the main thread, a cancellation that
// closes the files while a read still hangs, folders opened after builds stuck on a share, and a failure's log.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "PlivonKit/Disc/AudioDisc.h"
#include "PlivonKit/Disc/AudioDiscBuild.h"
#include "PlivonKit/Disc/AudioDiscData.h"
#include "PlivonKit/Platform/Logger.h"
#include "PlivonKit/Platform/LoopMainExecutor.h"
#include "PlivonKit/Platform/ManualMainExecutor.h"
#include "PlivonKit/Platform/OpenFileBudget.h"
#include "tests/support/BuilderFixtures.h"
#include "tests/support/OpenFileLimit.h"
#include "tests/support/WaitFor.h"
#include "tests/support/SystemReadProbe.h"

using namespace PlivonKit;
using namespace PlivonTest;

namespace {

/// A sheet of one track per file.
std::string sheetOver(const std::vector<std::string>& names)
{
    std::string text;
    for (size_t i = 0; i < names.size(); ++i) {
        text += "FILE \"" + names[i] + "\" WAVE\n  TRACK 0" + std::to_string(i + 1) + " AUDIO\n    INDEX 01 00:00:00\n";
    }
    return text;
}

} // namespace

TEST(AudioDiscBuild, BuildsOnAWorkerWhatItIsAskedForAndHandsItOverOnTheMainThread)
{
    using Kind = AudioDiscBuild::Kind;
    using SourceKind = AudioDisc::Source::Kind;
    TempDir dir;
    for (const char* folder : {"album", "two sheets", "plain"}) {
        for (const char* name : {"1.wav", "2.wav", "3.wav"}) {
            writeWave(dir, std::string(folder) + "/" + name, 1176, 1);
        }
    }
    dir.write("album/Album.cue", sheetOver({"1.wav", "2.wav"}));
    dir.write("two sheets/A.cue", sheetOver({"1.wav"}));
    dir.write("two sheets/B.cue", sheetOver({"2.wav"}));

    struct Row {
        const char* what;
        Kind kind;
        std::string path;
        SourceKind source;
        std::string sourcePath;
        size_t tracks; // 0: the build fails
    };
    const std::string root = dir.path().string();
    const std::vector<Row> rows{
        {"a cue sheet", Kind::cueSheet, root + "/album/Album.cue", SourceKind::cueSheet, root + "/album/Album.cue", 2},
        {"an album folder with one sheet is the sheet's disc", Kind::albumFolder, root + "/album",
         SourceKind::cueSheet, root + "/album/Album.cue", 2},
        {"an album folder with two sheets is a folder disc", Kind::albumFolder, root + "/two sheets",
         SourceKind::directory, root + "/two sheets", 3},
        {"an album folder without a sheet", Kind::albumFolder, root + "/plain", SourceKind::directory,
         root + "/plain", 3},
        {"a folder, whatever sheets it holds", Kind::folder, root + "/album", SourceKind::directory, root + "/album",
         3},
        {"a cue sheet that is not there", Kind::cueSheet, root + "/Gone.cue", SourceKind::cueSheet,
         root + "/Gone.cue", 0},
        {"a folder that is not there", Kind::albumFolder, root + "/gone", SourceKind::directory, root + "/gone", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        auto main = std::make_shared<LoopMainExecutor>();
        std::optional<AudioDiscBuild::Result> result;
        bool onMainThread = false;
        AudioDiscBuild::start(row.kind, Url::fileURL(row.path, row.kind != Kind::cueSheet), main,
                              [&](AudioDiscBuild::Result built) {
                                  onMainThread = main->isCurrent();
                                  result = std::move(built);
                                  main->quit();
                              });
        EXPECT_FALSE(result) << "the completion ran inline";
        main->run();
        ASSERT_TRUE(result);
        EXPECT_TRUE(onMainThread);
        EXPECT_FALSE(result->isCancelled());
        EXPECT_EQ(result->source().kind(), row.source);
        EXPECT_EQ(result->source().url().path(), row.sourcePath);
        if (row.tracks == 0) {
            EXPECT_FALSE(result->disc());
            EXPECT_NE(result->error(), nullptr);
            continue;
        }
        ASSERT_TRUE(result->disc());
        EXPECT_EQ(result->error(), nullptr);
        EXPECT_EQ(result->disc()->tracks().size(), row.tracks);
        EXPECT_EQ(result->disc()->source(), result->source());
        // Opened for playback: the first stream is made of the build's readers.
        EXPECT_TRUE(result->disc()->makePlaybackData()->keepsReadersOpen());
    }
}

TEST(AudioDiscBuild, ACancelledBuildClosesItsFilesAtOnceAndCountsTheOneAReadHoldsUntilItReturns)
{
    using Kind = AudioDiscBuild::Kind;
    TempDir dir;
    for (const char* name : {"1.wav", "2.wav", "3.wav"}) {
        writeWave(dir, std::string("album/") + name, 1176, 1);
    }
    dir.write("album/Album.cue", sheetOver({"1.wav", "2.wav", "3.wav"}));
    struct Row {
        const char* what;
        Kind kind;
        std::string path;
        std::string held;
        int64_t open; // the files the build has open while the read is held
    };
    const std::vector<Row> rows{
        {"a cue sheet's disc, held in its second file's header", Kind::cueSheet, "album/Album.cue", "2.wav", 2},
        {"a folder's disc, held in its second file's header", Kind::folder, "album", "2.wav", 2},
        {"a cue sheet's disc, held in the sheet", Kind::cueSheet, "album/Album.cue", "Album.cue", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const int64_t lent = OpenFileBudget::inUse();
        const size_t descriptors = openDescriptorCount();
        // What the process has open beyond the start, and what the budget counts of it.
        auto opened = [&] { return static_cast<int64_t>(openDescriptorCount() - descriptors); };
        auto counted = [&] { return OpenFileBudget::inUse() - lent; };
        SystemReadProbe probe;
        probe.holdNextRead(row.held);

        auto main = std::make_shared<ManualMainExecutor>();
        std::optional<AudioDiscBuild::Result> result;
        const Url url = Url::fileURL((dir / row.path).string(), row.kind != Kind::cueSheet);
        auto build = AudioDiscBuild::start(row.kind, url, main,
                                           [&](AudioDiscBuild::Result built) { result = std::move(built); });
        probe.waitUntilHeld();
        // The files kept for playback and the one being read, each counted.
        EXPECT_EQ(opened(), row.open);
        EXPECT_EQ(counted(), row.open);

        build->cancel();
        // Every file but the one whose read does not return is closed at once; that one stays counted.
        EXPECT_EQ(opened(), 1);
        EXPECT_EQ(counted(), 1);
        // The owner hears of it at once, not when the read returns.
        EXPECT_EQ(main->runUntilIdle(), 1u);
        ASSERT_TRUE(result);
        EXPECT_TRUE(result->isCancelled());
        EXPECT_FALSE(result->disc());
        EXPECT_TRUE(probe.isHolding());
        build->cancel(); // nothing more

        // Once the read answers, the worker stops before the next file and closes the one it read.
        probe.release();
        ASSERT_TRUE(waitFor([&] { return opened() == 0; }));
        EXPECT_TRUE(probe.readsOf("3.wav").empty());
        EXPECT_EQ(main->pendingCount(), 0u);
        EXPECT_TRUE(waitFor([&] { return counted() == 0; }));
    }
}

TEST(AudioDiscBuild, FoldersOpenedAfterBuildsStuckOnAShareAndCancelledOpenAndPlay)
{
    // Folders of 256 files under a limit of 1,024 descriptors: the process keeps at most 512 files open for its
    // discs, a stream 256. Each folder on the share hangs in the header read of its 200th file, and each is
    // cancelled by the next disc asked for, as a newer request cancels the one before.
    constexpr int fileCount = 256;
    constexpr int stuckCount = 4;
    constexpr int64_t frames = 4;
    const std::string held = "0200 t.wav";
    auto nameOf = [](int index) {
        char name[16];
        std::snprintf(name, sizeof name, "%04d t.wav", index);
        return std::string(name);
    };
    TempDir dir;
    for (int folder = 0; folder < stuckCount; ++folder) {
        for (int index = 1; index <= fileCount; ++index) {
            writeWave(dir, "share/" + std::to_string(folder) + "/" + nameOf(index), frames, 0);
        }
    }
    std::vector<std::vector<DiscFile>> local(2);
    for (size_t folder = 0; folder < local.size(); ++folder) {
        for (int index = 1; index <= fileCount; ++index) {
            local[folder].push_back(writeWave(dir, "local/" + std::to_string(folder) + "/" + nameOf(index), frames,
                                              static_cast<uint32_t>(index + 1000 * static_cast<int>(folder))));
        }
    }
    OpenFileLimit limit(1024);
    ASSERT_EQ(OpenFileBudget::capacity(), 512);
    const int64_t lent = OpenFileBudget::inUse();
    const size_t descriptors = openDescriptorCount();
    auto opened = [&] { return static_cast<int64_t>(openDescriptorCount() - descriptors); };
    auto counted = [&] { return OpenFileBudget::inUse() - lent; };
    auto main = std::make_shared<ManualMainExecutor>();
    SystemReadProbe probe;

    std::shared_ptr<AudioDiscBuild> previous;
    for (int folder = 0; folder < stuckCount; ++folder) {
        SCOPED_TRACE("stuck build " + std::to_string(folder));
        if (previous) {
            previous->cancel();
        }
        probe.holdNextRead(held);
        previous = AudioDiscBuild::start(AudioDiscBuild::Kind::albumFolder,
                                         Url::fileURL((dir / "share" / std::to_string(folder)).string(), true), main,
                                         [](AudioDiscBuild::Result) {});
        probe.waitUntilHeld(static_cast<size_t>(folder + 1));
        // The 199 files kept and the one being read, beside one held file for each build before.
        EXPECT_EQ(opened(), 200 + folder);
        EXPECT_EQ(counted(), opened());
    }
    previous->cancel();
    main->runUntilIdle();
    // Only the files whose reads hang are open, and the budget counts them.
    EXPECT_EQ(opened(), stuckCount);
    EXPECT_EQ(counted(), stuckCount);

    // Two local folders open, one after the other, the first one's stream held as a playing disc holds it; each
    // plays every frame, from the files it keeps and from those it opens when it reads them.
    std::vector<std::shared_ptr<AudioDiscData>> streams;
    for (size_t folder = 0; folder < local.size(); ++folder) {
        SCOPED_TRACE("local folder " + std::to_string(folder));
        std::optional<AudioDiscBuild::Result> result;
        AudioDiscBuild::start(AudioDiscBuild::Kind::albumFolder,
                              Url::fileURL((dir / "local" / std::to_string(folder)).string(), true), main,
                              [&](AudioDiscBuild::Result built) { result = std::move(built); });
        ASSERT_TRUE(waitFor([&] {
            main->runUntilIdle();
            return result.has_value();
        }));
        if (result->error()) {
            try {
                std::rethrow_exception(result->error());
            } catch (const LocalizedError& error) {
                FAIL() << error.localizedDescription() << " " << error.failureReason().value_or("");
            }
        }
        ASSERT_TRUE(result->disc());
        streams.push_back(result->disc()->makePlaybackData());
        EXPECT_EQ(streams.back()->readSamples(0, fileCount * frames - 1, false), streamOf(0, local[folder]));
    }
    // The second keeps what the budget had left.
    EXPECT_EQ(streams[0]->keptReaderCount(), static_cast<size_t>(fileCount));
    EXPECT_EQ(streams[1]->keptReaderCount(), static_cast<size_t>(512 - fileCount - stuckCount));
    EXPECT_EQ(counted(), 512);

    // Once the share answers, the stuck builds close what they held.
    probe.release();
    EXPECT_TRUE(waitFor([&] { return counted() == 512 - stuckCount; }));
    streams.clear();
    EXPECT_TRUE(waitFor([&] { return opened() == 0 && counted() == 0; }));
}

TEST(AudioDiscBuild, AFileThatCannotBeOpenedIsLoggedWithTheSystemsReason)
{
    TempDir dir;
    writeWave(dir, "album/1.wav", 1176, 1);
    std::filesystem::create_symlink(dir / "album/gone.wav", dir / "album/2.wav");
    ScopedLogCapture log(LogLevel::error);
    auto main = std::make_shared<ManualMainExecutor>();
    std::optional<AudioDiscBuild::Result> result;
    AudioDiscBuild::start(AudioDiscBuild::Kind::folder, Url::fileURL((dir / "album").string(), true), main,
                          [&](AudioDiscBuild::Result built) { result = std::move(built); });
    ASSERT_TRUE(waitFor([&] {
        main->runUntilIdle();
        return result.has_value();
    }));
    ASSERT_NE(result->error(), nullptr);
    EXPECT_EQ(log.lines("AudioDisc"),
              std::vector<std::string>{"The disc of the folder " + (dir / "album").string() +
                                       " couldn't be built: The file \u201C2.wav\u201D couldn't be opened because "
                                       "there is no such file. (No such file or directory)"});
}
