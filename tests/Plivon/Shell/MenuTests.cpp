// The Playback and View menus in the real main window: their items, titles and key equivalents in order; a table of
// key presses on the window, each checked by what it did to the player; the titles that follow the state they
// describe, whoever changed it (the Playback menu, the toolbar, the keyboard); the font and theme choices; and menu
// bars without a "View", "Playback" or "Window" menu.

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <string>
#include <vector>

#include "Plivon/PlayerWindow/PlayerToolbar.h"
#include "Plivon/PlayerWindow/PlayerView.h"
#include "Plivon/PlayerWindow/ToolbarButton.h"
#include "Plivon/Shell/MainMenu.h"
#include "Plivon/Shell/PlaybackMenu.h"
#include "Plivon/Shell/ViewMenu.h"
#include "Plivon/ViewModel/PlayerViewModel.h"
#include "Plivon/ViewModel/UserSettings.h"
#include "tests/Plivon/Shell/ShellTestSupport.h"
#include "tests/support/app/AppTestSupport.h"

using namespace PlivonTest;
using Plivon::MainMenu;
using State = PlivonKit::AudioDiscPlayer::State;

namespace {

// Frames in one second of the test audio. Every position below is a multiple of it, so track one's
// second index, at five seconds, lies at 5 * 44100 = 220500 frames.
constexpr int64_t secondFrames = 44100;

/// Three tracks of ten seconds; the first has a second index after five seconds.
std::filesystem::path writeThreeTrackDisc(const TempDir& dir)
{
    // Thirty seconds of audio, 30 * 44100 = 1,323,000 frames, covers the three ten-second tracks
    // exactly. The cue times are minutes:seconds:frames, so 00:10:00 starts track two at 441000
    // frames and 00:20:00 starts track three at 882000 frames.
    writeSparseWave(dir, "audio.wav", 30 * secondFrames);
    // The sheet is written into the same temporary folder as audio.wav, and its FILE line names
    // that file. Track one's INDEX 02 at 00:05:00 gives it a second subdivision, which is the one
    // Alt+Right reaches in the key table.
    return dir.write("Three.cue", "TITLE \"Three\"\n"
                                  "FILE \"audio.wav\" WAVE\n"
                                  "  TRACK 01 AUDIO\n"
                                  "    INDEX 01 00:00:00\n"
                                  "    INDEX 02 00:05:00\n"
                                  "  TRACK 02 AUDIO\n"
                                  "    INDEX 01 00:10:00\n"
                                  "  TRACK 03 AUDIO\n"
                                  "    INDEX 01 00:20:00\n");
}

// Each test gets a launched application whose disc player window is active and holds no disc;
// tests that need a disc call openDisc. Members are destroyed in reverse order, so the harness
// goes before the temporary folder that holds the disc files.
class Menus : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Stored settings are cleared before launch, so the toggles, font and theme start from
        // their defaults. The title and check-mark assertions below depend on those defaults.
        clearAppSettings();
        // Launching builds the main window and its menus, and only after that is discPlayerWindow
        // read. A null window makes SetUp fail fatally, which keeps the test body from running.
        shell.delegate->applicationDidFinishLaunching();
        window = shell.delegate->discPlayerWindow();
        ASSERT_NE(window, nullptr);
        // Window-context shortcuts in Qt fire only in the active window. The key clicks in the
        // tests therefore need the window activated and confirmed active first.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }
    // Settings are cleared again, so nothing this test stored reaches the next one.
    void TearDown() override { clearAppSettings(); }

    void openDisc()
    {
        // The disc is built off the GUI thread, and deliverDiscs runs its posted result, so the
        // disc is inserted before the checks run.
        shell.delegate->openDiscURL(urlOf(writeThreeTrackDisc(dir)));
        ASSERT_TRUE(shell.deliverDiscs());
        // This checks that the built disc was actually inserted into the player, not only that a
        // build finished.
        ASSERT_NE(shell.player->disc(), nullptr);
    }

