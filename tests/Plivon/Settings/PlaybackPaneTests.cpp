// The Playback pane: stored choices shown, a change stored and taken by the player at once (through the store, the
// only thing the pane writes), opening changing nothing, and the bonus-tracks command on the clipboard.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTest>
#include <QToolButton>

#include <string>
#include <vector>

#include "Plivon/Platform/SettingsStore.h"
#include "Plivon/Settings/PlaybackSettingsView.h"
#include "tests/Plivon/Settings/SettingsTestSupport.h"
#include "tests/support/app/AppTestSupport.h"

using namespace PlivonTest;
using Plivon::PlaybackSettingsView;
using RepeatMode = PlivonKit::AudioDiscPlayer::RepeatMode;

namespace {

// Settings are cleared around each test so stored repeat and bonus choices never carry over.
class PlaybackPane : public ::testing::Test {
protected:
    void SetUp() override { clearAppSettings(); }
    void TearDown() override { clearAppSettings(); }
};

} // namespace

TEST_F(PlaybackPane, ShowsTheStoredChoicesAndNeverThePlayersModes)
{
    // An invalid QVariant means the key is not written at all; shownMode and shownDisable are what
    // the pane must display for that stored state.
    struct Case {
        const char* name;
        QVariant repeatMode; // invalid: absent
        QVariant disableBonusTracks;
        RepeatMode shownMode;
        bool shownDisable;
    };
    // Only the exact texts "Entire Disc" and "Current Track" and a real bool true are read; the
    // lowercase text, "yes", 2 and 1 all fall back to none and false.
    const std::vector<Case> cases{
        {"nothing stored", {}, {}, RepeatMode::none, false},
        {"Entire Disc and true", "Entire Disc", true, RepeatMode::disc, true},
        {"Current Track and false", "Current Track", false, RepeatMode::track, false},
        {"a mode of another case and a text", "entire disc", "yes", RepeatMode::none, false},
        {"a number", 2, 1, RepeatMode::none, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared again per case, because the fixture clears only once for the whole loop.
        clearAppSettings();
        if (c.repeatMode.isValid()) {
            store(Plivon::StoredSettings::repeatModeKey, c.repeatMode);
        }
        if (c.disableBonusTracks.isValid()) {
            store(Plivon::StoredSettings::disableBonusTracksKey, c.disableBonusTracks);
        }
        SettingsHarness harness;
        // Changed from a menu since the launch: the pane shows the stored default all the same, and leaves it.
        harness.player->setRepeatMode(RepeatMode::track);
        // The player is set to the opposite of the expected display, so a pane that read the
        // player instead of the store would fail the checks below.
        harness.player->setBonusTracksDisabled(!c.shownDisable);

        // The pane reads only the settings store; the harness player is never passed in.
        PlaybackSettingsView pane(PlivonTest::settingsStore(), harness.desktop);
        EXPECT_EQ(pane.userSettingsRepeatMode(), c.shownMode);
        EXPECT_TRUE(pane.repeatModeButton(c.shownMode)->isChecked());
        // The argument is the disable value itself, and exactly one of the two buttons must be
        // checked.
        EXPECT_TRUE(pane.bonusTracksButton(c.shownDisable)->isChecked());
        EXPECT_FALSE(pane.bonusTracksButton(!c.shownDisable)->isChecked());
        EXPECT_EQ(harness.player->repeatMode(), RepeatMode::track) << "opening applies nothing";
        EXPECT_EQ(harness.player->bonusTracksDisabled(), !c.shownDisable);
        // An invalid QVariant gives an empty string, so for "nothing stored" the key must still be
        // absent; stored values like 2 must read back unchanged.
        EXPECT_EQ(stored(Plivon::StoredSettings::repeatModeKey).toString(), c.repeatMode.toString())
            << "opening stores nothing";
    }
}

TEST_F(PlaybackPane, AChoiceIsStoredAndReachesThePlayerAtOnce)
{
    SettingsHarness harness;
    PlaybackSettingsView pane(PlivonTest::settingsStore(), harness.desktop);
    // Shown and exposed first so the mouse clicks below reach real, laid-out buttons.
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));

    struct Step {
        RepeatMode mode;
        const char* storedMode;
    };
    // The order starts away from the none default and ends back on none, so each click is a change
    // and the final state sets up the last check.
    for (const Step& step : {Step{RepeatMode::track, "Current Track"}, Step{RepeatMode::disc, "Entire Disc"},
                             Step{RepeatMode::none, "None"}}) {
        SCOPED_TRACE(step.storedMode);
        QAbstractButton* button = pane.repeatModeButton(step.mode);
        // Clicks at the button's centre so the press lands inside its area.
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        EXPECT_EQ(harness.player->repeatMode(), step.mode);
        // The view model only learns of the mode from the player, so this checks that the change
        // travelled past the player.
        EXPECT_EQ(harness.playerVM->repeatMode(), step.mode) << "through the player's report";
        EXPECT_EQ(stored(Plivon::StoredSettings::repeatModeKey).toString(), step.storedMode);
        // Reading back through the store proves the text written above converts back to the same
        // mode.
        EXPECT_EQ(PlivonTest::settingsStore().repeatMode(), step.mode) << "read back as stored";
    }

    // True before false, so each click switches the stored value rather than repeating the
    // default.
    for (const bool disable : {true, false}) {
        SCOPED_TRACE(disable ? "Yes" : "No");
        QAbstractButton* button = pane.bonusTracksButton(disable);
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        EXPECT_EQ(harness.player->bonusTracksDisabled(), disable);
        EXPECT_EQ(harness.playerVM->bonusTracksDisabled(), disable);
        EXPECT_EQ(PlivonTest::settingsStore().disableBonusTracks(), disable);
    }

    // A click on the choice already made changes nothing: the player's mode, set from a menu meanwhile, stays.
    harness.player->setRepeatMode(RepeatMode::disc);
    // None is already the pane's choice from the last step, so this click is not a change and must
    // not overwrite the disc mode set directly on the player.
    QAbstractButton* none = pane.repeatModeButton(RepeatMode::none);
    QTest::mouseClick(none, Qt::LeftButton, {}, none->rect().center());
    EXPECT_EQ(harness.player->repeatMode(), RepeatMode::disc);
}

