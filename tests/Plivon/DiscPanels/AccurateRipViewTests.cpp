// The panel without a network: its mappings of progress events, verdicts and standard-output lines, and its states
// driven through applyProgress / applyVerification / applyFailure and a change of disc.

#include <gtest/gtest.h>

#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include "Plivon/Controls/TabularViewWidget.h"
#include "Plivon/Controls/ThemedButton.h"
#include "Plivon/DiscPanels/AccurateRipView.h"
#include "Plivon/DiscPanels/PanelText.h"
#include "Plivon/Platform/QtMainExecutor.h"
#include "Plivon/Themes/BuiltInTheme.h"
#include "tests/Plivon/DiscPanels/AccurateRipTestSupport.h"
#include "tests/support/AccurateRipPrinters.h"
#include "tests/support/app/AppTestSupport.h"

using namespace Plivon;
using namespace PlivonTest;
using PlivonKit::AccurateRip::Confidence;
using PlivonKit::AccurateRip::OffsetMatch;
using PlivonKit::AccurateRip::Signature;
using PlivonKit::AccurateRip::TrackMatch;
using PlivonKit::AccurateRip::VerifiedDisc;
using PlivonKit::AccurateRip::VerifyProgress;
using Status = VerifiedDisc::Status;

namespace {

/// A disc assembled without files: enough for the panel, which reads nothing until a run starts.
std::shared_ptr<const PlivonKit::AudioDisc> modelDisc()
{
    // Two files of 20 and 30 sectors (588 frames each), with the second cue at frame 11760,
    // exactly where the first file ends, so cue positions and file lengths agree.
    DiscSpec spec;
    spec.fileLengths = {20 * 588, 30 * 588};
    spec.cues = {{0, 0, 1}, {20 * 588, 1, 1}};
    return std::make_shared<const PlivonKit::AudioDisc>(makeDisc(spec));
}

// Only the GUI executor is set. Tests using it feed results straight into applyProgress,
// applyVerification and applyFailure, and never start a run with a disc, so no database is
// reached.
AccurateRipView::Environment offlineEnvironment()
{
    AccurateRipView::Environment environment;
    environment.mainExecutor = std::make_shared<QtMainExecutor>();
    return environment;
}

/// Every track of `tracks` matched at each offset, with confidence 2 + 1 at 0 and 1 elsewhere.
VerifiedDisc matchedAt(int64_t tracks, std::vector<int64_t> offsets)
{
    // Canonical signatures are 0xA000+i and 0xB000+i, and every match signature is 0xC000+i with
    // v2 zero. These distinct values let a test tell which one a table cell shows.
    VerifiedDisc verified;
    verified.trackCount = tracks;
    verified.databaseFound = true;
    for (int64_t i = 0; i < tracks; ++i) {
        verified.canonicalSignatures.push_back({uint32_t(0xA000 + i), uint32_t(0xB000 + i)});
    }
    // One OffsetMatch per requested offset, kept in the given order, each covering every track.
    for (int64_t offset : offsets) {
        OffsetMatch match{offset, {}};
        for (int64_t i = 0; i < tracks; ++i) {
            // Offset 0 gets Confidence{2, 1}, which adds up to 3 per track in the totals. Any
            // other offset gets {1, 0}, so 1 per track. For example, three tracks at 0 give 9.
            match.trackMatches.push_back(
                {i, Signature{uint32_t(0xC000 + i), 0}, offset == 0 ? Confidence{2, 1} : Confidence{1, 0}});
        }
        verified.matches.push_back(match);
    }
    return verified;
}

} // namespace

