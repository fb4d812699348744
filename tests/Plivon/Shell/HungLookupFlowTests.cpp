// A share whose lookups hang (stat, access, realpath wait inside the call, as on a hard-mounted share that lost its
// server), held through the lookup seam: the start-up, Open Recent, a second launch's hand-over, a drop and the open
// panels all answer while it hangs, a newer request wins over an entry still being looked up, and the entry opens
// once its lookup answers. Nothing is looked up on the GUI thread.

#include <gtest/gtest.h>

#include <QAction>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Plivon/Platform/OffThreadLookup.h"
#include "Plivon/Platform/SettingsStore.h"
#include "Plivon/PlayerWindow/PlayerView.h"
#include "Plivon/Shell/MainMenu.h"
#include "Plivon/Shell/MainWindow.h"
#include "PlivonKit/Platform/Logger.h"
#include "tests/Plivon/Shell/ShellTestSupport.h"
#include "tests/support/PathLookupProbe.h"

using namespace PlivonTest;

namespace {

/// The texts of a menu's items, "-" for a separator.
std::vector<QString> itemTexts(const QMenu& menu)
{
    std::vector<QString> texts;
    for (QAction* action : menu.actions()) {
        texts.push_back(action->isSeparator() ? "-" : action->text());
    }
    return texts;
}

/// Runs the event loop's queued calls once every lookup but the held ones has answered.
bool answerUnheldLookups(const PathLookupProbe& probe)
{
    const bool answered = QTest::qWaitFor(
        [&] { return Plivon::OffThreadLookup::unanswered() <= probe.heldCount(); }, 20000);
    ShellHarness::runEvents();
    return answered;
}

/// Lets the unheld lookups answer, then delivers the disc build that follows.
bool deliverDiscWhileHeld(ShellHarness& shell, const PathLookupProbe& probe)
{
    if (!answerUnheldLookups(probe) || !QTest::qWaitFor([&] { return shell.main->pendingCount() > 0; }, 20000)) {
        return false;
    }
    shell.main->runUntilIdle();
    ShellHarness::runEvents();
    return true;
}

struct HungShare {
    HungShare()
    {
        writeCueDisc(dir, "share/Hung", "Hung.cue");
        writeCueDisc(dir, "local/Local", "Local.cue");
        writeFolderDisc(dir, "local/Folder");
    }
    std::string hung() const { return (dir / "share/Hung/Hung.cue").string(); }
    std::string local() const { return (dir / "local/Local/Local.cue").string(); }
    std::string folder() const { return (dir / "local/Folder").string(); }

    TempDir dir;
};

class HungLookups : public ::testing::Test {
protected:
    void SetUp() override { clearAppSettings(); }
    void TearDown() override { clearAppSettings(); }
};

} // namespace

TEST_F(HungLookups, StartOpenRecentAHandOverAndADropAnswerAndTheEntryOpensOnceItAnswers)
{
    HungShare share;
    PlivonKit::ScopedLogCapture log(PlivonKit::LogLevel::info);
    ShellHarness shell;
    shell.desktop.recentList = {urlOf(share.hung()), urlOf(share.local())};
    PathLookupProbe probe;
    probe.hold("Hung.cue");
    const auto buildsOfTheHungDisc = [&] {
        const auto lines = log.sink().lines("AppDelegate");
        return std::count(lines.begin(), lines.end(), "Building the disc of the cue sheet " + share.hung());
    };

    // The window is up while the recent list's check waits on the share.
    shell.delegate->applicationDidFinishLaunching();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shell.delegate->discPlayerWindow()));
    ASSERT_TRUE(probe.waitUntilHeld(1));

    // Open Recent opens at once with the list as last checked: its entries, the one on the share among them.
    QMenu& recent = *shell.delegate->mainMenu()->openRecentMenu();
    Q_EMIT recent.aboutToShow();
    EXPECT_EQ(itemTexts(recent), (std::vector<QString>{"Hung.cue", "Local.cue", "-", "Clear Menu"}));

    // The entry on the share is looked up on a worker; the window goes on without a disc meanwhile.
    recent.actions()[0]->trigger();
    ASSERT_TRUE(probe.waitUntilHeld(2));
    ShellHarness::runEvents();
    EXPECT_EQ(shell.loadedSource(), "");

    // A second launch's hand-over is answered, and as the newer request it wins.
    shell.delegate->activate({QByteArray::fromStdString(share.local())});
    ASSERT_TRUE(deliverDiscWhileHeld(shell, probe));
    EXPECT_EQ(shell.loadedSource(), share.local());

    // So does a drop.
    {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QString::fromStdString(share.folder()))});
        QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        drop.setAccepted(false);
        static_cast<QObject&>(*shell.delegate->playerView()).event(&drop);
        ASSERT_TRUE(drop.isAccepted());
    }
    ShellHarness::runEvents();
    ASSERT_TRUE(deliverDiscWhileHeld(shell, probe));
    EXPECT_EQ(shell.loadedSource(), share.folder());

    // The share answers: the entry asked for before both is dropped unbuilt, and the list is as it was.
    probe.release();
    ASSERT_TRUE(answerLookups());
    shell.main->runUntilIdle();
    EXPECT_EQ(buildsOfTheHungDisc(), 0);
    EXPECT_EQ(shell.loadedSource(), share.folder());
    EXPECT_EQ(itemTexts(recent), (std::vector<QString>{"Hung.cue", "Local.cue", "-", "Clear Menu"}));

    // Chosen again while the share hangs, the entry opens once its lookup answers, built on a worker.
    probe.hold("Hung.cue");
    recent.actions()[0]->trigger();
    ASSERT_TRUE(probe.waitUntilHeld(1));
    ShellHarness::runEvents();
    EXPECT_EQ(shell.loadedSource(), share.folder());
    probe.release();
    ASSERT_TRUE(shell.deliverDiscs());
    EXPECT_EQ(shell.loadedSource(), share.hung());
    EXPECT_EQ(buildsOfTheHungDisc(), 1);
    EXPECT_TRUE(shell.desktop.alerts.empty());

    EXPECT_TRUE(probe.lookupsOnThisThread().empty());
    EXPECT_FALSE(probe.lookupsElsewhere().empty());
}

