// The Buffering pane: the stored values it shows (and what unreadable ones read as), when Apply is there and what
// Return does, and Apply re-inserting the disc on the real player, with the virtual device driven by hand and with
// the null device on its own threads: the state kept, the position at the frame heard, a failure alerted.

#include <gtest/gtest.h>

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Plivon/Settings/BufferingSettingsView.h"
#include "PlivonKit/Audio/AudioEngineError.h"
#include "PlivonKit/Audio/VirtualAudioDevice.h"
#include "PlivonKit/Platform/Logger.h"
#include "tests/Plivon/Settings/SettingsTestSupport.h"
#include "tests/support/PlaybackTestSupport.h"
#include "tests/support/app/AppTestSupport.h"

using namespace PlivonTest;
using Plivon::BufferingSettingsView;
using PlivonKit::AudioBlock;
using PlivonKit::AudioDiscPlayer;
using PlivonKit::BufferReserve;
using State = AudioDiscPlayer::State;

namespace {

// Clears the settings both before and after each test, so that stored values never leak from one
// test into the next.
class BufferingPane : public ::testing::Test {
protected:
    void SetUp() override { clearAppSettings(); }
    void TearDown() override { clearAppSettings(); }
};

// The sample rate in frames per second. Every position below is written in multiples of it; for
// example, 5 * rate = 220500 frames.
constexpr int64_t rate = 44100;

/// Ten seconds of the position pattern, two tracks.
std::shared_ptr<const PlivonKit::AudioDisc> tenSecondDisc(const TempDir& dir)
{
    // Ten seconds is 441000 frames, written as one wave file.
    const int64_t frames = 10 * rate;
    const auto file = writeWave(dir, "disc.wav", frames);
    // Makes one file and two track entries, the second starting at frame 220500.
    return makeDisc({{file, frames}}, {{0, 0, 1}, {5 * rate, 1, 1}});
}

/// The real player with its view model, on one of two devices: the virtual device on manual queues, played by
/// hand, or the null device with queues of their own, played by its clock while the main executor is pumped.
class PlayerRig {
public:
    enum class Device { virtualDevice, nullDevice };

    // The virtual device reuses the executor and player of a `PlayerHarness`. The null device
    // builds its own manual main executor and a player on a `NullAudioDevice`. In both cases the
    // view model is made afterwards, on the player that already exists.
    explicit PlayerRig(Device device) : device_(device)
    {
        if (device == Device::virtualDevice) {
            hand_ = std::make_unique<PlayerHarness>();
            main_ = hand_->main;
            player_ = hand_->player;
        } else {
            main_ = std::make_shared<PlivonKit::ManualMainExecutor>();
            player_ = AudioDiscPlayer::make({main_, std::make_shared<PlivonKit::NullAudioDevice>(), nullptr, nullptr});
        }
        playerVM = std::make_unique<Plivon::PlayerViewModel>(*player_, PlivonTest::settingsStore());
    }
    // The view model, which was built on the player, is destroyed first. Only then is the player,
    // if there is one, ejected.
    ~PlayerRig()
    {
        playerVM.reset();
        if (player_) {
            player_->eject();
        }
    }

    AudioDiscPlayer& player() { return *player_; }

