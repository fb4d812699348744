#pragma once
// The credits of a track or a release: five sets of names. Names are equal under Unicode canonical
// equivalence, so a set holds "é" written precomposed or decomposed only once (as first written).

#include <cstdint>
#include <functional>
#include <set>
#include <string>

#include "PlivonKit/Platform/Unicode.h"

namespace PlivonKit {

/// A set of names, unordered in meaning; iterated in canonical code point order.
using NameSet = std::set<std::string, Unicode::CanonicalLess>;

/// Canonical equality of two sets of names.
bool namesEqual(const NameSet& a, const NameSet& b);

/// "", "A", "A & B", "A, B & C", ...: the names in code point order after canonical normalisation
/// (case-sensitive, no locale rules), the last two joined with " & ", the others with ", ".
std::string artistCredit(const NameSet& names);

struct Artists {
    enum class Role : uint8_t {
        performer, ///< performers
        featuring, ///< featuring
        composer,  ///< composers
        conductor, ///< conductors
        remixer,   ///< remixers
    };

    NameSet performers; ///< performing artists; for a release, the album artists
    NameSet featuring;
    NameSet composers;
    NameSet conductors;
    NameSet remixers;

    /// The set of a role (a reference into this record).
    NameSet& operator[](Role role);
    const NameSet& operator[](Role role) const;

    /// The credit text of a role's set.
    std::string credit(Role role) const { return artistCredit((*this)[role]); }

    bool operator==(const Artists& other) const;
};

} // namespace PlivonKit

template <>
struct std::hash<PlivonKit::NameSet> {
    size_t operator()(const PlivonKit::NameSet& names) const noexcept;
};

template <>
struct std::hash<PlivonKit::Artists> {
    size_t operator()(const PlivonKit::Artists& artists) const noexcept;
};
