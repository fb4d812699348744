// The playback panel over a real player with a generated disc: what it shows in each player state, what its taps
// command, where taps land, and the cells lit at pixel ratios 1 and 2.

#include <gtest/gtest.h>

#include <QTest>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Plivon/Display/DisplayPlaybackView.h"
#include "Plivon/ViewModel/DiscOpenActions.h"
#include "Plivon/ViewModel/PlayerViewModel.h"
#include "PlivonKit/Platform/LocalizedError.h"
#include "tests/Plivon/Display/DisplayTestSupport.h"
#include "tests/support/app/AppTestSupport.h"

using namespace PlivonKit;
using namespace PlivonTest;
using Plivon::DisplayPlaybackView;
using Plivon::PlayerViewModel;
using Item = DisplayPlaybackView::Item;
using Content = DisplayPlaybackView::Content;
using State = AudioDiscPlayer::State;
using RepeatMode = AudioDiscPlayer::RepeatMode;
using Mode = AudioDisc::TimeDisplayMode;

namespace {

/// Records the requests the panel makes, by the names of the application's actions.
class RecordingActions final : public Plivon::DiscOpenActions {
public:
    void openDocument() override { sent.emplace_back("openDocument:"); }
    void openFolderAsDisc() override { sent.emplace_back("openFolderAsDisc:"); }
    void openDroppedItem(const Url&) override { sent.emplace_back("openDroppedItem"); }
    std::vector<std::string> sent;
};

struct PanelTest : testing::Test {
    DisplayFixture fixture;
    AudioDiscPlayer& player = fixture.player;
    PlayerViewModel& model = *fixture.model;
    RecordingActions actions;
    std::unique_ptr<DisplayPlaybackView> panel;

    DisplayPlaybackView& makePanel(Plivon::DiscOpenActions* sender)
    {
        panel = std::make_unique<DisplayPlaybackView>(probeTheme(), model, sender);
        panel->resize(panel->sizeHint());
        panel->show();
        return *panel;
    }

    void click(QPointF at) { QTest::mouseClick(panel.get(), Qt::LeftButton, {}, at.toPoint()); }
    void click(Item item) { click(panel->itemRect(item).center()); }
};

Timecode seconds(int64_t count) { return Timecode(count * 44100, 44100); }

Content blank()
{
    return Content{};
}

} // namespace

