#pragma once
// The one observable model of the player window: it mirrors the player it is given (the loaded disc, transport
// state, repeat, shuffle and bonus flags, position and main timecode, the texts of the current cue, the release
// texts and artwork, the track rows, rate, volume, levels and buffering) in properties the views read.
//
// Lifecycle: made once by the application with its player and settings store, which must outlive it. The constructor
// installs the player's callbacks (each holding the view model through a QPointer, so a report after its
// destruction does nothing) and then pushes the stored playback settings into the player. From then on every change comes from a
// player callback, from one of the commands below, or from a view writing `shuffleEnabled`, `rateControlsEnabled`
// or `amplifierEnabled`.
//
// Stored settings: the view model follows the store's signals, so whoever changes a playback setting writes only the
// store. A stored repeat mode or bonus-tracks flag reaches the player at once; a stored buffer reserve or granularity
// waits for applyBuffering, because the player sets up its buffering when a disc is inserted.
//
// Commands: every user command that acts on the player is a method here, so that its rule (what play/pause does
// while stopped, that the speed items switch the rate controls on first, that shuffle copies the player's new flag)
// is written once. Views and menus call these, or trigger the matching action of `actions()`, never the player.
//
// Observation: one signal per property, without arguments (read the getter). A replaced value notifies only when it
// differs from the old one; the record-valued properties (current cue data, release data, track rows) notify on
// every write, and the main and buffering timecodes notify on every update of their position in place, also while
// absent. Signals may be emitted inside a player operation: a slot that commands the player in reaction uses a
// queued connection.
//
// Playback failures: when the player stops with an error of its own (audio that cannot be read any more), the view
// model takes the error from the player (leaving it without one, so a later normal stop is not mistaken for
// another failure) and hands it on once through `playbackFailed`. The disc stays loaded.
//
// Threads: the GUI thread only, like the player. The cover image is decoded on a worker thread and posted back
// tagged with the disc and a request number; a result for a disc that is no longer loaded is dropped. Apply's
// re-insertion of a playing disc comes from the event loop too, once the output has said where it stopped.

#include <QImage>
#include <QObject>
#include <QString>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "PlivonKit/Disc/AudioCue.h"
#include "PlivonKit/Disc/AudioDisc.h"
#include "PlivonKit/Platform/Uuid.h"
#include "PlivonKit/Playback/AudioDiscPlayer.h"
#include "PlivonKit/ValueTypes/Artists.h"
#include "PlivonKit/ValueTypes/Timecode.h"

namespace Plivon {

class PlayerActions;
class SettingsStore;

class PlayerViewModel final : public QObject {
    Q_OBJECT

public:
    using State = PlivonKit::AudioDiscPlayer::State;
    using RepeatMode = PlivonKit::AudioDiscPlayer::RepeatMode;
    using TimeDisplayMode = PlivonKit::AudioDisc::TimeDisplayMode;

    /// A credit text; `special` marks the placeholder of a disc without release metadata (shown in italics).
    struct FormattedArtistCredit {
        QString value;
        bool special = false;
        bool operator==(const FormattedArtistCredit&) const = default;
    };

    /// The texts of the current cue.
    struct CurrentCueData {
        std::optional<PlivonKit::Uuid> trackID;
        /// The cue's "N. Title" line, or the disc summary while stopped.
        std::optional<QString> trackTitle;
        /// "%2d" of the track number, or of the track count while stopped; "--" without a cue.
        QString trackNumberDisplaySymbol = QStringLiteral("--");
        /// "%2d" of the subdivision; two spaces while stopped; "--" without a cue.
        QString subdivisionNumberDisplaySymbol = QStringLiteral("--");
        std::optional<QString> chapterTitle;
    };

    /// The release texts of the loaded disc; "No Disc" without one.
    struct ReleaseData {
        QString title = QStringLiteral("No Disc");
        FormattedArtistCredit performers;
        /// Present (possibly empty) for every disc and for the empty release data.
        std::optional<QString> composers = QString();
        std::optional<QString> performanceCredits = QString();
    };

