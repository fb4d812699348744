/*
 * Compares, hashes and formats the five name sets of an Artists record. Each set iterates in
 * canonical order, so equality can match two sets member by member and the hash does not depend on
 * insertion order. Names are compared and hashed under Unicode canonical equivalence.
 */
#include "PlivonKit/ValueTypes/Artists.h"

#include <algorithm>

#include "PlivonKit/Platform/Hashing.h"

namespace PlivonKit {

bool namesEqual(const NameSet& a, const NameSet& b)
{
    // Both sets iterate in canonical order, so equal sets line up member by member.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const std::string& x, const std::string& y) { return Unicode::canonicallyEqual(x, y); });
}

std::string artistCredit(const NameSet& names)
{
    std::string text;
    size_t index = 0;
    for (const auto& name : names) {
        if (index > 0) {
            // Each name after the first gets a separator: " & " before the last and ", "
            // otherwise, so three names give "A, B & C".
            text += index + 1 == names.size() ? " & " : ", ";
        }
        text += name;
        ++index;
    }
    return text;
}

// A role outside the five cases falls through the switch to performers.
NameSet& Artists::operator[](Role role)
{
    switch (role) {
    case Role::performer:
        return performers;
    case Role::featuring:
        return featuring;
    case Role::composer:
        return composers;
    case Role::conductor:
        return conductors;
    case Role::remixer:
        return remixers;
    }
    return performers;
}

const NameSet& Artists::operator[](Role role) const
{
    return const_cast<Artists&>(*this)[role];
}

bool Artists::operator==(const Artists& other) const
{
    return namesEqual(performers, other.performers) && namesEqual(featuring, other.featuring) &&
           namesEqual(composers, other.composers) && namesEqual(conductors, other.conductors) &&
           namesEqual(remixers, other.remixers);
}

} // namespace PlivonKit

size_t std::hash<PlivonKit::NameSet>::operator()(const PlivonKit::NameSet& names) const noexcept
{
    // The set iterates in canonical order, so this does not depend on the order of insertion.
    size_t seed = names.size();
    for (const auto& name : names) {
        PlivonKit::hashCombine(seed, PlivonKit::Unicode::canonicalHash(name));
    }
    return seed;
}

size_t std::hash<PlivonKit::Artists>::operator()(const PlivonKit::Artists& artists) const noexcept
{
    // The sets are hashed in a fixed role order, so which role holds a name takes part in the
    // hash.
    size_t seed = 0;
    for (const auto* names : {&artists.performers, &artists.featuring, &artists.composers, &artists.conductors,
                              &artists.remixers}) {
        PlivonKit::hashCombine(seed, *names);
    }
    return seed;
}