    /// Plays on until the position has passed `frame` (the device plays, the events reach the main thread).
    bool playUntil(int64_t frame)
    {
        if (device_ == Device::virtualDevice) {
            // On the virtual device, audio is rendered by hand until the predicate holds. The
            // other two arguments, 20 * rate and 4410, are 20 seconds and 0.1 seconds of frames at
            // 44100.
            return hand_->renderUntil([&] { return player_->absolutePosition() >= frame; }, 20 * rate, 4410);
        }
        // The null device plays by its own clock. The loop pumps the main executor so that
        // position events arrive, and sleeps 5 ms between polls. After 20 seconds it returns false
        // instead of waiting forever.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (player_->absolutePosition() < frame) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            main_->runUntilIdle();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    /// Lets an Apply finish: a playing disc's re-insertion waits for the output to say where it stopped.
    bool finishApply()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Returns true at once if the player is not waiting for a heard frame. Otherwise it pumps
        // the main executor every millisecond until the wait ends, and returns false after 20
        // seconds.
        while (player_->awaitsHeardFrame()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            main_->runUntilIdle();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    std::unique_ptr<Plivon::PlayerViewModel> playerVM;
    // The interface settings read the same shared store that the panes write.
    Plivon::UserSettings uiSettings{PlivonTest::settingsStore()};
    // Records the alerts that the pane raises, so tests can count them and read their text.
    RecordingDesktopServices desktop;

private:
    Device device_;
    // This member is set only for the virtual device; for the null device it stays empty.
    std::unique_ptr<PlayerHarness> hand_;
    std::shared_ptr<PlivonKit::ManualMainExecutor> main_;
    std::shared_ptr<AudioDiscPlayer> player_;
};

/// An output that opens until told to refuse, as a device another program takes meanwhile.
class FlakyAudioDevice final : public PlivonKit::AudioDevice {
public:
    // The test flips this flag between insertions: while it is true, every `open` throws.
    bool refuse = false;
    std::string name() const override { return "flaky"; }
    Configuration open(const PlivonKit::AudioFormat& preferred) override
    {
        if (refuse) {
            // The message contains "busy", which the failure test looks for in the alert text.
            throw PlivonKit::AudioEngineError::startFailed("flaky: the device is busy");
        }
        // While not refusing, opening, starting and closing all pass straight to the inner
        // `NullAudioDevice`.
        return inner_.open(preferred);
    }
    void start(Client& client) override { inner_.start(client); }
    void close() noexcept override { inner_.close(); }

private:
    PlivonKit::NullAudioDevice inner_;
};

void click(QPushButton* button)
{
    // Clicks at the middle of the button's own rectangle.
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

} // namespace

TEST_F(BufferingPane, ShowsTheStoredValuesAndReadsUnreadableOnesAsTheDefaults)
{
    struct Case {
        const char* name;
        QVariant reserve; // invalid: absent
        QVariant granularity;
        BufferReserve shownReserve;
        AudioBlock shownBlock;
    };
    // The first five cases store readable values and expect them back, including "5" stored as
    // text. The rest fall back to 15 seconds and 25 per second. These fallbacks cover "0:45",
    // which is not an offered reserve, and "01:00", another spelling of an offered value. They
    // also cover 60 stored as a number rather than text, 30 and 0 and -75, which are not offered
    // blocks, and the text "seventy-five".
    const std::vector<Case> cases{
        {"nothing stored", {}, {}, BufferReserve::fifteenSeconds, AudioBlock::twentyFivePerSecond},
        {"1:00 and 75", "1:00", 75, BufferReserve::oneMinute, AudioBlock::seventyFivePerSecond},
        {"5:00 and 5 as text", "5:00", "5", BufferReserve::fiveMinutes, AudioBlock::fivePerSecond},
        {"0:30 and 50", "0:30", 50, BufferReserve::thirtySeconds, AudioBlock::fiftyPerSecond},
        {"2:00 and 25", "2:00", 25, BufferReserve::twoMinutes, AudioBlock::twentyFivePerSecond},
        {"no such reserve, 30 per second", "0:45", 30, BufferReserve::fifteenSeconds, AudioBlock::twentyFivePerSecond},
        {"another spelling, 0", "01:00", 0, BufferReserve::fifteenSeconds, AudioBlock::twentyFivePerSecond},
        {"a number, a text", 60, "seventy-five", BufferReserve::fifteenSeconds, AudioBlock::twentyFivePerSecond},
        {"a negative count", "0:15", -75, BufferReserve::fifteenSeconds, AudioBlock::twentyFivePerSecond},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearAppSettings();
        if (c.reserve.isValid()) {
            store(Plivon::StoredSettings::bufferReserveKey, c.reserve);
        }
        if (c.granularity.isValid()) {
            store(Plivon::StoredSettings::timeGranularityKey, c.granularity);
        }
        SettingsHarness harness;
        // The player takes what the launch read: here the same values, so there is nothing to apply.
        harness.player->setBufferReserve(c.shownReserve);
        harness.player->setBlock(c.shownBlock);
        BufferingSettingsView pane(*harness.playerVM, harness.uiSettings, PlivonTest::settingsStore(), harness.desktop);
        EXPECT_EQ(pane.userSettingsBufferReserve(), c.shownReserve);
        EXPECT_EQ(pane.userSettingsTimeGranularity(), c.shownBlock);
        EXPECT_EQ(pane.reservePicker().selection(), c.shownReserve);
        EXPECT_EQ(pane.granularityPicker().selection(), c.shownBlock);
        EXPECT_FALSE(pane.needButton());
        EXPECT_TRUE(pane.applyButton()->isHidden());
    }
}

TEST_F(BufferingPane, ApplyIsThereWhileTheShownValuesDifferFromThePlayersAlsoInAReopenedPane)
{
    SettingsHarness harness;
    {
        BufferingSettingsView pane(*harness.playerVM, harness.uiSettings, PlivonTest::settingsStore(), harness.desktop);
        EXPECT_EQ(pane.reservePicker().options().size(), 5u);
        EXPECT_EQ(pane.granularityPicker().options()[2].label, QString("50\u207B\u00B9 s"));
        EXPECT_FALSE(pane.needButton());
        EXPECT_EQ(pane.applyButtonTitle(), "Apply");

        // A choice is written to the store at once. The player itself changes only when the
        // settings are applied.
        pane.chooseBufferReserve(BufferReserve::oneMinute);
        EXPECT_EQ(stored(Plivon::StoredSettings::bufferReserveKey).toString(), "1:00");
        EXPECT_TRUE(pane.needButton());
        EXPECT_FALSE(pane.applyButton()->isHidden());
        EXPECT_EQ(harness.player->bufferReserve(), BufferReserve::fifteenSeconds) << "stored, not applied";

        // Choosing the player's value again hides Apply, even though the store now holds "0:15"
        // explicitly.
        pane.chooseBufferReserve(BufferReserve::fifteenSeconds);
        EXPECT_EQ(stored(Plivon::StoredSettings::bufferReserveKey).toString(), "0:15");
        EXPECT_FALSE(pane.needButton()) << "the player's value again";

        pane.chooseTimeGranularity(AudioBlock::seventyFivePerSecond);
        EXPECT_EQ(stored(Plivon::StoredSettings::timeGranularityKey).toInt(), 75);
        EXPECT_TRUE(pane.needButton());
    }

    // The pick was stored but never applied: a new pane shows it, with Apply.
    BufferingSettingsView reopened(*harness.playerVM, harness.uiSettings, PlivonTest::settingsStore(), harness.desktop);
    EXPECT_EQ(reopened.granularityPicker().selection(), AudioBlock::seventyFivePerSecond);
    EXPECT_TRUE(reopened.needButton());
    EXPECT_FALSE(reopened.applyButton()->isHidden());

    // With no disc inserted, applying sets the player's values without re-inserting anything, and
    // raises no alert.
    reopened.applyBufferingSettings();
    EXPECT_EQ(harness.player->block(), AudioBlock::seventyFivePerSecond);
    EXPECT_FALSE(reopened.needButton());
    EXPECT_TRUE(reopened.applyButton()->isHidden());
    EXPECT_TRUE(harness.desktop.alerts.empty());
}

TEST_F(BufferingPane, ReturnPressesOnlyAVisibleApply)
{
    TempDir dir;
    PlayerRig rig(PlayerRig::Device::virtualDevice);
    rig.player().insertDisc(tenSecondDisc(dir), false);
    // Shuffle is turned on first, so that a re-insertion that lost it would show up.
    rig.player().toggleShuffle();
    rig.player().play();
    // Plays until half a second, 22050 frames, has passed.
    ASSERT_TRUE(rig.playUntil(rate / 2));

    BufferingSettingsView pane(*rig.playerVM, rig.uiSettings, PlivonTest::settingsStore(), rig.desktop);
    pane.show();
    pane.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&pane));
    EXPECT_EQ(pane.applyButtonTitle(), "Apply and interrupt playback");
    QSignalSpy rows(rig.playerVM.get(), &Plivon::PlayerViewModel::trackRowDataListChanged);

