// Discs built on workers: what each kind of build makes, the hand-over on the main thread, and a cancellation that
// gives the files back while a read still hangs.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "PlivonKit/Disc/AudioDisc.h"
#include "PlivonKit/Disc/AudioDiscBuild.h"
#include "PlivonKit/Disc/AudioDiscData.h"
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

TEST(AudioDiscBuild, ACancelledBuildGivesItsFilesBackAtOnceAndStopsThoughAReadHangs)
{
    TempDir dir;
    for (const char* name : {"1.wav", "2.wav", "3.wav"}) {
        writeWave(dir, std::string("album/") + name, 1176, 1);
    }
    dir.write("album/Album.cue", sheetOver({"1.wav", "2.wav", "3.wav"}));
    const int64_t lent = OpenFileBudget::inUse();
    const size_t descriptors = openDescriptorCount();
    SystemReadProbe probe;
    probe.holdNextRead("2.wav");

    auto main = std::make_shared<ManualMainExecutor>();
    std::optional<AudioDiscBuild::Result> result;
    auto build = AudioDiscBuild::start(AudioDiscBuild::Kind::cueSheet,
                                       Url::fileURL((dir / "album/Album.cue").string(), false), main,
                                       [&](AudioDiscBuild::Result built) { result = std::move(built); });
    probe.waitUntilHeld();
    // The first file is kept for playback; the second one's header read does not return.
    EXPECT_EQ(OpenFileBudget::inUse(), lent + 1);

    build->cancel();
    EXPECT_EQ(OpenFileBudget::inUse(), lent);
    // The owner hears of it at once, not when the read returns.
    EXPECT_EQ(main->runUntilIdle(), 1u);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->isCancelled());
    EXPECT_FALSE(result->disc());
    EXPECT_TRUE(probe.isHolding());
    build->cancel(); // nothing more

    // Once the read answers, the worker stops before the next file and closes what it had opened.
    probe.release();
    ASSERT_TRUE(waitFor([&] { return openDescriptorCount() == descriptors; }));
    EXPECT_TRUE(probe.readsOf("3.wav").empty());
    EXPECT_EQ(main->pendingCount(), 0u);
    EXPECT_EQ(OpenFileBudget::inUse(), lent);
}
