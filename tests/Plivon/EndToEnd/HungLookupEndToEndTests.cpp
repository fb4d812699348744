// The real program beside a share whose lookups hang, as a hard-mounted network share that lost its server holds them
// (tests/Plivon/EndToEnd/HangingReads.c holds every stat, access, realpath, open and listing of a path under the
// share's folder inside the call while a control file exists). A disc of that share among the recent documents keeps
// no launch from showing its window, a second launch is answered and its disc inserted, and the window's thread (the
// process's main thread) waits on no lookup of the share: the test lets the share answer only at the end.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QThread>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "tests/Plivon/EndToEnd/EndToEndHarness.h"
#include "tests/support/DiscAudioFiles.h"

using namespace PlivonTest;

namespace {

/// A disc of two tracks over one silent WAVE file; answers its cue sheet.
std::filesystem::path writeSilentDisc(const TempDir& folder, const std::string& title)
{
    writeSparseWave(folder, title + "/audio.wav", 10 * 44100);
    return folder.write(title + "/" + std::filesystem::path(title).filename().string() + ".cue",
                        "FILE \"audio.wav\" WAVE\n"
                        "  TRACK 01 AUDIO\n"
                        "    INDEX 01 00:00:00\n"
                        "  TRACK 02 AUDIO\n"
                        "    INDEX 01 00:05:00\n");
}

/// Waits for `condition`, looking every 50 ms, for at most `timeoutMs`; answers whether it held.
template <typename Condition>
bool comesWithin(int timeoutMs, Condition condition)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs) {
            return false;
        }
        QThread::msleep(50);
    }
    return true;
}

QString textOf(const std::filesystem::path& path)
{
    QFile file(QString::fromStdString(path.string()));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

class HungLookupEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!endToEndToolsAvailable()) {
            GTEST_SKIP() << "xvfb-run, xauth, xdotool and ImageMagick are needed (scripts/install-deps)";
        }
        display = std::make_unique<XvfbDisplay>();
        ASSERT_TRUE(display->isRunning());
    }

    std::unique_ptr<XvfbDisplay> display;
};

} // namespace

TEST_F(HungLookupEndToEnd, ARememberedDiscOnAHungShareHoldsUpNeitherTheLaunchNorASecondOne)
{
    PlivonSession plivon(*display, "hung-lookup-launch");
    const std::filesystem::path share = plivon.folder().path() / "share";
    const auto hungDisc = writeSilentDisc(plivon.folder(), "share/Hung");
    const auto localDisc = writeSilentDisc(plivon.folder(), "local/Local");

    // A first run notes the disc of the share among the recent documents.
    ASSERT_TRUE(plivon.start({QString::fromStdString(hungDisc.string())}));
    QString window = plivon.findWindow("Plivon");
    ASSERT_FALSE(window.isEmpty()) << plivon.log().toStdString();
    ASSERT_TRUE(plivon.waitForLog("Inserted the disc")) << plivon.log().toStdString();
    ASSERT_EQ(plivon.quit(window), 0) << plivon.log().toStdString();
    ASSERT_TRUE(textOf(plivon.folder().path() / "data" / "recently-used.xbel").contains("Hung.cue"));

    // The share stops answering lookups.
    const std::filesystem::path shareGone = plivon.folder().path() / "share-gone";
    const std::filesystem::path held = plivon.folder().path() / "lookups-held";
    plivon.setEnvironmentVariable("LD_PRELOAD", PLIVON_HANGING_READS);
    // The preloaded library comes ahead of AddressSanitizer's runtime, which would otherwise refuse to start.
    const QString asanOptions = qEnvironmentVariable("ASAN_OPTIONS");
    plivon.setEnvironmentVariable("ASAN_OPTIONS", QStringLiteral("verify_asan_link_order=0") +
                                                      (asanOptions.isEmpty() ? QString() : ":" + asanOptions));
    plivon.setEnvironmentVariable("PLIVON_HANG_READS_WHILE", QString::fromStdString(shareGone.string()));
    plivon.setEnvironmentVariable("PLIVON_HANG_LOOKUPS_UNDER", QString::fromStdString(share.string()));
    plivon.setEnvironmentVariable("PLIVON_HANG_LOOKUPS_HELD", QString::fromStdString(held.string()));
    std::ofstream(shareGone).put('\n');

    // The window comes while the recent list's check of the disc waits on the share.
    QElapsedTimer launching;
    launching.start();
    ASSERT_TRUE(plivon.start());
    window = plivon.findWindow("Plivon", 20000);
    ASSERT_FALSE(window.isEmpty()) << plivon.log().toStdString();
    std::printf("the window came %lld ms after the launch, with the share's lookups held\n",
                static_cast<long long>(launching.elapsed()));
    ASSERT_TRUE(comesWithin(20000, [&] { return textOf(held).contains("Hung.cue"); })) << plivon.log().toStdString();

    // A second launch is answered, and its disc inserted.
    EXPECT_EQ(plivon.launchAgain({QString::fromStdString(localDisc.string())}), 0) << plivon.log().toStdString();
    EXPECT_TRUE(plivon.waitForLog("Inserted the disc of the cue sheet " + QString::fromStdString(localDisc.string()),
                                  1, 20000))
        << plivon.log().toStdString();

    // Nothing of the share was looked up on the window's thread.
    const QString lookups = textOf(held);
    EXPECT_FALSE(lookups.startsWith("main ") || lookups.contains("\nmain ")) << lookups.toStdString();
    EXPECT_TRUE(std::filesystem::exists(shareGone)) << "the share answered before the end";
    EXPECT_EQ(plivon.quit(window, 20000), 0) << plivon.log().toStdString();
    std::filesystem::remove(shareGone);
}