    // Hidden: Return interrupts nothing (a re-insertion would rebuild the rows).
    const int64_t position = rig.player().absolutePosition();
    // Both Return and Enter are tried while Apply is hidden.
    QTest::keyClick(&pane, Qt::Key_Return);
    QTest::keyClick(&pane, Qt::Key_Enter);
    EXPECT_TRUE(rig.player().shuffle());
    EXPECT_EQ(rows.count(), 0);
    // The position can be compared exactly, because the virtual device only advances when it is
    // rendered by hand.
    EXPECT_EQ(rig.player().absolutePosition(), position);

    pane.chooseBufferReserve(BufferReserve::twoMinutes);
    ASSERT_TRUE(pane.applyButton()->isVisible());
    // With Apply now visible, a single Return applies the new reserve. The
    // `trackRowDataListChanged` signal shows that the disc was re-inserted.
    QTest::keyClick(&pane, Qt::Key_Return);
    ASSERT_TRUE(rig.finishApply());
    EXPECT_EQ(rig.player().bufferReserve(), BufferReserve::twoMinutes);
    EXPECT_GE(rows.count(), 1) << "re-inserted";
    EXPECT_TRUE(rig.player().shuffle());
    EXPECT_EQ(rig.player().state(), State::playing);
    EXPECT_FALSE(pane.applyButton()->isVisible());
}

TEST_F(BufferingPane, ApplyKeepsEverythingTheListenerSet)
{
    // What the player and its view model show, besides the disc: a re-insertion must give all of it back.
    struct Snapshot {
        bool shuffle = false;
        bool shuffleShown = false;
        std::vector<int> sequence;
        std::vector<int64_t> rows;
        AudioDiscPlayer::RepeatMode repeat = AudioDiscPlayer::RepeatMode::none;
        float volume = 0;
        float volumeBeforeMute = 0;
        bool amplifier = false;
        bool amplifierShown = false;
        float rate = 0;
        bool rateControls = false;
        bool rateControlsShown = false;
        State state = State::stopped;
        Plivon::PlayerViewModel::TimeDisplayMode timeDisplay{};
        std::optional<int64_t> mainTimecode;
        /// What the main timecode shows for the position in the mode (it moves once a second while playing).
        int64_t mainTimecodeForPosition = 0;
        int64_t position = 0;
    };
    const auto snapshot = [](PlayerRig& rig) {
        Snapshot s;
        AudioDiscPlayer& player = rig.player();
        const Plivon::PlayerViewModel& model = *rig.playerVM;
        s.shuffle = player.shuffle();
        s.shuffleShown = model.shuffleEnabled();
        s.sequence = player.sequence();
        for (const auto& row : model.trackRowDataList()) {
            s.rows.push_back(row.index);
        }
        s.repeat = player.repeatMode();
        s.volume = player.volume();
        s.volumeBeforeMute = player.volumeBeforeMute();
        s.amplifier = player.amplifierEnabled();
        s.amplifierShown = model.amplifierEnabled();
        s.rate = player.playbackRate();
        s.rateControls = player.rateControlsEnabled();
        s.rateControlsShown = model.rateControlsEnabled();
        s.state = player.state();
        s.timeDisplay = model.timeDisplayMode();
        if (model.mainTimecode()) {
            s.mainTimecode = model.mainTimecode()->position();
        }
        s.position = player.absolutePosition();
        // Computed from the same position just read, so the two values belong to the same instant.
        s.mainTimecodeForPosition = model.mainTimecodeForPosition(s.position);
        return s;
    };
    using Mode = Plivon::PlayerViewModel::TimeDisplayMode;
    // As the shuffle buttons do it.
    const auto toggleShuffle = [](PlayerRig& rig) { rig.playerVM->toggleShuffle(); };
    // Frame 308700 (7 s) lies inside the third track, which runs from 6 s to 9 s.
    const auto seekIntoTheThirdTrack = [](PlayerRig& rig) { rig.player().playFromFrame(7 * rate, false, false); };
    struct Case {
        const char* name;
        std::function<void(PlayerRig&)> set;
        bool play;
        bool pause;
    };
    // Each part of the listener's state on a row of its own (shuffle, repeat, volume, amplifier, rate, position),
    // playing, paused or stopped as the row's last two fields say, then all at once.
    const std::vector<Case> cases{
        {"shuffle, stopped", toggleShuffle, false, false},
        {"shuffle, playing", toggleShuffle, true, false},
        {"shuffle, paused", toggleShuffle, true, true},
        {"repeat the track",
         [](PlayerRig& rig) { rig.player().setRepeatMode(AudioDiscPlayer::RepeatMode::track); }, true, false},
        {"repeat the disc, stopped",
         [](PlayerRig& rig) { rig.player().setRepeatMode(AudioDiscPlayer::RepeatMode::disc); }, false, false},
        {"volume",
         [](PlayerRig& rig) {
             rig.playerVM->setAmplifierEnabled(true);
             rig.player().setVolume(0.4f);
         },
         true, false},
        {"muted",
         [](PlayerRig& rig) {
             rig.playerVM->setAmplifierEnabled(true);
             rig.player().setVolume(0.6f);
             rig.player().toggleMute();
         },
         true, true},
        {"amplifier on at full volume", [](PlayerRig& rig) { rig.playerVM->setAmplifierEnabled(true); }, true,
         false},
        {"rate",
         [](PlayerRig& rig) {
             rig.playerVM->setRateControlsEnabled(true);
             rig.player().setPlaybackRate(1.37f);
         },
         true, false},
        // Within the third track, so that a re-insertion that rewound or kept only the track would show.
        {"position in a later track, playing", seekIntoTheThirdTrack, true, false},
        {"position in a later track, paused", seekIntoTheThirdTrack, true, true},
        {"disc countdown", [](PlayerRig& rig) { rig.playerVM->cycleTimeDisplayMode(); }, true, false},
        {"track countdown", [](PlayerRig& rig) { rig.playerVM->toggleCountdown(); }, true, true},
        {"everything at once",
         [=](PlayerRig& rig) {
             toggleShuffle(rig);
             rig.player().setRepeatMode(AudioDiscPlayer::RepeatMode::disc);
             rig.playerVM->setAmplifierEnabled(true);
             rig.player().setVolume(0.3f);
             rig.playerVM->setRateControlsEnabled(true);
             rig.player().setPlaybackRate(0.75f);
         },
         true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearAppSettings();
        TempDir dir;
        PlayerRig rig(PlayerRig::Device::virtualDevice);
        // Four tracks, so that a shuffled order differs from the disc's with a fixed seed.
        const int64_t frames = 12 * rate;
        const auto file = writeWave(dir, "disc.wav", frames);
        rig.player().insertDisc(
            makeDisc({{file, frames}}, {{0, 0, 1}, {3 * rate, 1, 1}, {6 * rate, 2, 1}, {9 * rate, 3, 1}}), false);
        // The fixed seed makes the shuffled order the same on every run.
        rig.player().seedShuffle(5);
        if (c.play) {
            rig.player().play();
            ASSERT_TRUE(rig.playUntil(rate / 2));
        }
        c.set(rig);
        if (c.play) {
            // Plays one more second after the change, then pauses if the case asks for it.
            ASSERT_TRUE(rig.playUntil(rig.player().absolutePosition() + rate));
            if (c.pause) {
                rig.player().togglePause();
            }
        }
        const Snapshot before = snapshot(rig);
        // These guards check that each case really changed what its name says. Without them, the
        // before-and-after equalities could pass on untouched defaults.
        if (std::string(c.name).starts_with("shuffle")) {
            ASSERT_NE(before.sequence, (std::vector<int>{0, 1, 2, 3})) << "the seed shuffles";
        }
        if (std::string(c.name).find("countdown") != std::string::npos) {
            ASSERT_NE(before.timeDisplay, Mode::trackElapsed);
        }
        if (std::string(c.name).starts_with("amplifier")) {
            ASSERT_TRUE(before.amplifier);
        }
        if (std::string(c.name).starts_with("position")) {
            ASSERT_GT(before.position, 7 * rate);
        }

        BufferingSettingsView pane(*rig.playerVM, rig.uiSettings, PlivonTest::settingsStore(), rig.desktop);
        // Both values differ from the player's, so Apply has something to do. The disc is
        // re-inserted whenever one is loaded.
        pane.chooseBufferReserve(BufferReserve::oneMinute);
        pane.chooseTimeGranularity(AudioBlock::fiftyPerSecond);
        pane.applyBufferingSettings();
        ASSERT_TRUE(rig.finishApply());
        ASSERT_TRUE(rig.desktop.alerts.empty());
        ASSERT_EQ(rig.player().bufferReserve(), BufferReserve::oneMinute);

        const Snapshot after = snapshot(rig);
        EXPECT_EQ(after.shuffle, before.shuffle);
        EXPECT_EQ(after.shuffleShown, before.shuffleShown);
        EXPECT_EQ(after.sequence, before.sequence);
        EXPECT_EQ(after.rows, before.rows);
        EXPECT_EQ(after.repeat, before.repeat);
        EXPECT_EQ(after.volume, before.volume);
        EXPECT_EQ(after.volumeBeforeMute, before.volumeBeforeMute);
        EXPECT_EQ(after.amplifier, before.amplifier);
        EXPECT_EQ(after.amplifierShown, before.amplifierShown);
        EXPECT_EQ(after.rate, before.rate);
        EXPECT_EQ(after.rateControls, before.rateControls);
        EXPECT_EQ(after.rateControlsShown, before.rateControlsShown);
        EXPECT_EQ(after.state, before.state);
        EXPECT_EQ(after.timeDisplay, before.timeDisplay);
        // The position may move by up to 588 frames, which is 44100 / 75.
        EXPECT_NEAR(double(after.position), double(before.position), 588.0);
        // The display shows the position reached, in the same kind of time.
        ASSERT_EQ(after.mainTimecode.has_value(), before.mainTimecode.has_value());
        // For a disc that is not stopped, the shown timecode must match the timecode computed from
        // the new position, within the same 588 frames. For a stopped disc the two timecodes are
        // compared directly.
        if (before.state != State::stopped) {
            ASSERT_TRUE(after.mainTimecode);
            EXPECT_EQ(*after.mainTimecode, after.mainTimecodeForPosition);
            EXPECT_NEAR(double(after.mainTimecodeForPosition), double(before.mainTimecodeForPosition), 588.0);
        } else {
            EXPECT_EQ(after.mainTimecode, before.mainTimecode);
        }
        // And it plays on from there, in the same order.
        if (before.state == State::paused) {
            // A paused disc is resumed here, so that both playing and paused cases can show that
            // play continues in the kept order.
            rig.player().togglePause();
        }
        if (before.state != State::stopped) {
            ASSERT_TRUE(rig.playUntil(before.position + rate / 2));
            EXPECT_EQ(rig.player().state(), State::playing);
            EXPECT_EQ(rig.player().sequence(), before.sequence);
        }
    }
}

TEST_F(BufferingPane, ApplyReinsertsTheDiscKeepingItsStateAndPosition)
{
    enum class Start { noDisc, stopped, playing, paused };
    struct Case {
        PlayerRig::Device device;
        Start start;
    };
    std::vector<Case> cases;
    // Two devices times four starting states gives 8 cases.
    for (const auto device : {PlayerRig::Device::virtualDevice, PlayerRig::Device::nullDevice}) {
        for (const auto start : {Start::noDisc, Start::stopped, Start::playing, Start::paused}) {
            cases.push_back({device, start});
        }
    }
    // These names are indexed by the order of the `Start` values.
    const char* startNames[] = {"no disc", "stopped", "playing", "paused"};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.device == PlayerRig::Device::virtualDevice ? "virtual device, " : "null device, ") +
                     startNames[int(c.start)]);
        clearAppSettings();
        TempDir dir;
        PlayerRig rig(c.device);
        const auto disc = tenSecondDisc(dir);
        if (c.start != Start::noDisc) {
            rig.player().insertDisc(disc, false);
        }
        if (c.start == Start::playing || c.start == Start::paused) {
            rig.player().play();
            // Plays until 1.5 seconds, 66150 frames, before any pause.
            ASSERT_TRUE(rig.playUntil(rate + rate / 2));
            if (c.start == Start::paused) {
                rig.player().togglePause();
            }
        }
        const State state = rig.player().state();
        const int64_t position = rig.player().absolutePosition();

