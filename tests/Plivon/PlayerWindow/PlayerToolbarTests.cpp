// The toolbar over a real player: it follows every change it shows (disc, transport, modes, flags, theme), its
// buttons drive the player when clicked and do nothing while disabled, the bonus-tracks button follows the disc
// model's validated bonus section, the rate-controls and amplifier buttons are the View menu's toggles, and the
// items keep their places: the logo in the middle, the transport on the leading side, the options on the trailing
// side. Colours are checked in rendered images at pixel ratios 1 and 2.

#include <gtest/gtest.h>

#include <QAction>
#include <QPainter>
#include <QSignalSpy>

#include <cmath>

#include "Plivon/PlayerWindow/ToolbarArtwork.h"
#include "Plivon/Shell/ViewMenu.h"
#include "Plivon/Themes/BuiltInTheme.h"
#include "tests/Plivon/PlayerWindow/ToolbarTestSupport.h"
#include "tests/support/app/AppTestSupport.h"

using namespace PlivonTest;
using Command = Plivon::PlayerActions::Command;
using State = PlivonKit::AudioDiscPlayer::State;
using RepeatMode = PlivonKit::AudioDiscPlayer::RepeatMode;
using TimeDisplayMode = PlivonKit::AudioDisc::TimeDisplayMode;