TEST_F(PanelTest, ShowsEachPlayerState)
{
    struct Row {
        const char* name;
        std::function<void(DisplayFixture&)> act;
        Content expected;
    };
    // The stopped disc, read from its cue sheet: CD-DA audio, no bonus section.
    Content stopped = blank();
    stopped.hasDisc = true;
    stopped.trackNumber = " 3";
    stopped.subdivisionNumber = "  ";
    stopped.mainTimecode = seconds(10);
    stopped.cueSheet = true;
    stopped.cdda = true;

    Content playing = stopped;
    playing.trackNumber = " 1";
    playing.subdivisionNumber = " 1";
    playing.mainTimecode = seconds(0);
    playing.trackScope = true;

    Content paused = playing;
    paused.paused = true;

    // Track 2's pregap counts up to its INDEX 01, two seconds on, in the track's elapsed time.
    Content inPregap = playing;
    inPregap.trackNumber = " 2";
    inPregap.subdivisionNumber = " 0";
    inPregap.mainTimecode = seconds(-2);

    // Counting down the whole disc from the pregap: seven seconds are left.
    Content countdownInPregap = inPregap;
    countdownInPregap.mainTimecode = seconds(-7);
    countdownInPregap.countdown = true;
    countdownInPregap.trackScope = false;
    countdownInPregap.discScope = true;

    // Counting down the track from its pregap: the pregap's own time, from 0.
    Content trackCountdownInPregap = inPregap;
    trackCountdownInPregap.mainTimecode = seconds(0);
    trackCountdownInPregap.countdown = true;

    Content repeatWithoutDisc = blank();
    repeatWithoutDisc.repeatTrack = true;

    const Row rows[] = {
        {"no disc", [](DisplayFixture&) {}, blank()},
        {"a stored repeat mode without a disc",
         [](DisplayFixture& f) { f.player.setRepeatMode(RepeatMode::track); }, repeatWithoutDisc},
        {"stopped", [](DisplayFixture& f) { f.insertCueSheetDisc(); }, stopped},
        {"playing",
         [](DisplayFixture& f) {
             f.insertCueSheetDisc();
             f.player.play();
         },
         playing},
        {"paused",
         [](DisplayFixture& f) {
             f.insertCueSheetDisc();
             f.player.play();
             f.player.togglePause();
         },
         paused},
        {"playing in a pregap",
         [](DisplayFixture& f) {
             f.insertCueSheetDisc();
             f.player.playTrack(1, 0, false);
         },
         inPregap},
        {"track countdown in a pregap",
         [](DisplayFixture& f) {
             f.insertCueSheetDisc();
             f.player.playTrack(1, 0, false);
             f.model->toggleCountdown();
         },
         trackCountdownInPregap},
        {"disc countdown in a pregap",
         [](DisplayFixture& f) {
             f.insertCueSheetDisc();
             f.player.playTrack(1, 0, false);
             f.model->toggleDiscTrackScope();
             f.model->toggleCountdown();
         },
         countdownInPregap},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DisplayFixture fixture;
        DisplayPlaybackView view(probeTheme(), *fixture.model);
        row.act(fixture);
        // The panel followed the view model's signals to the same content.
        EXPECT_EQ(view.content(), DisplayPlaybackView::contentOf(*fixture.model));
        const Content& shown = view.content();
        EXPECT_EQ(shown.hasDisc, row.expected.hasDisc);
        EXPECT_EQ(shown.paused, row.expected.paused);
        EXPECT_EQ(shown.repeatTrack, row.expected.repeatTrack);
        EXPECT_EQ(shown.repeatDisc, row.expected.repeatDisc);
        EXPECT_EQ(shown.shuffle, row.expected.shuffle);
        EXPECT_EQ(shown.trackNumber, row.expected.trackNumber);
        EXPECT_EQ(shown.subdivisionNumber, row.expected.subdivisionNumber);
        EXPECT_EQ(shown.mainTimecode, row.expected.mainTimecode)
            << (shown.mainTimecode ? shown.mainTimecode->description() : "absent");
        EXPECT_EQ(shown.digitSize, 42);
        EXPECT_EQ(shown.bonus, row.expected.bonus);
        EXPECT_EQ(shown.countdown, row.expected.countdown);
        EXPECT_EQ(shown.discScope, row.expected.discScope);
        EXPECT_EQ(shown.trackScope, row.expected.trackScope);
        EXPECT_EQ(shown.folder, row.expected.folder);
        EXPECT_EQ(shown.cueSheet, row.expected.cueSheet);
        EXPECT_EQ(shown.cdda, row.expected.cdda);
    }
}

TEST_F(PanelTest, ScopeAndCountdownLightOnlyWhileRunning)
{
    auto& view = makePanel(nullptr);
    fixture.insertCueSheetDisc();
    player.play();
    // The four modes the timecode tap cycles through, from the view model's first.
    const struct {
        Mode mode;
        bool countdown, disc, track;
    } cycle[] = {{Mode::trackElapsed, false, false, true},
                 {Mode::trackCountdown, true, false, true},
                 {Mode::discElapsed, false, true, false},
                 {Mode::discCountdown, true, true, false}};
    for (const auto& step : cycle) {
        SCOPED_TRACE(int(step.mode));
        ASSERT_EQ(model.timeDisplayMode(), step.mode);
        EXPECT_EQ(view.content().countdown, step.countdown);
        EXPECT_EQ(view.content().discScope, step.disc);
        EXPECT_EQ(view.content().trackScope, step.track);
        click(Item::mainTimecode);
    }
    EXPECT_EQ(model.timeDisplayMode(), Mode::trackElapsed);

    // Stopped, none of them is lit whatever the mode.
    model.toggleCountdown();
    player.stop();
    EXPECT_EQ(model.timeDisplayMode(), Mode::trackCountdown);
    EXPECT_FALSE(view.content().countdown);
    EXPECT_FALSE(view.content().discScope);
    EXPECT_FALSE(view.content().trackScope);
}