TEST(AccurateRipPanelTexts, ProgressEvents)
{
    // Checksum progress fills 0 to 0.8 in proportion to tracks done. Fetching and matching sit at
    // fixed steps above that.
    struct Case {
        VerifyProgress event;
        double fraction;
        const char* phase;
    };
    const Case cases[] = {
        {VerifyProgress::computingChecksums(0, 12), 0, "Computing checksums (0/12)"},
        {VerifyProgress::computingChecksums(5, 10), 0.4, "Computing checksums (5/10)"},
        {VerifyProgress::computingChecksums(12, 12), 0.8, "Computing checksums (12/12)"},
        {VerifyProgress::computingChecksums(1, 3), 1.0 / 3.0 * 0.8, "Computing checksums (1/3)"},
        // No tracks: no division by zero.
        {VerifyProgress::computingChecksums(0, 0), 0, "Computing checksums (0/0)"},
        {VerifyProgress::fetchingDatabase(), 0.85, "Fetching database"},
        {VerifyProgress::matchingSubmissions(), 0.95, "Matching submissions"},
    };
    for (const Case& c : cases) {
        const auto display = AccurateRipView::progressDisplay(c.event);
        EXPECT_DOUBLE_EQ(display.fraction, c.fraction) << c.phase;
        EXPECT_EQ(display.phase, QString::fromUtf8(c.phase));
    }
}

TEST(AccurateRipPanelTexts, VerdictOfEachStatus)
{
    struct Case {
        Status status;
        const char* message;
        Color color;
    };
    const Case cases[] = {
        {Status::accuratelyRipped(), "Accurately ripped \u2713", Color::LED::green},
        {Status::accuratelyRippedWithOffset(6), "Accurately ripped (drive offset 6)", Color::LED::green},
        {Status::accuratelyRippedWithOffset(-12), "Accurately ripped (drive offset -12)", Color::LED::green},
        {Status::someTracksMissing({2, 6}), "Tracks 3, 7 couldn't be verified", Color::LED::red},
        {Status::someTracksMissing({0}), "Tracks 1 couldn't be verified", Color::LED::red},
        {Status::notInDatabase(), "Disc not in AccurateRip database", Color::LED::blue},
        {Status::noMatches(), "In database but no submissions match your rip", Color::LED::amber},
        {Status::partialMatch(), "Partial match \u2014 some tracks at different offsets", Color::LED::amber},
    };
    for (const Case& c : cases) {
        // Track indices in someTracksMissing are zero-based and the message shows them one-based,
        // so {2, 6} reads "Tracks 3, 7".
        EXPECT_EQ(AccurateRipView::verdict(c.status), (AccurateRipView::Verdict{QString::fromUtf8(c.message), c.color}))
            << c.message;
    }
    // The LED colours, exactly.
    EXPECT_EQ(Color::LED::green, Color(0.2, 1.0, 0.2));
    // The channels are compared as fractions of 255, so a change to any LED constant shows up here
    // rather than only in rendered pixels.
    EXPECT_EQ(Color::LED::red, Color(1.0, 26 / 255.0, 26 / 255.0));
    EXPECT_EQ(Color::LED::amber, Color(1.0, 170 / 255.0, 0));
    EXPECT_EQ(Color::LED::blue, Color(63 / 255.0, 169 / 255.0, 245 / 255.0));
}

TEST(AccurateRipPanelTexts, StandardOutputLines)
{
    // Best match: the largest total confidence (offset 0: 3 tracks × 3 = 9).
    EXPECT_EQ(AccurateRipView::diagnosticLines(matchedAt(3, {-12, 0, 6, 30})),
              (std::vector<std::string>{"Best offset: 0 (total confidence: 9)", "Alternative offsets: [6, -12, 30]"}));
    EXPECT_EQ(AccurateRipView::diagnosticLines(matchedAt(2, {0})),
              (std::vector<std::string>{"Best offset: 0 (total confidence: 6)", "Alternative offsets: []"}));
    // A non-zero best offset still appears in the alternatives: four tracks × 1 gives 4, and -6 is
    // listed in both lines.
    EXPECT_EQ(AccurateRipView::diagnosticLines(matchedAt(4, {-6})),
              (std::vector<std::string>{"Best offset: -6 (total confidence: 4)", "Alternative offsets: [-6]"}));
    // No match: no best offset.
    VerifiedDisc absent;
    // A default VerifiedDisc has no matches, so no best-offset line is printed, only an empty
    // alternatives list.
    absent.trackCount = 2;
    EXPECT_EQ(AccurateRipView::diagnosticLines(absent), (std::vector<std::string>{"Alternative offsets: []"}));
}

class AccurateRipPanel : public ::testing::Test {
protected:
    // layOut shows the panel off screen before each test, so visibility checks hold without a
    // window appearing.
    void SetUp() override
    {
        theme = BuiltInTheme(BuiltInTheme::fallback).theme();
        panel = std::make_unique<AccurateRipView>(modelDisc(), theme, offlineEnvironment());
        layOut(*panel);
    }

