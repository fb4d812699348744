// The real program on a disc whose audio file stops answering while it plays, as a hard-mounted network share that
// lost its server does (tests/Plivon/EndToEnd/HangingReads.c holds its reads inside the system call while a control
// file exists). The keys that move playback, a new disc and Quit are all taken while the read is held: the test lets
// it go only at the end, so a window that waited on it would never answer. The new disc is listened to, through a
// sound server of the test's own whose sink is recorded: its frames name themselves, so the recording shows that it
// plays while the read of the first disc is still held, which the log's "Playback started." (written when the key is
// taken) does not. Quit ends the process with the settings and the recent documents written, and a later launch
// starts beside the share that is still gone; so does the loss of the display, at once. A share whose lookups hang
// too (stat, access, realpath, open and listings of every path under its folder) keeps no launch from showing its
// window while a disc of it is among the recent documents, no open panel from coming while Qt's file dialog remembers
// a folder of it, and no second launch from being answered: the window's thread (the process's main thread) waits on
// no lookup of it.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSettings>
#include <QStringList>
#include <QThread>
#include <QUrl>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tests/Plivon/EndToEnd/EndToEndHarness.h"
#include "tests/support/PlaybackTestSupport.h"
#include "tests/support/PulseAudioTestServer.h"

using namespace PlivonTest;

namespace {

constexpr int64_t rate = 44100;
/// The first frame of the other disc's file: its frames name themselves apart from the held disc's.
constexpr int64_t otherFirstFrame = 60 * rate;

/// A disc of three tracks of 20 s over one WAVE file of frames that name themselves; answers its cue sheet.
std::filesystem::path writeDisc(const TempDir& folder, const std::string& title, const std::string& wave,
                                int64_t firstFrame)
{
    writeIndexedWave(folder, title + "/" + wave, 60 * rate, firstFrame);
    return folder.write(title + "/" + title + ".cue", "TITLE \"" + title + "\"\n"
                                                      "FILE \"" + wave + "\" WAVE\n"
                                                      "  TRACK 01 AUDIO\n"
                                                      "    INDEX 01 00:00:00\n"
                                                      "  TRACK 02 AUDIO\n"
                                                      "    INDEX 01 00:20:00\n"
                                                      "  TRACK 03 AUDIO\n"
                                                      "    INDEX 01 00:40:00\n");
}

/// Waits for `condition`, looking every 50 ms, for at most `timeoutMs`; answers whether it held.
template <typename Condition>
bool within(int timeoutMs, Condition condition)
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

class HungReadEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!endToEndToolsAvailable()) {
            GTEST_SKIP() << "xvfb-run, xauth, xdotool and ImageMagick are needed (scripts/install-deps)";
        }
        display = std::make_unique<XvfbDisplay>();
        ASSERT_TRUE(display->isRunning());
    }

    /// Whether a window titled `title` is shown.
    bool isShown(const QString& title) const
    {
        return !display->run("xdotool", {"search", "--onlyvisible", "--name", "^" + title + "$"}).trimmed().isEmpty();
    }

    /// Preloads the share that can stop answering into the next starts of the program; it is gone while
    /// `shareGone` exists.
    void preloadTheShare(PlivonSession& plivon)
    {
        shareGone = plivon.folder().path() / "share-gone";
        plivon.setEnvironmentVariable("LD_PRELOAD", PLIVON_HANGING_READS);
        // The preloaded library comes ahead of AddressSanitizer's runtime, which would otherwise refuse to start.
        const QString asanOptions = qEnvironmentVariable("ASAN_OPTIONS");
        plivon.setEnvironmentVariable("ASAN_OPTIONS", QStringLiteral("verify_asan_link_order=0") +
                                                          (asanOptions.isEmpty() ? QString() : ":" + asanOptions));
        plivon.setEnvironmentVariable("PLIVON_HANG_READS_WHILE", QString::fromStdString(shareGone.string()));
    }

    /// Starts the program on a disc over "held.wav" and plays it until a read of that file hangs; answers the
    /// window, or empty when that did not come to pass. With `heard`, the share goes away only once that holds (the
    /// disc is heard). Another disc, over "other.wav", is written beside it.
    QString playUntilAReadHangs(PlivonSession& plivon, const std::function<bool()>& heard = {})
    {
        preloadTheShare(plivon);
        const std::filesystem::path readHeld = plivon.folder().path() / "read-held";
        plivon.setEnvironmentVariable("PLIVON_HANG_READS_OF", "held.wav");
        plivon.setEnvironmentVariable("PLIVON_HANG_READS_HELD", QString::fromStdString(readHeld.string()));
        const auto heldDisc = writeDisc(plivon.folder(), "Held", "held.wav", 0);
        otherDisc = writeDisc(plivon.folder(), "Other", "other.wav", otherFirstFrame);

        if (!plivon.start({QString::fromStdString(heldDisc.string())})) {
            return {};
        }
        const QString window = plivon.findWindow("Plivon");
        if (window.isEmpty() || !plivon.waitForLog("Inserted the disc") || !plivon.sendKeys(window, {"space"}) ||
            !plivon.waitForLog("Playback started.") || (heard && !heard())) {
            return {};
        }
        // The share goes away: the next read of the disc's file does not return.
        std::ofstream(shareGone).put('\n');
        if (!within(60000, [&] { return std::filesystem::exists(readHeld); })) {
            return {};
        }
        return window;
    }

    std::unique_ptr<XvfbDisplay> display;
    /// While it exists, reads of "held.wav" do not return.
    std::filesystem::path shareGone;
    std::filesystem::path otherDisc;
};

} // namespace

