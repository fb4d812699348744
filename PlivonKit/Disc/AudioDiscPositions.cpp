// Positions and time queries of AudioDisc: pure functions of the disc; an index or position that names nothing
// answers absent.

#include <algorithm>

#include "PlivonKit/Disc/AudioDisc.h"
#include "PlivonKit/Platform/CheckedMath.h"
#include "PlivonKit/ValueTypes/IntegerUtilities.h"

namespace PlivonKit {

namespace {

// Every block conversion below divides by this one value, written B in the examples that follow.
constexpr int64_t framesPerBlock = CDDA::framesPerBlock;

} // namespace

// MARK: - Private lookups

std::optional<size_t> AudioDisc::trackPosition(int64_t trackIndex) const
{
    // Track indexes strictly increase along `tracks_`, and usually equal the position.
    if (trackIndex >= 0 && trackIndex < static_cast<int64_t>(tracks_.size()) &&
        tracks_[static_cast<size_t>(trackIndex)].index == trackIndex) {
        // Fast path: with track indexes 0, 1, 2 the track with index 1 sits at position 1, and no
        // search runs.
        return static_cast<size_t>(trackIndex);
    }
    // Otherwise a binary search, which is valid only because indexes strictly increase. For
    // indexes 0, 2, 5, index 2 fails the fast path because position 2 holds 5, and lower_bound
    // lands on position 1.
    auto found = std::lower_bound(tracks_.begin(), tracks_.end(), trackIndex,
                                  [](const AudioTrack& track, int64_t index) { return track.index < index; });
    // An index that is not present, such as 3 among 0, 2, 5, lands on the 5 and is refused; so
    // does any index past the last or below the first.
    if (found == tracks_.end() || found->index != trackIndex) {
        return std::nullopt;
    }
    return static_cast<size_t>(found - tracks_.begin());
}

// Null for any index outside cues_, which lets callers probe cueIndex + 1 past the last cue; the
// pointer stays valid only while cues_ is not changed.
const AudioCue* AudioDisc::cueAt(int64_t cueIndex) const
{
    if (cueIndex < 0 || cueIndex >= static_cast<int64_t>(cues_.size())) {
        return nullptr;
    }
    return &cues_[static_cast<size_t>(cueIndex)];
}

// position must already be valid in tracks_, as trackPosition gives it. Cue indices that fall
// outside cues_ are skipped, so the result can be shorter than cueIndices.
std::vector<const AudioCue*> AudioDisc::cuePointersOfTrackAt(size_t position) const
{
    std::vector<const AudioCue*> result;
    for (int64_t cueIndex : tracks_[position].cueIndices) {
        if (const AudioCue* cue = cueAt(cueIndex)) {
            result.push_back(cue);
        }
    }
    return result;
}

// The start is the cue with subdivision 1, looked for only in first place or, after a pregap, in
// second place; a track whose cues are subdivisions 0 then 2 has no start and answers null.
const AudioCue* AudioDisc::trackStartCuePointer(int64_t trackIndex) const
{
    auto position = trackPosition(trackIndex);
    if (!position) {
        return nullptr;
    }
    auto cues = cuePointersOfTrackAt(*position);
    if (!cues.empty() && cues[0]->subdivision == 1) {
        return cues[0];
    }
    if (cues.size() > 1 && cues[1]->subdivision == 1) {
        return cues[1];
    }
    return nullptr;
}

// Only a first cue with subdivision 0 counts as a pregap.
const AudioCue* AudioDisc::pregapCuePointer(int64_t trackIndex) const
{
    auto position = trackPosition(trackIndex);
    if (!position) {
        return nullptr;
    }
    auto cues = cuePointersOfTrackAt(*position);
    return !cues.empty() && cues[0]->subdivision == 0 ? cues[0] : nullptr;
}

// The first cue in disc order that has track index 0 and subdivision 1. When none exists,
// discElapsed counts from frame 0 and firstTrackStart lengths subtract nothing.
std::optional<int64_t> AudioDisc::firstTrackStartKeyFrame() const
{
    for (const AudioCue& cue : cues_) {
        if (cue.trackIndex == 0 && cue.subdivision == 1) {
            return cue.keyFrame;
        }
    }
    return std::nullopt;
}

std::optional<int64_t> AudioDisc::blocksOfStart(std::optional<int64_t> frame) const
{
    // Absent when the disc cannot be CDDA or the frame is absent; otherwise the block holding the
    // frame, so frame 2B - 1 is in block 1.
    if (!canBeCDDA_ || !frame) {
        return std::nullopt;
    }
    return *frame / framesPerBlock;
}

std::optional<int64_t> AudioDisc::blocksOfEnd(std::optional<int64_t> frame) const
{
    // The last block a span of whole blocks touches.
    if (!canBeCDDA_ || !frame) {
        return std::nullopt;
    }
    // 2B - 1 gives 2B / B - 1 = 1, but 2B - 2 gives (2B - 1) / B - 1 = 0, so a block that is only
    // partly covered is not counted.
    return (*frame + 1) / framesPerBlock - 1;
}

std::optional<int64_t> AudioDisc::blocksOfLength(std::optional<int64_t> frames) const
{
    // Lengths floor like starts: B - 1 frames are 0 blocks.
    return blocksOfStart(frames);
}

std::optional<Timecode> AudioDisc::timecodeOf(std::optional<int64_t> frames) const
{
    if (!frames) {
        return std::nullopt;
    }
    return Timecode(*frames, frameRate_);
}

std::optional<double> AudioDisc::secondsOf(std::optional<int64_t> frames) const
{
    if (!frames) {
        return std::nullopt;
    }
    // Seconds are frames over frameRate_, so 88200 frames at a rate of 44100 give 2.0.
    return static_cast<double>(*frames) / static_cast<double>(frameRate_);
}

// MARK: - Lookups

AudioDisc::CuesAround AudioDisc::cuesAround(int64_t frame) const
{
    // cues_ is in ascending keyFrame order, so the scan stops at the first cue after frame. With
    // cues at 0, 100 and 250, frame 100 gives current at 100 and next at 250, and frame 300 gives
    // current at 250 and no next; a disc with no cues gives neither.
    CuesAround around;
    if (cues_.empty()) {
        return around;
    }
    // A negative frame lies before every cue whose keyFrame is not negative, so it has no current
    // cue and its next cue is the first one.
    if (frame < 0) {
        around.next = cues_.front();
        return around;
    }
    const AudioCue* current = nullptr;
    for (const AudioCue& cue : cues_) {
        if (cue.keyFrame > frame) {
            around.next = cue;
            break;
        }
        current = &cue;
    }
    // current stays null when the first cue starts after frame, as with a first cue at 100 and
    // frame 50.
    if (current) {
        around.current = *current;
    }
    return around;
}

std::optional<int64_t> AudioDisc::cueIndexAt(int64_t frame) const
{
    auto current = cuesAround(frame).current;
    return current ? std::optional<int64_t>(current->index) : std::nullopt;
}

std::optional<int64_t> AudioDisc::trackIndexAt(int64_t frame) const
{
    auto current = cuesAround(frame).current;
    return current ? std::optional<int64_t>(current->trackIndex) : std::nullopt;
}

std::optional<AudioTrack> AudioDisc::track(int64_t trackIndex) const
{
    auto position = trackPosition(trackIndex);
    // Answers a copy of the track, not a reference into tracks_.
    return position ? std::optional<AudioTrack>(tracks_[*position]) : std::nullopt;
}

std::optional<std::vector<AudioCue>> AudioDisc::cuesOfTrack(int64_t trackIndex) const
{
    auto position = trackPosition(trackIndex);
    if (!position) {
        return std::nullopt;
    }
    std::vector<AudioCue> result;
    for (const AudioCue* cue : cuePointersOfTrackAt(*position)) {
        result.push_back(*cue);
    }
    return result;
}

std::optional<AudioCue> AudioDisc::trackStartCue(int64_t trackIndex) const
{
    const AudioCue* cue = trackStartCuePointer(trackIndex);
    return cue ? std::optional<AudioCue>(*cue) : std::nullopt;
}

std::optional<AudioCue> AudioDisc::pregapCue(int64_t trackIndex) const
{
    const AudioCue* cue = pregapCuePointer(trackIndex);
    return cue ? std::optional<AudioCue>(*cue) : std::nullopt;
}

bool AudioDisc::trackHasPregap(int64_t trackIndex) const
{
    return pregapCuePointer(trackIndex) != nullptr;
}

bool AudioDisc::trackHasChapters(int64_t trackIndex) const
{
    auto position = trackPosition(trackIndex);
    if (!position) {
        return false;
    }
    auto cues = cuePointersOfTrackAt(*position);
    // Chapters means more than one cue besides the pregap: pregap, 1, 2 gives 3 > 2 and true;
    // pregap, 1 gives false; 1, 2 without a pregap gives true.
    size_t pregapCount = !cues.empty() && cues[0]->subdivision == 0 ? 1 : 0;
    return cues.size() > pregapCount + 1;
}

bool AudioDisc::isLastCueOfTrack(int64_t cueIndex) const
{
    const AudioCue* cue = cueAt(cueIndex);
    if (!cue) {
        return false;
    }
    auto position = trackPosition(cue->trackIndex);
    if (!position) {
        return false;
    }
    auto cues = cuePointersOfTrackAt(*position);
    // Compared by id, so the last cue of the track must be this very cue.
    return !cues.empty() && cues.back()->id == cue->id;
}

std::optional<int64_t> AudioDisc::trackIndexOfCue(int64_t cueIndex) const
{
    const AudioCue* cue = cueAt(cueIndex);
    return cue ? std::optional<int64_t>(cue->trackIndex) : std::nullopt;
}

std::optional<AudioTrack> AudioDisc::trackOfCue(int64_t cueIndex) const
{
    const AudioCue* cue = cueAt(cueIndex);
    return cue ? track(cue->trackIndex) : std::nullopt;
}

// Accepts a non-empty list in which the first cue has keyFrame and subdivision of at least 0,
// keyFrames strictly increase, track indexes never decrease, subdivisions strictly increase within
// a track, and a cue that opens a new track has subdivision of at least 0. A cue at frame 90 after
// one at 100 fails, as does a second subdivision 1 in the same track.
bool AudioDisc::cuesAreOrdered(const std::vector<AudioCue>& cues)
{
    if (cues.empty()) {
        return false;
    }
    const AudioCue* previous = nullptr;
    for (const AudioCue& cue : cues) {
        if (!previous) {
            if (cue.keyFrame < 0 || cue.subdivision < 0) {
                return false;
            }
        } else {
            if (cue.keyFrame <= previous->keyFrame || cue.trackIndex < previous->trackIndex) {
                return false;
            }
            if (cue.trackIndex == previous->trackIndex ? cue.subdivision <= previous->subdivision
                                                       : cue.subdivision < 0) {
                return false;
            }
        }
        previous = &cue;
    }
    return true;
}

int64_t AudioDisc::displayedTime(TimeDisplayMode mode, int64_t frame) const
{
    switch (mode) {
    // Elapsed since the first track's start, negative inside its pregap: a start of 150 and frame
    // 100 give -50.
    case TimeDisplayMode::discElapsed: return saturatingSub(frame, firstTrackStartKeyFrame().value_or(0));
    // The disc countdowns are negative before the end: totalFrames_ 1000 and frame 250 give -750.
    // The mode without bonus ends at the first bonus cue when there is one.
    case TimeDisplayMode::discCountdown: return saturatingSub(frame, totalFrames_);
    case TimeDisplayMode::discCountdownWithoutBonus: {
        const AudioCue* bonus = firstBonusCuePointer();
        return saturatingSub(frame, bonus ? bonus->keyFrame : totalFrames_);
    }
    case TimeDisplayMode::trackElapsed:
    case TimeDisplayMode::trackCountdown: {
        // Answers 0 when the frame is in no cue, its track is missing, the track has no cues, or
        // it has only a pregap cue.
        auto trackIndex = trackIndexAt(frame);
        if (!trackIndex) {
            return 0;
        }
        auto position = trackPosition(*trackIndex);
        if (!position) {
            return 0;
        }
        auto cues = cuePointersOfTrackAt(*position);
        if (cues.empty()) {
            return 0;
        }
        bool hasPregap = cues[0]->subdivision == 0;
        if (hasPregap && cues.size() < 2) {
            return 0;
        }
        // Counts from the cue after the pregap, or from the first cue, without checking that cue's
        // subdivision.
        int64_t start = hasPregap ? cues[1]->keyFrame : cues[0]->keyFrame;
        int64_t elapsed = saturatingSub(frame, start);
        if (mode == TimeDisplayMode::trackElapsed) {
            return elapsed;
        }
        // Inside the pregap the countdown runs over the pregap: a 300-frame pregap and a frame 100
        // before the track start give -100 + 300 = 200.
        if (elapsed < 0) {
            auto pregap = pregapLengthFrames(*trackIndex);
            return pregap ? saturatingAdd(elapsed, *pregap) : elapsed;
        }
        // After the start it counts down to the track's end before the next pregap: a length of
        // 1000 and elapsed 250 give -750.
        auto length = trackLengthFrames(*trackIndex, TrackLengthMode::excludingFollowingTrackPregap);
        return length ? saturatingSub(elapsed, *length) : elapsed;
    }
    case TimeDisplayMode::subdivisionElapsed:
    // Subdivision modes always answer 0.
    case TimeDisplayMode::subdivisionCountdown: return 0;
    }
    return 0;
}

// MARK: - Cue measurements

std::optional<int64_t> AudioDisc::cueEndFrame(int64_t cueIndex) const
{
    // The last frame of the cue: one before the next cue, or one before totalFrames_ for the last
    // cue. Cues at 0 and 100 on a 250-frame disc end at 99 and 249.
    if (!cueAt(cueIndex)) {
        return std::nullopt;
    }
    const AudioCue* next = cueAt(cueIndex + 1);
    return (next ? next->keyFrame : totalFrames_) - 1;
}

std::optional<int64_t> AudioDisc::cueLengthFrames(int64_t cueIndex) const
{
    const AudioCue* cue = cueAt(cueIndex);
    if (!cue) {
        return std::nullopt;
    }
    const AudioCue* next = cueAt(cueIndex + 1);
    // In the same example the lengths are 100 and 150.
    return (next ? next->keyFrame : totalFrames_) - cue->keyFrame;
}

std::optional<int64_t> AudioDisc::cueStartBlock(int64_t cueIndex) const
{
    const AudioCue* cue = cueAt(cueIndex);
    return blocksOfStart(cue ? std::optional<int64_t>(cue->keyFrame) : std::nullopt);
}

std::optional<Timecode> AudioDisc::cueStartTimecode(int64_t cueIndex) const
{
    const AudioCue* cue = cueAt(cueIndex);
    return timecodeOf(cue ? std::optional<int64_t>(cue->keyFrame) : std::nullopt);
}

std::optional<double> AudioDisc::cueStartProgress(int64_t cueIndex, ReleaseSection section) const
{
    const AudioCue* cue = cueAt(cueIndex);
    // Positions pass isLength false, so a bonus-section progress is shifted by the bonus start;
    // the lengths below pass true and are only scaled.
    return progress(cue ? std::optional<int64_t>(cue->keyFrame) : std::nullopt, false, section);
}

std::optional<int64_t> AudioDisc::cueEndBlock(int64_t cueIndex) const
{
    return blocksOfEnd(cueEndFrame(cueIndex));
}

std::optional<Timecode> AudioDisc::cueEndTimecode(int64_t cueIndex) const
{
    return timecodeOf(cueEndFrame(cueIndex));
}

std::optional<double> AudioDisc::cueEndProgress(int64_t cueIndex, ReleaseSection section) const
{
    return progress(cueEndFrame(cueIndex), false, section);
}

std::optional<int64_t> AudioDisc::cueLengthBlocks(int64_t cueIndex) const
{
    return blocksOfLength(cueLengthFrames(cueIndex));
}

std::optional<Timecode> AudioDisc::cueLengthTimecode(int64_t cueIndex) const
{
    return timecodeOf(cueLengthFrames(cueIndex));
}

std::optional<double> AudioDisc::cueDuration(int64_t cueIndex) const
{
    return secondsOf(cueLengthFrames(cueIndex));
}

std::optional<double> AudioDisc::cueLengthProgress(int64_t cueIndex, ReleaseSection section) const
{
    return progress(cueLengthFrames(cueIndex), true, section);
}

// MARK: - Track measurements

std::optional<int64_t> AudioDisc::trackStartFrame(int64_t trackIndex) const
{
    const AudioCue* cue = trackStartCuePointer(trackIndex);
    return cue ? std::optional<int64_t>(cue->keyFrame) : std::nullopt;
}

std::optional<int64_t> AudioDisc::trackEndFrame(int64_t trackIndex, TrackLengthMode mode) const
{
    auto position = trackPosition(trackIndex);
    // No end for an unknown track or a disc with no frames; the last track ends at the disc's last
    // frame.
    if (!position || totalFrames_ < 1) {
        return std::nullopt;
    }
    if (*position + 1 == tracks_.size()) {
        return totalFrames_ - 1;
    }
    int64_t nextIndex = tracks_[*position + 1].index;
    // Any other track ends just before the next track starts, and when the next track has no start
    // cue there is no end.
    const AudioCue* nextStart = trackStartCuePointer(nextIndex);
    if (!nextStart) {
        return std::nullopt;
    }
    if (mode == TrackLengthMode::excludingFollowingTrackPregap) {
        // A next pregap at 900 and a next start at 1000 give 899 in this mode and 999 otherwise.
        if (const AudioCue* nextPregap = pregapCuePointer(nextIndex)) {
            return nextPregap->keyFrame - 1;
        }
    }
    return nextStart->keyFrame - 1;
}

std::optional<int64_t> AudioDisc::trackLengthFrames(int64_t trackIndex, TrackLengthMode mode) const
{
    auto start = trackStartFrame(trackIndex);
    auto end = trackEndFrame(trackIndex, mode);
    if (!start || !end) {
        return std::nullopt;
    }
    // Inclusive at both ends: start 100 and end 899 give 800 frames.
    return *end - *start + 1;
}

std::optional<int64_t> AudioDisc::trackStartBlock(int64_t trackIndex) const
{
    return blocksOfStart(trackStartFrame(trackIndex));
}

std::optional<Timecode> AudioDisc::trackStartTimecode(int64_t trackIndex) const
{
    return timecodeOf(trackStartFrame(trackIndex));
}

std::optional<double> AudioDisc::trackStartProgress(int64_t trackIndex, ReleaseSection section) const
{
    return progress(trackStartFrame(trackIndex), false, section);
}

std::optional<int64_t> AudioDisc::trackEndBlock(int64_t trackIndex, TrackLengthMode mode) const
{
    return blocksOfEnd(trackEndFrame(trackIndex, mode));
}

std::optional<Timecode> AudioDisc::trackEndTimecode(int64_t trackIndex, TrackLengthMode mode) const
{
    return timecodeOf(trackEndFrame(trackIndex, mode));
}

std::optional<double> AudioDisc::trackEndProgress(int64_t trackIndex, TrackLengthMode mode,
                                                  ReleaseSection section) const
{
    return progress(trackEndFrame(trackIndex, mode), false, section);
}

std::optional<int64_t> AudioDisc::trackLengthBlocks(int64_t trackIndex, TrackLengthMode mode) const
{
    return blocksOfLength(trackLengthFrames(trackIndex, mode));
}

std::optional<Timecode> AudioDisc::trackLengthTimecode(int64_t trackIndex, TrackLengthMode mode) const
{
    return timecodeOf(trackLengthFrames(trackIndex, mode));
}

std::optional<double> AudioDisc::trackDuration(int64_t trackIndex, TrackLengthMode mode) const
{
    return secondsOf(trackLengthFrames(trackIndex, mode));
}

std::optional<double> AudioDisc::trackLengthProgress(int64_t trackIndex, TrackLengthMode mode,
                                                     ReleaseSection section) const
{
    return progress(trackLengthFrames(trackIndex, mode), true, section);
}

// MARK: - Pregap measurements

std::optional<int64_t> AudioDisc::pregapStartFrame(int64_t trackIndex) const
{
    const AudioCue* cue = pregapCuePointer(trackIndex);
    return cue ? std::optional<int64_t>(cue->keyFrame) : std::nullopt;
}

std::optional<double> AudioDisc::pregapStartProgress(int64_t trackIndex, ReleaseSection section) const
{
    return progress(pregapStartFrame(trackIndex), false, section);
}

std::optional<int64_t> AudioDisc::pregapLengthFrames(int64_t trackIndex) const
{
    auto start = pregapStartFrame(trackIndex);
    auto trackStart = trackStartFrame(trackIndex);
    if (!start || !trackStart) {
        return std::nullopt;
    }
    // A pregap from 700 to a track start at 1000 is 300 frames; absent when either cue is missing.
    return *trackStart - *start;
}

std::optional<Timecode> AudioDisc::pregapLengthTimecode(int64_t trackIndex) const
{
    return timecodeOf(pregapLengthFrames(trackIndex));
}

std::optional<double> AudioDisc::pregapDuration(int64_t trackIndex) const
{
    return secondsOf(pregapLengthFrames(trackIndex));
}

std::optional<double> AudioDisc::pregapLengthProgress(int64_t trackIndex, ReleaseSection section) const
{
    return progress(pregapLengthFrames(trackIndex), true, section);
}

// MARK: - Sections and progress

int64_t AudioDisc::sectionLengthAbsolute(ReleaseSection section) const
{
    // With 1000 frames and a bonus cue at 800: all is 1000, original 800 and bonus 200. Without a
    // bonus cue, original equals all and bonus is 0.
    const AudioCue* bonus = firstBonusCuePointer();
    switch (section) {
    case ReleaseSection::all: return totalFrames_;
    case ReleaseSection::original: return bonus ? bonus->keyFrame : totalFrames_;
    case ReleaseSection::bonus: return bonus ? totalFrames_ - bonus->keyFrame : 0;
    }
    return totalFrames_;
}

int64_t AudioDisc::sectionLength(ReleaseSection section, LengthMode mode) const
{
    int64_t length = sectionLengthAbsolute(section);
    // firstTrackStart leaves out the frames before track 0's start, except for the bonus section:
    // a start of 150 turns original 800 into 650.
    if (mode == LengthMode::firstTrackStart && section != ReleaseSection::bonus) {
        if (auto start = firstTrackStartKeyFrame()) {
            length -= *start;
        }
    }
    return length;
}

Timecode AudioDisc::sectionLengthTimecode(ReleaseSection section, LengthMode mode) const
{
    return Timecode(sectionLength(section, mode), frameRate_);
}

double AudioDisc::sectionDuration(ReleaseSection section, LengthMode mode) const
{
    // secondsOf answers absent only for absent input, so the value is always there.
    return *secondsOf(sectionLength(section, mode));
}

double AudioDisc::sectionProgress(int64_t frame, ReleaseSection section) const
{
    // An absent progress, as on a disc with no frames, shows as 0.
    return progress(frame, false, section).value_or(0);
}

std::optional<double> AudioDisc::progress(std::optional<int64_t> frames, bool isLength, ReleaseSection section) const
{
    if (!frames || totalFrames_ < 1) {
        return std::nullopt;
    }
    double total = static_cast<double>(totalFrames_);
    // The ratio is capped at 1 but not raised to 0.
    double ratio = std::min(static_cast<double>(*frames) / total, 1.0);
    const AudioCue* bonus = firstBonusCuePointer();
    if (section == ReleaseSection::all || !bonus) {
        return ratio;
    }
    double bonusStart = static_cast<double>(bonus->keyFrame) / total;
    // A bonus section at frame 0, or one that starts at the very end, leaves a section of zero length.
    if (section == ReleaseSection::original) {
        // 1000 frames with the bonus at 800: frame 400 in the original section gives 0.4 / 0.8 =
        // 0.5.
        return bonusStart > 0 ? ratio / bonusStart : 0.0;
    }
    if (bonusStart >= 1.0) {
        return 0.0;
    }
    // Same disc, bonus section: frame 900 gives (0.9 - 0.8) / 0.2 = 0.5, and a length of 100
    // frames gives 0.1 / 0.2 = 0.5.
    return isLength ? ratio / (1.0 - bonusStart) : (ratio - bonusStart) / (1.0 - bonusStart);
}

} // namespace PlivonKit
