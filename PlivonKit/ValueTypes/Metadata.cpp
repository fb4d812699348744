/*
 * Hashes Metadata by folding the release and then the tracks into one seed. The tracks' presence
 * flag and count go first, so an absent list and an empty list feed different values.
 */
#include "PlivonKit/ValueTypes/Metadata.h"

#include "PlivonKit/ValueTypes/CanonicalText.h"

size_t std::hash<PlivonKit::Metadata>::operator()(const PlivonKit::Metadata& metadata) const noexcept
{
    using namespace PlivonKit;
    size_t seed = 0;
    hashOptional(seed, metadata.release);
    hashCombine(seed, metadata.tracks.has_value());
    if (metadata.tracks) {
        hashCombine(seed, metadata.tracks->size());
        for (const auto& track : *metadata.tracks) {
            hashCombine(seed, track);
        }
    }
    return seed;
}