    /// One row of the track list.
    struct TrackRowData {
        PlivonKit::Uuid id;
        int64_t index = 0;
        QString artistCredit;
        QString title;
        /// The track's length without the following track's pregap.
        std::optional<PlivonKit::Timecode> durationTimecode;
        std::optional<PlivonKit::Timecode> pregapDurationTimecode;
        /// The track lies in the release's bonus section (whether or not bonus tracks are disabled).
        bool isBonus = false;
    };

    /// Installs the callbacks on `player`, then pushes the stored playback settings of `settings` into it; both
    /// must outlive the view model.
    PlayerViewModel(PlivonKit::AudioDiscPlayer& player, const SettingsStore& settings, QObject* parent = nullptr);
    ~PlayerViewModel() override;

    /// The player; never replaced. Views go through the commands and properties below instead.
    PlivonKit::AudioDiscPlayer& player() const { return player_; }
    /// One action per command that more than one control offers (menu items, toolbar buttons, display cells); made
    /// with the view model and owned by it.
    PlayerActions& actions() const { return *actions_; }

    /// The player's disc; changes come with `loadedDiscIDChanged`.
    const std::shared_ptr<const PlivonKit::AudioDisc>& disc() const;

    const std::optional<PlivonKit::Uuid>& loadedDiscID() const { return loadedDiscID_; }
    State state() const { return state_; }
    bool shuffleEnabled() const { return shuffleEnabled_; }
    /// Copies a shuffle flag read from the player; the shuffle controls use toggleShuffle, which does so.
    void setShuffleEnabled(bool enabled);
    bool bonusTracksDisabled() const { return bonusTracksDisabled_; }
    RepeatMode repeatMode() const { return repeatMode_; }
    TimeDisplayMode timeDisplayMode() const { return timeDisplayMode_; }
    /// Frames from the start of the disc; absent without a disc.
    std::optional<int64_t> absolutePosition() const { return absolutePosition_; }
    /// The display's main time value; absent without a disc.
    const std::optional<PlivonKit::Timecode>& mainTimecode() const { return mainTimecode_; }
    const CurrentCueData& currentCueData() const { return currentCueData_; }
    /// The number of tracks that count for the display: without the bonus section while bonus tracks are disabled.
    int64_t trackCount() const;
    const ReleaseData& releaseData() const { return releaseData_; }
    /// The loaded disc's cover; absent without one, or until it has been decoded.
    const std::optional<QImage>& artworkImage() const { return artworkImage_; }
    float playbackRate() const { return playbackRate_; }
    bool rateControlsEnabled() const { return rateControlsEnabled_; }
    /// Stores the flag and always passes it on to the player (switching off returns the rate to 1.0).
    void setRateControlsEnabled(bool enabled);
    bool amplifierEnabled() const { return amplifierEnabled_; }
    /// Stores the flag and always passes it on to the player (switching off returns the volume to 1.0).
    void setAmplifierEnabled(bool enabled);
    /// Peak levels as the player reports them (multiples of 1/20); the meters light their cells from them.
    double leftChannelAudioLevel() const { return leftChannelAudioLevel_; }
    double rightChannelAudioLevel() const { return rightChannelAudioLevel_; }
    float volume() const { return volume_; }
    double bufferingLevel() const { return bufferingLevel_; }
    const std::optional<PlivonKit::Timecode>& bufferingTimecode() const { return bufferingTimecode_; }
    const std::optional<PlivonKit::Timecode>& bufferingTotalTimecode() const { return bufferingTotalTimecode_; }
    /// The file the player waits for, and since when, while it plays nothing because a read of that file has not
    /// returned; absent otherwise.
    const std::optional<PlivonKit::AudioBufferEngine::ReadStall>& readStall() const { return readStall_; }
    /// What the player reads ahead with: set from the stored settings at launch and by applyBuffering, the only
    /// ways they change (the player reports no change of them).
    PlivonKit::BufferReserve bufferReserve() const { return player_.bufferReserve(); }
    PlivonKit::AudioBlock block() const { return player_.block(); }
    /// One row per entry of the player's sequence, in playing order.
    const std::vector<TrackRowData>& trackRowDataList() const { return trackRowDataList_; }

