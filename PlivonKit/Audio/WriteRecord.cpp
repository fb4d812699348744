/*
 * Keeps the spans in a ring, where span(i) counts from first_, so dropping the oldest only moves
 * first_. end_ follows the last span. wrote() extends or appends, place() shifts unplaced spans by
 * one offset, and outputAt and streamAt search from the newest span back.
 */
#include "PlivonKit/Audio/WriteRecord.h"

#include <algorithm>

namespace PlivonKit {

void WriteRecord::reset(int64_t end)
{
    first_ = 0;
    count_ = 0;
    placed_ = true;
    end_ = end;
}

void WriteRecord::forget()
{
    first_ = 0;
    count_ = 0;
    placed_ = false;
    end_ = 0;
}

void WriteRecord::wrote(uint64_t firstFrame, uint64_t frames, std::optional<int64_t> at)
{
    if (frames == 0) {
        return;
    }
    if (at) {
        // An absolute write drops every span starting at or after `at` and cuts the last one left
        // to end there; a span over 100..200 with at 150 keeps 50 frames.
        while (count_ > 0 && span(count_ - 1).start >= *at) {
            --count_;
        }
        if (count_ > 0) {
            Span& last = span(count_ - 1);
            last.frames = std::min<uint64_t>(last.frames, static_cast<uint64_t>(*at - last.start));
        }
        end_ = *at;
    }
    if (count_ > 0) {
        Span& last = span(count_ - 1);
        // Merges into the last span only when both the stream and the output run on from it
        // without a gap.
        if (last.start + static_cast<int64_t>(last.frames) == end_ && last.output + last.frames == firstFrame) {
            last.frames += frames;
            end_ += static_cast<int64_t>(frames);
            return;
        }
    }
    if (count_ == spans_.size()) {
        first_ = (first_ + 1) % spans_.size(); // the oldest goes
        --count_;
    }
    span(count_++) = Span{end_, firstFrame, frames};
    end_ += static_cast<int64_t>(frames);
}

void WriteRecord::place(int64_t writeEnd)
{
    if (placed_) {
        return;
    }
    // Unplaced spans were counted from a base of 0, so end_ 300 with writeEnd 1000 moves every
    // start by 700.
    const int64_t base = writeEnd - end_;
    for (size_t i = 0; i < count_; ++i) {
        span(i).start += base;
    }
    end_ = writeEnd;
    placed_ = true;
}

std::optional<uint64_t> WriteRecord::outputAt(int64_t position) const
{
    if (count_ == 0) {
        return std::nullopt;
    }
    for (size_t i = count_; i-- > 0;) {
        const Span& s = span(i);
        if (position >= s.start + static_cast<int64_t>(s.frames)) {
            // Past the newest span the answer is the next frame to write; past an older one, the
            // position lies in a hole before the following span.
            return i + 1 == count_ ? std::optional(s.output + s.frames) : std::nullopt;
        }
        if (position >= s.start) {
            return s.output + static_cast<uint64_t>(position - s.start);
        }
    }
    return std::nullopt;
}

std::optional<int64_t> WriteRecord::streamAt(uint64_t frame) const
{
    for (size_t i = count_; i-- > 0;) {
        const Span& s = span(i);
        if (frame >= s.output && frame < s.output + s.frames) {
            return s.start + static_cast<int64_t>(frame - s.output);
        }
    }
    return std::nullopt;
}

void WriteRecord::forgetBefore(int64_t position)
{
    while (count_ > 1 && span(0).start + static_cast<int64_t>(span(0).frames) < position) {
        first_ = (first_ + 1) % spans_.size();
        --count_;
    }
}

} // namespace PlivonKit
