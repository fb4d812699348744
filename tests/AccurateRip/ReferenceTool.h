#pragma once
// Debian's accuraterip-checksum (package whipper) as the independent oracle of the V1 and V2 sums at offset 0.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace PlivonTest {

/// Runs the reference tool on a WAVE file of one track; absent when it cannot be run.
inline std::optional<uint32_t> referenceTool(const std::filesystem::path& wave, const char* version, int track, int total)
{
    std::string command = std::string("accuraterip-checksum --accuraterip-") + version + " '" + wave.string() + "' " +
                          std::to_string(track) + " " + std::to_string(total) + " 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) {
        return std::nullopt;
    }
    char line[64] = {};
    if (std::fgets(line, sizeof line, pipe.get()) == nullptr) {
        return std::nullopt;
    }
    char* end = nullptr;
    const unsigned long value = std::strtoul(line, &end, 16);
    if (end == line) {
        return std::nullopt;
    }
    return uint32_t(value);
}

inline bool referenceToolAvailable()
{
    return std::system("command -v accuraterip-checksum >/dev/null 2>&1") == 0;
}

} // namespace PlivonTest