TEST_F(PanelTest, TapsCommandThePlayerAndTheViewModel)
{
    makePanel(&actions);
    fixture.insertCueSheetDisc(2);
    player.play();

    click(Item::pause);
    EXPECT_EQ(player.state(), State::paused);
    EXPECT_TRUE(panel->content().paused);
    click(Item::pause);
    EXPECT_EQ(player.state(), State::playing);

    // Repeat: each symbol switches its own mode on and off, and the other one directly to its own.
    const struct {
        Item tap;
        RepeatMode result;
    } repeats[] = {{Item::repeatTrack, RepeatMode::track}, {Item::repeatTrack, RepeatMode::none},
                   {Item::repeatDisc, RepeatMode::disc},   {Item::repeatTrack, RepeatMode::track},
                   {Item::repeatDisc, RepeatMode::disc},   {Item::repeatDisc, RepeatMode::none}};
    for (const auto& step : repeats) {
        click(step.tap);
        EXPECT_EQ(player.repeatMode(), step.result);
        EXPECT_EQ(model.repeatMode(), step.result);
    }

    click(Item::shuffle);
    EXPECT_TRUE(player.shuffle());
    EXPECT_TRUE(model.shuffleEnabled());
    EXPECT_TRUE(panel->content().shuffle);
    click(Item::shuffle);
    EXPECT_FALSE(player.shuffle());
    EXPECT_FALSE(model.shuffleEnabled());

    // The bonus group switches the bonus tracks off and on; its cells follow.
    EXPECT_TRUE(panel->content().bonus);
    click(Item::bonus);
    EXPECT_TRUE(player.bonusTracksDisabled());
    EXPECT_FALSE(panel->content().bonus);
    click(Item::bonus);
    EXPECT_FALSE(player.bonusTracksDisabled());

    ASSERT_EQ(model.timeDisplayMode(), Mode::trackElapsed);
    click(Item::countdown);
    EXPECT_EQ(model.timeDisplayMode(), Mode::trackCountdown);
    click(Item::scope);
    EXPECT_EQ(model.timeDisplayMode(), Mode::discCountdown);
    click(Item::mainTimecode);
    EXPECT_EQ(model.timeDisplayMode(), Mode::trackElapsed);

    click(Item::folder);
    click(Item::cueSheet);
    click(Item::cdda);
    click(Item::trackNumbers);
    EXPECT_EQ(actions.sent, (std::vector<std::string>{"openFolderAsDisc:", "openDocument:"}));
}

TEST_F(PanelTest, WithoutADiscOnlyBonusAndOpenTapsAct)
{
    makePanel(&actions);
    for (Item item : {Item::pause, Item::repeatTrack, Item::repeatDisc, Item::shuffle, Item::mainTimecode,
                      Item::countdown, Item::scope}) {
        click(item);
    }
    EXPECT_EQ(player.state(), State::stopped);
    EXPECT_EQ(player.repeatMode(), RepeatMode::none);
    EXPECT_FALSE(player.shuffle());
    EXPECT_FALSE(model.shuffleEnabled());
    EXPECT_EQ(model.timeDisplayMode(), Mode::trackElapsed);

    click(Item::bonus);
    EXPECT_TRUE(player.bonusTracksDisabled());
    click(Item::folder);
    click(Item::cueSheet);
    EXPECT_EQ(actions.sent, (std::vector<std::string>{"openFolderAsDisc:", "openDocument:"}));

    // Nobody to send them to: nothing happens.
    panel->setActions(nullptr);
    click(Item::folder);
    click(Item::cueSheet);
    EXPECT_EQ(actions.sent.size(), 2u);
}

