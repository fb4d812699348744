// The recording fake that the shell's tests use: it must answer panels the way a real panel does (later, and not
// at all once the asker is gone), or those tests would pass on code that fails on the desktop.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>

#include "tests/support/app/RecordingDesktopServices.h"

namespace {

using PlivonKit::Url;
using PlivonTest::RecordingDesktopServices;

TEST(RecordingDesktopServices, ScriptedPanelsAnswerFromTheEventLoopWhileTheirContextLives)
{
    RecordingDesktopServices desktop;
    // Answers are used one per panel, in the order the panels begin; std::nullopt scripts a
    // cancelled panel. The third answer goes to the panel whose context is destroyed below.
    desktop.panelAnswers = {Url::fileURL("/music/Disc.cue", false), std::nullopt, Url::fileURL("/music/B.cue", false)};

    QObject context;
    std::vector<std::optional<Url>> answers;
    const auto record = [&answers](std::optional<Url> choice) { answers.push_back(choice); };
    desktop.beginOpenPanel(Plivon::OpenPanelRequest::cueSheet(), &context, record);
    desktop.beginOpenPanel(Plivon::OpenPanelRequest::audioFolder(), &context, record);
    // beginOpenPanel never calls back from inside the call, even when a scripted answer is ready;
    // the answer only arrives once the event loop runs.
    EXPECT_TRUE(answers.empty());
    QCoreApplication::processEvents();
    EXPECT_EQ(answers, (std::vector<std::optional<Url>>{Url::fileURL("/music/Disc.cue", false), std::nullopt}));

    auto gone = std::make_unique<QObject>();
    desktop.beginOpenPanel(Plivon::OpenPanelRequest::cueSheet(), gone.get(), record);
    // The context is destroyed before the event loop runs, so the third answer is used up but
    // never delivered, and answers stays at two.
    gone.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(answers.size(), 2u);

    // With no answer left the panel waits for the test.
    desktop.beginOpenPanel(Plivon::OpenPanelRequest::cueSheet(), &context, record);
    // With all three scripted answers used, this fourth panel is left waiting for finishPanel.
    EXPECT_EQ(desktop.waitingPanelCount(), 1u);
    EXPECT_TRUE(desktop.finishPanel(Url::fileURL("/music/C.cue", false)));
    // With no panel left waiting, finishPanel returns false and delivers nothing.
    EXPECT_FALSE(desktop.finishPanel(std::nullopt));
    EXPECT_EQ(answers.back(), Url::fileURL("/music/C.cue", false));

    // Every panel that began is recorded, including the one whose context died, which makes four.
    ASSERT_EQ(desktop.panels.size(), 4u);
    EXPECT_EQ(desktop.panels[1].request, Plivon::OpenPanelRequest::audioFolder());
    // Panels begun with beginOpenPanel are recorded as not modal.
    EXPECT_FALSE(desktop.panels[1].modal);
}

TEST(RecordingDesktopServices, RecordsCallsInOrderAndKeepsARecentList)
{
    RecordingDesktopServices desktop;
    // An empty value is kept as a present value, distinct from a variable that is not set at all,
    // as the check on HOME shows.
    desktop.environment["APP_SANDBOX_CONTAINER_ID"] = "";
    desktop.showErrorAlert(std::runtime_error("failed"));
    desktop.noteRecentDocument(Url::fileURL("/a.cue", false));
    desktop.noteRecentDocument(Url::fileURL("/b.cue", false));
    // Noting /a.cue again moves it to the front instead of adding a second entry, so the list runs
    // from the most recent.
    desktop.noteRecentDocument(Url::fileURL("/a.cue", false));
    EXPECT_EQ(desktop.recentDocuments(), (std::vector<Url>{Url::fileURL("/a.cue", false), Url::fileURL("/b.cue", false)}));
    EXPECT_EQ(desktop.environmentValue("APP_SANDBOX_CONTAINER_ID"), QString(""));
    EXPECT_EQ(desktop.environmentValue("HOME"), std::nullopt);
    // runOpenPanel does not wait; with no scripted answer it returns std::nullopt.
    EXPECT_EQ(desktop.runOpenPanel(Plivon::OpenPanelRequest::audioFolder()), std::nullopt);

    // The error's message becomes the first text and the second is left empty; the call is logged
    // under the name showCriticalAlert.
    EXPECT_EQ(desktop.alerts, (std::vector<Plivon::AlertText>{{"failed", ""}}));
    // Queries such as recentDocuments and environmentValue are logged too, in call order,
    // alongside the actions.
    EXPECT_EQ(desktop.calls,
        (std::vector<std::string>{"showCriticalAlert", "noteRecentDocument", "noteRecentDocument", "noteRecentDocument",
            "recentDocuments", "environmentValue", "environmentValue", "runOpenPanel"}));
}

} // namespace
