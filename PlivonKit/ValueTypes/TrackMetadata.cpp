/*
 * Equality and hashing of a track agree with each other. Optional texts are compared and hashed by
 * their canonical form, while artists and replay gain use their own == and hash, so two
 * canonically equal tracks hash alike.
 */
#include "PlivonKit/ValueTypes/TrackMetadata.h"

#include <algorithm>

#include "PlivonKit/ValueTypes/CanonicalText.h"

namespace PlivonKit {

bool TrackMetadata::operator==(const TrackMetadata& other) const
{
    // The four-iterator std::equal also requires equal lengths, so a chapter list with a trailing
    // absent entry differs from the same list without it.
    return canonicallyEqualText(isrc, other.isrc) && artists == other.artists &&
           canonicallyEqualText(title, other.title) && canonicallyEqualText(subtitle, other.subtitle) &&
           std::equal(chaptersTitle.begin(), chaptersTitle.end(), other.chaptersTitle.begin(),
                      other.chaptersTitle.end(), canonicallyEqualText) &&
           replayGain == other.replayGain;
}

} // namespace PlivonKit

size_t std::hash<PlivonKit::TrackMetadata>::operator()(const PlivonKit::TrackMetadata& track) const noexcept
{
    using namespace PlivonKit;
    size_t seed = 0;
    hashCanonicalText(seed, track.isrc);
    hashCombine(seed, track.artists);
    hashCanonicalText(seed, track.title);
    hashCanonicalText(seed, track.subtitle);
    // Hashing the count first keeps the hash in step with the length check in operator==.
    hashCombine(seed, track.chaptersTitle.size());
    for (const auto& chapter : track.chaptersTitle) {
        hashCanonicalText(seed, chapter);
    }
    hashOptional(seed, track.replayGain);
    return seed;
}