    /// The items of a menu as "title|keys" lines, "-" for a separator, "title >" for a submenu.
    static std::vector<std::string> items(const QMenu& menu)
    {
        // Produces one string per action, in menu order. A separator gives "-", a submenu item
        // gives "title >", and any other item gives its title, "|" and its key in PortableText
        // form, such as "PgUp" or "Alt+Left". That form reads the same on every platform, and an
        // item without a key ends in "|".
        std::vector<std::string> lines;
        for (const QAction* action : menu.actions()) {
            if (action->isSeparator()) {
                lines.push_back("-");
            } else if (action->menu() != nullptr) {
                lines.push_back(action->text().toStdString() + " >");
            } else {
                lines.push_back(action->text().toStdString() + "|" +
                                action->shortcut().toString(QKeySequence::PortableText).toStdString());
            }
        }
        return lines;
    }

    // The pointer from menuTitled is dereferenced as it comes, so the window's menu bar must have
    // a menu with this title.
    QMenu& menu(const char* title) const { return *MainMenu::menuTitled(*window->menuBar(), title); }
    // These are the delegate's own menu objects, reached through the harness: the actions the
    // tests trigger and the titles they read.
    Plivon::PlaybackMenu& playback() const { return *shell.delegate->playbackMenu(); }
    Plivon::ViewMenu& view() const { return *shell.delegate->viewMenu(); }
    Plivon::PlayerViewModel& playerVM() const { return shell.delegate->playerViewModel(); }
    PlivonKit::AudioDiscPlayer& player() const { return *shell.player; }

    // Maps the player's current cue index to the track it belongs to. The index selects an entry
    // in the disc's cue list, and that entry's trackIndex is returned; as the checks show, track
    // one is 0. It needs a loaded disc and a non-negative cue index.
    int64_t currentTrack() const
    {
        return player().disc()->cues()[static_cast<size_t>(player().currentCueIndex())].trackIndex;
    }

    TempDir dir;
    ShellHarness shell;
    Plivon::MainWindow* window = nullptr;
};

// The window opened in SetUp has no disc, so these titles are the ones for a stopped, empty
// player. The seventeen entries form four groups split by three separators: transport, track
// moves, speed and volume.
TEST_F(Menus, ThePlaybackMenuHasEveryCommandWithItsKey)
{
    EXPECT_EQ(items(menu("Playback")), (std::vector<std::string>{
                                           "Play|Space",
                                           "Eject|Del",
                                           "-",
                                           "Previous Track|Left",
                                           "Next Track|Right",
                                           "Previous Track Subdivision|Alt+Left",
                                           "Next Track Subdivision|Alt+Right",
                                           "-",
                                           "Increase Speed (+0.01)|PgUp",
                                           "Increase Speed (+0.05)|Alt+PgUp",
                                           "Decrease Speed (-0.01)|PgDown",
                                           "Decrease Speed (-0.05)|Alt+PgDown",
                                           "Reset Speed|Home",
                                           "-",
                                           "Increase Volume|.",
                                           "Decrease Volume|,",
                                           "Mute|M",
                                       }));
    // Every item is enabled even with no disc loaded. A command with nothing to act on just does
    // nothing, as the last key step below shows for Space.
    for (const QAction* action : menu("Playback").actions()) {
        EXPECT_TRUE(action->isEnabled()) << action->text().toStdString();
    }
    // Just before the Window menu.
    std::vector<QString> titles;
    // Reads the menu bar's top-level titles in order. Playback sits between View and Window.
    for (QAction* action : window->menuBar()->actions()) {
        titles.push_back(action->text());
    }
    EXPECT_EQ(titles, (std::vector<QString>{"Plivon", "File", "View", "Playback", "Window"}));
}

