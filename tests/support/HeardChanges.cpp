#include "tests/support/HeardChanges.h"

#include <algorithm>
#include <cmath>
#include <cstdio>


namespace PlivonTest {

namespace {

// Frames of a run fitted at a time, and frames after a change left out of its fit (the converter's start).
constexpr size_t fitFrames = 2048;
constexpr size_t edgeFrames = 256;
// A frame further than this from its run's line (in source frames) is not of that run.
constexpr double tolerance = 2.0;

/// The recording without its silence: for each frame of sound, where it lies and what it names.
struct Sound {
    std::vector<size_t> recordingFrame;
    std::vector<std::optional<double>> position;
    std::vector<std::pair<float, float>> samples;
    size_t size() const { return position.size(); }
};

Sound soundOf(const std::vector<float>& recording)
{
    Sound sound;
    for (size_t frame = 0; frame * 2 + 1 < recording.size(); ++frame) {
        const float left = recording[frame * 2];
        const float right = recording[frame * 2 + 1];
        if (left == 0.0f && right == 0.0f) {
            continue;
        }
        sound.recordingFrame.push_back(frame);
        sound.position.push_back(heardPosition(left, right));
        sound.samples.emplace_back(left, right);
    }
    return sound;
}

/// A run's source positions: position = offset + rate × (frame of sound).
struct Line {
    double rate = 1;
    double offset = 0;
    double at(size_t m) const { return offset + rate * static_cast<double>(m); }
};

/// The line of slope `rate` through the frames of sound [from, to): the median of their offsets. Absent when too few
/// frames name a position, or when they follow no line.
std::optional<Line> fit(const Sound& sound, double rate, size_t from, size_t to)
{
    to = std::min(to, sound.size());
    std::vector<double> offsets;
    for (size_t m = from; m < to; ++m) {
        if (sound.position[m]) {
            offsets.push_back(*sound.position[m] - rate * static_cast<double>(m));
        }
    }
    if (offsets.size() < (to - std::min(from, to)) / 2 || offsets.size() < 64) {
        return std::nullopt;
    }
    auto middle = offsets.begin() + static_cast<std::ptrdiff_t>(offsets.size() / 2);
    std::nth_element(offsets.begin(), middle, offsets.end());
    const Line line{rate, *middle};
    // Most frames of a true run lie on its line.
    size_t near = 0;
    for (double offset : offsets) {
        near += std::abs(offset - line.offset) <= tolerance ? 1 : 0;
    }
    if (near * 10 < offsets.size() * 9) {
        return std::nullopt;
    }
    return line;
}

double distance(const Sound& sound, size_t m, const Line& line) { return std::abs(*sound.position[m] - line.at(m)); }

/// How far frame `m`'s samples lie from what `line` says it plays, in steps of the ramp (a frame's worth): also for a
/// frame that names no position.
double sampleDistance(const Sound& sound, size_t m, const Line& line)
{
    const double position = line.at(m);
    const double leg = std::floor(position / rampLegFrames);
    const double within = position - leg * rampLegFrames;
    const double left = 1 + (static_cast<int64_t>(leg) % 2 == 0 ? within : rampLegFrames - 1 - within);
    const double right = 1 + leg;
    return std::max(std::abs(static_cast<double>(sound.samples[m].first) * 32768.0 - left),
                    std::abs(static_cast<double>(sound.samples[m].second) * 32768.0 - right));
}

} // namespace

float rampLeft(int64_t frame)
{
    const int64_t leg = frame / rampLegFrames;
    const int64_t within = frame % rampLegFrames;
    return static_cast<float>(static_cast<double>(1 + (leg % 2 == 0 ? within : rampLegFrames - 1 - within)) / 32768.0);
}

float rampRight(int64_t frame) { return static_cast<float>(static_cast<double>(1 + frame / rampLegFrames) / 32768.0); }

std::optional<double> heardPosition(float left, float right)
{
    const double leg = static_cast<double>(right) * 32768.0 - 1.0;
    const double value = static_cast<double>(left) * 32768.0 - 1.0;
    if ((left == 0.0f && right == 0.0f) || std::abs(leg - std::round(leg)) > 0.01 || leg < -0.5) {
        return std::nullopt;
    }
    const auto whole = static_cast<int64_t>(std::round(leg));
    const double within = whole % 2 == 0 ? value : static_cast<double>(rampLegFrames - 1) - value;
    return static_cast<double>(whole * rampLegFrames) + within;
}

std::optional<std::vector<HeardChange>> heardChanges(const std::vector<float>& recording,
                                                     const std::vector<double>& rates, std::string* why)
{
    auto fail = [&](std::string text) -> std::optional<std::vector<HeardChange>> {
        if (why != nullptr) {
            *why = std::move(text);
        }
        return std::nullopt;
    };
    if (rates.empty()) {
        return fail("no rates");
    }
    const Sound sound = soundOf(recording);
    size_t runStart = 0;
    auto line = fit(sound, rates[0], 0, fitFrames);
    if (!line) {
        return fail("the sound does not start with a run at rate " + std::to_string(rates[0]));
    }
    std::vector<HeardChange> changes;
    for (size_t k = 1; k < rates.size(); ++k) {
        const double oldRate = rates[k - 1];
        const double newRate = rates[k];
        const std::string which = "the change " + std::to_string(k) + " to rate " + std::to_string(newRate);
        // The first frame off the old line. A small change of rate leaves it slowly: the change lies up to `lag`
        // frames before.
        auto leaves = [&](size_t m) {
            size_t named = 0;
            for (size_t i = m; i < sound.size() && named < 8; ++i) {
                if (sound.position[i]) {
                    if (distance(sound, i, *line) <= tolerance) {
                        return false;
                    }
                    ++named;
                }
            }
            return named == 8;
        };
        size_t off = runStart;
        while (off < sound.size() && (!sound.position[off] || !leaves(off))) {
            ++off;
        }
        if (off == sound.size()) {
            return fail(which + " was not found");
        }
        const auto newLine = fit(sound, newRate, off + edgeFrames, off + edgeFrames + fitFrames);
        if (!newLine) {
            return fail(which + " is not followed by a run at that rate");
        }
        // A small change of rate, or one that repeats a little, leaves the old line slowly: the change lies up to
        // `lag` frames before. It is where the frames stop fitting the old line and start fitting the new one: the
        // split with the least distance of each frame from its line (capped, so that the converter's first frames
        // weigh no more than a few others).
        const auto lag = static_cast<size_t>(std::ceil(4 * tolerance / std::max(std::abs(newRate - oldRate), 1e-3))) + 64;
        const size_t from = std::max(runStart + 1, off > lag ? off - lag : 0);
        const size_t to = std::min(off + edgeFrames, sound.size() - 1);
        if (from >= to) {
            return fail(which + " comes too soon after the one before");
        }
        // Frames off both lines (the converter's first ones) weigh nothing, so every split among them costs the same.
        std::vector<double> oldCost(to - from + 1, 0.0);
        std::vector<double> newCost(to - from + 1, 0.0);
        for (size_t m = from; m < to; ++m) {
            double toOld = 0;
            double toNew = 0;
            if (sound.position[m]) {
                toOld = std::min(distance(sound, m, *line), 4.0);
                toNew = std::min(distance(sound, m, *newLine), 4.0);
                if (toOld > tolerance && toNew > tolerance) {
                    toOld = toNew = 0;
                }
            }
            oldCost[m - from + 1] = oldCost[m - from] + toOld;
            newCost[m - from + 1] = newCost[m - from] + toNew;
        }
        auto cost = [&](size_t c) { return oldCost[c - from] + (newCost[to - from] - newCost[c - from]); };
        size_t first = from;
        for (size_t c = from; c <= to; ++c) {
            first = cost(c) < cost(first) ? c : first;
        }
        size_t last = first;
        while (last < to && cost(last + 1) <= cost(first) + 1e-9) {
            ++last;
        }
        // The old line up to `first`, the new one from `last`; between them only frames off both, and silence.
        HeardChange heard;
        heard.oldRate = oldRate;
        heard.newRate = newRate;
        heard.recordingFrame = sound.recordingFrame[last];
        heard.lastOld = line->at(first - 1);
        heard.firstNew = newLine->at(first);
        // Where the two lines lie closer than a frame or two, the split is not sharp: whatever broke the sound or
        // strayed from both lines anywhere the change may lie counts.
        heard.silentFrames = sound.recordingFrame[to] - sound.recordingFrame[from - 1] - (to - from + 1);
        for (size_t m = from; m < to; ++m) {
            heard.transient = std::max(heard.transient,
                                       std::min(sampleDistance(sound, m, *line), sampleDistance(sound, m, *newLine)));
        }
        changes.push_back(heard);
        line = newLine;
        runStart = last + edgeFrames;
    }
    return changes;
}

std::string describe(const HeardChange& change)
{
    char text[200];
    std::snprintf(text, sizeof text, "%g -> %g at recording frame %zu: left out %.1f, silence %zu, transient %.2f",
                  change.oldRate, change.newRate, change.recordingFrame, change.skipped(), change.silentFrames,
                  change.transient);
    return text;
}

} // namespace PlivonTest