TEST_F(PlaybackPane, AChoiceIsWrittenToTheStoreAndNowhereElse)
{
    // The pane over a store of its own: what it writes reaches the settings file, but the live objects, which follow
    // another store, hear of nothing.
    SettingsHarness harness;
    // A second store of the pane's own: its writes land in the shared settings, but the player and
    // view model, listening to the other store, are not told.
    Plivon::SettingsStore paneStore;
    PlaybackSettingsView pane(paneStore, harness.desktop);
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));

    QAbstractButton* disc = pane.repeatModeButton(RepeatMode::disc);
    QTest::mouseClick(disc, Qt::LeftButton, {}, disc->rect().center());
    QAbstractButton* disable = pane.bonusTracksButton(true);
    QTest::mouseClick(disable, Qt::LeftButton, {}, disable->rect().center());

    // The shared store sees the new values because both stores read the same settings.
    EXPECT_EQ(PlivonTest::settingsStore().repeatMode(), RepeatMode::disc);
    EXPECT_TRUE(PlivonTest::settingsStore().disableBonusTracks());
    // The live objects keep their starting none and false, showing the pane never calls the player
    // directly.
    EXPECT_EQ(harness.player->repeatMode(), RepeatMode::none);
    EXPECT_FALSE(harness.player->bonusTracksDisabled());
    EXPECT_EQ(harness.playerVM->repeatMode(), RepeatMode::none);
    EXPECT_FALSE(harness.playerVM->bonusTracksDisabled());
}

TEST_F(PlaybackPane, CopiesExactlyTheBonusTracksCommand)
{
    SettingsHarness harness;
    PlaybackSettingsView pane(PlivonTest::settingsStore(), harness.desktop);
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    // The copy button has a tooltip but is checked only by its text here.
    EXPECT_EQ(pane.copyButton()->toolTip(), "Copy");
    QTest::mouseClick(pane.copyButton(), Qt::LeftButton);
    // One click writes the clipboard exactly once, and the text keeps the quotes around the title.
    ASSERT_EQ(harness.desktop.clipboardTexts.size(), 1u);
    EXPECT_EQ(harness.desktop.clipboardTexts[0], QString("BONUSTRACKS \"Optional Title\""));
}
