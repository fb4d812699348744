/*
 * Parses dBAR bytes with a little-endian cursor, one chunk per loop pass, and judges each whole
 * chunk against the disc's identification. Each field read runs only if the one before it
 * succeeded. The first short read therefore ends the parse, records the cursor's offset as the
 * truncation position and drops the partial chunk.
 */
#include "PlivonKit/AccurateRip/Response.h"

#include "PlivonKit/AccurateRip/DatabaseLog.h"
#include "PlivonKit/AudioFiles/DataCursor.h"
#include "PlivonKit/Platform/Format.h"
#include "PlivonKit/ValueTypes/LogStatus.h"

namespace PlivonKit::AccurateRip {

namespace {

// Writes one debug line holding the title and the value as decimal text, built inside a closure.
void logValue(const char* title, uint32_t value)
{
    logStatusLine(databaseLog(), LogLevel::debug, LogStatus::none, std::string(title), 2,
                  [&] { return std::to_string(value); });
}

} // namespace

std::vector<Submission> Response::validSubmissions() const
{
    std::vector<Submission> result;
    for (const auto& submission : submissions) {
        if (submission.validity.isValid()) {
            result.push_back(submission);
        }
    }
    return result;
}

std::vector<Submission> Response::invalidSubmissions() const
{
    std::vector<Submission> result;
    for (const auto& submission : submissions) {
        if (!submission.validity.isValid()) {
            result.push_back(submission);
        }
    }
    return result;
}

Response parseResponse(std::span<const uint8_t> data, const DiscIdentification& identification)
{
    const Logger& log = databaseLog();
    Response response;
    DataCursor cursor(data, Endian::little);
    // A new chunk starts while any byte is left. A body ending exactly after a chunk leaves
    // truncationPosition absent, and empty data gives no submission.
    while (cursor.offset() < int64_t(data.size())) {
        // The loop condition guarantees one byte.
        const int trackCount = *cursor.readUInt8();
        log.log(LogLevel::debug, [&] {
            // The number printed is the 1-based number of the chunk being read; a count unlike the
            // disc's is only flagged here and judged below.
            const char* prefix = trackCount == identification.trackCount ? "[+] Valid   - " : "[!] Warning - ";
            return stringPrintf("%s Submission %*ld - Claiming %ld tracks", prefix, 4,
                                long(response.submissions.size() + 1), long(trackCount));
        });

        auto arV1 = cursor.readUInt32();
        // Example: 10 bytes hold the count, both disc IDs and one byte more, so the CDDB read
        // fails and nothing of the chunk is kept.
        auto arV2 = arV1 ? cursor.readUInt32() : std::nullopt;
        auto cddb = arV2 ? cursor.readUInt32() : std::nullopt;
        if (!cddb) {
            log.notice("Truncated header, stopping parse");
            response.truncationPosition = cursor.offset();
            return response;
        }

        Submission submission;
        submission.tracks.reserve(size_t(trackCount)); // at most 255 records
        // A chunk with T records takes 13 + 9 x T bytes, e.g. 31 for T = 2; a T of 0 gives a
        // submission with no tracks.
        for (int k = 0; k < trackCount; ++k) {
            logStatusLine(log, LogLevel::debug, LogStatus::none, "Track Index " + std::to_string(k), 1,
                          [] { return ""; });
            auto confidence = cursor.readUInt8();
            auto crc = confidence ? cursor.readUInt32() : std::nullopt;
            auto crc450 = crc ? cursor.readUInt32() : std::nullopt;
            if (!crc450) {
                log.log(LogLevel::defaultLevel, [&] { return stringPrintf("Truncated chunk at track %ld", long(k)); });
                response.truncationPosition = cursor.offset();
                // The submission being built is dropped; only the earlier whole chunks are
                // returned.
                return response;
            }
            logValue("Confidence", *confidence);
            logValue("CRC", *crc);
            logValue("CRC 450", *crc450);
            submission.tracks.push_back({k, *confidence, *crc, *crc450});
        }

        std::vector<Submission::Validity::Mismatch> mismatches;
        using Mismatch = Submission::Validity::Mismatch;
        // Every differing field is listed, in this order, not just the first.
        if (trackCount != identification.trackCount) {
            mismatches.push_back(Mismatch::trackCount(trackCount));
        }
        if (*arV1 != identification.arV1) {
            mismatches.push_back(Mismatch::arV1ID(*arV1));
        }
        if (*arV2 != identification.arV2) {
            mismatches.push_back(Mismatch::arV2ID(*arV2));
        }
        if (*cddb != identification.cddb) {
            mismatches.push_back(Mismatch::cddbID(*cddb));
        }
        // An empty list here yields a valid submission.
        submission.validity = Submission::Validity::invalid(std::move(mismatches));
        response.submissions.push_back(std::move(submission));
    }
    return response;
}

} // namespace PlivonKit::AccurateRip
