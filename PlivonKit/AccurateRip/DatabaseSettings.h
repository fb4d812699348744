#pragma once
// Where and how the database file is fetched. The defaults reach the public AccurateRip server; tests point the
// server at a loopback address and trust a certificate authority of their own.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace PlivonKit::AccurateRip {

struct DatabaseSettings {
    /// Scheme, host and optional port; must be https and carry no path.
    std::string serverURL = "https://www.accuraterip.com";
    std::chrono::milliseconds connectTimeout{10'000};
    /// The whole transfer, redirects included.
    std::chrono::milliseconds totalTimeout{30'000};
    long maximumRedirects = 3;
    /// A dBAR file holds 13 + 9 x tracks bytes per submission; real ones are far below this.
    size_t maximumBodyBytes = 4 * 1024 * 1024;
    /// A PEM file of the only certificate authorities to trust; absent trusts the system's store.
    std::optional<std::string> certificateAuthorityFile;
};

} // namespace PlivonKit::AccurateRip