// The menu holds the two toggles, the font and theme submenus, then a separator and the
// full-screen item. With settings cleared both toggles are off, so both titles start with
// "Enable".
TEST_F(Menus, TheViewMenuHasTheTogglesAndTheChoicesBeforeFullScreen)
{
    EXPECT_EQ(items(menu("View")), (std::vector<std::string>{
                                       "Enable Amplifier|Ctrl+Shift+A",
                                       "Enable Playback Rate Controls|Ctrl+Shift+P",
                                       "Dot-Matrix Display Font >",
                                       "Theme >",
                                       "-",
                                       "Enter Full Screen|F11",
                                   }));
    // Both toggle items carry an icon.
    EXPECT_FALSE(view().amplifierAction()->icon().isNull());
    EXPECT_FALSE(view().rateControlsAction()->icon().isNull());

    // These are assertions rather than expectations so that the indexed reads below stay in range:
    // 23 font items and 35 theme items, with the fourth theme read at index 3.
    ASSERT_EQ(view().fontMenu()->actions().size(), 23);
    ASSERT_EQ(view().themeMenu()->actions().size(), 35);
    EXPECT_EQ(view().fontMenu()->actions().front()->text(), "Amstrad PC");
    EXPECT_EQ(view().themeMenu()->actions()[3]->text(), "Apple ][");
    EXPECT_EQ(view().themeMenu()->actions().back()->text(), "Winamp");
    // The current choices are checked.
    auto checked = [](const QMenu* menu) {
        std::vector<std::string> texts;
        for (const QAction* action : menu->actions()) {
            if (action->isChecked()) {
                texts.push_back(action->text().toStdString());
            }
        }
        return texts;
    };
    // The expected font comes from the settings' current family and its display name, not from a
    // fixed title, so the check holds whatever the default family is.
    const std::string_view font = shell.delegate->userSettings().dotFontFamily().displayName();
    EXPECT_EQ(checked(view().fontMenu()), std::vector<std::string>{std::string(font)});
    // The theme, by contrast, is compared with a fixed title: the default that follows from the
    // cleared settings.
    EXPECT_EQ(checked(view().themeMenu()), std::vector<std::string>{"Zovoz Idarovev Ozu"});
}

