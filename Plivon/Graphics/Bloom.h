#pragma once
// The glow model of lit display elements: an element is drawn in its symbol colour and given three stacked shadows,
// the glow, the halo and the diffusion, each under the result of the one before, each with its own colour, blur
// radius, opacity and offset. A shadow at opacity 0 adds nothing.

#include <cstddef>
#include <functional>

#include "Plivon/Graphics/Color.h"

namespace Plivon::Bloom {

/// The colours of a lit element: `symbol` draws the element itself; `glow`, `halo` and `diffusion` colour the
/// three shadows.
struct Colors {
    Color symbol;
    Color glow;
    Color halo;
    Color diffusion;

    constexpr Colors() = default;
    /// One colour in all four places.
    constexpr explicit Colors(Color all) : symbol(all), glow(all), halo(all), diffusion(all) {}
    /// The element in `symbol`, the three shadows in `shadows`.
    constexpr Colors(Color symbol, Color shadows) : symbol(symbol), glow(shadows), halo(shadows), diffusion(shadows) {}
    constexpr Colors(Color symbol, Color glow, Color halo, Color diffusion)
        : symbol(symbol), glow(glow), halo(halo), diffusion(diffusion)
    {
    }

    constexpr bool operator==(const Colors&) const = default;
};

/// One shadow: blur radius and offset in points, opacity 0...1 (multiplied into the shadow colour's own).
struct ShadowProfile {
    double radius = 0;
    double opacity = 0;
    double x = 0;
    double y = 0;

    constexpr bool operator==(const ShadowProfile&) const = default;
};

struct Profile {
    ShadowProfile glow;
    ShadowProfile halo;
    ShadowProfile diffusion;

    constexpr bool operator==(const Profile&) const = default;
};

} // namespace Plivon::Bloom

template <>
struct std::hash<Plivon::Bloom::Colors> {
    size_t operator()(const Plivon::Bloom::Colors& colors) const noexcept;
};

/// −0 and +0 hash alike, as they compare equal.
template <>
struct std::hash<Plivon::Bloom::ShadowProfile> {
    size_t operator()(const Plivon::Bloom::ShadowProfile& profile) const noexcept;
};

template <>
struct std::hash<Plivon::Bloom::Profile> {
    size_t operator()(const Plivon::Bloom::Profile& profile) const noexcept;
};
