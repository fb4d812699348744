/*
 * Matches each track position against the valid submissions' records at that position. It first
 * sums the confidence per CRC, then looks up the track's checksum at every offset in that table.
 * Matches gather per offset in an ordered map, so the result comes out ascending by offset, with
 * tracks in position order within each offset.
 */
#include "PlivonKit/AccurateRip/Matching.h"

#include <map>
#include <unordered_map>

namespace PlivonKit::AccurateRip {

std::vector<OffsetMatch> matchSubmissions(const std::vector<Checksum>& checksums, const Response& response)
{
    const auto submissions = response.validSubmissions();
    std::map<int64_t, std::vector<TrackMatch>> byOffset;
    for (size_t position = 0; position < checksums.size(); ++position) {
        std::unordered_map<uint32_t, int64_t> confidenceOfCRC;
        for (const auto& submission : submissions) {
            // A valid submission has a record per track of the disc; never look past the records it has.
            if (position < submission.tracks.size()) {
                const auto& record = submission.tracks[position];
                // Submissions with the same CRC add up: two carrying X with confidences 3 and 5
                // give X a confidence of 8.
                confidenceOfCRC[record.crc] += record.confidence;
            }
        }
        // No valid submission has a record at this position, so no offset can match this track.
        if (confidenceOfCRC.empty()) {
            continue;
        }
        auto lookUp = [&](uint32_t crc) -> int64_t {
            auto found = confidenceOfCRC.find(crc);
            return found == confidenceOfCRC.end() ? 0 : found->second;
        };
        const int64_t trackIndex = int64_t(position);
        for (const auto& entry : checksums[position].entries) {
            const int64_t c1 = lookUp(entry.signature.v1);
            // Away from offset 0, only V1 is looked up; the V2 slot and its confidence stay 0.
            if (entry.offset != 0) {
                if (c1 > 0) {
                    byOffset[entry.offset].push_back({trackIndex, {entry.signature.v1, 0}, {c1, 0}});
                }
                continue;
            }
            const int64_t c2 = lookUp(entry.signature.v2);
            // At offset 0, either checksum is enough for the track to be listed.
            if (c1 > 0 || c2 > 0) {
                byOffset[0].push_back({trackIndex, entry.signature, {c1, c2}});
            }
        }
    }
    std::vector<OffsetMatch> result;
    result.reserve(byOffset.size());
    for (auto& [offset, trackMatches] : byOffset) {
        result.push_back({offset, std::move(trackMatches)});
    }
    return result;
}

} // namespace PlivonKit::AccurateRip
