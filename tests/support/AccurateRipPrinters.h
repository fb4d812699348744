/*
 * Gives GoogleTest readable output for the verification's result and progress cases, so a failed
 * assertion prints the case name followed by its payload in parentheses.
 */
#pragma once
// Readable GoogleTest output for the verification's enumerations with payloads.

#include <ostream>

#include "PlivonKit/AccurateRip/VerifiedDisc.h"
#include "PlivonKit/AccurateRip/VerifyProgress.h"

namespace PlivonKit::AccurateRip {

// The names are indexed by the case's integer value, so their order has to follow Case. Only the
// offset case and the missing-tracks case add a payload.
inline void PrintTo(const VerifiedDisc::Status& status, std::ostream* out)
{
    static const char* const names[] = {"accuratelyRippedWithOffset", "someTracksMissing", "notInDatabase",
                                        "noMatches", "accuratelyRipped", "partialMatch"};
    *out << names[int(status.kind())];
    if (status.kind() == VerifiedDisc::Status::Case::accuratelyRippedWithOffset) {
        *out << "(" << status.offset() << ")";
    }
    if (status.kind() == VerifiedDisc::Status::Case::someTracksMissing) {
        *out << "(";
        for (int64_t track : status.missingTracks()) {
            *out << " " << track;
        }
        *out << " )";
    }
}

// Only computingChecksums carries a payload: the current track index and the total track count.
inline void PrintTo(const VerifyProgress& event, std::ostream* out)
{
    static const char* const names[] = {"computingChecksums", "fetchingDatabase", "matchingSubmissions"};
    *out << names[int(event.kind())];
    if (event.kind() == VerifyProgress::Case::computingChecksums) {
        *out << "(" << event.trackIndex() << ", " << event.totalTracks() << ")";
    }
}

} // namespace PlivonKit::AccurateRip