        BufferingSettingsView pane(*rig.playerVM, rig.uiSettings, PlivonTest::settingsStore(), rig.desktop);
        pane.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
        pane.chooseBufferReserve(BufferReserve::thirtySeconds);
        pane.chooseTimeGranularity(AudioBlock::seventyFivePerSecond);
        // Only a playing or paused disc makes the button warn that playback will be interrupted.
        const bool interrupts = c.start == Start::playing || c.start == Start::paused;
        EXPECT_EQ(pane.applyButton()->text(), interrupts ? "Apply and interrupt playback" : "Apply");
        click(pane.applyButton());
        ASSERT_TRUE(rig.finishApply());

        EXPECT_EQ(rig.player().bufferReserve(), BufferReserve::thirtySeconds);
        EXPECT_EQ(rig.player().block(), AudioBlock::seventyFivePerSecond);
        EXPECT_EQ(rig.player().state(), state);
        EXPECT_TRUE(rig.desktop.alerts.empty());
        EXPECT_FALSE(pane.applyButton()->isVisible());
        if (c.start == Start::noDisc) {
            // With no disc at the start, applying must not insert one.
            EXPECT_EQ(rig.player().disc(), nullptr);
            continue;
        }
        ASSERT_NE(rig.player().disc(), nullptr);
        EXPECT_EQ(rig.player().disc()->id(), disc->id()) << "the same disc";
        EXPECT_EQ(rig.playerVM->loadedDiscID(), disc->id());
        if (c.start == Start::stopped) {
            // A stopped disc comes back at the start, frame 0.
            EXPECT_EQ(rig.player().absolutePosition(), 0);
            continue;
        }
        // On at the frame after the last one heard, and the new buffering plays on from there. On the null device,
        // which plays by its clock, that lies some way past the position reached, whose report comes a buffer or
        // more behind what is heard.
        EXPECT_GE(rig.player().absolutePosition(), position);
        // The position after re-insertion may be ahead by less than half a second, 22050 frames.
        EXPECT_LT(rig.player().absolutePosition(), position + rate / 2);
        const auto playStart = std::chrono::steady_clock::now();
        if (c.start == Start::playing) {
            ASSERT_TRUE(rig.playUntil(position + rate / 2));
            EXPECT_EQ(rig.player().state(), State::playing);
        } else {
            EXPECT_EQ(rig.player().state(), State::paused);
        }
        // The null device plays by the clock, also while this thread waits for the processor: on a busy machine the
        // position may have gone on by as much as the time that passed.
        const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - playStart).count();
        // On the null device the allowance grows with the time waited. For example, 0.3 seconds
        // adds 13230 frames; on the virtual device it stays 0.
        const int64_t clockFrames = c.device == PlayerRig::Device::nullDevice ? int64_t(waited * rate) : 0;
        const int64_t before = rig.player().absolutePosition();
        // The upper bound is the position before applying plus 2 seconds (88200 frames) plus that
        // allowance.
        EXPECT_LT(before, position + 2 * rate + clockFrames) << "not from the start, not far ahead";
    }
}