// The steps form one ordered sequence, not independent cases: each starts from the state the
// earlier steps left. Space from stopped plays track 0. Right twice reaches track 2, and Left
// twice returns to the start of track 0. From there Alt+Right jumps to INDEX 02 at 5 * 44100
// frames, subdivision 2, and Alt+Left returns to subdivision 1 at frame 0 without stopping
// playback.
TEST_F(Menus, EveryKeyEquivalentMakesItsPlayerCall)
{
    openDisc();
    Plivon::ViewMenu& viewMenu = view();
    // name labels the step in failure messages, key and modifiers make the press, and check reads
    // the player and the titles afterwards.
    struct Step {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::function<void()> check;
    };
    const std::vector<Step> steps{
        {"Space plays", Qt::Key_Space, Qt::NoModifier,
         [&] {
             EXPECT_EQ(player().state(), State::playing);
             EXPECT_EQ(currentTrack(), 0);
         }},
        {"Space pauses", Qt::Key_Space, Qt::NoModifier, [&] { EXPECT_EQ(player().state(), State::paused); }},
        {"Space resumes", Qt::Key_Space, Qt::NoModifier, [&] { EXPECT_EQ(player().state(), State::playing); }},
        {"Right: next track", Qt::Key_Right, Qt::NoModifier, [&] { EXPECT_EQ(currentTrack(), 1); }},
        {"Right again", Qt::Key_Right, Qt::NoModifier, [&] { EXPECT_EQ(currentTrack(), 2); }},
        {"Left: previous track", Qt::Key_Left, Qt::NoModifier, [&] { EXPECT_EQ(currentTrack(), 1); }},
        {"Left again", Qt::Key_Left, Qt::NoModifier, [&] { EXPECT_EQ(currentTrack(), 0); }},
        {"Alt+Right: next subdivision", Qt::Key_Right, Qt::AltModifier,
         [&] {
             EXPECT_EQ(player().currentSubdivision(), 2);
             EXPECT_EQ(player().absolutePosition(), 5 * secondFrames);
         }},
        {"Alt+Left: previous subdivision", Qt::Key_Left, Qt::AltModifier,
         [&] {
             EXPECT_EQ(player().currentSubdivision(), 1);
             EXPECT_EQ(player().absolutePosition(), 0);
             EXPECT_EQ(player().state(), State::playing);
         }},
        {"Page Up switches the rate controls on and adds 0.01", Qt::Key_PageUp, Qt::NoModifier,
         [&] {
             // Rate controls start off, so the first Page Up both switches them on and steps the
             // rate from 1.00 to 1.01. Alt+Page Up then gives 1.06, Page Down 1.05, Alt+Page Down
             // 1.00 and Page Down 0.99. Home is compared with EXPECT_EQ, so it must set exactly
             // 1.0.
             EXPECT_TRUE(playerVM().rateControlsEnabled());
             EXPECT_TRUE(player().rateControlsEnabled());
             EXPECT_FLOAT_EQ(player().playbackRate(), 1.01f);
             EXPECT_EQ(viewMenu.rateControlsAction()->text(), "Disable Playback Rate Controls");
         }},
        {"Alt+Page Up adds 0.05", Qt::Key_PageUp, Qt::AltModifier,
         [&] { EXPECT_FLOAT_EQ(player().playbackRate(), 1.06f); }},
        {"Page Down takes 0.01", Qt::Key_PageDown, Qt::NoModifier,
         [&] { EXPECT_FLOAT_EQ(player().playbackRate(), 1.05f); }},
        {"Alt+Page Down takes 0.05", Qt::Key_PageDown, Qt::AltModifier,
         [&] { EXPECT_FLOAT_EQ(player().playbackRate(), 1.0f); }},
        {"Page Down below 1", Qt::Key_PageDown, Qt::NoModifier,
         [&] { EXPECT_FLOAT_EQ(player().playbackRate(), 0.99f); }},
        {"Home resets the rate", Qt::Key_Home, Qt::NoModifier, [&] { EXPECT_EQ(player().playbackRate(), 1.0f); }},
        {"Comma switches the amplifier on and lowers the volume", Qt::Key_Comma, Qt::NoModifier,
         [&] {
             // The amplifier also starts off. Comma switches it on and lowers the volume by 0.05,
             // from 1.0 to 0.95, and the following Period raises it back to 1.0.
             EXPECT_TRUE(playerVM().amplifierEnabled());
             EXPECT_TRUE(player().amplifierEnabled());
             EXPECT_FLOAT_EQ(player().volume(), 0.95f);
             EXPECT_EQ(viewMenu.amplifierAction()->text(), "Disable Amplifier");
         }},
        {"Period raises the volume", Qt::Key_Period, Qt::NoModifier,
         [&] { EXPECT_FLOAT_EQ(player().volume(), 1.0f); }},
        {"M mutes", Qt::Key_M, Qt::NoModifier,
         [&] {
             // Muting sets the volume to exactly 0. The next M restores the volume from before
             // muting, 1.0, and flips the title back.
             EXPECT_EQ(player().volume(), 0.0f);
             EXPECT_EQ(playback().muteAction()->text(), "Unmute");
         }},
        {"M unmutes", Qt::Key_M, Qt::NoModifier,
         [&] {
             EXPECT_FLOAT_EQ(player().volume(), 1.0f);
             EXPECT_EQ(playback().muteAction()->text(), "Mute");
         }},
        {"Ctrl+Shift+P switches the rate controls off", Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier,
         [&] {
             // Ctrl+Shift+P toggles. Page Up switched the controls on, so this press switches them
             // off on both the view model and the player.
             EXPECT_FALSE(playerVM().rateControlsEnabled());
             EXPECT_FALSE(player().rateControlsEnabled());
             EXPECT_EQ(viewMenu.rateControlsAction()->text(), "Enable Playback Rate Controls");
         }},
        {"Ctrl+Shift+A switches the amplifier off", Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier,
         [&] {
             EXPECT_FALSE(playerVM().amplifierEnabled());
             EXPECT_EQ(viewMenu.amplifierAction()->text(), "Enable Amplifier");
         }},
        {"Delete stops", Qt::Key_Delete, Qt::NoModifier,
         [&] {
             // While playing, Delete stops but keeps the disc in the player.
             EXPECT_EQ(player().state(), State::stopped);
             EXPECT_NE(player().disc(), nullptr);
         }},
        {"Right while stopped: the first entry of the sequence", Qt::Key_Right, Qt::NoModifier,
         [&] {
             // Right while stopped starts playback from track 0 rather than moving on from where
             // playback stopped.
             EXPECT_EQ(currentTrack(), 0);
             EXPECT_EQ(player().state(), State::playing);
         }},
        {"Delete stops again", Qt::Key_Delete, Qt::NoModifier, [&] { EXPECT_EQ(player().state(), State::stopped); }},
        {"Delete while stopped ejects", Qt::Key_Delete, Qt::NoModifier,
         [&] {
             // This second Delete in a row finds the player stopped and ejects, clearing both the
             // player's disc and the view model's loaded disc ID.
             EXPECT_EQ(player().disc(), nullptr);
             EXPECT_EQ(playerVM().loadedDiscID(), std::nullopt);
         }},
        {"Space without a disc does nothing", Qt::Key_Space, Qt::NoModifier,
         [&] { EXPECT_EQ(player().state(), State::stopped); }},
    };
    // SCOPED_TRACE adds the step's name to any failure reported inside check. The check runs
    // straight after keyClick with no other event processing in between, so each command must have
    // reached the player by the time the key event has been handled.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        QTest::keyClick(window, step.key, step.modifiers);
        step.check();
    }
}