    // Commands.
    /// Inserts a disc into the player. When the insertion fails after the disc became the player's (its audio
    /// cannot be streamed, the audio device does not start), the disc is ejected: a disc that cannot play must not
    /// stay loaded as if it could. The error is thrown on either way; one raised before the disc changed (a disc
    /// that could not be built) leaves the disc that was loaded.
    void insertDisc(std::shared_ptr<const PlivonKit::AudioDisc> disc, bool autoplay);
    /// Reads a cue sheet and inserts its disc, as insertDisc; reads on the calling thread (the application builds
    /// its discs on a worker, PlivonKit::AudioDiscBuild, and inserts them with insertDisc).
    void insertDiscFromURL(const PlivonKit::Url& cueSheet, bool autoplay);
    /// Gives the player the stored buffer reserve and granularity. The player sets up its buffering when a disc is
    /// inserted, so a loaded disc is inserted again, which rewinds, stops and unshuffles it; the player then gets
    /// back what it had: shuffle with the same order, the time display mode and, when it was playing or paused,
    /// that state at the frame after the last one heard, so that nothing is heard twice or left out (repeat, rate,
    /// volume and amplifier outlast an insertion). The disc keeps the frame stream it plays through: nothing is
    /// opened again, and a disc whose folder was moved plays on.
    ///
    /// Playing or paused, the player is silenced at once and the re-insertion waits for the output to say where it
    /// stopped (a sound server answers its cork a moment later; AudioDiscPlayer::silenceAtHeardFrame), on the event
    /// loop: the window never waits for it. A command that moves playback meanwhile (play or pause, stop, a seek,
    /// another disc, an eject, another Apply) wins: this Apply inserts nothing, and its values stay set for the next
    /// insertion. Stopped or without a disc, it is done within the call. `done` is told when it is done, with the
    /// error of a re-insertion that failed (the disc is then ejected, as by insertDisc; the new values stay set) or
    /// none; without `done`, a failure is logged.
    void applyBuffering(std::function<void(std::exception_ptr error)> done = {});
    /// Pauses while playing; otherwise plays, which starts the sequence when stopped and resumes when paused.
    void playPause();
    /// Pauses while playing, resumes while paused; nothing while stopped.
    void togglePause();
    void stop();
    /// Stops while playing or paused; ejects when stopped.
    void stopOrEject();
    void previousTrack();
    void nextTrack();
    void previousSubdivision();
    void nextSubdivision();
    /// Plays a track (an index of the disc's track list) from a subdivision; nothing for numbers out of range.
    void playTrack(int64_t trackIndex, int64_t subdivision = 1);
    /// A track row's button: with a disc, the row shown as current pauses or resumes while the player is not
    /// stopped, and any other row plays its track from the start.
    void playOrPauseTrack(int64_t trackIndex, bool shownAsCurrent);
    /// Moves to a frame while the listener drags the position; endSliding lets playback go on from there.
    void slideToFrame(int64_t frame);
    void endSliding();
    /// Unloads the disc; the player's callbacks reset the view model inside the call.
    void eject();

    /// The repeat mode after `mode` in the cycle none -> track -> disc -> none.
    static RepeatMode nextRepeatMode(RepeatMode mode);
    /// The next repeat mode of the cycle.
    void cycleRepeatMode();
    /// `mode`, or none when it is already the mode.
    void toggleRepeatMode(RepeatMode mode);
    void setRepeatMode(RepeatMode mode);
    /// Toggles the player's shuffle (a new sequence) and copies its new flag into `shuffleEnabled`.
    void toggleShuffle();
    void toggleBonusTracks();
    void setBonusTracksDisabled(bool disabled);

