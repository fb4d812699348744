#pragma once
// Comparing a rip's checksums with the database's valid submissions.

#include <vector>

#include "PlivonKit/AccurateRip/Checksum.h"
#include "PlivonKit/AccurateRip/OffsetMatch.h"
#include "PlivonKit/AccurateRip/Response.h"

namespace PlivonKit::AccurateRip {

/// For every offset at which some track agrees with a valid submission, which tracks agree and how strongly;
/// ascending by offset. `checksums` holds one element per track in track order, and position i is matched against
/// record i of each valid submission (a submission without such a record is passed over). A CRC may hold a V1 or
/// a V2 value, so both are looked up in the same table; V2 exists at offset 0 only.
std::vector<OffsetMatch> matchSubmissions(const std::vector<Checksum>& checksums, const Response& response);

} // namespace PlivonKit::AccurateRip