TEST_F(BufferingPane, AFailedReinsertionShowsTheAlertAndLeavesNoDiscThatCannotPlay)
{
    TempDir dir;
    auto device = std::make_shared<FlakyAudioDevice>();
    // The device refuses from the start, so the harness's first insertion already fails.
    device->refuse = true;
    SettingsHarness harness(device);
    const auto disc = tenSecondDisc(dir);
    // An insertion whose device refused left the disc loaded: the engine does not run.
    EXPECT_THROW(harness.player->insertDisc(disc, false), std::exception);
    ASSERT_NE(harness.player->disc(), nullptr);

    // Captures the log lines logged at the error level, so the test can count those written while
    // applying.
    PlivonKit::ScopedLogCapture log(PlivonKit::LogLevel::error);
    BufferingSettingsView pane(*harness.playerVM, harness.uiSettings, PlivonTest::settingsStore(), harness.desktop);
    pane.chooseBufferReserve(BufferReserve::fiveMinutes);
    pane.applyBufferingSettings();

    // Exactly one alert is expected, and its text must carry the device's "busy" message.
    ASSERT_EQ(harness.desktop.alerts.size(), 1u);
    EXPECT_NE(harness.desktop.alerts[0].messageText.toStdString().find("busy"), std::string::npos)
        << harness.desktop.alerts[0].messageText.toStdString();
    // The disc that could not play has been ejected, and the view model no longer shows a loaded
    // disc.
    EXPECT_EQ(harness.player->disc(), nullptr) << "ejected, as a disc that cannot play is everywhere";
    EXPECT_EQ(harness.playerVM->loadedDiscID(), std::nullopt);
    EXPECT_EQ(harness.player->bufferReserve(), BufferReserve::fiveMinutes) << "the settings stay set";
    // Apply is gone because the player already holds the chosen reserve.
    EXPECT_FALSE(pane.needButton());
    const auto lines = log.lines("BufferingSettingsView");
    // Exactly one error line is tagged with "BufferingSettingsView".
    ASSERT_EQ(lines.size(), 1u);

    // With the device back, the next disc plays with the new settings.
    device->refuse = false;
    EXPECT_NO_THROW(harness.player->insertDisc(disc, false));
}

TEST_F(BufferingPane, TheTitleFollowsThePlayerWhileThePaneIsOpen)
{
    TempDir dir;
    SettingsHarness harness;
    BufferingSettingsView pane(*harness.playerVM, harness.uiSettings, PlivonTest::settingsStore(), harness.desktop);
    pane.chooseBufferReserve(BufferReserve::oneMinute);
    // The button's title is re-read after each change of player state. Only playing and paused
    // give the interrupting title; stopped or ejected return it to "Apply".
    EXPECT_EQ(pane.applyButton()->text(), "Apply");
    harness.player->insertDisc(tenSecondDisc(dir), false);
    EXPECT_EQ(pane.applyButton()->text(), "Apply");
    harness.player->play();
    EXPECT_EQ(pane.applyButton()->text(), "Apply and interrupt playback");
    harness.player->togglePause();
    EXPECT_EQ(pane.applyButton()->text(), "Apply and interrupt playback");
    harness.player->stop();
    EXPECT_EQ(pane.applyButton()->text(), "Apply");
    harness.playerVM->eject();
    EXPECT_EQ(pane.applyButton()->text(), "Apply");
}
