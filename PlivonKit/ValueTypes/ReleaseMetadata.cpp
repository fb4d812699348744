/*
 * Maps release types to and from their display names through one table indexed by the enumerator's
 * value. It also gives ReleaseMetadata an equality and a hash in which text fields go through the
 * canonical-text helpers and the other fields through plain ones.
 */
#include "PlivonKit/ValueTypes/ReleaseMetadata.h"

#include <array>

#include "PlivonKit/ValueTypes/CanonicalText.h"

namespace PlivonKit {

namespace {

// The order must match the ReleaseType enum, because both lookups use the enumerator's value as
// the index: liveAlbum is 4 and reads "Live Album".
constexpr std::array<std::string_view, 14> releaseTypeNames = {
    "Demo",       "Album",      "Single",     "EP",      "Live Album", "Concert Recording", "Anthology",
    "Compilation", "Soundtrack", "DJ Mix", "Remix", "Bootleg",    "Interview",         "Other Release Type",
};

} // namespace

std::string_view rawValue(ReleaseMetadata::ReleaseType type)
{
    auto index = static_cast<size_t>(type);
    // A value outside the table, such as one cast from an integer, gives an empty view instead of
    // a read past the array.
    return index < releaseTypeNames.size() ? releaseTypeNames[index] : std::string_view();
}

std::optional<ReleaseMetadata::ReleaseType> releaseTypeFromRawValue(std::string_view text)
{
    for (size_t i = 0; i < releaseTypeNames.size(); ++i) {
        if (releaseTypeNames[i] == text) {
            // The position of the matching name is cast straight back to the enumerator it stands
            // for.
            return static_cast<ReleaseMetadata::ReleaseType>(i);
        }
    }
    return std::nullopt;
}

bool ReleaseMetadata::operator==(const ReleaseMetadata& other) const
{
    // Texts compare through canonicallyEqualText; dates, artists, numbers and gain use their own
    // ==. Keep this field list in step with the hash below.
    return canonicallyEqualText(SIDMasteringCode, other.SIDMasteringCode) && canonicallyEqualText(SIDMouldCode, other.SIDMouldCode) &&
           canonicallyEqualText(recordLabel, other.recordLabel) && canonicallyEqualText(catalogueNumber, other.catalogueNumber) &&
           canonicallyEqualText(barcode, other.barcode) && initialDate == other.initialDate && canonicallyEqualText(title, other.title) &&
           canonicallyEqualText(subtitle, other.subtitle) && canonicallyEqualText(editionTitle, other.editionTitle) &&
           editionDate == other.editionDate && releaseType == other.releaseType && artists == other.artists &&
           discNumber == other.discNumber && totalDiscs == other.totalDiscs &&
           canonicallyEqualText(discTitle, other.discTitle) && discReplayGain == other.discReplayGain &&
           firstBonusTrackIndex == other.firstBonusTrackIndex && canonicallyEqualText(bonusTracksTitle, other.bonusTracksTitle);
}

} // namespace PlivonKit

size_t std::hash<PlivonKit::ReleaseMetadata>::operator()(const PlivonKit::ReleaseMetadata& release) const noexcept
{
    using namespace PlivonKit;
    size_t seed = 0;
    hashCanonicalText(seed, release.SIDMasteringCode);
    hashCanonicalText(seed, release.SIDMouldCode);
    hashCanonicalText(seed, release.recordLabel);
    hashCanonicalText(seed, release.catalogueNumber);
    hashCanonicalText(seed, release.barcode);
    hashOptional(seed, release.initialDate);
    hashCanonicalText(seed, release.title);
    hashCanonicalText(seed, release.subtitle);
    hashCanonicalText(seed, release.editionTitle);
    hashOptional(seed, release.editionDate);
    // The presence flag goes in first, so an absent type and a present one feed different values.
    // A present type is hashed by its display name.
    hashCombine(seed, release.releaseType.has_value());
    if (release.releaseType) {
        hashCombine(seed, rawValue(*release.releaseType));
    }
    hashCombine(seed, release.artists);
    hashOptional(seed, release.discNumber);
    hashOptional(seed, release.totalDiscs);
    hashCanonicalText(seed, release.discTitle);
    hashOptional(seed, release.discReplayGain);
    hashOptional(seed, release.firstBonusTrackIndex);
    hashCanonicalText(seed, release.bonusTracksTitle);
    return seed;
}
