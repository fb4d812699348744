/*
 * Sits between the disc player and the views: it installs callbacks on the player, turns the
 * player's reports into properties that each carry a change signal, and passes the views' commands
 * on to the player. Several values the views change, such as repeat mode and the bonus flag, are
 * sent to the player and only stored here when its callbacks report them back. The callbacks must
 * be installed before the stored defaults are pushed, so those reports arrive here. Covers are
 * decoded on worker threads and kept only while the request and the disc still match, and a
 * buffering change re-inserts the disc and restores its playing state.
 */
#include "Plivon/ViewModel/PlayerViewModel.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <limits>
#include <utility>

#include "Plivon/Platform/ApplicationIdentity.h"
#include "Plivon/Platform/DesktopServices.h"
#include "Plivon/Platform/SettingsStore.h"
#include "Plivon/ViewModel/ArtworkDecoder.h"
#include "Plivon/ViewModel/PlayerActions.h"

using PlivonKit::AudioDisc;
using PlivonKit::AudioDiscPlayer;
using PlivonKit::Timecode;
using PlivonKit::Trigger;

namespace Plivon {

namespace {

/// printf's "%2d": right-aligned in two characters, wider when needed.
QString twoCharacterNumber(int64_t number)
{
    // Pads to two characters for the display's number cells: 7 gives " 7", 12 gives "12" and 123
    // gives "123".
    return QString::asprintf("%2lld", static_cast<long long>(number));
}

/// Whether a cue report of this trigger shows the stopped texts (disc summary and track count).
bool showsStoppedTexts(const Trigger& trigger)
{
    // Only a stop, or a shuffle toggled while stopped, counts; any other shuffle shows the cue's
    // own texts.
    return trigger == Trigger::stop || trigger == Trigger::shuffle(AudioDiscPlayer::State::stopped);
}

// Gives -1, 0 or 1. The playback throttle uses it to notice the displayed time crossing zero.
int sign(int64_t value) { return (value > 0) - (value < 0); }

const PlivonKit::Logger& logger()
{
    static const PlivonKit::Logger instance = appLogger("PlayerViewModel");
    return instance;
}

} // namespace

// Compares before moving, because the move may empty value. The field is written even when equal,
// and the signal fires only on a real change, after the store, so observers read the new value.
template <typename T>
void PlayerViewModel::assign(T& field, T value, void (PlayerViewModel::*signal)())
{
    const bool changed = !(field == value);
    field = std::move(value);
    if (changed) {
        Q_EMIT(this->*signal)();
    }
}

PlayerViewModel::PlayerViewModel(AudioDiscPlayer& player, const SettingsStore& settings, QObject* parent)
    : QObject(parent), player_(player), settings_(settings)
{
    ArtworkDecoder::limitAllocation();
    // The actions take this object as their QObject parent, so they are deleted with it.
    actions_ = new PlayerActions(*this);
    setupCallbacks();
    // After the callbacks, so that the player's reports of the pushed repeat mode and bonus flag arrive here.
    applyUserDefaults();
    followStoredSettings();
}

PlayerViewModel::~PlayerViewModel() = default;

void PlayerViewModel::setupCallbacks()
{
    // The player may outlive the view model: every callback does nothing once it is gone.
    QPointer<PlayerViewModel> self(this);
    player_.onAbsolutePositionChanged = [self](std::optional<int64_t> position, Trigger trigger) {
        if (self) {
            self->handleAbsolutePositionChanged(position, trigger);
        }
    };
    player_.onCurrentCueIndexChanged = [self](std::optional<int> index, Trigger trigger) {
        if (self) {
            self->handleCurrentCueIndexChanged(index, trigger);
        }
    };
    player_.onPlayerStateChanged = [self](State state) {
        if (self) {
            self->handleStateChanged(state);
        }
    };
    player_.onSequenceChanged = [self] {
        if (self) {
            self->rebuildTrackRows();
        }
    };
    player_.onPlaybackRateChanged = [self](float rate) {
        if (self) {
            self->assign(self->playbackRate_, rate, &PlayerViewModel::playbackRateChanged);
        }
    };
    player_.onDiscInserted = [self] {
        if (self) {
            // The count is raised before the disc is handled, so insert() can tell that an
            // insertion reached the player even if a later step throws.
            ++self->discInsertions_;
            self->handleDiscChanged();
        }
    };
    player_.onDiscEjected = [self] {
        if (self) {
            self->handleDiscChanged();
        }
    };
    player_.onBufferingLevelChanged = [self](double level, Timecode timecode) {
        if (self) {
            self->handleBufferingLevelChanged(level, timecode);
        }
    };
    player_.onReadStalled = [self](std::optional<PlivonKit::AudioBufferEngine::ReadStall> stall) {
        if (self) {
            self->assign(self->readStall_, std::move(stall), &PlayerViewModel::readStallChanged);
        }
    };
    player_.onVolumeChanged = [self](float volume) {
        if (self) {
            self->assign(self->volume_, volume, &PlayerViewModel::volumeChanged);
        }
    };
    player_.onAudioLevelChanged = [self](double left, double right) {
        if (self) {
            self->assign(self->leftChannelAudioLevel_, left, &PlayerViewModel::leftChannelAudioLevelChanged);
        }
        // Checked again because the first assign emits a signal whose receivers might destroy the
        // view model.
        if (self) {
            self->assign(self->rightChannelAudioLevel_, right, &PlayerViewModel::rightChannelAudioLevelChanged);
        }
    };
    player_.onRepeatModeChanged = [self](RepeatMode mode) {
        if (self) {
            self->assign(self->repeatMode_, mode, &PlayerViewModel::repeatModeChanged);
        }
    };
    player_.onBonusTracksDisabledToggle = [self](bool disabled) {
        if (self) {
            self->handleBonusTracksDisabledToggle(disabled);
        }
    };
}

// MARK: - Properties written by the views

void PlayerViewModel::setShuffleEnabled(bool enabled)
{
    assign(shuffleEnabled_, enabled, &PlayerViewModel::shuffleEnabledChanged);
}

// No installed player callback carries this flag, so the model stores it itself before passing it
// on.
void PlayerViewModel::setRateControlsEnabled(bool enabled)
{
    assign(rateControlsEnabled_, enabled, &PlayerViewModel::rateControlsEnabledChanged);
    player_.setRateControlsEnabled(enabled);
}

void PlayerViewModel::setAmplifierEnabled(bool enabled)
{
    assign(amplifierEnabled_, enabled, &PlayerViewModel::amplifierEnabledChanged);
    player_.setAmplifierEnabled(enabled);
}

const std::shared_ptr<const AudioDisc>& PlayerViewModel::disc() const
{
    return player_.disc();
}

// Counts the tracks shown. With bonus tracks off, a disc of 12 tracks whose first bonus track has
// index 10 shows 10; with no valid bonus index, or with bonus tracks on, it shows all 12.
int64_t PlayerViewModel::trackCount() const
{
    const auto& disc = player_.disc();
    if (!disc) {
        return 0;
    }
    // The validated index: a BONUSTRACKS past the last track gives no bonus section.
    if (bonusTracksDisabled_) {
        if (auto first = disc->firstBonusTrackIndex()) {
            return *first;
        }
    }
    return static_cast<int64_t>(disc->tracks().size());
}

// The part of the disc that lengths and countdowns cover, following the bonus flag.
AudioDisc::ReleaseSection PlayerViewModel::section() const
{
    return bonusTracksDisabled_ ? AudioDisc::ReleaseSection::original : AudioDisc::ReleaseSection::all;
}

// MARK: - Handlers

void PlayerViewModel::handleAbsolutePositionChanged(std::optional<int64_t> position, Trigger trigger)
{
    // No position, or an ejection, clears both the timecode and the position, whatever else the
    // trigger carries.
    if (!position || trigger == Trigger::discEjection) {
        assign(mainTimecode_, std::optional<Timecode>(), &PlayerViewModel::mainTimecodeChanged);
        assign(absolutePosition_, std::optional<int64_t>(), &PlayerViewModel::absolutePositionChanged);
        return;
    }
    const std::shared_ptr<const AudioDisc> disc = player_.disc();
    // Without a disc there is nothing to measure against, so the earlier values stay.
    if (!disc) {
        return;
    }
    // Every trigger except playback stores the position at once; playback stores it below, and
    // only when the display moves.
    if (trigger != Trigger::playback) {
        assign(absolutePosition_, position, &PlayerViewModel::absolutePositionChanged);
    }

    // The timecode keeps its frame rate and recomputes its fields; observers are told even while it is absent.
    auto moveMainTimecode = [this](int64_t frames) {
        if (mainTimecode_) {
            mainTimecode_->setPosition(frames);
        }
        Q_EMIT mainTimecodeChanged();
    };

    switch (trigger.kind()) {
    // A new disc starts by showing its section length, counted from the first track's start, as a
    // new timecode that replaces any earlier one.
    case Trigger::Kind::discInsertion:
        assign(mainTimecode_, std::optional(disc->sectionLengthTimecode(section(), AudioDisc::LengthMode::firstTrackStart)),
               &PlayerViewModel::mainTimecodeChanged);
        break;
    case Trigger::Kind::shuffle:
        // Shuffling while stopped shows the section length as on insertion; while playing or
        // paused, the display moves to the position.
        if (trigger.shuffleState() == State::stopped) {
            assign(mainTimecode_,
                   std::optional(disc->sectionLengthTimecode(section(), AudioDisc::LengthMode::firstTrackStart)),
                   &PlayerViewModel::mainTimecodeChanged);
        } else {
            moveMainTimecode(mainTimecodeForPosition(*position));
        }
        break;
    case Trigger::Kind::seeking:
    case Trigger::Kind::sliding: moveMainTimecode(mainTimecodeForPosition(*position)); break;
    case Trigger::Kind::cueChange:
        moveMainTimecode(mainTimecodeForPosition(*position));
        assign(absolutePosition_, position, &PlayerViewModel::absolutePositionChanged);
        break;
    case Trigger::Kind::stop:
        // A stop shows the section's absolute length in the existing timecode, not the stopped
        // position.
        moveMainTimecode(disc->sectionLength(section(), AudioDisc::LengthMode::absolute));
        break;
    case Trigger::Kind::playback: {
        // Reports arrive for every consumed buffer; the display moves once per displayed second, and when the
        // displayed value crosses zero.
        const int64_t displayed = mainTimecodeForPosition(*position);
        // Example at 75 frames a second: a timecode at 170 and a displayed 150 both fall in second
        // 2 with the same sign, so nothing changes, while 225 reaches second 3 and moves. Division
        // truncates toward zero, so -30 and 30 share second 0 and only the sign tells them apart.
        // The frame-rate check keeps the division by zero out.
        const int64_t rate = disc->frameRate();
        if (mainTimecode_ && mainTimecode_->frameRate() >= 1 &&
            displayed / rate == mainTimecode_->position() / mainTimecode_->frameRate() &&
            sign(displayed) == sign(mainTimecode_->position())) {
            return;
        }
        moveMainTimecode(displayed);
        // The position is stored only together with the display move, so its observers are
        // throttled in the same way.
        assign(absolutePosition_, position, &PlayerViewModel::absolutePositionChanged);
        break;
    }
    // Already handled by the early return above; listed so that the switch covers every kind.
    case Trigger::Kind::discEjection: break;
    }

    // The player reports a cue only when it differs from its current one. A stop that lands on the current cue
    // brings no cue report, yet the display must show the stopped texts; likewise playing from the cue the stopped
    // texts stand on must show that cue's texts.
    const bool wantsStoppedTexts = showsStoppedTexts(trigger);
    const bool wantsCueTexts = trigger == Trigger::seeking || trigger == Trigger::sliding ||
                               (trigger.kind() == Trigger::Kind::shuffle && !wantsStoppedTexts);
    if ((wantsStoppedTexts && !stoppedTextsShown_) || (wantsCueTexts && stoppedTextsShown_)) {
        // A position outside any cue counts as cue 0. Only a cue equal to the player's current one
        // is set here, since that is the case that brings no cue report.
        const int64_t cueIndex = disc->cueIndexAt(*position).value_or(0);
        if (cueIndex == player_.currentCueIndex()) {
            setCurrentCueData(cueDataFor(*disc, cueIndex, trigger), wantsStoppedTexts);
        }
    }
}

// Returns empty data, with no track ID, for an index outside the cue list, for an ejection, or for
// a cue whose track is missing.
PlayerViewModel::CurrentCueData PlayerViewModel::cueDataFor(const AudioDisc& disc, int64_t cueIndex,
                                                            Trigger trigger) const
{
    if (cueIndex < 0 || cueIndex >= static_cast<int64_t>(disc.cues().size()) ||
        trigger == Trigger::discEjection) {
        return CurrentCueData();
    }
    const PlivonKit::AudioCue& cue = disc.cues()[static_cast<size_t>(cueIndex)];
    const auto track = disc.track(cue.trackIndex);
    if (!track) {
        return CurrentCueData();
    }
    CurrentCueData data;
    data.trackID = track->id;
    if (cue.title) {
        data.chapterTitle = QString::fromStdString(*cue.title);
    }
    // Stopped texts put the disc summary and the shown track count in the cells, with two spaces
    // filling the two-character subdivision cell. Otherwise the cells show the cue's track title,
    // track number and subdivision, e.g. " 3" and " 1".
    if (showsStoppedTexts(trigger)) {
        data.trackTitle = QString::fromStdString(disc.summaryText());
        data.trackNumberDisplaySymbol = twoCharacterNumber(trackCount());
        data.subdivisionNumberDisplaySymbol = QStringLiteral("  ");
    } else {
        data.trackTitle = trackTitleText(cue, disc);
        data.trackNumberDisplaySymbol = twoCharacterNumber(cue.trackNumber());
        data.subdivisionNumberDisplaySymbol = twoCharacterNumber(cue.subdivision);
    }
    return data;
}

void PlayerViewModel::handleCurrentCueIndexChanged(std::optional<int> index, Trigger trigger)
{
    // An absent index leaves the current texts in place.
    if (!index) {
        return;
    }
    const auto& disc = player_.disc();
    setCurrentCueData(disc ? cueDataFor(*disc, *index, trigger) : CurrentCueData(), showsStoppedTexts(trigger));
}

void PlayerViewModel::setCurrentCueData(CurrentCueData data, bool stoppedTexts)
{
    // Empty data never counts as stopped texts, so the next stop, or a shuffle while stopped, sets
    // them again.
    stoppedTextsShown_ = stoppedTexts && data.trackID.has_value();
    currentCueData_ = std::move(data);
    Q_EMIT currentCueDataChanged();
}

// Rewrites only the title and the two number cells, keeping the track ID and chapter title of the
// current data; with no disc it does nothing.
void PlayerViewModel::applyStoppedTexts()
{
    const auto& disc = player_.disc();
    if (!disc) {
        return;
    }
    currentCueData_.trackTitle = QString::fromStdString(disc->summaryText());
    currentCueData_.trackNumberDisplaySymbol = twoCharacterNumber(trackCount());
    currentCueData_.subdivisionNumberDisplaySymbol = QStringLiteral("  ");
    stoppedTextsShown_ = true;
    Q_EMIT currentCueDataChanged();
}

void PlayerViewModel::handleStateChanged(State state)
{
    assign(state_, state, &PlayerViewModel::stateChanged);
    // Only a stop with a pending error is reported; other states and clean stops return after the
    // state update.
    if (state != State::stopped || player_.error() == PlivonKit::AudioDiscPlayerError::noError) {
        return;
    }
    // The player keeps its last error until the next disc; taken here, it is reported for this stop only.
    const PlivonKit::AudioDiscPlayerError error = player_.error();
    player_.setError(PlivonKit::AudioDiscPlayerError::noError);
    Q_EMIT playbackFailed(error);
}

// Runs on both insertion and ejection. The state returns to stopped, the time shows track elapsed,
// and buffering restarts from zero before the disc-specific fields are set.
void PlayerViewModel::handleDiscChanged()
{
    assign(state_, State::stopped, &PlayerViewModel::stateChanged);
    setTimeDisplayMode(TimeDisplayMode::trackElapsed);
    assign(bufferingLevel_, 0.0, &PlayerViewModel::bufferingLevelChanged);
    // A wait for a file of the disc before ends with it; the player tells nothing of another disc's.
    assign(readStall_, std::optional<PlivonKit::AudioBufferEngine::ReadStall>(), &PlayerViewModel::readStallChanged);
    // The player switches shuffle off on every change of disc without telling anyone.
    assign(shuffleEnabled_, player_.shuffle(), &PlayerViewModel::shuffleEnabledChanged);

    const std::shared_ptr<const AudioDisc> disc = player_.disc();
    if (!disc) {
        // Without a disc, every disc-derived property is emptied; loadArtwork(nullptr) also makes
        // any decode still running stale.
        assign(loadedDiscID_, std::optional<PlivonKit::Uuid>(), &PlayerViewModel::loadedDiscIDChanged);
        loadArtwork(nullptr);
        setCurrentCueData(CurrentCueData(), false);
        releaseData_ = ReleaseData();
        Q_EMIT releaseDataChanged();
        assign(bufferingTimecode_, std::optional<Timecode>(), &PlayerViewModel::bufferingTimecodeChanged);
        assign(bufferingTotalTimecode_, std::optional<Timecode>(), &PlayerViewModel::bufferingTotalTimecodeChanged);
    } else {
        // The disc ID is stored before loadArtwork, because its completion handler compares
        // against it.
        assign(loadedDiscID_, std::optional(disc->id()), &PlayerViewModel::loadedDiscIDChanged);
        loadArtwork(disc);
        releaseData_ = releaseDataOf(*disc);
        Q_EMIT releaseDataChanged();
        // The texts start as the stopped texts: summary, track count and a blank subdivision.
        applyStoppedTexts();
        const int64_t rate = disc->frameRate();
        // Buffering shows 0 frames at the disc's rate, against the total that the player's buffer
        // reserve gives at that rate.
        assign(bufferingTimecode_, std::optional(Timecode(0, rate)), &PlayerViewModel::bufferingTimecodeChanged);
        assign(bufferingTotalTimecode_, std::optional(player_.bufferReserve().timecode(rate)),
               &PlayerViewModel::bufferingTotalTimecodeChanged);
    }
    // Rows are rebuilt last, either from the new disc or as an empty list.
    rebuildTrackRows();
}

void PlayerViewModel::rebuildTrackRows()
{
    // Rows follow the player's sequence, so a shuffled order shows as it is played. Positions
    // outside the track list are skipped, and an empty list is published when there is no disc.
    std::vector<TrackRowData> rows;
    if (const auto& disc = player_.disc()) {
        // The sequence holds places in the track list; a sheet's track without index points leaves its index out.
        const auto& tracks = disc->tracks();
        for (int position : player_.sequence()) {
            if (position < 0 || static_cast<size_t>(position) >= tracks.size()) {
                continue;
            }
            const auto& track = tracks[static_cast<size_t>(position)];
            const int64_t index = track.index;
            TrackRowData row;
            row.id = track.id;
            row.index = index;
            row.artistCredit = trackArtistCredit(index, *disc);
            row.title = track.metadata && track.metadata->title ? QString::fromStdString(*track.metadata->title)
                                                                : QStringLiteral("[Unknown Track]");
            row.durationTimecode =
                disc->trackLengthTimecode(index, AudioDisc::TrackLengthMode::excludingFollowingTrackPregap);
            row.pregapDurationTimecode = disc->pregapLengthTimecode(index);
            row.isBonus = disc->isBonusTrack(index);
            rows.push_back(std::move(row));
        }
    }
    trackRowDataList_ = std::move(rows);
    Q_EMIT trackRowDataListChanged();
}

void PlayerViewModel::handleBufferingLevelChanged(double level, const Timecode& timecode)
{
    // The timecode is moved in place, which assign cannot detect, so its signal is emitted every
    // time; when the timecode is absent, only the signal goes out.
    assign(bufferingLevel_, level, &PlayerViewModel::bufferingLevelChanged);
    if (bufferingTimecode_) {
        bufferingTimecode_->setPosition(timecode.position());
    }
    Q_EMIT bufferingTimecodeChanged();
}

void PlayerViewModel::handleBonusTracksDisabledToggle(bool disabled)
{
    assign(bonusTracksDisabled_, disabled, &PlayerViewModel::bonusTracksDisabledChanged);
    const auto& disc = player_.disc();
    // While stopped, the display shows the section length and the track count, and both change
    // with the bonus flag, so they are recomputed; displays while playing are left to the next
    // position report.
    if (disc && state_ == State::stopped) {
        assign(mainTimecode_,
               std::optional(disc->sectionLengthTimecode(section(), AudioDisc::LengthMode::firstTrackStart)),
               &PlayerViewModel::mainTimecodeChanged);
        applyStoppedTexts();
    }
}

// MARK: - Artwork

void PlayerViewModel::setArtworkImage(std::optional<QImage> image)
{
    assign(artworkImage_, std::move(image), &PlayerViewModel::artworkImageChanged);
}

void PlayerViewModel::loadArtwork(const std::shared_ptr<const AudioDisc>& disc)
{
    // Compared with the disc of the last request, not the loaded disc, so a re-insertion keeps its
    // cover.
    if (disc && artworkDiscID_ == disc->id()) {
        // The same disc again (a re-insertion): its cover is shown or on its way.
        return;
    }
    // Every earlier request is stale from here on.
    ++artworkRequest_;
    artworkDiscID_ = disc ? std::optional(disc->id()) : std::nullopt;
    // The old cover goes at once, so a disc never shows another disc's image while its own
    // decodes.
    setArtworkImage(std::nullopt);
    if (!disc) {
        return;
    }
    std::vector<PlivonKit::Url> candidates = ArtworkDecoder::candidates(*disc);
    // With no candidates, the disc keeps no image and no worker starts.
    if (candidates.empty()) {
        return;
    }
    using Result = std::optional<QImage>;
    // Parented to this object, so a watcher still running when the view model is destroyed goes
    // with it; finished is handled on this object's thread.
    auto* watcher = new QFutureWatcher<Result>(this);
    const uint64_t request = artworkRequest_;
    const PlivonKit::Uuid discID = disc->id();
    connect(watcher, &QFutureWatcher<Result>::finished, this, [this, watcher, request, discID] {
        watcher->deleteLater();
        // A newer request, or a disc that is no longer loaded, makes the result stale, and it is
        // dropped.
        if (request != artworkRequest_ || loadedDiscID_ != std::optional(discID)) {
            return;
        }
        setArtworkImage(watcher->result());
    });
    watcher->setFuture(QtConcurrent::run([candidates = std::move(candidates)]() -> Result {
        // Any exception becomes no image, so the future always holds a value for result().
        try {
            return ArtworkDecoder::decodeFirst(candidates);
        } catch (...) {
            return std::nullopt;
        }
    }));
}

// MARK: - Commands

void PlayerViewModel::insert(const std::function<void()>& insertion)
{
    // Records the insertion count. If the insertion throws after the player has already taken the
    // disc, the count has moved, and that disc is ejected before the error is rethrown to the
    // caller.
    const uint64_t insertions = discInsertions_;
    try {
        insertion();
    } catch (...) {
        if (discInsertions_ != insertions && player_.disc()) {
            eject();
            logger().info("Ejected the disc that could not be played");
        }
        throw;
    }
}

void PlayerViewModel::insertDisc(std::shared_ptr<const AudioDisc> disc, bool autoplay)
{
    // The lambda runs before insert returns, while the captured arguments still exist.
    insert([&] { player_.insertDisc(std::move(disc), autoplay); });
}

void PlayerViewModel::insertDiscFromURL(const PlivonKit::Url& cueSheet, bool autoplay)
{
    insert([&] { player_.insertDiscFromURL(cueSheet, autoplay); });
}

void PlayerViewModel::setBuffering(PlivonKit::BufferReserve reserve, PlivonKit::AudioBlock block)
{
    // Both comparisons come before the writes, and both writes come before the signals, so each
    // signal fires only on a real change and its receivers see both new values.
    const bool reserveChanged = reserve != player_.bufferReserve();
    const bool blockChanged = block != player_.block();
    player_.setBufferReserve(reserve);
    player_.setBlock(block);
    if (reserveChanged) {
        Q_EMIT bufferReserveChanged();
    }
    if (blockChanged) {
        Q_EMIT this->blockChanged();
    }
}

void PlayerViewModel::applyBuffering(std::function<void(std::exception_ptr error)> done)
{
    setBuffering(settings_.bufferReserve(), settings_.timeGranularity());
    // A disc that is playing or paused waits for the player's heard-frame callback and is
    // re-inserted from there; otherwise it is re-inserted at once with no position.
    if (player_.disc() && player_.state() != State::stopped) {
        // Goes on from the frame after the last one heard, which the position reports come behind; the output says
        // which it is once it has stopped.
        QPointer<PlayerViewModel> self(this);
        // done is moved into the callback, which re-inserts only if the view model is still alive.
        player_.silenceAtHeardFrame([self, done = std::move(done)](int64_t position) {
            if (self) {
                self->reinsertForBuffering(position, done);
            }
        });
        return;
    }
    reinsertForBuffering(std::nullopt, done);
}

void PlayerViewModel::reinsertForBuffering(std::optional<int64_t> position,
                                           const std::function<void(std::exception_ptr)>& done)
{
    std::shared_ptr<const AudioDisc> disc = player_.disc();
    // With no disc there is nothing to re-insert, and done is called with no error.
    if (disc) {
        // Read before the re-insertion rewinds, stops and unshuffles the player: as at Apply, for no command that
        // moves playback has come since.
        const State state = player_.state();
        const bool shuffled = player_.shuffle();
        const std::vector<int> order = player_.sequence();
        const TimeDisplayMode mode = timeDisplayMode_;
        try {
            // Inserted without autoplay; playback resumes below only if it was running.
            insertDisc(std::move(disc), false);
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            // A failure goes to done when there is one, and to the log otherwise; the restoring
            // steps after it are skipped.
            if (done) {
                done(error);
            } else {
                logger().error("The disc could not be inserted again: " +
                               AlertText::forError(error).messageText.toStdString());
            }
            return;
        }
        // The mode first: the seek below shows the position in it.
        setTimeDisplayMode(mode);
        if (shuffled) {
            // The saved order is restored and the flag is read back from the player, since
            // re-insertion turned shuffle off.
            player_.restoreShuffle(order);
            setShuffleEnabled(player_.shuffle());
        }
        if (position && state != State::stopped) {
            // Restarts at the heard frame, passing along whether it was paused; a disc that was
            // stopped, or one with no position, stays stopped.
            player_.playFromFrame(*position, false, state == State::paused);
        }
    }
    if (done) {
        done(nullptr);
    }
}

void PlayerViewModel::playPause()
{
    // Playing toggles to paused; every other state goes to play().
    if (state_ == State::playing) {
        player_.togglePause();
    } else {
        player_.play();
    }
}

void PlayerViewModel::togglePause()
{
    player_.togglePause();
}

void PlayerViewModel::stop()
{
    player_.stop();
}

void PlayerViewModel::stopOrEject()
{
    // A stopped player ejects; a playing or paused one only stops.
    if (state_ == State::stopped) {
        eject();
    } else {
        player_.stop();
    }
}

void PlayerViewModel::previousTrack()
{
    player_.previousTrack();
}

void PlayerViewModel::nextTrack()
{
    player_.nextTrack();
}

void PlayerViewModel::previousSubdivision()
{
    player_.previousSubdivision();
}

void PlayerViewModel::nextSubdivision()
{
    player_.nextSubdivision();
}

void PlayerViewModel::playTrack(int64_t trackIndex, int64_t subdivision)
{
    constexpr int64_t largest = std::numeric_limits<int>::max();
    // Values outside 0 to INT_MAX are dropped rather than narrowed; for example, a track index of
    // 2^31 does nothing.
    if (trackIndex < 0 || trackIndex > largest || subdivision < 0 || subdivision > largest) {
        return;
    }
    player_.playTrack(static_cast<int>(trackIndex), static_cast<int>(subdivision), false);
}

void PlayerViewModel::playOrPauseTrack(int64_t trackIndex, bool shownAsCurrent)
{
    if (!player_.disc()) {
        return;
    }
    // A track shown as current pauses or resumes; any other track, or a stopped player, starts
    // that track at subdivision 1.
    if (shownAsCurrent && state_ != State::stopped) {
        player_.togglePause();
        return;
    }
    playTrack(trackIndex, 1);
}

void PlayerViewModel::slideToFrame(int64_t frame)
{
    // beginSliding is called on every slide step, before each move.
    player_.beginSliding();
    player_.slideToFrame(frame, true);
}

void PlayerViewModel::endSliding()
{
    player_.endSliding();
}

PlayerViewModel::RepeatMode PlayerViewModel::nextRepeatMode(RepeatMode mode)
{
    // Cycles none, track, disc, then back to none; a value outside the cases also gives none.
    switch (mode) {
    case RepeatMode::none: return RepeatMode::track;
    case RepeatMode::track: return RepeatMode::disc;
    case RepeatMode::disc: return RepeatMode::none;
    }
    return RepeatMode::none;
}

void PlayerViewModel::cycleRepeatMode()
{
    // repeatMode_ is not written here: the player's repeat-mode report stores it and emits the
    // signal.
    player_.setRepeatMode(nextRepeatMode(repeatMode_));
}

void PlayerViewModel::toggleRepeatMode(RepeatMode mode)
{
    // Choosing the mode that is already on turns repeat off; any other mode is switched to.
    player_.setRepeatMode(repeatMode_ == mode ? RepeatMode(RepeatMode::none) : mode);
}

void PlayerViewModel::setRepeatMode(RepeatMode mode)
{
    player_.setRepeatMode(mode);
}

void PlayerViewModel::toggleShuffle()
{
    // The player reports no change of its shuffle flag: the view model reads it back.
    player_.toggleShuffle();
    setShuffleEnabled(player_.shuffle());
}

void PlayerViewModel::toggleBonusTracks()
{
    // Flips the player's own flag; the model's copy follows through the player's bonus report.
    player_.setBonusTracksDisabled(!player_.bonusTracksDisabled());
}

void PlayerViewModel::setBonusTracksDisabled(bool disabled)
{
    player_.setBonusTracksDisabled(disabled);
}

void PlayerViewModel::toggleRateControls()
{
    setRateControlsEnabled(!rateControlsEnabled_);
}

void PlayerViewModel::toggleAmplifier()
{
    setAmplifierEnabled(!amplifierEnabled_);
}

void PlayerViewModel::setPlaybackRate(float rate)
{
    player_.setPlaybackRate(rate);
}

void PlayerViewModel::increasePlaybackRate(int hundredths)
{
    // A rate step first switches the rate controls on, in both the model and the player. speedStep
    // 1 moves the rate by 0.01, and largeSpeedStep 5 by 0.05.
    if (!rateControlsEnabled_) {
        setRateControlsEnabled(true);
    }
    player_.increasePlaybackRate(hundredths);
}

void PlayerViewModel::decreasePlaybackRate(int hundredths)
{
    if (!rateControlsEnabled_) {
        setRateControlsEnabled(true);
    }
    player_.decreasePlaybackRate(hundredths);
}

void PlayerViewModel::resetPlaybackRate()
{
    if (!rateControlsEnabled_) {
        setRateControlsEnabled(true);
    }
    // Set only when the rate is not already 1, so a reset at normal speed sends nothing to the
    // player.
    if (player_.playbackRate() != 1.0f) {
        player_.setPlaybackRate(1.0f);
    }
}

void PlayerViewModel::setVolume(float volume)
{
    player_.setVolume(volume);
}

void PlayerViewModel::increaseVolume()
{
    // Volume and mute commands switch the amplifier on first, as the rate commands do for the rate
    // controls.
    if (!amplifierEnabled_) {
        setAmplifierEnabled(true);
    }
    player_.increaseVolume();
}

void PlayerViewModel::decreaseVolume()
{
    if (!amplifierEnabled_) {
        setAmplifierEnabled(true);
    }
    player_.decreaseVolume();
}

void PlayerViewModel::toggleMute()
{
    if (!amplifierEnabled_) {
        setAmplifierEnabled(true);
    }
    player_.toggleMute();
}

void PlayerViewModel::eject()
{
    player_.eject();
    // The buffering display drops to zero at once; the signal fires even when no timecode exists.
    if (bufferingTimecode_) {
        bufferingTimecode_->setPosition(0);
    }
    Q_EMIT bufferingTimecodeChanged();
    assign(bufferingLevel_, 0.0, &PlayerViewModel::bufferingLevelChanged);
}

void PlayerViewModel::setTimeDisplayMode(TimeDisplayMode mode)
{
    assign(timeDisplayMode_, mode, &PlayerViewModel::timeDisplayModeChanged);
}

void PlayerViewModel::applyTimeDisplayCommand(TimeDisplayCommand command)
{
    // Without a disc, or while stopped, the time display mode is left as it is.
    if (!player_.disc() || state_ == State::stopped) {
        return;
    }
    using enum PlivonKit::AudioDisc::TimeDisplayMode;
    // The mode each command moves to, by the current mode; the other modes are left alone.
    static constexpr TimeDisplayMode next[4][3] = {
        // cycle, countdown, scope
        {discCountdown, discCountdown, trackElapsed},  // from disc elapsed
        {trackElapsed, discElapsed, trackCountdown},   // from disc countdown
        {trackCountdown, trackCountdown, discElapsed}, // from track elapsed
        {discElapsed, trackElapsed, discCountdown},    // from track countdown
    };
    // The row is picked by the current mode and the column by the command (cycle 0, countdown 1,
    // scope 2). From track elapsed, cycle and countdown go to track countdown, and scope goes to
    // disc elapsed. A mode outside the four returns unchanged.
    int row = 0;
    switch (timeDisplayMode_) {
    case discElapsed: row = 0; break;
    case discCountdown: row = 1; break;
    case trackElapsed: row = 2; break;
    case trackCountdown: row = 3; break;
    default: return;
    }
    setTimeDisplayMode(next[row][static_cast<int>(command)]);
    // The display shows the new kind of time at once.
    if (mainTimecode_) {
        // Recomputed in the new mode from the last stored position, or from 0 when there is none.
        mainTimecode_->setPosition(mainTimecodeForPosition(absolutePosition_.value_or(0)));
    }
    Q_EMIT mainTimecodeChanged();
}

void PlayerViewModel::cycleTimeDisplayMode() { applyTimeDisplayCommand(TimeDisplayCommand::cycle); }

void PlayerViewModel::toggleCountdown() { applyTimeDisplayCommand(TimeDisplayCommand::countdown); }

void PlayerViewModel::toggleDiscTrackScope() { applyTimeDisplayCommand(TimeDisplayCommand::scope); }

int64_t PlayerViewModel::mainTimecodeForPosition(int64_t position) const
{
    const auto& disc = player_.disc();
    if (!disc) {
        return 0;
    }
    switch (timeDisplayMode_) {
    case TimeDisplayMode::discElapsed: return disc->displayedTime(TimeDisplayMode::discElapsed, position);
    case TimeDisplayMode::discCountdown:
        // With bonus tracks off, the disc countdown uses the variant without bonus tracks.
        return disc->displayedTime(
            bonusTracksDisabled_ ? TimeDisplayMode::discCountdownWithoutBonus : TimeDisplayMode::discCountdown,
            position);
    case TimeDisplayMode::trackElapsed: return disc->displayedTime(TimeDisplayMode::trackElapsed, position);
    case TimeDisplayMode::trackCountdown: return disc->displayedTime(TimeDisplayMode::trackCountdown, position);
    default: return 0;
    }
}

// MARK: - Stored playback settings

void PlayerViewModel::applyUserDefaults()
{
    player_.setRepeatMode(settings_.repeatMode());
    // The buffering signals fire here only when the stored reserve or block differs from the
    // player's.
    setBuffering(settings_.bufferReserve(), settings_.timeGranularity());
    player_.setBonusTracksDisabled(settings_.disableBonusTracks());
}

void PlayerViewModel::followStoredSettings()
{
    // The store tells of a change after it is stored, never inside a player operation: the player takes it at once.
    connect(&settings_, &SettingsStore::repeatModeChanged, this,
            [this] { player_.setRepeatMode(settings_.repeatMode()); });
    connect(&settings_, &SettingsStore::disableBonusTracksChanged, this,
            [this] { player_.setBonusTracksDisabled(settings_.disableBonusTracks()); });
}

} // namespace Plivon