namespace {

/// The button's icon area in the toolbar's coordinates.
QRectF iconArea(const ToolbarHarness& harness, Command command)
{
    // The button's icon rect is in the button's own coordinates; mapTo turns the button's origin
    // into an offset in the toolbar, even when the button sits inside a group widget. Moving the
    // rect by that offset gives the area that renderWidget images are checked in.
    const Plivon::ToolbarButton& button = harness.button(command);
    return button.iconRect().translated(button.mapTo(&harness.toolbar, QPoint(0, 0)));
}

// Only the player and the view model are driven here, never the toolbar. Every expectation shows
// the toolbar updating itself from their state.
TEST(PlayerToolbar, FollowsTheDiscAndTheTransportState)
{
    ToolbarHarness harness;
    // With no disc, the eject button offers to open one and the transport is disabled.
    EXPECT_EQ(harness.button(Command::eject).content().title, "Open");
    EXPECT_FALSE(harness.button(Command::playPause).isEnabled());

    harness.insert();
    EXPECT_EQ(harness.button(Command::eject).content().title, "Eject");
    EXPECT_EQ(harness.button(Command::eject).toolTip(), "Eject Disc");
    EXPECT_TRUE(harness.button(Command::playPause).isEnabled());
    // A disc that is loaded but stopped enables play/pause but leaves stop disabled.
    EXPECT_FALSE(harness.button(Command::stop).isEnabled());

    // The player is started directly, not through a click, so the new icon and tooltip can only
    // come from the toolbar following the player.
    harness.player->play();
    EXPECT_EQ(harness.button(Command::playPause).content().icon.name, "pause.fill");
    EXPECT_EQ(harness.button(Command::playPause).toolTip(), "Pause");
    EXPECT_TRUE(harness.button(Command::stop).isEnabled());
    // The subdivision buttons are enabled only while playing; the test for clicks shows them
    // disabled again after a stop.
    EXPECT_TRUE(harness.button(Command::nextSubdivision).isEnabled());

    harness.player->togglePause();
    EXPECT_EQ(harness.button(Command::playPause).toolTip(), "Resume Playback");
    // Paused is marked by tinting the play/pause icon with the theme's accent.
    EXPECT_EQ(harness.button(Command::playPause).iconColor(), harness.settings.theme().accentColor);

    // Ejecting through the view model brings back the no-disc state: "Open" with an "Insert Disc"
    // tooltip, a disabled transport and the play symbol.
    harness.playerVM.eject();
    EXPECT_EQ(harness.button(Command::eject).content().title, "Open");
    EXPECT_EQ(harness.button(Command::eject).toolTip(), "Insert Disc");
    EXPECT_FALSE(harness.button(Command::previousTrack).isEnabled());
    EXPECT_EQ(harness.button(Command::playPause).content().icon.name, "play.fill");
}

TEST(PlayerToolbar, ClicksDriveThePlayer)
{
    ToolbarHarness harness;
    // Clicks are made on a shown toolbar here and in the later click tests.
    harness.toolbar.show();

    // Without a disc the transport is disabled: a click does nothing. The eject button asks for the open panel.
    harness.click(Command::playPause);
    // The disabled play/pause button ignores the click, so the player stays stopped.
    EXPECT_EQ(harness.player->state(), State::stopped);
    harness.click(Command::eject);
    // The eject button with no disc only asks for the open panel; the earlier play/pause click
    // recorded nothing.
    EXPECT_EQ(harness.actions.calls, std::vector<std::string>{"openDocument"});

    harness.insert();
    // One button cycles playing, paused and playing again.
    harness.click(Command::playPause);
    EXPECT_EQ(harness.player->state(), State::playing);
    harness.click(Command::playPause);
    EXPECT_EQ(harness.player->state(), State::paused);
    harness.click(Command::playPause);
    EXPECT_EQ(harness.player->state(), State::playing);

    harness.click(Command::nextTrack);
    // Tracks are counted from 0: playback starts on track 0, so one "next" reaches 1.
    EXPECT_EQ(harness.currentTrack(), 1);
    harness.click(Command::nextTrack);
    EXPECT_EQ(harness.currentTrack(), 2);
    harness.click(Command::previousTrack);
    EXPECT_EQ(harness.currentTrack(), 1);

    // The player is placed on subdivision 1 of track 0, so the subdivision steps below can be
    // checked without leaving that track.
    harness.player->playTrack(0, 1, false);
    harness.click(Command::nextSubdivision);
    EXPECT_EQ(harness.player->currentSubdivision(), 2);
    harness.click(Command::previousSubdivision);
    EXPECT_EQ(harness.player->currentSubdivision(), 1);
    // The subdivision steps moved within track 0 and never changed the track.
    EXPECT_EQ(harness.currentTrack(), 0);

    harness.click(Command::stop);
    EXPECT_EQ(harness.player->state(), State::stopped);
    // Stopping disables stop and the subdivision buttons again.
    EXPECT_FALSE(harness.button(Command::stop).isEnabled());
    EXPECT_FALSE(harness.button(Command::nextSubdivision).isEnabled());

    // With a disc loaded, the same eject button unloads it instead of opening a panel.
    harness.click(Command::eject);
    EXPECT_EQ(harness.player->disc(), nullptr);
    EXPECT_EQ(harness.playerVM.loadedDiscID(), std::nullopt);
    // The one recorded call is still the "openDocument" from the start.
    EXPECT_EQ(harness.actions.calls.size(), 1u) << "ejecting asks for no panel";
}

// Each repeat click moves to the next mode, none → track → disc → none. The tooltip names the mode
// the next click will choose.
TEST(PlayerToolbar, RepeatCyclesAndShuffleStoresThePlayersFlag)
{
    ToolbarHarness harness;
    harness.toolbar.show();
    harness.insert();
    struct Step {
        RepeatMode mode;
        const char* symbol;
        const char* help;
    };
    // The steps are listed in click order, starting from the player's initial mode, none.
    for (const Step& step : {Step{RepeatMode::track, "repeat.1", "Repeat Disc"},
                             Step{RepeatMode::disc, "repeat", "Disable Repeat"},
                             Step{RepeatMode::none, "repeat", "Repeat Track"}}) {
        harness.click(Command::cycleRepeatMode);
        // Both the player and the view model must hold the mode the click chose.
        EXPECT_EQ(harness.player->repeatMode(), step.mode);
        EXPECT_EQ(harness.playerVM.repeatMode(), step.mode);
        // Only track repeat uses the "repeat.1" symbol; disc repeat and none share "repeat".
        EXPECT_EQ(harness.button(Command::cycleRepeatMode).content().icon.name, step.symbol);
        EXPECT_EQ(harness.button(Command::cycleRepeatMode).toolTip(), step.help);
    }

    // The spy is attached before the first click, so each of the two toggles below must emit
    // exactly one change.
    QSignalSpy shuffle(&harness.playerVM, &Plivon::PlayerViewModel::shuffleEnabledChanged);
    harness.click(Command::toggleShuffle);
    EXPECT_TRUE(harness.player->shuffle());
    EXPECT_TRUE(harness.playerVM.shuffleEnabled());
    EXPECT_EQ(harness.button(Command::toggleShuffle).toolTip(), "Disable Shuffle");
    // Shuffle on is shown by the accent tint, as pause is.
    EXPECT_EQ(harness.button(Command::toggleShuffle).iconColor(), harness.settings.theme().accentColor);
    harness.click(Command::toggleShuffle);
    EXPECT_FALSE(harness.player->shuffle());
    EXPECT_FALSE(harness.playerVM.shuffleEnabled());
    EXPECT_EQ(shuffle.count(), 2);
}

TEST(PlayerToolbar, TheTimeButtonsSwitchTheDisplaysModeOnlyWhileADiscPlays)
{
    ToolbarHarness harness;
    harness.toolbar.show();
    harness.insert();
    // Stopped, both are disabled: a click changes nothing.
    harness.click(Command::toggleDiscTrackScope);
    EXPECT_EQ(harness.playerVM.timeDisplayMode(), TimeDisplayMode::trackElapsed);

    harness.player->play();
    // The icon shows the current scope, while the tooltip names the scope a click switches to.
    EXPECT_EQ(harness.button(Command::toggleDiscTrackScope).content().icon.name,
              Plivon::ToolbarArtwork::elapsedTimeTrack);
    EXPECT_EQ(harness.button(Command::toggleDiscTrackScope).toolTip(), "Disc Time Mode");
    harness.click(Command::toggleDiscTrackScope);
    EXPECT_EQ(harness.playerVM.timeDisplayMode(), TimeDisplayMode::discElapsed);
    EXPECT_EQ(harness.button(Command::toggleDiscTrackScope).content().icon.name,
              Plivon::ToolbarArtwork::elapsedTimeDisc);
    EXPECT_EQ(harness.button(Command::toggleDiscTrackScope).toolTip(), "Track Time Mode");
    // The countdown button changes only elapsed versus countdown and keeps the disc scope chosen
    // before, which gives disc countdown.
    harness.click(Command::toggleCountdown);
    EXPECT_EQ(harness.playerVM.timeDisplayMode(), TimeDisplayMode::discCountdown);
    EXPECT_EQ(harness.button(Command::toggleCountdown).toolTip(), "Elapsed Time Mode");
    EXPECT_EQ(harness.button(Command::toggleCountdown).iconColor(), harness.settings.theme().accentColor);
}

TEST(PlayerToolbar, TheBonusButtonFollowsTheValidatedBonusSection)
{
    struct Case {
        const char* name;
        // The index written in the disc's BONUSTRACKS line, counted from 0: 3 names the fourth
        // track of the four, and 4 names none.
        std::optional<int64_t> rawIndex;
        bool present;
    };
    // A BONUSTRACKS line after the last track leaves an index that names no track: no bonus section.
    for (const Case& c : {Case{"bonus section from track 4", 3, true}, Case{"index past the last track", 4, false},
                          Case{"negative index", -1, false}, Case{"no release metadata", std::nullopt, false}}) {
        SCOPED_TRACE(c.name);
        ToolbarHarness harness;
        harness.toolbar.show();
        // In every case the button starts hidden, before any disc is inserted.
        EXPECT_TRUE(harness.button(Command::toggleBonusTracks).isHidden()) << "no disc";
        harness.insert(fourTrackDisc(c.rawIndex));
        // The toolbar's bonus-section flag and the button's visibility must both follow the
        // validated section, not the raw index.
        EXPECT_EQ(harness.toolbar.state().hasBonusSection, c.present);
        EXPECT_EQ(harness.button(Command::toggleBonusTracks).isHidden(), !c.present);
        // Ejecting hides the button again, whatever the disc had.
        harness.playerVM.eject();
        EXPECT_TRUE(harness.button(Command::toggleBonusTracks).isHidden());
    }

    ToolbarHarness harness;
    harness.toolbar.show();
    harness.insert();
    // The button is a toggle: the first click disables the bonus tracks, shown by the platform
    // grey, and its tooltip then offers to enable them.
    harness.click(Command::toggleBonusTracks);
    EXPECT_TRUE(harness.player->bonusTracksDisabled());
    EXPECT_EQ(harness.button(Command::toggleBonusTracks).toolTip(), "Enable Bonus Tracks");
    EXPECT_EQ(harness.button(Command::toggleBonusTracks).iconColor(), Plivon::Color::Platform::gray);
    harness.click(Command::toggleBonusTracks);
    EXPECT_FALSE(harness.player->bonusTracksDisabled());
    // Enabling them again brings back the accent tint.
    EXPECT_EQ(harness.button(Command::toggleBonusTracks).iconColor(), harness.settings.theme().accentColor);
}

TEST(PlayerToolbar, RateAndAmplifierButtonsAreTheViewMenusToggles)
{
    ToolbarHarness harness;
    harness.toolbar.show();
    // The menu is built over the same view model and settings as the toolbar, so both read and
    // write one state.
    Plivon::ViewMenu viewMenu(nullptr, harness.playerVM, harness.settings);
    // Counting the menu action's triggers shows that the toolbar click goes through the menu's
    // action and not through a path of its own.
    QSignalSpy rateTriggered(viewMenu.rateControlsAction(), &QAction::triggered);
    harness.click(Command::toggleRateControls);
    EXPECT_EQ(rateTriggered.count(), 1);
    EXPECT_TRUE(harness.playerVM.rateControlsEnabled());
    EXPECT_TRUE(harness.player->rateControlsEnabled());
    // The menu item and the tooltip carry the same text.
    EXPECT_EQ(viewMenu.rateControlsAction()->text(), "Disable Playback Rate Controls");
    EXPECT_EQ(harness.button(Command::toggleRateControls).toolTip(), "Disable Playback Rate Controls");

    harness.click(Command::toggleAmplifier);
    EXPECT_TRUE(harness.playerVM.amplifierEnabled());
    EXPECT_EQ(viewMenu.amplifierAction()->text(), "Disable Amplifier");
    EXPECT_EQ(harness.button(Command::toggleAmplifier).iconColor(), harness.settings.theme().accentColor);

    // The menu's own use is seen by the toolbar.
    viewMenu.amplifierAction()->trigger();
    // Triggering the menu action turns the amplifier back off, and the toolbar's tooltip follows.
    EXPECT_FALSE(harness.playerVM.amplifierEnabled());
    EXPECT_EQ(harness.button(Command::toggleAmplifier).toolTip(), "Enable Amplifier");
}

TEST(PlayerToolbar, ThePauseSymbolTakesTheThemesAccentAndAThemeChangeRecoloursItAtOnce)
{
    // Each ratio gets a fresh harness, so nothing from the first pass carries into the second.
    for (double ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        ToolbarHarness harness;
        harness.settings.setTheme(Plivon::BuiltInTheme(Plivon::BuiltInTheme::amber).theme());
        harness.toolbar.show();
        harness.insert();
        harness.player->play();
        const QRectF pause = iconArea(harness, Command::playPause);
        const QColor gray = Plivon::Color::Platform::gray.toQColor();
        const QColor amber = harness.settings.theme().accentColor.toQColor();
        QImage image = renderWidget(harness.toolbar, ratio);
        // The pixel thresholds scale with ratio squared because an icon covers ratio² as many
        // device pixels: at ratio 2, more than 80 are needed instead of 20.
        EXPECT_GT(countColor(image, pause, gray), 20 * ratio * ratio) << "playing: neutral";
        // While playing, the pause symbol must hold no accent pixel at all.
        EXPECT_EQ(countColor(image, pause, amber), 0);

        harness.player->togglePause();
        image = renderWidget(harness.toolbar, ratio);
        // Once paused, the symbol must be wholly accent with no grey left.
        EXPECT_GT(countColor(image, pause, amber), 20 * ratio * ratio) << "paused: the accent colour";
        EXPECT_EQ(countColor(image, pause, gray), 0);

        // Only the theme changes here; the next render must already use the new accent without
        // re-pausing.
        harness.settings.setTheme(Plivon::BuiltInTheme(Plivon::BuiltInTheme::synthwave).theme());
        const QColor synthwave = harness.settings.theme().accentColor.toQColor();
        // If the two themes shared an accent, the check below would prove nothing, so the test
        // stops there.
        ASSERT_NE(synthwave, amber);
        image = renderWidget(harness.toolbar, ratio);
        EXPECT_GT(countColor(image, pause, synthwave), 20 * ratio * ratio) << "the new theme's accent";
        saveArtifact(image, ratio == 1 ? "toolbar-paused@1x" : "toolbar-paused@2x");

        // Dimmed without a disc: the grey at a quarter of its opacity over the toolbar, never the full grey.
        harness.playerVM.eject();
        image = renderWidget(harness.toolbar, ratio);
        // With no disc the play/pause button is disabled, and its dimmed grey must never match the
        // full grey.
        EXPECT_EQ(countColor(image, iconArea(harness, Command::playPause), gray), 0);
        // The eject button stays enabled without a disc, so the full grey still appears in its
        // icon.
        EXPECT_GT(countColor(image, iconArea(harness, Command::eject), gray), 10 * ratio * ratio);
    }
}

TEST(PlayerToolbar, KeepsTheLogoInTheMiddleTheTransportLeadingAndTheOptionsTrailing)
{
    ToolbarHarness harness;
    harness.toolbar.show();
    harness.insert();
    for (int width : {1280, 1600, 2200}) {
        SCOPED_TRACE(width);
        // processEvents lets the resize and layout run before any geometry is read.
        harness.toolbar.resize(width, Plivon::PlayerToolbar::toolbarHeight);
        QCoreApplication::processEvents();
        EXPECT_EQ(harness.toolbar.height(), Plivon::PlayerToolbar::toolbarHeight);
        // The logo stays centred within a pixel at every width, in both directions.
        EXPECT_NEAR(harness.toolbar.logo()->geometry().center().x(), width / 2.0, 1.0);
        EXPECT_NEAR(harness.toolbar.logo()->geometry().center().y(), Plivon::PlayerToolbar::toolbarHeight / 2.0, 1.0);

        double previousRight = 0;
        // toolbarCommands runs from left to right, so each icon must start to the right of the
        // previous one's right edge. The first icon only has to start right of x = 0.
        for (size_t i = 0; i < Plivon::toolbarCommands.size(); ++i) {
            const Command command = Plivon::toolbarCommands[i];
            SCOPED_TRACE(Plivon::PlayerActions::name(command));
            const QRectF icon = iconArea(harness, command);
            EXPECT_GT(icon.left(), previousRight) << "in toolbar order, without overlap";
            EXPECT_NEAR(icon.center().y(), Plivon::PlayerToolbar::toolbarHeight / 2.0, 1.0);
            previousRight = icon.right();
            // Up to the "Chapters" group.
            const bool leading = i <= 6;
            const QRectF logo = harness.toolbar.logo()->geometry();
            // The first seven commands lie wholly left of the logo, and every later one wholly
            // right of it.
            EXPECT_TRUE(leading ? icon.right() < logo.left() : icon.left() > logo.right());
        }
        const Plivon::ToolbarButton& last = harness.button(Command::toggleAmplifier);
        // Mapping the point (width, 0) gives the amplifier button's right edge; the last button
        // must end exactly edgeInset from the toolbar's right edge.
        EXPECT_EQ(last.mapTo(&harness.toolbar, QPoint(last.width(), 0)).x(),
                  width - Plivon::PlayerToolbar::edgeInset);
    }

    EXPECT_EQ(harness.toolbar.playbackGroup()->accessibleName(), "Playback");
    EXPECT_EQ(harness.toolbar.chaptersGroup()->accessibleName(), "Chapters");
    for (Command command : Plivon::toolbarCommands) {
        const Plivon::ToolbarButton& button = harness.button(command);
        // No button takes keyboard focus, and each one's accessible name is its title.
        EXPECT_EQ(button.focusPolicy(), Qt::NoFocus) << Plivon::PlayerActions::name(command);
        EXPECT_EQ(button.accessibleName(), button.content().title);
    }
    // The transport buttons are children of the two named groups, not of the toolbar itself.
    EXPECT_EQ(harness.button(Command::previousTrack).parentWidget(), harness.toolbar.playbackGroup());
    EXPECT_EQ(harness.button(Command::nextSubdivision).parentWidget(), harness.toolbar.chaptersGroup());
    // Play/pause and repeat have widths of their own.
    EXPECT_EQ(harness.button(Command::playPause).width(),
              static_cast<int>(std::ceil(24 + 2 * Plivon::ToolbarButton::margin())));
    EXPECT_EQ(harness.button(Command::cycleRepeatMode).width(),
              static_cast<int>(std::ceil(32 + 2 * Plivon::ToolbarButton::margin())));
}

TEST(ToolbarArtwork, DrawsTheLogoAndTheTwoTimeModeImagesAtTheirSizes)
{
    using namespace Plivon::ToolbarArtwork;
    // The logo's natural size is not a whole number of units wide: 80.5 by 14.
    EXPECT_NEAR(naturalSize(logo).width(), 80.5, 0.1);
    EXPECT_EQ(naturalSize(logo).height(), 14);
    // Each outline must lie inside its natural size, with 0.01 of tolerance for rounding.
    for (std::string_view name : {logo, elapsedTimeDisc, elapsedTimeTrack}) {
        EXPECT_TRUE(exists(name));
        const QRectF bounds = outline(name).boundingRect();
        EXPECT_GE(bounds.left(), -0.01) << name;
        EXPECT_GE(bounds.top(), -0.01) << name;
        EXPECT_LE(bounds.right(), naturalSize(name).width() + 0.01) << name;
        EXPECT_LE(bounds.bottom(), naturalSize(name).height() + 0.01) << name;
    }
    // Unknown names do not exist and give an empty outline.
    EXPECT_FALSE(exists("LOGO2"));
    EXPECT_TRUE(outline("nothing").isEmpty());

    // Drawn in one colour, scaled to fit and centred; the disc and track images differ.
    for (double ratio : {1.0, 2.0}) {
        // The canvas is 44 by 44 logical units and 44·ratio device pixels on each side.
        QImage disc(QSize(44, 44) * ratio, QImage::Format_ARGB32_Premultiplied);
        disc.setDevicePixelRatio(ratio);
        // QImage shares its data until it is written, so filling each image below gives two
        // separate canvases.
        QImage track = disc;
        for (auto [image, name] : {std::pair{&disc, elapsedTimeDisc}, std::pair{&track, elapsedTimeTrack}}) {
            image->fill(Qt::transparent);
            QPainter painter(image);
            // Each image is painted into a 44 by 22 band centred vertically, from y = 11 to y =
            // 33.
            paint(painter, name, QRectF(0, 11, 44, 22), Plivon::Color::white);
        }
        EXPECT_NE(disc, track);
        EXPECT_EQ(pixelAt(disc, QPointF(22, 22)), QColor(Qt::white)) << "the hub";
        // Fitted to the band's height of 22 and centred, the image leaves x = 5 and y = 5
        // transparent.
        EXPECT_EQ(pixelAt(disc, QPointF(5, 22)).alpha(), 0) << "fitted to the height, centred";
        EXPECT_EQ(pixelAt(disc, QPointF(22, 5)).alpha(), 0);
        const QRectF all(0, 0, 44, 44);
        // A tolerance of 0 counts only exact white, so this compares how much of each image is
        // drawn.
        EXPECT_GT(countColor(disc, all, Qt::white, 0), countColor(track, all, Qt::white, 0))
            << "three quarters swept against part of one track";
    }
}

} // namespace
