#pragma once
// What a listener hears where the playback rate changes, read out of a recording of ramp frames: where the new rate
// began, how much of the source was left out or heard twice there, how long the sound broke off, and how far frames
// stray from the music around the change (the tick of a converter that starts from nothing).
//
// Ramp frames name themselves, as the indexed frames of TestAudioDevices.h do, in a signal the rate converter
// reproduces everywhere: the left channel climbs by one step a frame for rampLegFrames frames, then falls as far, and
// so on (a triangle, with no jump for the converter's filter to ring at); the right channel counts the legs. A frame
// played as it is names its source frame exactly; one the converter made names a source position to within a
// fraction of a frame. Silence is taken out of the recording before the runs are fitted, so a break in the sound
// neither shifts nor ends a run: it is counted.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace PlivonTest {

/// The frames of one leg of the ramp.
constexpr int64_t rampLegFrames = 30000;
/// The two channels of ramp frame `frame`, exact in 16 bits, never both silent (frames below 30000 × 32766).
float rampLeft(int64_t frame);
float rampRight(int64_t frame);
/// The source position a played frame stands for; absent for silence and within a few frames of a new leg (where
/// the converter smooths the right channel's step).
std::optional<double> heardPosition(float left, float right);

struct HeardChange {
    double oldRate = 1;
    double newRate = 1;
    /// Where the first frame at the new rate lies in the recording (interleaved frames).
    size_t recordingFrame = 0;
    /// Source position of the last frame heard at the old rate, and of the first at the new one (fitted lines).
    double lastOld = 0;
    double firstNew = 0;
    /// Silent frames around the change.
    size_t silentFrames = 0;
    /// How far the frames around the change stray from both runs' lines, at most, in source frames.
    double transient = 0;

    /// Source frames left out across the change (negative: heard twice). The old rate's step is what follows a frame.
    double skipped() const { return firstNew - lastOld - oldRate; }
};

/// Finds the changes through `rates` in order in `recording` (interleaved stereo): rates[0] plays where the sound
/// first starts, and each later rate is one change. Answers one HeardChange per change, or absent with `why` set
/// when the recording does not show them (a run too short to fit, a run that follows no line).
std::optional<std::vector<HeardChange>> heardChanges(const std::vector<float>& recording,
                                                     const std::vector<double>& rates, std::string* why);

/// A line for a failure message: "1 -> 1.01 at 44100: left out 0.3, silence 0, transient 0.1".
std::string describe(const HeardChange& change);

} // namespace PlivonTest
