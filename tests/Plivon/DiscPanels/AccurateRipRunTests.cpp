// The panel's real runs: a generated disc verified through the button against a loopback HTTPS database serving a
// dBAR file built from the disc's own checksums, for each verdict, a 404, a time-out and a disc without
// identification; and runs cut short by a new disc, an eject or the panel's destruction.

#include <gtest/gtest.h>

#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <filesystem>
#include <optional>
#include <thread>

#include "Plivon/Controls/TabularViewWidget.h"
#include "Plivon/Controls/ThemedButton.h"
#include "Plivon/DiscPanels/AccurateRipView.h"
#include "Plivon/Themes/BuiltInTheme.h"
#include "tests/Plivon/DiscPanels/AccurateRipTestSupport.h"
#include "tests/support/app/AppTestSupport.h"

using namespace Plivon;
using namespace PlivonTest;

namespace {

/// The (fraction, phase) pairs a panel shows while it loads.
struct ProgressRecorder {
    std::vector<AccurateRipView::ProgressDisplay> seen;

    explicit ProgressRecorder(AccurateRipView& panel)
    {
        QObject::connect(&panel, &AccurateRipView::stateChanged, &panel, [this, &panel] {
            const AccurateRipView::ProgressDisplay now{panel.progressFraction(), panel.progressPhase()};
            // The start of a run (0, no text) is not an event.
            if (panel.isLoading() && !now.phase.isEmpty() && (seen.empty() || !(seen.back() == now))) {
                seen.push_back(now);
            }
        });
    }
};

void clickVerify(AccurateRipView& panel)
{
    ASSERT_TRUE(panel.verifyButton()->isVisible());
    QTest::mouseClick(panel.verifyButton(), Qt::LeftButton);
}

struct VerdictCase {
    const char* name;
    /// The dBAR body for the disc; absent: the server answers 404.
    std::function<std::optional<std::string>(const GeneratedDisc&)> body;
    const char* message;
    Color color;
    const char* output;
    /// Rows of the Summary table: the Total column.
    std::vector<const char*> totals;
    /// The alternative table's offsets; empty: no such table.
    std::vector<const char*> alternativeLabels;
};

std::vector<DBARRecord> recordsAt(const GeneratedDisc& disc, const std::vector<std::optional<int64_t>>& offsets,
                                  uint8_t confidence)
{
    std::vector<DBARRecord> records;
    for (int64_t t = 0; t < GeneratedDisc::trackCount; ++t) {
        const auto& offset = offsets[size_t(t)];
        records.push_back({confidence, offset ? disc.v1(t, *offset) : foreignCRC});
    }
    return records;
}

const std::vector<VerdictCase>& verdictCases()
{
    static const std::vector<VerdictCase> cases{
        {"accuratelyRipped",
         [](const GeneratedDisc& d) {
             // One pressing at 0 (V1 and V2 submissions), another at +6 for the first two tracks.
             std::vector<DBARRecord> v2;
             for (int64_t t = 0; t < GeneratedDisc::trackCount; ++t) {
                 v2.push_back({2, d.v2(t)});
             }
             return asString(dbarBytes({d.chunk(recordsAt(d, {0, 0, 0, 0}, 5)), d.chunk(v2),
                                         d.chunk(recordsAt(d, {6, 6, std::nullopt, std::nullopt}, 1))}));
         },
         "Accurately ripped \u2713", Color::LED::green,
         "Best offset: 0 (total confidence: 28)\nAlternative offsets: [6]\n", {"8", "8", "7", "7"}, {"+6"}},
        {"accuratelyRippedWithOffset",
         [](const GeneratedDisc& d) { return asString(dbarBytes({d.chunk(recordsAt(d, {-12, -12, -12, -12}, 3))})); },
         "Accurately ripped (drive offset -12)", Color::LED::green,
         "Best offset: -12 (total confidence: 12)\nAlternative offsets: [-12]\n", {"3", "3", "3", "3"}, {"-12"}},
        {"someTracksMissing",
         [](const GeneratedDisc& d) {
             return asString(dbarBytes({d.chunk(recordsAt(d, {0, std::nullopt, 0, std::nullopt}, 1))}));
         },
         "Tracks 2, 4 couldn't be verified", Color::LED::red,
         "Best offset: 0 (total confidence: 2)\nAlternative offsets: []\n", {"1", "\u22C5", "1", "\u22C5"}, {}},
        {"notInDatabase", [](const GeneratedDisc&) { return std::optional<std::string>(); },
         "Disc not in AccurateRip database", Color::LED::blue, "Alternative offsets: []\n",
         {"\u22C5", "\u22C5", "\u22C5", "\u22C5"}, {}},
        {"noMatches",
         [](const GeneratedDisc& d) {
             return asString(dbarBytes({d.chunk(recordsAt(d, {std::nullopt, std::nullopt, std::nullopt, std::nullopt}, 9))}));
         },
         "In database but no submissions match your rip", Color::LED::amber, "Alternative offsets: []\n",
         {"\u22C5", "\u22C5", "\u22C5", "\u22C5"}, {}},
        {"partialMatch",
         [](const GeneratedDisc& d) { return asString(dbarBytes({d.chunk(recordsAt(d, {0, 0, 30, 30}, 2))})); },
         "Partial match \u2014 some tracks at different offsets", Color::LED::amber,
         "Best offset: 0 (total confidence: 4)\nAlternative offsets: [30]\n", {"2", "2", "2", "2"}, {"+30"}},
    };
    return cases;
}

class AccurateRipRun : public ::testing::TestWithParam<size_t> {};

} // namespace