    void toggleRateControls();
    void toggleAmplifier();
    void setPlaybackRate(float rate);
    /// The speed commands switch the rate controls on first.
    void increasePlaybackRate(int hundredths);
    void decreasePlaybackRate(int hundredths);
    /// Rate 1.0, unless it is already exactly 1.0.
    void resetPlaybackRate();
    void setVolume(float volume);
    /// The volume commands switch the amplifier on first.
    void increaseVolume();
    void decreaseVolume();
    void toggleMute();

    /// disc elapsed → disc countdown → track elapsed → track countdown → disc elapsed. Nothing without a disc,
    /// while stopped, or from another mode.
    void cycleTimeDisplayMode();
    /// Elapsed ↔ countdown, keeping disc or track; the same guards.
    void toggleCountdown();
    /// Disc ↔ track, keeping elapsed or countdown; the same guards.
    void toggleDiscTrackScope();
    /// The signed frame count the main timecode shows at a position in the current mode; 0 without a disc.
    int64_t mainTimecodeForPosition(int64_t position) const;

    // Texts, pure functions of the disc.
    /// "3. Intro - (pregap)": the track number, its title (or "[Unknown Track]") and the cue's suffix.
    static QString trackTitleText(const PlivonKit::AudioCue& cue, const PlivonKit::AudioDisc& disc);
    /// " - (pregap)" for a pregap; " - chapter ii. : Allegro" for a titled cue; empty otherwise.
    static QString cueTitleSuffix(const PlivonKit::AudioCue& cue);
    /// The artist text of a track row.
    static QString trackArtistCredit(int64_t trackIndex, const PlivonKit::AudioDisc& disc);
    static QString releaseCredit(const PlivonKit::AudioDisc& disc, PlivonKit::Artists::Role role);
    /// Absent when the release names no featured artist.
    static std::optional<QString> releaseFeaturingCredit(const PlivonKit::AudioDisc& disc);
    /// "Performed by “A” featuring “D” under “C”" and its shorter forms.
    static QString performanceCreditsText(const PlivonKit::AudioDisc& disc);
    static ReleaseData releaseDataOf(const PlivonKit::AudioDisc& disc);

Q_SIGNALS:
    void loadedDiscIDChanged();
    void stateChanged();
    void shuffleEnabledChanged();
    void bonusTracksDisabledChanged();
    void repeatModeChanged();
    void timeDisplayModeChanged();
    void absolutePositionChanged();
    void mainTimecodeChanged();
    void currentCueDataChanged();
    void releaseDataChanged();
    void artworkImageChanged();
    void playbackRateChanged();
    void rateControlsEnabledChanged();
    void amplifierEnabledChanged();
    void leftChannelAudioLevelChanged();
    void rightChannelAudioLevelChanged();
    void volumeChanged();
    void bufferingLevelChanged();
    void bufferingTimecodeChanged();
    void bufferingTotalTimecodeChanged();
    void bufferReserveChanged();
    void readStallChanged();
    void blockChanged();
    void trackRowDataListChanged();
    /// The player stopped because of `error` (emitted inside the player's stop, after `stateChanged`); once per
    /// such stop, never for a stop the user asked for, the end of the disc or an eject.
    void playbackFailed(const PlivonKit::AudioDiscPlayerError& error);

private:
    /// Pushes the stored repeat mode, buffer reserve, time granularity and bonus-tracks flag into the player.
    void applyUserDefaults();
    /// Passes the store's later changes of the repeat mode and the bonus-tracks flag on to the player.
    void followStoredSettings();
    /// Gives the player a buffer reserve and granularity, and tells of each that changed.
    void setBuffering(PlivonKit::BufferReserve reserve, PlivonKit::AudioBlock block);
    void setupCallbacks();
    /// Runs an insertion of the player; on failure ejects a disc it inserted, then throws the error on.
    void insert(const std::function<void()>& insertion);
    /// applyBuffering's re-insertion of the loaded disc, going on at `position` (absent: stopped), and its end.
    void reinsertForBuffering(std::optional<int64_t> position, const std::function<void(std::exception_ptr)>& done);

