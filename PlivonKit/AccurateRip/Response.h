#pragma once
// The parsed dBAR file of a disc. The file is a run of little-endian chunks, one per submission, with no header:
//   T (1 byte), disc ID 1, disc ID 2, CDDB ID (4 bytes each), then T records of
//   confidence (1 byte), CRC (4 bytes), CRC 450 (4 bytes).
// Parsing never fails: a file that ends inside a chunk gives the whole chunks before it and the position of the
// field that did not fit. Whether such a body is acceptable is the fetch's decision, not the parser's.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "PlivonKit/AccurateRip/Submission.h"
#include "PlivonKit/Disc/DiscIdentification.h"

namespace PlivonKit::AccurateRip {

struct Response {
    /// Absent when the data ended after a whole chunk; otherwise the byte position where the incomplete field begins.
    std::optional<int64_t> truncationPosition;
    /// Whole chunks only, in file order.
    std::vector<Submission> submissions;

    /// Copies of the valid submissions, in file order.
    std::vector<Submission> validSubmissions() const;
    /// Copies of the others, in file order.
    std::vector<Submission> invalidSubmissions() const;

    bool operator==(const Response&) const = default;
};

/// Parses a dBAR file and checks every submission against the disc's identification. Never fails, never reads past
/// the data, and writes its diagnostics to the "AccurateRip Database" log.
Response parseResponse(std::span<const uint8_t> data, const DiscIdentification& identification);

} // namespace PlivonKit::AccurateRip
