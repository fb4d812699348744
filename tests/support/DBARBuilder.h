/*
 * Writes dBAR bodies as raw bytes laid end to end. Each chunk is a one-byte track count and three
 * little-endian 32-bit identifiers, followed by its records of one confidence byte and two 32-bit
 * CRCs.
 */
#pragma once
// Builds dBAR bodies for tests: chunks of a track count, three identifiers and per-track records.

#include <cstdint>
#include <string>
#include <vector>

#include "PlivonKit/Disc/DiscIdentification.h"

namespace PlivonTest {

struct DBARRecord {
    uint8_t confidence;
    uint32_t crc;
    uint32_t crc450 = 0;
};

struct DBARChunk {
    uint8_t trackCount;
    uint32_t arV1;
    uint32_t arV2;
    uint32_t cddb;
    std::vector<DBARRecord> records;
};

/// An identification carrying only what the database side reads.
inline PlivonKit::DiscIdentification discIDs(int64_t trackCount, uint32_t arV1, uint32_t arV2, uint32_t cddb)
{
    PlivonKit::DiscIdentification identification;
    identification.trackCount = trackCount;
    identification.arV1 = arV1;
    identification.arV2 = arV2;
    identification.cddb = cddb;
    return identification;
}

inline void appendLE32(std::vector<uint8_t>& bytes, uint32_t value)
{
    // 0x01020304 comes out as 04 03 02 01.
    for (int shift = 0; shift < 32; shift += 8) {
        bytes.push_back(uint8_t(value >> shift));
    }
}

// Records are written as given, whatever trackCount says; one chunk with two records takes 13 + 2
// x 9 = 31 bytes.
inline std::vector<uint8_t> dbarBytes(const std::vector<DBARChunk>& chunks)
{
    std::vector<uint8_t> bytes;
    for (const auto& chunk : chunks) {
        bytes.push_back(chunk.trackCount);
        appendLE32(bytes, chunk.arV1);
        appendLE32(bytes, chunk.arV2);
        appendLE32(bytes, chunk.cddb);
        for (const auto& record : chunk.records) {
            bytes.push_back(record.confidence);
            appendLE32(bytes, record.crc);
            appendLE32(bytes, record.crc450);
        }
    }
    return bytes;
}

inline std::string asString(const std::vector<uint8_t>& bytes)
{
    // Zero bytes are kept, so the string is as long as the vector.
    return std::string(bytes.begin(), bytes.end());
}

} // namespace PlivonTest