    void handleAbsolutePositionChanged(std::optional<int64_t> position, PlivonKit::Trigger trigger);
    void handleCurrentCueIndexChanged(std::optional<int> index, PlivonKit::Trigger trigger);
    void handleDiscChanged();
    void handleStateChanged(State state);
    void rebuildTrackRows();
    void handleBufferingLevelChanged(double level, const PlivonKit::Timecode& timecode);
    void handleBonusTracksDisabledToggle(bool disabled);

    /// The section the display measures: the whole disc, or the part before the bonus section while disabled.
    PlivonKit::AudioDisc::ReleaseSection section() const;
    /// The disc summary, the track count and two spaces, in place; the track and chapter stay.
    void applyStoppedTexts();
    /// Replaces the cue data; `stoppedTexts` tells whether they are the stopped texts.
    void setCurrentCueData(CurrentCueData data, bool stoppedTexts);
    /// The cue data a cue report of `trigger` gives.
    CurrentCueData cueDataFor(const PlivonKit::AudioDisc& disc, int64_t cueIndex, PlivonKit::Trigger trigger) const;
    void setTimeDisplayMode(TimeDisplayMode mode);
    enum class TimeDisplayCommand { cycle, countdown, scope };
    /// Nothing without a disc or while stopped.
    void applyTimeDisplayCommand(TimeDisplayCommand command);

    void loadArtwork(const std::shared_ptr<const PlivonKit::AudioDisc>& disc);
    void setArtworkImage(std::optional<QImage> image);

    /// Stores a value and emits `signal` when it differs from the old one.
    template <typename T>
    void assign(T& field, T value, void (PlayerViewModel::*signal)());

    PlivonKit::AudioDiscPlayer& player_;
    const SettingsStore& settings_;
    PlayerActions* actions_ = nullptr;

    std::optional<PlivonKit::Uuid> loadedDiscID_;
    State state_ = State::stopped;
    bool shuffleEnabled_ = false;
    bool bonusTracksDisabled_ = false;
    RepeatMode repeatMode_ = RepeatMode::none;
    TimeDisplayMode timeDisplayMode_ = TimeDisplayMode::trackElapsed;
    std::optional<int64_t> absolutePosition_;
    std::optional<PlivonKit::Timecode> mainTimecode_;
    CurrentCueData currentCueData_;
    ReleaseData releaseData_;
    std::optional<QImage> artworkImage_;
    float playbackRate_ = 1.0f;
    bool rateControlsEnabled_ = false;
    bool amplifierEnabled_ = false;
    double leftChannelAudioLevel_ = 0;
    double rightChannelAudioLevel_ = 0;
    float volume_ = 1.0f;
    double bufferingLevel_ = 0;
    std::optional<PlivonKit::Timecode> bufferingTimecode_;
    std::optional<PlivonKit::Timecode> bufferingTotalTimecode_;
    std::optional<PlivonKit::AudioBufferEngine::ReadStall> readStall_;
    std::vector<TrackRowData> trackRowDataList_;
    /// The cue data show the disc summary and track count rather than a cue's texts.
    bool stoppedTextsShown_ = false;

    // The cover shown or being decoded belongs to this disc; each request has a new number.
    std::optional<PlivonKit::Uuid> artworkDiscID_;
    uint64_t artworkRequest_ = 0;
    /// Counts the player's insertions, so that a failed one can tell whether a disc went in.
    uint64_t discInsertions_ = 0;
};

} // namespace Plivon
