/*
 * Implements a cue's lookups and value semantics. indexInDisc finds the cue by scanning the disc's
 * cue list for its id, without relying on the stored `index`. Equality compares every numeric
 * field and then the titles by canonical equivalence, and the hash feeds the same fields in the
 * same order, with the title through its canonical form.
 */
#include "PlivonKit/Disc/AudioCue.h"

#include "PlivonKit/Disc/AudioDisc.h"
#include "PlivonKit/Platform/Hashing.h"
#include "PlivonKit/ValueTypes/CanonicalText.h"

namespace PlivonKit {

std::optional<int64_t> AudioCue::indexInDisc(const AudioDisc* disc) const
{
    if (disc == nullptr) {
        return std::nullopt;
    }
    const auto& cues = disc->cues();
    for (size_t i = 0; i < cues.size(); ++i) {
        // Matching by id rather than by `index` means a cue whose id appears in no cue of this
        // disc gets no position; the first cue with the id wins.
        if (cues[i].id == id) {
            return static_cast<int64_t>(i);
        }
    }
    return std::nullopt;
}

bool AudioCue::operator==(const AudioCue& other) const
{
    // The cheap integer and id comparisons run first, so the canonical title comparison is reached
    // only when everything else is equal.
    if (id != other.id || index != other.index || keyFrame != other.keyFrame || trackIndex != other.trackIndex ||
        subdivision != other.subdivision) {
        return false;
    }
    return canonicallyEqualText(title, other.title);
}

std::string AudioCue::description() const
{
    return "Key Frame: " + std::to_string(keyFrame) + " (Track: " + std::to_string(trackIndex) +
           ", Chapter: " + std::to_string(subdivision) + ")";
}

} // namespace PlivonKit

size_t std::hash<PlivonKit::AudioCue>::operator()(const PlivonKit::AudioCue& cue) const noexcept
{
    using PlivonKit::hashCombine;
    size_t seed = 0;
    hashCombine(seed, cue.id);
    hashCombine(seed, cue.index);
    hashCombine(seed, cue.keyFrame);
    hashCombine(seed, cue.trackIndex);
    hashCombine(seed, cue.subdivision);
    // The title goes through the canonical-text hash, as operator== compares titles by canonical
    // equivalence rather than byte for byte.
    PlivonKit::hashCanonicalText(seed, cue.title);
    return seed;
}