TEST_P(AccurateRipRun, VerdictOfARealRun)
{
    const VerdictCase& c = verdictCases()[GetParam()];
    GeneratedDisc disc;
    auto server = serveDatabase(disc.databasePath(), c.body(disc));
    const Theme theme = BuiltInTheme(BuiltInTheme::fallback).theme();
    AccurateRipView panel(disc.disc, theme, panelEnvironment(*server));
    layOut(panel);
    panel.show();
    ProgressRecorder progress(panel);

    testing::internal::CaptureStdout();
    clickVerify(panel);
    EXPECT_TRUE(panel.isLoading());
    EXPECT_TRUE(panel.verifyButton()->isHidden());
    EXPECT_TRUE(panel.progressBlock()->isVisible());
    const bool finished = waitUntilIdle(panel);
    const std::string output = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(finished);

    EXPECT_EQ(panel.statusMessage(), QString::fromUtf8(c.message));
    EXPECT_EQ(panel.statusColor(), c.color);
    EXPECT_EQ(panel.verifyButton()->content().title, "Verify again");
    EXPECT_TRUE(panel.progressBlock()->isHidden());
    EXPECT_EQ(output, c.output);

    // Progress: the first "0 of n", every track, the download, and the matching when a file came.
    ASSERT_FALSE(progress.seen.empty());
    EXPECT_EQ(progress.seen.front(), (AccurateRipView::ProgressDisplay{0, "Computing checksums (0/4)"}));
    const bool found = QString::fromUtf8(c.name) != "notInDatabase";
    const AccurateRipView::ProgressDisplay last =
        found ? AccurateRipView::ProgressDisplay{0.95, "Matching submissions"}
              : AccurateRipView::ProgressDisplay{0.85, "Fetching database"};
    EXPECT_EQ(progress.seen.back(), last);
    EXPECT_TRUE(std::find(progress.seen.begin(), progress.seen.end(),
                          AccurateRipView::ProgressDisplay{0.8, "Computing checksums (4/4)"}) != progress.seen.end());
    for (size_t i = 1; i < progress.seen.size(); ++i) {
        EXPECT_GE(progress.seen[i].fraction, progress.seen[i - 1].fraction);
    }

    // The tables: the rip's own checksums in every row, the totals, the alternative offsets.
    layOut(panel);
    const TabularView& summary = panel.summaryTableWidget()->table();
    ASSERT_EQ(summary.data().size(), size_t(GeneratedDisc::trackCount));
    for (int64_t t = 0; t < GeneratedDisc::trackCount; ++t) {
        EXPECT_EQ(summary.data()[size_t(t)][1].value, AccurateRipResults::hexText(disc.v1(t, 0)));
        EXPECT_EQ(summary.data()[size_t(t)][2].value, AccurateRipResults::hexText(disc.v2(t)));
        EXPECT_EQ(summary.data()[size_t(t)][6].value, QString::fromUtf8(c.totals[size_t(t)])) << "track " << t;
    }
    EXPECT_EQ(panel.alternativeTableWidget()->isVisibleTo(&panel), !c.alternativeLabels.empty());
    if (!c.alternativeLabels.empty()) {
        const auto& spans = panel.alternativeTableWidget()->table().auxiliaryRows().at(0).cells;
        ASSERT_EQ(spans.size(), c.alternativeLabels.size());
        for (size_t k = 0; k < spans.size(); ++k) {
            EXPECT_EQ(spans[k].value, QString::fromUtf8(c.alternativeLabels[k]));
        }
    }

    // As drawn: the verdict in its colour at both ratios.
    for (qreal ratio : {1.0, 2.0}) {
        const QImage image = renderWidget(panel, ratio);
        EXPECT_GT(pixelsNear(image, rectIn(*panel.statusLine(), panel), c.color), 10) << "ratio " << ratio;
        saveArtifact(onWindowBackground(image), (std::string("accuraterip-") + c.name + (ratio == 1 ? "@1x" : "@2x")).c_str());
    }

    // "Verify again" clears the verdict before the new run, which ends the same way.
    testing::internal::CaptureStdout();
    clickVerify(panel);
    EXPECT_TRUE(panel.isLoading());
    EXPECT_FALSE(panel.verifiedDisc());
    EXPECT_TRUE(panel.statusMessage().isEmpty());
    EXPECT_EQ(panel.statusColor(), Color::Platform::secondaryLabel);
    const bool again = waitUntilIdle(panel);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output);
    ASSERT_TRUE(again);
    EXPECT_EQ(panel.statusMessage(), QString::fromUtf8(c.message));
}

