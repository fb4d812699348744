/*
 * Hashes a Theme by combining every field that its defaulted == compares, in declaration order, so
 * equal themes hash alike. A field added to Theme must be combined here too.
 */
#include "Plivon/Themes/Theme.h"

#include "PlivonKit/Platform/Hashing.h"

size_t std::hash<Plivon::Theme>::operator()(const Plivon::Theme& theme) const noexcept
{
    using PlivonKit::hashCombine;
    using Plivon::hashDouble;
    size_t seed = 0;
    hashCombine(seed, theme.name);
    hashCombine(seed, theme.dotMatrixEffect);
    hashCombine(seed, theme.dotMatrixText);
    hashCombine(seed, theme.symbols);
    hashCombine(seed, theme.timecode);
    hashCombine(seed, theme.navigatorSlider);
    // The opacity, size and blur fields are combined as their hashDouble values.
    hashCombine(seed, hashDouble(theme.navigatorProgressBarOpacity));
    hashCombine(seed, theme.navigatorCursor);
    hashCombine(seed, theme.navigatorMarker);
    hashCombine(seed, theme.navigatorSegment);
    hashCombine(seed, theme.navigatorSegmentTitle);
    hashCombine(seed, theme.error);
    hashCombine(seed, hashDouble(theme.offSymbolsOpacity));
    hashCombine(seed, theme.glowProfile);
    // The count goes in before the colours, so lists of different lengths feed different sequences
    // into the seed ahead of the fields that follow.
    hashCombine(seed, theme.backgroundColors.size());
    for (const Plivon::Color& color : theme.backgroundColors) {
        hashCombine(seed, color);
    }
    hashCombine(seed, theme.topShadow);
    hashCombine(seed, hashDouble(theme.topShadowSize));
    hashCombine(seed, theme.bottomShadow);
    hashCombine(seed, hashDouble(theme.bottomShadowSize));
    hashCombine(seed, theme.glassReflection);
    hashCombine(seed, hashDouble(theme.overallBlur));
    hashCombine(seed, theme.accentColor);
    return seed;
}