    QString buttonTitle() const { return panel->verifyButton()->content().title; }

    /// The result as a finished run gives it (the panel must be loading for a run's events, not for these).
    void finish(const VerifiedDisc& result)
    {
        // applyVerification prints the diagnostic lines to standard output, which is captured
        // here. The second layout lets the tables' visibility and geometry follow the new result
        // before a test measures them.
        testing::internal::CaptureStdout();
        panel->applyVerification(result);
        output = testing::internal::GetCapturedStdout();
        layOut(*panel);
    }

    Theme theme;
    std::unique_ptr<AccurateRipView> panel;
    std::string output;
};

TEST_F(AccurateRipPanel, StartsIdleWithTheVerifyButton)
{
    EXPECT_FALSE(panel->isLoading());
    EXPECT_EQ(buttonTitle(), "Verify against AccurateRip");
    EXPECT_EQ(panel->verifyButton()->controlSize(), ThemeControlSize::small);
    EXPECT_TRUE(panel->statusMessage().isEmpty());
    EXPECT_EQ(panel->statusColor(), Color::Platform::secondaryLabel);
    EXPECT_FALSE(panel->verifiedDisc());
    EXPECT_EQ(panel->altARData(), AccurateRipView::ARData::confidence);
    EXPECT_EQ(panel->progressFraction(), 0);
    EXPECT_TRUE(panel->progressPhase().isEmpty());
    // No run has started yet, so the counter is still at its initial value.
    EXPECT_EQ(panel->runNumber(), 0u);
    EXPECT_FALSE(panel->verifyButton()->isHidden());
    EXPECT_TRUE(panel->progressBlock()->isHidden());
    EXPECT_FALSE(panel->statusLine()->isVisibleTo(panel.get()));
    EXPECT_TRUE(panel->summaryTableWidget()->isHidden() || !panel->summaryTableWidget()->isVisibleTo(panel.get()));
    // Without an executor of its owner's the panel posts through one of its own; the database is the public one.
    AccurateRipView standalone(modelDisc(), theme, {});
    EXPECT_TRUE(standalone.environment().mainExecutor);
    EXPECT_EQ(standalone.environment().database.serverURL, "https://www.accuraterip.com");
}

TEST_F(AccurateRipPanel, ResultWithOnlyOffsetZeroShowsTheSummaryAlone)
{
    // With offset 0 alone there are no alternatives, so both the alternative table and its picker
    // stay hidden.
    finish(matchedAt(3, {0}));
    EXPECT_FALSE(panel->isLoading());
    EXPECT_EQ(panel->statusMessage(), "Accurately ripped \u2713");
    EXPECT_EQ(panel->statusColor(), Color::LED::green);
    EXPECT_EQ(buttonTitle(), "Verify again");
    EXPECT_TRUE(panel->summaryTableWidget()->isVisibleTo(panel.get()));
    EXPECT_EQ(panel->summaryTableWidget()->table().data().size(), 3u);
    EXPECT_FALSE(panel->alternativeTableWidget()->isVisibleTo(panel.get()));
    EXPECT_FALSE(panel->altDataPicker()->isVisibleTo(panel.get()));
    EXPECT_EQ(output, "Best offset: 0 (total confidence: 9)\nAlternative offsets: []\n");
    // The verdict stands above the Summary table.
    EXPECT_LT(rectIn(*panel->statusLine(), *panel).bottom(), rectIn(*panel->summaryTableWidget(), *panel).top());
}