namespace {

/// A key pressed while a read of the playing disc hangs, and the log line that tells it acted (empty: the window's
/// answer is enough).
struct HeldKey {
    QString key;
    QString what;
    QString logged;
};

/// Keys pressed while the read hangs, before another disc is handed over and played.
struct KeysWhileHeld {
    std::string name;
    std::vector<HeldKey> keys;
};

void PrintTo(const KeysWhileHeld& row, std::ostream* stream) { *stream << row.name; }

class HungReadEndToEndKeys : public HungReadEndToEnd, public testing::WithParamInterface<KeysWhileHeld> {};

} // namespace

TEST_P(HungReadEndToEndKeys, TheWindowAnswersEveryKeyAndANewDiscIsHeardWhileTheReadIsHeld)
{
    if (!PulseAudioTestServer::program()) {
        GTEST_SKIP() << "pulseaudio is not installed (scripts/install-deps installs it)";
    }
    // While it lives, PULSE_SERVER names it to the program's launches.
    PulseAudioTestServer server;
    PlivonSession plivon(*display, QString::fromStdString("hung-read-" + GetParam().name));
    plivon.setEnvironmentVariable("PLIVON_AUDIO_DEVICE", "pulse");
    const QString window = playUntilAReadHangs(plivon, [&] { return server.waitForIndexedFrame(rate / 10, 30); });
    ASSERT_FALSE(window.isEmpty()) << plivon.log().toStdString();

    // Each key is taken, and then the Settings window opens: a window that waits on the read opens nothing.
    auto answers = [&](const HeldKey& step) {
        const int loggedBefore = step.logged.isEmpty() ? 0 : plivon.log().count(step.logged);
        EXPECT_TRUE(plivon.sendKeys(window, {step.key}));
        EXPECT_TRUE(plivon.sendKeys(window, {"ctrl+comma"}));
        const QString settings = plivon.findWindow("Settings", 20000);
        if (settings.isEmpty()) {
            ADD_FAILURE() << step.what.toStdString() << " froze the window\n" << plivon.log().toStdString();
            return false;
        }
        EXPECT_TRUE(plivon.sendKeys(settings, {"Escape"}));
        EXPECT_TRUE(within(20000, [&] { return !isShown("Settings"); }));
        if (!step.logged.isEmpty() && !plivon.waitForLog(step.logged, loggedBefore + 1, 20000)) {
            ADD_FAILURE() << step.what.toStdString() << ": no \"" << step.logged.toStdString() << "\"\n"
                          << plivon.log().toStdString();
            return false;
        }
        return true;
    };
    for (const HeldKey& step : GetParam().keys) {
        ASSERT_TRUE(answers(step));
    }

    // A new disc, handed over by a later launch, which waits for the window to take it, and Play: its audio is
    // heard, half a second of it, while the read of the first disc is still held.
    EXPECT_EQ(plivon.launchAgain({QString::fromStdString(otherDisc.string())}), 0) << plivon.log().toStdString();
    EXPECT_TRUE(plivon.waitForLog("Inserted the disc", 2, 20000)) << plivon.log().toStdString();
    EXPECT_TRUE(plivon.sendKeys(window, {"space"}));
    EXPECT_TRUE(server.waitForIndexedFrame(otherFirstFrame + rate / 2, 30))
        << "the new disc was not heard while the read was held\n"
        << plivon.log().toStdString();
    EXPECT_TRUE(std::filesystem::exists(shareGone)) << "the read was let go before the end";
    EXPECT_EQ(plivon.quit(window, 20000), 0) << plivon.log().toStdString();
}

