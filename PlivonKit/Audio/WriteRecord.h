#pragma once
// Which output frames each write to a sound server's stream carried: spans of the stream (frames from its start, as
// the server's read and write indexes count them) and the output frames written there, oldest first. The server's
// timing says where it reads in the stream; the record turns that into the output frame being heard, and an output
// frame into the place in the stream where it was written (to write new audio over it).
//
// After a flush the server's write index is not known until its next timing reply: the spans written meanwhile are
// kept from an unknown base and placed when the reply comes. A plain value with a fixed capacity (the oldest spans
// go first): it never allocates, so the sound server's thread keeps it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace PlivonKit {

class WriteRecord {
public:
    /// Nothing written yet, at stream frame `end` (a new stream: 0).
    void reset(int64_t end);
    /// The server dropped what it held (a flush): what comes next lands where it reads, which its next timing reply
    /// tells.
    void forget();
    /// Whether the spans' places in the stream are known.
    bool placed() const { return placed_; }
    /// Where the next write lands (placed: in the stream; else from the unknown base).
    int64_t end() const { return end_; }
    bool empty() const { return count_ == 0; }

    /// `frames` output frames from `firstFrame` were written at the end, or at stream frame `at` (an absolute seek:
    /// what lay from there on is replaced, and the end moves there first).
    void wrote(uint64_t firstFrame, uint64_t frames, std::optional<int64_t> at = std::nullopt);
    /// The server says the writes so far end at stream frame `writeEnd`: the spans written since the flush are
    /// placed there. Nothing changes once placed.
    void place(int64_t writeEnd);

    /// The output frame written at stream frame `position`: absent before the first span kept and in a hole between
    /// spans; at or past the end, the frame after the last one written.
    std::optional<uint64_t> outputAt(int64_t position) const;
    /// Where output frame `frame` was written; absent when no span kept holds it.
    std::optional<int64_t> streamAt(uint64_t frame) const;
    /// Forgets the spans that end before stream frame `position`, but the last.
    void forgetBefore(int64_t position);

    static constexpr size_t capacity = 256;

private:
    struct Span {
        int64_t start = 0;
        uint64_t output = 0;
        uint64_t frames = 0;
    };
    Span& span(size_t i) { return spans_[(first_ + i) % spans_.size()]; }
    const Span& span(size_t i) const { return spans_[(first_ + i) % spans_.size()]; }

    std::array<Span, capacity> spans_{};
    size_t first_ = 0;
    size_t count_ = 0;
    bool placed_ = true;
    int64_t end_ = 0;
};

} // namespace PlivonKit