INSTANTIATE_TEST_SUITE_P(Verdicts, AccurateRipRun, ::testing::Range<size_t>(0, 6),
                         [](const testing::TestParamInfo<size_t>& info) {
                             return std::string(verdictCases()[info.param].name);
                         });

TEST(AccurateRipRunFailure, ATimeOutIsOneRedLine)
{
    GeneratedDisc disc;
    Gate gate;
    auto server = serveDatabase(disc.databasePath(), std::string(), &gate);
    auto environment = panelEnvironment(*server);
    environment.database.totalTimeout = std::chrono::milliseconds(300);
    AccurateRipView panel(disc.disc, BuiltInTheme(BuiltInTheme::fallback).theme(), environment);
    layOut(panel);
    panel.show();

    testing::internal::CaptureStdout();
    clickVerify(panel);
    const bool finished = waitUntilIdle(panel);
    gate.release();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_TRUE(finished);
    EXPECT_EQ(panel.statusMessage(), "Verification failed: The AccurateRip database didn't answer in time.");
    EXPECT_EQ(panel.statusColor(), Color::Platform::red);
    EXPECT_FALSE(panel.verifiedDisc());
    EXPECT_EQ(panel.verifyButton()->content().title, "Verify against AccurateRip");
    layOut(panel);
    EXPECT_TRUE(panel.statusLine()->isVisible());
    EXPECT_FALSE(panel.summaryTableWidget()->isVisible());
    const QImage image = renderWidget(panel, 1);
    EXPECT_GT(pixelsNear(image, rectIn(*panel.statusLine(), panel), Color::Platform::red), 10);
    saveArtifact(onWindowBackground(image), "accuraterip-timedOut@1x");
}