TEST_F(AccurateRipPanel, AlternativeOffsetsGetTheirTableAndPicker)
{
    // Three non-zero offsets here give the alternative table four columns. Its first data cell
    // shows confidence 1 from the {1, 0} of a non-zero offset.
    finish(matchedAt(2, {0, 30, -12, 6}));
    ASSERT_TRUE(panel->alternativeTableWidget()->isVisibleTo(panel.get()));
    EXPECT_EQ(panel->alternativeTableWidget()->table().columnCount(), 4);
    EXPECT_EQ(panel->alternativeTableWidget()->table().data()[0][1].value, "1");
    auto* picker = panel->altDataPicker();
    ASSERT_EQ(picker->options().size(), 2u);
    EXPECT_EQ(picker->options()[0].label, "Confidence");
    EXPECT_EQ(picker->options()[1].label, "Signature");
    EXPECT_EQ(picker->controlSize(), ThemeControlSize::mini);

    // Pressing "Signature" switches only the alternative table's cells.
    panel->show();
    QSignalSpy changes(panel.get(), &AccurateRipView::stateChanged);
    // Segment frames are in the picker's row coordinates, so they are shifted by rowOrigin before
    // the click point is taken.
    const auto segment = picker->segments()[1].frame.translated(picker->rowOrigin()).center().toPoint();
    QTest::mouseClick(picker, Qt::LeftButton, Qt::NoModifier, segment);
    EXPECT_EQ(panel->altARData(), AccurateRipView::ARData::signature);
    // Exactly one stateChanged is expected for the switch.
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(panel->alternativeTableWidget()->table().data()[0][1].value, "0000C000");
    // Track 0's match signature 0xC000 is printed as eight uppercase hex digits in both tables.
    EXPECT_EQ(panel->summaryTableWidget()->table().data()[0][1].value, "0000C000");
    EXPECT_EQ(picker->selection(), AccurateRipView::ARData::signature);
}

TEST_F(AccurateRipPanel, FailureIsOneRedLineAndTheFirstButtonAgain)
{
    // The panel adds the "Verification failed: " prefix to whatever description it receives.
    panel->applyFailure("timedOut");
    layOut(*panel);
    EXPECT_EQ(panel->statusMessage(), "Verification failed: timedOut");
    EXPECT_EQ(panel->statusColor(), Color::Platform::red);
    EXPECT_FALSE(panel->verifiedDisc());
    EXPECT_EQ(buttonTitle(), "Verify against AccurateRip");
    EXPECT_TRUE(panel->statusLine()->isVisibleTo(panel.get()));
    EXPECT_FALSE(panel->summaryTableWidget()->isVisibleTo(panel.get()));
}

TEST_F(AccurateRipPanel, ALongLineWrapsInsideThePanel)
{
    // A transfer library's message can be far wider than the card: it breaks into lines that all stay in view,
    // instead of running off the right edge behind a sideways scroll bar. The same for a verdict over a table.
    const QString description = QStringLiteral("Failed to connect to a.very.long.host.name.example port 443 after "
                                               "10001 ms: Could not connect to server because of a long reason");
    // Joining the wrapped lines with single spaces must rebuild the message, so breaks fall only
    // at spaces. The line must also be at least two line heights tall, end inside the viewport,
    // and leave no horizontal scroll range.
    const auto fitsInView = [&](const char* what) {
        layOut(*panel, QSize(720, 500));
        const auto* line = static_cast<const PanelText*>(panel->statusLine());
        EXPECT_GT(line->lines().size(), 1u) << what;
        QString joined;
        for (const QString& part : line->lines()) {
            joined += (joined.isEmpty() ? QString() : QStringLiteral(" ")) + part;
        }
        EXPECT_EQ(joined, panel->statusMessage()) << what;
        const QRect inViewport = rectIn(*line, *panel->resultArea()->viewport());
        EXPECT_LE(inViewport.right(), panel->resultArea()->viewport()->width()) << what;
        EXPECT_GE(inViewport.height(), 2 * int(PanelTextLines::lineHeight(line->textFont()))) << what;
        EXPECT_EQ(panel->resultArea()->horizontalScrollBar()->maximum(), 0) << what;
    };
    panel->applyFailure(description);
    fitsInView("failure");

    // Removing the even indices 0 to 38 leaves 20 of the 40 tracks unmatched. The verdict then
    // lists them one-based as "Tracks 1, 3, 5, …", which is long enough to wrap.
    VerifiedDisc missing = matchedAt(40, {0});
    for (int64_t track = 0; track < 40; track += 2) {
        std::erase_if(missing.matches[0].trackMatches, [&](const TrackMatch& m) { return m.trackIndex == track; });
    }
    finish(missing);
    ASSERT_TRUE(panel->statusMessage().startsWith("Tracks 1, 3, 5,"));
    fitsInView("verdict");
}