// The next track lies in the held file: its first read waits for the held one, and the log tells which file.
INSTANTIATE_TEST_SUITE_P(
    ThenANewDisc, HungReadEndToEndKeys,
    testing::Values(KeysWhileHeld{"TheNextTrackStopAndEject",
                                  {{"Right", "the next track", "Waiting for held.wav"},
                                   {"Delete", "Stop", "Playback stopped."},
                                   {"Delete", "Eject", ""}}},
                    KeysWhileHeld{"ASeekIntoTheHeldStream",
                                  {{"Right", "a seek into the held stream (the next track)", "Waiting for held.wav"}}}),
    [](const testing::TestParamInfo<KeysWhileHeld>& info) { return info.param.name; });

TEST_F(HungReadEndToEnd, QuitEndsTheProgramWhileAReadHangsAndTheNextLaunchStarts)
{
    PlivonSession plivon(*display, "hung-read-quit");
    const QString window = playUntilAReadHangs(plivon);
    ASSERT_FALSE(window.isEmpty()) << plivon.log().toStdString();

    QElapsedTimer quitting;
    quitting.start();
    EXPECT_EQ(plivon.quit(window, 20000), 0) << plivon.log().toStdString();
    std::printf("the program ended %lld ms after Ctrl+Q, with the read still held\n",
                static_cast<long long>(quitting.elapsed()));
    ASSERT_TRUE(std::filesystem::exists(shareGone)) << "the read was let go before the end";
    // Nothing is lost: the window's place, and the disc among the recent documents.
    EXPECT_NE(contentsOf(plivon.folder().path() / "config" / "Plivon" / "Plivon.conf").find("MainPlivonWindow"),
              std::string::npos);
    const std::string recent = contentsOf(plivon.folder().path() / "data" / "recently-used.xbel");
    EXPECT_NE(recent.find("Held.cue"), std::string::npos) << recent;

    // The share is still gone, and a later launch starts at once, on its own.
    ASSERT_TRUE(plivon.start());
    const QString again = plivon.findWindow("Plivon", 20000);
    ASSERT_FALSE(again.isEmpty()) << plivon.log().toStdString();
    EXPECT_EQ(plivon.quit(again, 20000), 0) << plivon.log().toStdString();
    std::filesystem::remove(shareGone);
}

