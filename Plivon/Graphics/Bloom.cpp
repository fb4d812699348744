/*
 * Gives the bloom model's colour sets and shadow profiles std::hash support by folding each field
 * into a zero seed in declaration order, so values that compare equal hash alike and a Profile can
 * key hashed containers. A Profile's hash is built from its three shadows' hashes.
 */
#include "Plivon/Graphics/Bloom.h"

#include "PlivonKit/Platform/Hashing.h"

size_t std::hash<Plivon::Bloom::Colors>::operator()(const Plivon::Bloom::Colors& colors) const noexcept
{
    size_t seed = 0;
    PlivonKit::hashCombine(seed, colors.symbol);
    PlivonKit::hashCombine(seed, colors.glow);
    PlivonKit::hashCombine(seed, colors.halo);
    PlivonKit::hashCombine(seed, colors.diffusion);
    return seed;
}

size_t std::hash<Plivon::Bloom::ShadowProfile>::operator()(const Plivon::Bloom::ShadowProfile& profile) const noexcept
{
    size_t seed = 0;
    // Each double goes through hashDouble rather than straight into the seed, which is how −0 and
    // +0 end up with the same hash.
    PlivonKit::hashCombine(seed, Plivon::hashDouble(profile.radius));
    PlivonKit::hashCombine(seed, Plivon::hashDouble(profile.opacity));
    PlivonKit::hashCombine(seed, Plivon::hashDouble(profile.x));
    PlivonKit::hashCombine(seed, Plivon::hashDouble(profile.y));
    return seed;
}

size_t std::hash<Plivon::Bloom::Profile>::operator()(const Plivon::Bloom::Profile& profile) const noexcept
{
    size_t seed = 0;
    PlivonKit::hashCombine(seed, profile.glow);
    PlivonKit::hashCombine(seed, profile.halo);
    PlivonKit::hashCombine(seed, profile.diffusion);
    return seed;
}