// The rows build on each other: each act runs on the state left by the rows above, and then all
// three titles are read. The acts call the player and view model directly, bypassing the menu, so
// the titles must follow the state itself. Stopping leaves "Unmute" in place, and raising the
// volume while muted brings "Mute" back.
TEST_F(Menus, TheStateTitlesFollowTheTransportAndTheVolume)
{
    struct Row {
        const char* name;
        std::function<void()> act;
        const char* playPause;
        const char* stopEject;
        const char* mute;
    };
    const std::vector<Row> rows{
        {"no disc", [] {}, "Play", "Eject", "Mute"},
        {"stopped", [&] { openDisc(); }, "Play", "Eject", "Mute"},
        {"playing", [&] { player().play(); }, "Pause", "Stop", "Mute"},
        {"paused", [&] { player().togglePause(); }, "Resume", "Stop", "Mute"},
        {"muted", [&] { playerVM().toggleMute(); }, "Resume", "Stop", "Unmute"},
        {"stopped again", [&] { player().stop(); }, "Play", "Eject", "Unmute"},
        {"volume back", [&] { playerVM().increaseVolume(); }, "Play", "Eject", "Mute"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.act();
        EXPECT_EQ(playback().playPauseAction()->text(), row.playPause);
        EXPECT_EQ(playback().stopEjectAction()->text(), row.stopEject);
        EXPECT_EQ(playback().muteAction()->text(), row.mute);
    }
    // The titles are also set when the menu is about to open.
    playback().playPauseAction()->setText("stale");
    Q_EMIT menu("Playback").aboutToShow();
    EXPECT_EQ(playback().playPauseAction()->text(), "Play");
}

TEST_F(Menus, TheViewTitlesFollowTheFlagsWhoeverChangesThem)
{
    openDisc();
    Plivon::ViewMenu& viewMenu = view();
    // findChild searches the player view's children recursively, which finds the toolbar without a
    // dedicated accessor.
    auto* toolbar = shell.delegate->playerView()->findChild<Plivon::PlayerToolbar*>();
    ASSERT_NE(toolbar, nullptr);

    // The toolbar's buttons are the same actions.
    QTest::mouseClick(toolbar->button(Plivon::PlayerActions::Command::toggleRateControls), Qt::LeftButton);
    EXPECT_TRUE(playerVM().rateControlsEnabled());
    EXPECT_EQ(viewMenu.rateControlsAction()->text(), "Disable Playback Rate Controls");
    QTest::mouseClick(toolbar->button(Plivon::PlayerActions::Command::toggleAmplifier), Qt::LeftButton);
    EXPECT_EQ(viewMenu.amplifierAction()->text(), "Disable Amplifier");

    // The menu item switches them back; the toolbar follows.
    viewMenu.rateControlsAction()->trigger();
    EXPECT_FALSE(playerVM().rateControlsEnabled());
    EXPECT_EQ(toolbar->button(Plivon::PlayerActions::Command::toggleRateControls)->toolTip(),
              "Enable Playback Rate Controls");
    viewMenu.amplifierAction()->trigger();
    EXPECT_EQ(viewMenu.amplifierAction()->text(), "Enable Amplifier");

    // The Playback menu's speed and volume items switch the flags on: the View titles follow, so choosing the item
    // does what it says.
    playerVM().resetPlaybackRate();
    EXPECT_EQ(viewMenu.rateControlsAction()->text(), "Disable Playback Rate Controls");
    playerVM().decreaseVolume();
    EXPECT_EQ(viewMenu.amplifierAction()->text(), "Disable Amplifier");
    viewMenu.amplifierAction()->trigger();
    EXPECT_FALSE(playerVM().amplifierEnabled());
    EXPECT_FLOAT_EQ(player().volume(), 1.0f) << "switching the amplifier off returns the volume to 1";

    // A change the view model makes by other means is followed too.
    playerVM().setAmplifierEnabled(true);
    EXPECT_EQ(viewMenu.amplifierAction()->text(), "Disable Amplifier");
}

// Menu choices change the running settings and move the check marks. Changes made on the settings
// object itself move the marks too, and nothing is written to the stored settings.
TEST_F(Menus, FontAndThemeChoicesSetTheInterfaceSettingsForThisRunOnly)
{
    Plivon::UserSettings& settings = shell.delegate->userSettings();
    Plivon::ViewMenu& viewMenu = view();
    // QSignalSpy counts themeChanged emissions, so a choice that changes nothing can be told apart
    // from one that emits.
    QSignalSpy themeChanges(&settings, &Plivon::UserSettings::themeChanged);

    QAction* amstrad = viewMenu.fontMenu()->actions().front();
    amstrad->trigger();
    // The first font item selects its family. Afterwards only that item is checked in the whole
    // font menu.
    EXPECT_EQ(settings.dotFontFamily(), Plivon::DotFont::Family::amstradPC);
    for (const QAction* item : viewMenu.fontMenu()->actions()) {
        EXPECT_EQ(item->isChecked(), item == amstrad) << item->text().toStdString();
    }

    QAction* amber = viewMenu.themeMenu()->actions().front();
    amber->trigger();
    EXPECT_EQ(settings.theme(), Plivon::BuiltInTheme(Plivon::BuiltInTheme::amber).theme());
    EXPECT_EQ(themeChanges.count(), 1);
    // The same theme again: no change, the check mark stays.
    amber->trigger();
    EXPECT_EQ(themeChanges.count(), 1);
    EXPECT_TRUE(amber->isChecked());
    // The menu still has 35 items and exactly one is checked, so choosing adds and duplicates
    // nothing.
    EXPECT_EQ(viewMenu.themeMenu()->actions().size(), 35);
    int checkedCount = 0;
    for (const QAction* item : viewMenu.themeMenu()->actions()) {
        checkedCount += item->isChecked() ? 1 : 0;
    }
    EXPECT_EQ(checkedCount, 1);

    // The stored settings are the Appearance pane's to write.
    QSettings stored(Plivon::StoredSettings::organizationName, Plivon::StoredSettings::applicationName);
    EXPECT_FALSE(stored.contains("Theme"));
    EXPECT_FALSE(stored.contains("DotFont"));

    // Changed elsewhere, the check marks follow.
    settings.setTheme(Plivon::BuiltInTheme(Plivon::BuiltInTheme::winamp).theme());
    EXPECT_TRUE(viewMenu.themeMenu()->actions().back()->isChecked());
    EXPECT_FALSE(amber->isChecked());
    settings.setDotFontFamily(Plivon::DotFont::Family::toshibaTxL2);
    EXPECT_TRUE(viewMenu.fontMenu()->actions().back()->isChecked());
    EXPECT_FALSE(amstrad->isChecked());
}

// selectFont and selectTheme change nothing for an action whose data is not a value of their own
// kind. This covers no data at all, a theme value given to the font handler, a plain int given to
// the theme handler, and a null action; none of them changes the settings or checks anything.
TEST_F(Menus, AChoiceWithoutAFamilyOrThemeChangesNothing)
{
    Plivon::UserSettings& settings = shell.delegate->userSettings();
    Plivon::ViewMenu& viewMenu = view();
    const Plivon::DotFont::Family font = settings.dotFontFamily();
    const Plivon::Theme theme = settings.theme();

    // These parentless QActions are never added to a menu, so only the two handlers see them.
    QAction nothing("Nothing");
    viewMenu.selectFont(&nothing);
    viewMenu.selectTheme(&nothing);
    QAction wrongKind("A theme, not a font");
    wrongKind.setData(QVariant::fromValue(Plivon::BuiltInTheme::Value::amber));
    viewMenu.selectFont(&wrongKind);
    QAction number("A number");
    number.setData(3);
    viewMenu.selectTheme(&number);
    viewMenu.selectFont(nullptr);

    EXPECT_EQ(settings.dotFontFamily(), font);
    EXPECT_EQ(settings.theme(), theme);
    EXPECT_FALSE(nothing.isChecked());
    EXPECT_FALSE(wrongKind.isChecked());
}

// Builds a player with manual executors and a null audio device, plus a view model and settings
// over the test settings store, with no application window. The menus are placed on hand-built
// menu bars instead.
TEST(MenusWithoutTheirPlaces, AreMadeOrLeftOutAndStillWork)
{
    auto player = PlivonKit::AudioDiscPlayer::make(
        {std::make_shared<PlivonKit::ManualMainExecutor>(), std::make_shared<PlivonKit::NullAudioDevice>(),
         std::make_shared<PlivonKit::ManualSerialQueue>("io"),
         std::make_shared<PlivonKit::ManualSerialQueue>("scheduling")});
    Plivon::PlayerViewModel playerVM(*player, PlivonTest::settingsStore());
    Plivon::UserSettings settings{PlivonTest::settingsStore()};

    // No "View", "Playback" or full-screen item: the toggles are in no menu and still work; "Playback" is made
    // before "Window".
    QMenuBar bar;
    bar.addMenu("File");
    bar.addMenu("Window");
    Plivon::ViewMenu viewMenu(&bar, playerVM, settings);
    Plivon::PlaybackMenu playbackMenu(&bar, playerVM);
    std::vector<QString> titles;
    for (QAction* action : bar.actions()) {
        titles.push_back(action->text());
    }
    EXPECT_EQ(titles, (std::vector<QString>{"File", "Playback", "Window"}));
    EXPECT_EQ(playbackMenu.menu(), MainMenu::menuTitled(bar, "Playback"));
    // These are the same 17 items the main window's Playback menu lists.
    EXPECT_EQ(playbackMenu.menu()->actions().size(), 17);
    // Triggered outside any menu, the toggle still reaches the view model.
    viewMenu.rateControlsAction()->trigger();
    EXPECT_TRUE(playerVM.rateControlsEnabled());
    EXPECT_EQ(viewMenu.rateControlsAction()->text(), "Disable Playback Rate Controls");

    // A View menu without a full-screen item: the items, then a separator, at its end.
    QMenuBar other;
    QMenu* view = other.addMenu("View");
    view->addAction("Show Something");
    Plivon::ViewMenu inserted(&other, playerVM, settings);
    Plivon::PlaybackMenu appended(&other, playerVM);
    std::vector<QString> texts;
    for (QAction* action : view->actions()) {
        texts.push_back(action->isSeparator() ? "-" : action->text());
    }
    EXPECT_EQ(texts, (std::vector<QString>{"Show Something", "Enable Amplifier", "Disable Playback Rate Controls",
                                           "Dot-Matrix Display Font", "Theme", "-"}));
    // With no Window menu to stand before, Playback is appended as the last menu.
    EXPECT_EQ(other.actions().back()->text(), "Playback") << "without a Window menu, last";
}

// A fresh view model is used here, so both toggles read "Enable". The toggles and submenus are
// inserted before the full-screen item, with a separator between them and it.
TEST(MenusWithoutTheirPlaces, TheTogglesStandBeforeTheFullScreenItemWhateverItsKey)
{
    auto player = PlivonKit::AudioDiscPlayer::make(
        {std::make_shared<PlivonKit::ManualMainExecutor>(), std::make_shared<PlivonKit::NullAudioDevice>(),
         std::make_shared<PlivonKit::ManualSerialQueue>("io"),
         std::make_shared<PlivonKit::ManualSerialQueue>("scheduling")});
    Plivon::PlayerViewModel playerVM(*player, PlivonTest::settingsStore());
    Plivon::UserSettings settings{PlivonTest::settingsStore()};

    // The full-screen item without a key, as a desktop whose key scheme has no full-screen key makes it.
    QMenuBar bar;
    QMenu* view = bar.addMenu("View");
    view->addAction("Show Something");
    QAction* fullScreen = view->addAction("Enter Full Screen");
    // The object name, not the key or the title, is what marks this item as the full-screen one.
    fullScreen->setObjectName(MainMenu::fullScreenActionName);
    Plivon::ViewMenu inserted(&bar, playerVM, settings);
    std::vector<QString> texts;
    for (QAction* action : view->actions()) {
        texts.push_back(action->isSeparator() ? "-" : action->text());
    }
    EXPECT_EQ(texts, (std::vector<QString>{"Show Something", "Enable Amplifier", "Enable Playback Rate Controls",
                                           "Dot-Matrix Display Font", "Theme", "-", "Enter Full Screen"}));
}

} // namespace