// A recent document found gone leaves the menu once its check answers; one on a share that hangs stays listed.
TEST_F(HungLookups, OpenRecentShowsTheListAsLastChecked)
{
    HungShare share;
    ShellHarness shell;
    shell.desktop.recentList = {urlOf(share.hung()), urlOf(share.local()), urlOf(share.dir / "local/Gone.cue")};
    PathLookupProbe probe;
    probe.hold("Hung.cue");
    shell.delegate->applicationDidFinishLaunching();
    QMenu& recent = *shell.delegate->mainMenu()->openRecentMenu();
    EXPECT_EQ(itemTexts(recent), (std::vector<QString>{"Hung.cue", "Local.cue", "Gone.cue", "-", "Clear Menu"}));
    ASSERT_TRUE(probe.waitUntilHeld());
    probe.release();
    ASSERT_TRUE(answerLookups());
    EXPECT_EQ(itemTexts(recent), (std::vector<QString>{"Hung.cue", "Local.cue", "-", "Clear Menu"}));

    // Back again: listed again after the next check.
    share.dir.write("local/Gone.cue", "REM\n");
    Q_EMIT recent.aboutToShow();
    ASSERT_TRUE(answerLookups());
    EXPECT_EQ(itemTexts(recent), (std::vector<QString>{"Hung.cue", "Local.cue", "Gone.cue", "-", "Clear Menu"}));
    EXPECT_TRUE(probe.lookupsOnThisThread().empty());
}

// The panels start in the folder of the last choice once a worker found it; while its lookup hangs they start in the
// home folder, the first after a short wait, the next at once.
TEST_F(HungLookups, AnOpenPanelWhoseFolderHangsStartsAtHome)
{
    HungShare share;
    ShellHarness shell;
    shell.delegate->settings().setLastOpenedFolder(QString::fromStdString((share.dir / "share/Hung").string()));
    PathLookupProbe probe;
    probe.hold("Hung");
    shell.delegate->openDocument();
    ASSERT_TRUE(probe.waitUntilHeld());
    ASSERT_TRUE(QTest::qWaitFor([&] { return shell.desktop.waitingPanelCount() == 1; }, 20000));
    EXPECT_EQ(shell.desktop.panels[0].request.startDirectory, "");
    ASSERT_TRUE(shell.desktop.finishPanel(std::nullopt));

    shell.delegate->openFolderAsDisc();
    EXPECT_EQ(shell.desktop.waitingPanelCount(), 1u);
    EXPECT_EQ(shell.desktop.panels[1].request.startDirectory, "");
    ASSERT_TRUE(shell.desktop.finishPanel(std::nullopt));

    // Once the share answers, the folder is looked up again and the panel starts there.
    probe.release();
    ASSERT_TRUE(answerLookups());
    shell.delegate->openDocument();
    ASSERT_TRUE(answerLookups());
    ASSERT_EQ(shell.desktop.panels.size(), 3u);
    EXPECT_EQ(shell.desktop.panels[2].request.startDirectory.toStdString(), (share.dir / "share/Hung").string());
    EXPECT_TRUE(probe.lookupsOnThisThread().empty());
}
