/*
 * Makes random version 4 identifiers from a per-thread Mersenne Twister and prints them as
 * upper-case 8-4-4-4-12 hex.
 */
#include "PlivonKit/Platform/Uuid.h"

#include <random>

#include "PlivonKit/Platform/Format.h"

namespace PlivonKit {

namespace {

std::mt19937_64& generator()
{
    // Seeded once per thread from std::random_device, so threads never share an engine.
    thread_local std::mt19937_64 engine{std::random_device{}()};
    return engine;
}

} // namespace

Uuid::Uuid()
{
    auto& engine = generator();
    for (size_t i = 0; i < bytes_.size(); i += 8) {
        uint64_t value = engine();
        for (size_t j = 0; j < 8; ++j) {
            bytes_[i + j] = static_cast<uint8_t>(value >> (8 * j));
        }
    }
    // Forces the version nibble to 4 and the two variant bits to 10.
    bytes_[6] = static_cast<uint8_t>((bytes_[6] & 0x0F) | 0x40);
    bytes_[8] = static_cast<uint8_t>((bytes_[8] & 0x3F) | 0x80);
}

std::string Uuid::uuidString() const
{
    const auto& b = bytes_;
    return stringPrintf("%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0], b[1], b[2], b[3],
                        b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
}

} // namespace PlivonKit