TEST_F(PanelTest, TapsLandOnTheirAreas)
{
    makePanel(&actions);
    fixture.insertCueSheetDisc();
    player.play();
    auto& view = *panel;

    // The countdown answers in its padding; the scope group between its two boxes.
    const QRectF countdown = view.itemRect(Item::countdown);
    EXPECT_EQ(view.itemAt(QPointF(countdown.right() - 2, countdown.center().y())), Item::countdown);
    const QRectF scope = view.itemRect(Item::scope);
    EXPECT_EQ(view.itemAt(QPointF(scope.left() + 46, scope.center().y())), Item::scope);
    // The folder and the disc are round: their frames' corners are not theirs.
    for (Item round : {Item::folder, Item::cueSheet}) {
        const QRectF frame = view.itemRect(round);
        EXPECT_EQ(view.itemAt(frame.center()), round);
        EXPECT_EQ(view.itemAt(frame.topLeft() + QPointF(2, 2)), std::nullopt);
    }
    // Between the star and the right end of "Bonus" the group answers; right of it, nothing does.
    const QRectF bonus = view.itemRect(Item::bonus);
    EXPECT_EQ(view.itemAt(QPointF(bonus.right() - 1, bonus.center().y())), Item::bonus);
    EXPECT_EQ(view.itemAt(QPointF(bonus.right() + 2, bonus.center().y())), std::nullopt);
    // The numbers and the CD-DA mark take no taps.
    EXPECT_EQ(view.itemAt(view.itemRect(Item::trackNumbers).center()), std::nullopt);
    EXPECT_EQ(view.itemAt(view.itemRect(Item::cdda).center()), std::nullopt);

    // A press on one cell released on another is no tap.
    QTest::mousePress(&view, Qt::LeftButton, {}, view.itemRect(Item::pause).center().toPoint());
    QTest::mouseRelease(&view, Qt::LeftButton, {}, view.itemRect(Item::shuffle).center().toPoint());
    EXPECT_EQ(player.state(), State::playing);
    EXPECT_FALSE(player.shuffle());

    // Every item lies inside the panel's 256 points, but the timecode, which reaches 3 points past its end.
    for (Item item : DisplayPlaybackView::allItems) {
        const QRectF frame = view.itemRect(item);
        EXPECT_GE(frame.left(), 0 - 4.0) << int(item);
        EXPECT_LE(frame.right(), DisplayPlaybackView::contentWidth + (item == Item::mainTimecode ? 3.0 : 0.0))
            << int(item);
    }
}