TEST(AccurateRipRunFailure, BadAudioAndBadRepliesAreOneRedLine)
{
    // Every other way a run can fail: a file of the disc gone since it was opened, an error status, and a body
    // that is no dBAR file. Each ends the run in the red line with the error's own text: no verdict, nothing on
    // standard output, the first button back.
    struct Case {
        const char* name;
        /// Makes the audio unreadable; nothing for a sound disc.
        std::function<void(const GeneratedDisc&)> spoil;
        int status;
        std::string body;
        /// The line, or absent when only its start is known (the reader's own text follows).
        std::optional<QString> message;
        /// Whether the database is asked at all.
        bool asksServer;
    };
    const std::vector<Case> cases{
        {"a file gone", [](const GeneratedDisc& d) { std::filesystem::remove(d.folder / "track3.wav"); }, 200, "",
         std::nullopt, false},
        {"status 503", nullptr, 503, "busy",
         QStringLiteral("Verification failed: The AccurateRip database answered with the HTTP status 503."), true},
        {"an HTML page", nullptr, 200, "<html><body>Not a database</body></html>",
         QStringLiteral("Verification failed: The AccurateRip database's answer is not a checksum file of this disc."),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GeneratedDisc disc;
        if (c.spoil) {
            c.spoil(disc);
        }
        std::atomic<int> requests = 0;
        auto server = std::make_unique<LoopbackHTTPSServer>([&](httplib::Server& routes) {
            routes.Get(".*", [&](const httplib::Request&, httplib::Response& response) {
                ++requests;
                response.status = c.status;
                response.set_content(c.body, "text/html");
            });
        });
        AccurateRipView panel(disc.disc, BuiltInTheme(BuiltInTheme::fallback).theme(), panelEnvironment(*server));
        layOut(panel);
        panel.show();

        testing::internal::CaptureStdout();
        clickVerify(panel);
        const bool finished = waitUntilIdle(panel);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        ASSERT_TRUE(finished);
        if (c.message) {
            EXPECT_EQ(panel.statusMessage(), *c.message);
        } else {
            EXPECT_TRUE(panel.statusMessage().startsWith("Verification failed: ")) << panel.statusMessage().toStdString();
            EXPECT_GT(panel.statusMessage().size(), QString("Verification failed: ").size());
        }
        EXPECT_EQ(panel.statusColor(), Color::Platform::red);
        EXPECT_FALSE(panel.verifiedDisc());
        EXPECT_EQ(panel.verifyButton()->content().title, "Verify against AccurateRip");
        EXPECT_EQ(requests.load() > 0, c.asksServer);
        layOut(panel);
        EXPECT_TRUE(panel.statusLine()->isVisible());
        EXPECT_FALSE(panel.summaryTableWidget()->isVisible());
    }
}

TEST(AccurateRipRunFailure, ADiscWithoutIdentificationFailsAtOnce)
{
    GeneratedDisc generated;
    // The same files as a folder disc: CD-DA audio, but no identifiers to look up.
    std::vector<PlivonKit::Url> urls;
    for (int t = 1; t <= GeneratedDisc::trackCount; ++t) {
        urls.push_back(PlivonKit::Url::fileURL((generated.folder / ("track" + std::to_string(t) + ".wav")).string(), false));
    }
    auto folderDisc = std::make_shared<const PlivonKit::AudioDisc>(
        urls, 0, makeCues({{0, 0, 1}}),
        PlivonKit::AudioDisc::Source::directory(PlivonKit::Url::fileURL(generated.folder.path().string(), true)),
        std::nullopt);
    ASSERT_FALSE(folderDisc->identification());
    auto server = serveDatabase(generated.databasePath(), std::nullopt);
    AccurateRipView panel(folderDisc, BuiltInTheme(BuiltInTheme::fallback).theme(), panelEnvironment(*server));
    layOut(panel);
    panel.show();
    ProgressRecorder progress(panel);

    clickVerify(panel);
    ASSERT_TRUE(waitUntilIdle(panel));
    EXPECT_EQ(panel.statusMessage(), "Verification failed: The disc has no AccurateRip identifiers: only a disc "
                                     "opened from a cue sheet over CD audio has them.");
    EXPECT_EQ(panel.statusColor(), Color::Platform::red);
    EXPECT_EQ(panel.verifyButton()->content().title, "Verify against AccurateRip");
    EXPECT_TRUE(progress.seen.empty()) << "no event comes before the error";
}

class AccurateRipRunCut : public ::testing::Test {
protected:
    void SetUp() override
    {
        server = serveDatabase(disc.databasePath(),
                               asString(dbarBytes({disc.chunk(recordsAt(disc, {0, 0, 0, 0}, 5))})), &gate);
        panel = new AccurateRipView(disc.disc, BuiltInTheme(BuiltInTheme::fallback).theme(), panelEnvironment(*server));
        layOut(*panel);
        panel->show();
    }

    void TearDown() override
    {
        gate.release();
        delete panel.data();
    }

    /// Starts a run and waits until its request is held at the server (the checksums are done).
    void startAndHold()
    {
        clickVerify(*panel);
        ASSERT_TRUE(QTest::qWaitFor([&] { return gate.entered() && panel->progressPhase() == "Fetching database"; },
                                    30000));
    }

    /// Lets the held request go and runs the event loop long enough for a late event to arrive.
    void releaseAndSettle()
    {
        gate.release();
        QTest::qWait(300);
    }

    GeneratedDisc disc;
    Gate gate;
    std::unique_ptr<LoopbackHTTPSServer> server;
    QPointer<AccurateRipView> panel;
};

TEST_F(AccurateRipRunCut, AnEjectCancelsTheRunAndNothingOfItArrivesLater)
{
    startAndHold();
    QSignalSpy changes(panel.data(), &AccurateRipView::stateChanged);
    testing::internal::CaptureStdout();
    panel->setDisc(nullptr);
    EXPECT_FALSE(panel->isLoading());
    EXPECT_EQ(panel->progressFraction(), 0);
    EXPECT_TRUE(panel->progressPhase().isEmpty());
    EXPECT_EQ(panel->verifyButton()->content().title, "Verify against AccurateRip");
    releaseAndSettle();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(changes.count(), 1) << "only the eject itself";
    EXPECT_TRUE(panel->statusMessage().isEmpty());
    EXPECT_FALSE(panel->verifiedDisc());
}

TEST_F(AccurateRipRunCut, ANewDiscNeverShowsTheOldDiscsVerdict)
{
    startAndHold();
    GeneratedDisc other(77);
    panel->setDisc(other.disc);
    EXPECT_FALSE(panel->isLoading());
    releaseAndSettle();
    EXPECT_TRUE(panel->statusMessage().isEmpty());
    EXPECT_FALSE(panel->verifiedDisc());

    // The new disc's own run. Its table of contents is the first disc's, and so is its database file, whose
    // checksums are not those of the new disc's audio.
    ASSERT_EQ(other.databasePath(), disc.databasePath());
    clickVerify(*panel);
    ASSERT_TRUE(waitUntilIdle(*panel));
    EXPECT_EQ(panel->statusMessage(), "In database but no submissions match your rip");
}

TEST_F(AccurateRipRunCut, AnEjectFromInsideAProgressEventEndsTheRun)
{
    // Ejected from inside the first progress event, while the checksum threads run.
    QObject::connect(panel.data(), &AccurateRipView::stateChanged, panel.data(), [this] {
        if (panel->isLoading() && panel->progressPhase().startsWith("Computing checksums")) {
            panel->setDisc(nullptr);
        }
    });
    clickVerify(*panel);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !panel->isLoading(); }, 30000));
    releaseAndSettle();
    EXPECT_FALSE(panel->isLoading());
    EXPECT_TRUE(panel->statusMessage().isEmpty());
    EXPECT_FALSE(panel->verifiedDisc());
}

TEST_F(AccurateRipRunCut, DestroyingThePanelMidRunWritesNothingIntoIt)
{
    startAndHold();
    delete panel.data();
    EXPECT_TRUE(panel.isNull());
    releaseAndSettle();

    // Destroyed from inside its own progress event, during the checksums.
    auto* second = new AccurateRipView(disc.disc, BuiltInTheme(BuiltInTheme::fallback).theme(), panelEnvironment(*server));
    QPointer<AccurateRipView> guard(second);
    layOut(*second);
    second->show();
    QObject::connect(second, &AccurateRipView::stateChanged, second, [second] {
        if (second->progressPhase().startsWith("Computing checksums")) {
            second->deleteLater();
        }
    });
    clickVerify(*second);
    EXPECT_TRUE(QTest::qWaitFor([&] { return guard.isNull(); }, 30000));
    QTest::qWait(300);
}