TEST_F(AccurateRipPanel, ProgressReplacesTheButtonWhileLoading)
{
    // 5 of 10 tracks maps to 0.5 × 0.8 = 0.4.
    panel->applyProgress(VerifyProgress::computingChecksums(5, 10));
    EXPECT_DOUBLE_EQ(panel->progressFraction(), 0.4);
    EXPECT_EQ(panel->progressPhase(), "Computing checksums (5/10)");
    panel->applyProgress(VerifyProgress::fetchingDatabase());
    EXPECT_DOUBLE_EQ(panel->progressFraction(), 0.85);
    EXPECT_EQ(panel->progressPhase(), "Fetching database");
}

TEST_F(AccurateRipPanel, ANewDiscClearsTheResultAndScrollsToTheTop)
{
    // Twelve rows plus an alternative table overflow a 300-pixel-high panel, so the scroll bar
    // gets a range to reset.
    finish(matchedAt(12, {0, 6}));
    panel->setAltARData(AccurateRipView::ARData::signature);
    panel->resize(640, 300);
    layOut(*panel, QSize(640, 300));
    QScrollBar* scroll = panel->resultArea()->verticalScrollBar();
    ASSERT_GT(scroll->maximum(), 0) << "the tables are taller than the panel";
    scroll->setValue(scroll->maximum());

    // The same disc again (a re-insertion) changes nothing.
    const uint64_t run = panel->runNumber();
    // A copy of the current disc keeps the result and the run number unchanged.
    panel->setDisc(std::make_shared<const PlivonKit::AudioDisc>(*panel->disc()));
    EXPECT_TRUE(panel->verifiedDisc());
    EXPECT_EQ(panel->runNumber(), run);

    QSignalSpy changes(panel.get(), &AccurateRipView::stateChanged);
    // A separately built disc, even from the same spec, resets everything with a single
    // stateChanged: the verdict, the picker, the button title, the scroll position, and a larger
    // run number.
    panel->setDisc(modelDisc());
    EXPECT_EQ(changes.count(), 1);
    EXPECT_FALSE(panel->verifiedDisc());
    EXPECT_TRUE(panel->statusMessage().isEmpty());
    EXPECT_EQ(panel->statusColor(), Color::Platform::secondaryLabel);
    EXPECT_EQ(panel->altARData(), AccurateRipView::ARData::confidence);
    EXPECT_EQ(panel->altDataPicker()->selection(), AccurateRipView::ARData::confidence);
    EXPECT_EQ(buttonTitle(), "Verify against AccurateRip");
    EXPECT_EQ(scroll->value(), 0);
    EXPECT_GT(panel->runNumber(), run);

    // Ejected: the same.
    finish(matchedAt(1, {0}));
    // Ejecting clears the result just as a new disc does.
    panel->setDisc(nullptr);
    EXPECT_FALSE(panel->verifiedDisc());
    // Without a disc the button does nothing.
    panel->startVerification();
    EXPECT_FALSE(panel->isLoading());
}

TEST_F(AccurateRipPanel, VerdictColoursAsDrawnAtBothRatios)
{
    struct Case {
        VerifiedDisc result;
        Color color;
    };
    // A default result is not in the database, which gives the blue verdict.
    VerifiedDisc absent;
    absent.trackCount = 2;
    const Case cases[] = {{matchedAt(2, {0}), Color::LED::green}, {absent, Color::LED::blue}};
    for (const Case& c : cases) {
        finish(c.result);
        for (qreal ratio : {1.0, 2.0}) {
            const QImage image = renderWidget(*panel, ratio);
            const QRect line = rectIn(*panel->statusLine(), *panel);
            EXPECT_GT(pixelsNear(image, line, c.color), 10) << "ratio " << ratio;
            // The verdict line must contain no red pixels, so a verdict drawn in the failure
            // colour would fail here.
            EXPECT_EQ(pixelsNear(image, line, Color::Platform::red), 0);
        }
    }
    // After a failure the same line must turn red at both ratios.
    panel->applyFailure("noOnlineID");
    layOut(*panel);
    for (qreal ratio : {1.0, 2.0}) {
        const QImage image = renderWidget(*panel, ratio);
        EXPECT_GT(pixelsNear(image, rectIn(*panel->statusLine(), *panel), Color::Platform::red), 10);
    }
}
