// The panel in its place, the third tab of the disc card's back: a run keeps going while another tab is shown, a
// new disc resets it, and a disc that cannot be CD-DA takes the panel away in mid-run.

#include <gtest/gtest.h>

#include <QPointer>
#include <QTest>

#include "Plivon/Controls/ThemedButton.h"
#include "Plivon/DiscPanels/DiscInfoBackView.h"
#include "Plivon/Themes/BuiltInTheme.h"
#include "tests/Plivon/DiscPanels/AccurateRipTestSupport.h"
#include "tests/support/app/RecordingDesktopServices.h"

using namespace Plivon;
using namespace PlivonTest;
using Tab = DiscInfoBackView::CustomTab;

namespace {

// A single ten-second file whose description has a 48000 Hz rate, the disc the card treats as
// unable to be CD-DA.
std::shared_ptr<const PlivonKit::AudioDisc> disc48k()
{
    DiscSpec spec;
    spec.fileLengths = {48000 * 10};
    spec.cues = {{0, 0, 1}};
    spec.description.sampleRate = 48000;
    return std::make_shared<const PlivonKit::AudioDisc>(makeDisc(spec));
}

class AccurateRipCard : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The database holds one chunk with v1 signatures for four tracks at confidence 4 each.
        // The gate lets a test hold the verification request at the server until it releases the
        // gate.
        server = serveDatabase(disc.databasePath(),
                               asString(dbarBytes({disc.chunk({{4, disc.v1(0, 0)}, {4, disc.v1(1, 0)},
                                                               {4, disc.v1(2, 0)}, {4, disc.v1(3, 0)}})})),
                               &gate);
        back = std::make_unique<DiscInfoBackView>(disc.disc, BuiltInTheme(BuiltInTheme::fallback).theme(), desktop);
        // The environment must be set before the AccurateRip tab is chosen, so the panel is
        // created with this server's address.
        back->setVerificationEnvironment(panelEnvironment(*server));
        layOut(*back, QSize(720, 640));
        back->setSelectedTab(Tab::accurateRip);
        ASSERT_NE(back->accurateRip(), nullptr);
        ASSERT_EQ(back->visiblePanel(), back->accurateRip());
    }

    void TearDown() override
    {
        // Releases any request still held before the view goes, so a held run is not left waiting
        // on the gate.
        gate.release();
        back.reset();
    }

    void startAndHold()
    {
        QTest::mouseClick(back->accurateRip()->verifyButton(), Qt::LeftButton);
        ASSERT_TRUE(back->accurateRip()->isLoading());
        // Waits up to 30 s for the request to reach the gate, so the run is provably in flight
        // when the test goes on.
        ASSERT_TRUE(QTest::qWaitFor([&] { return gate.entered(); }, 30000));
    }

    GeneratedDisc disc;
    Gate gate;
    std::unique_ptr<LoopbackHTTPSServer> server;
    RecordingDesktopServices desktop;
    std::unique_ptr<DiscInfoBackView> back;
};

} // namespace

TEST_F(AccurateRipCard, TheRunGoesOnWhileAnotherTabIsShown)
{
    EXPECT_EQ(back->accurateRip()->environment().database.serverURL, server->baseURL());
    startAndHold();
    back->setSelectedTab(Tab::inspector);
    // The run is released only after another tab is shown, so it must finish while the panel is
    // hidden.
    gate.release();
    ASSERT_TRUE(waitUntilIdle(*back->accurateRip()));
    back->setSelectedTab(Tab::musicBrainz);
    // Moving through a third tab and back must keep the finished result rather than reset it.
    back->setSelectedTab(Tab::accurateRip);
    EXPECT_EQ(back->accurateRip()->statusMessage(), "Accurately ripped \u2713");
    EXPECT_EQ(back->accurateRip()->verifyButton()->content().title, "Verify again");
}

TEST_F(AccurateRipCard, AnotherCDDADiscResetsThePanelInPlace)
{
    startAndHold();
    AccurateRipView* panel = back->accurateRip();
    GeneratedDisc other(9);
    back->setDisc(other.disc);
    EXPECT_EQ(back->accurateRip(), panel) << "the panel stays, with its state reset";
    EXPECT_EQ(panel->disc(), other.disc);
    EXPECT_FALSE(panel->isLoading());
    gate.release();
    // The 300 ms wait gives the old run's reply time to arrive; the empty status shows it was
    // dropped, not applied to the new disc.
    QTest::qWait(300);
    EXPECT_TRUE(panel->statusMessage().isEmpty());
    EXPECT_FALSE(panel->verifiedDisc());
}

TEST_F(AccurateRipCard, ADiscThatCannotBeCDDATakesThePanelAwayInMidRun)
{
    startAndHold();
    // QPointer turns null when the object is destroyed, so this checks that the panel is deleted,
    // not merely hidden.
    QPointer<AccurateRipView> panel(back->accurateRip());
    back->setDisc(disc48k());
    EXPECT_TRUE(panel.isNull());
    EXPECT_EQ(back->accurateRip(), nullptr);
    gate.release();
    QTest::qWait(300);

    // A CD-DA disc again gets a new panel with the same environment.
    back->setDisc(disc.disc);
    ASSERT_NE(back->accurateRip(), nullptr);
    EXPECT_EQ(back->accurateRip()->environment().database.serverURL, server->baseURL());
    EXPECT_FALSE(back->accurateRip()->isLoading());
}