TEST_F(PanelTest, BonusFollowsTheDiscsValidatedBonusSection)
{
    const struct {
        const char* name;
        int bonusTrack;
        bool disabled;
        bool lit;
    } rows[] = {
        {"no bonus section", 0, false, false},
        {"bonus tracks from track 3", 3, false, true},
        {"bonus tracks disabled", 3, true, false},
        // The sheet names a first bonus track after its last one: the disc has no bonus section.
        {"bonus marker after the last track", 4, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        DisplayFixture fixture;
        DisplayPlaybackView view(probeTheme(), *fixture.model);
        fixture.insertCueSheetDisc(row.bonusTrack);
        fixture.player.setBonusTracksDisabled(row.disabled);
        EXPECT_EQ(view.content().bonus, row.lit);
    }
}

TEST_F(PanelTest, FolderAndCdDaCellsFollowTheDisc)
{
    auto& view = makePanel(nullptr);
    const auto wave = writeWave(fixture.folder, "a.wav", 44100 * 3, 44100, false);
    // A folder disc of CD-DA audio.
    {
        AudioDisc::OpenedAudioFiles files;
        files.entries.push_back({Url::fileURL(wave.string()), 44100 * 3});
        files.fileDescription = {AudioFileType::wave, 16, 2, 44100};
        files.processingFormat = {44100, 2};
        AudioCue cue;
        cue.subdivision = 1;
        player.insertDisc(std::make_shared<const AudioDisc>(
                              std::move(files), 0, std::vector{cue},
                              AudioDisc::Source::directory(Url::fileURL(fixture.folder.path().string() + "/", true)),
                              std::nullopt),
                          false);
    }
    EXPECT_TRUE(view.content().folder);
    EXPECT_FALSE(view.content().cueSheet);
    EXPECT_TRUE(view.content().cdda);

    // 48 kHz audio from a cue sheet cannot be CD-DA.
    player.insertDisc(makeDisc({{wave, 48000 * 3}}, {{0, 0, 1}}, 48000), false);
    EXPECT_FALSE(view.content().folder);
    EXPECT_TRUE(view.content().cueSheet);
    EXPECT_FALSE(view.content().cdda);

    player.eject();
    EXPECT_FALSE(view.content().folder);
    EXPECT_FALSE(view.content().cueSheet);
    EXPECT_FALSE(view.content().cdda);
}

TEST_F(PanelTest, DigitSizeShrinksFromSixThousandSeconds)
{
    constexpr int64_t rate = 44100;
    constexpr int64_t start = rate; // track 1 index 1
    const struct {
        const char* name;
        int64_t frames;
        double sampleRate;
        double size;
    } rows[] = {
        {"exactly 6000 s from track 1 index 1", start + 6000 * rate, 44100, 40},
        {"one frame less", start + 6000 * rate - 1, 44100, 42},
        {"a short disc", start + 60 * rate, 44100, 42},
        // Lengths are divided by the rate in whole frames per second, 44100 here: 6000 s, not 5999.99.
        {"a fractional rate", start + 6000 * rate, 44100.5, 40},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto disc = makeModelDisc(row.frames, {{0, 0, 0}, {start, 0, 1}}, row.sampleRate);
        EXPECT_EQ(DisplayPlaybackView::digitSizeFor(disc.get()), row.size);
    }
    EXPECT_EQ(DisplayPlaybackView::digitSizeFor(nullptr), 42);

    // Inserted into the player, the long disc makes the digits row, and the panel, two points lower.
    auto& view = makePanel(nullptr);
    const double height = view.sizeHint().height();
    // A disc without audio files: it loads, and the insertion says that it cannot play.
    EXPECT_THROW(player.insertDisc(makeModelDisc(start + 6000 * rate, {{0, 0, 0}, {start, 0, 1}}), false),
                 PlivonKit::LocalizedError);
    EXPECT_EQ(view.content().digitSize, 40);
    EXPECT_EQ(view.sizeHint().height(), height - 2);
    EXPECT_EQ(view.itemRect(Item::mainTimecode).height(), 40);
}

TEST_F(PanelTest, LitCellsAtBothRatios)
{
    auto& view = makePanel(nullptr);
    fixture.insertCueSheetDisc();
    player.play();
    player.togglePause();
    const QColor red(255, 0, 0);
    for (double ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        const QImage image = renderWidget(view, ratio);
        saveArtifact(image, ratio == 1 ? "panel-paused@1x" : "panel-paused@2x");
        // The pause symbol's left bar, lit; the left edge of the "Disc" box, unlit (a quarter of red over nothing).
        const QRectF pause = view.itemRect(Item::pause);
        EXPECT_EQ(pixelAt(image, QPointF(pause.left() + pause.width() * 0.3, pause.center().y())), red);
        const QRectF scope = view.itemRect(Item::scope);
        const QColor disc = pixelAt(image, QPointF(scope.left() + 0.5, scope.center().y()));
        EXPECT_NEAR(disc.alphaF(), 0.25, 0.02);
        EXPECT_EQ(disc.red(), 255);
        // The CD of the cue sheet, lit, on its data area; the folder's ring, unlit.
        const QRectF cd = view.itemRect(Item::cueSheet);
        EXPECT_EQ(pixelAt(image, QPointF(cd.center().x(), cd.top() + 5)), red);
        const QRectF folder = view.itemRect(Item::folder);
        EXPECT_NEAR(pixelAt(image, QPointF(folder.center().x(), folder.top() + 1.2)).alphaF(), 0.25, 0.02);
    }
}