TEST_F(HungReadEndToEnd, ARememberedDiscOnAShareWhoseLookupsHangHoldsUpNeitherTheLaunchNorAPanelNorASecondOne)
{
    PlivonSession plivon(*display, "hung-lookup-launch");
    const auto hungDisc = writeDisc(plivon.folder(), "Hung", "hung.wav", 0);
    const auto localDisc = writeDisc(plivon.folder(), "Other", "other.wav", 60 * rate);

    // A first run notes the disc of the share among the recent documents.
    ASSERT_TRUE(plivon.start({QString::fromStdString(hungDisc.string())}));
    QString window = plivon.findWindow("Plivon");
    ASSERT_FALSE(window.isEmpty()) << plivon.log().toStdString();
    ASSERT_TRUE(plivon.waitForLog("Inserted the disc")) << plivon.log().toStdString();
    ASSERT_EQ(plivon.quit(window), 0) << plivon.log().toStdString();
    ASSERT_NE(contentsOf(plivon.folder().path() / "data" / "recently-used.xbel").find("Hung.cue"), std::string::npos);

    // Qt's file dialog remembers the disc's folder as the last it showed, and a place of its sidebar on the share, in
    // its settings file of all Qt programs (written by another program, or by a version before this one).
    {
        const auto onTheShare = [&](const std::filesystem::path& path) {
            return QUrl::fromLocalFile(QString::fromStdString(path.string())).toString();
        };
        std::filesystem::create_directories(hungDisc.parent_path() / "Scans");
        QSettings qt(QString::fromStdString((plivon.folder().path() / "config" / "QtProject.conf").string()),
                     QSettings::IniFormat);
        qt.beginGroup("FileDialog");
        qt.setValue("lastVisited", onTheShare(hungDisc.parent_path()));
        qt.setValue("shortcuts", QStringList{"file:", onTheShare(hungDisc.parent_path() / "Scans")});
        qt.setValue("sidebarWidth", 120);
    }

    // The share stops answering lookups.
    preloadTheShare(plivon);
    const std::filesystem::path held = plivon.folder().path() / "lookups-held";
    plivon.setEnvironmentVariable("PLIVON_HANG_LOOKUPS_UNDER", QString::fromStdString(hungDisc.parent_path().string()));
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
    ASSERT_TRUE(within(20000, [&] { return contentsOf(held).find("Hung.cue") != std::string::npos; }))
        << plivon.log().toStdString();

    // File > Open… shows its panel while what Qt remembers of the share is looked up on a worker.
    QElapsedTimer opening;
    opening.start();
    ASSERT_TRUE(plivon.sendKeys(window, {"ctrl+o"}));
    const QString panel = plivon.findWindow("Choose a cue sheet file", 20000);
    EXPECT_FALSE(panel.isEmpty()) << "no panel came\n" << plivon.log().toStdString();
    std::printf("the panel came %lld ms after Ctrl+O, with the share's lookups held\n",
                static_cast<long long>(opening.elapsed()));

    // Meanwhile a second launch is answered, and its disc inserted.
    EXPECT_EQ(plivon.launchAgain({QString::fromStdString(localDisc.string())}), 0) << plivon.log().toStdString();
    EXPECT_TRUE(plivon.waitForLog("Inserted the disc of the cue sheet " + QString::fromStdString(localDisc.string()),
                                  1, 20000))
        << plivon.log().toStdString();
    if (!panel.isEmpty()) {
        EXPECT_TRUE(plivon.sendKeys(panel, {"Escape"}));
        EXPECT_TRUE(within(20000, [&] { return !isShown("Choose a cue sheet file"); }));
    }

    // Nothing of the share was looked up on the window's thread.
    const std::string lookups = contentsOf(held);
    EXPECT_FALSE(lookups.starts_with("main ") || lookups.find("\nmain ") != std::string::npos) << lookups;
    EXPECT_TRUE(std::filesystem::exists(shareGone)) << "the share answered before the end";
    EXPECT_EQ(plivon.quit(window, 20000), 0) << plivon.log().toStdString();
    std::filesystem::remove(shareGone);
}

TEST_F(HungReadEndToEnd, ALostDisplayEndsTheProgramAtOnceWhileAReadHangs)
{
    PlivonSession plivon(*display, "hung-read-lost-display");
    const QString window = playUntilAReadHangs(plivon);
    ASSERT_FALSE(window.isEmpty()) << plivon.log().toStdString();

    ASSERT_TRUE(display->endServer());
    EXPECT_EQ(plivon.waitForExit(30000), 1) << "-1: it crashed or did not end\n" << plivon.log().toStdString();
    ASSERT_TRUE(std::filesystem::exists(shareGone)) << "the read was let go before the end";
    expectCleanLog(plivon.log());
    // What Quit keeps: the window's place, and the disc among the recent documents.
    EXPECT_NE(contentsOf(plivon.folder().path() / "config" / "Plivon" / "Plivon.conf").find("MainPlivonWindow"),
              std::string::npos);
    const std::string recent = contentsOf(plivon.folder().path() / "data" / "recently-used.xbel");
    EXPECT_NE(recent.find("Held.cue"), std::string::npos) << recent;
    std::filesystem::remove(shareGone);
}
