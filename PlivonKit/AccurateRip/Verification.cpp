/*
 * Runs a verification on the caller's thread in three steps: compute the checksums through the
 * input's callback, fetch the disc's database file, then match the checksums against its
 * submissions into a VerifiedDisc. The disc overload only wraps the disc in a VerificationInput.
 * Its computation captures the arguments by reference, which holds because the input lives only
 * for the nested call. Every progress event goes through the report lambda, so each one first
 * checks the stop token.
 */
#include "PlivonKit/AccurateRip/Verification.h"

#include <algorithm>
#include <stdexcept>

#include "PlivonKit/AccurateRip/Database.h"
#include "PlivonKit/AccurateRip/DatabaseError.h"
#include "PlivonKit/AccurateRip/Matching.h"
#include "PlivonKit/Disc/AudioDisc.h"

namespace PlivonKit::AccurateRip {

VerifiedDisc verify(std::shared_ptr<const AudioDisc> disc, int64_t offsetRadius, ThoroughV2Mode,
                    const VerifyProgressHandler& progress, std::stop_token stopToken, size_t threadCount,
                    const DatabaseSettings& settings)
{
    if (!disc) {
        throw std::invalid_argument("no disc");
    }
    VerificationInput input{disc->identification(), int64_t(disc->tracks().size()),
                            [&](const ChecksumProgress& checksumProgress) {
                                return computeChecksums(disc, offsetRadius, checksumProgress, stopToken, threadCount);
                            }};
    return verify(input, progress, settings, stopToken);
}

VerifiedDisc verify(const VerificationInput& input, const VerifyProgressHandler& progress,
                    const DatabaseSettings& settings, std::stop_token stopToken)
{
    if (!input.identification) {
        throw DatabaseError(DatabaseError::Case::noOnlineID);
    }
    auto checkStop = [&] {
        if (stopToken.stop_requested()) {
            throw VerificationCancelled();
        }
    };
    // No event of a cancelled run is reported once the stop was asked for.
    auto report = [&](const VerifyProgress& event) {
        checkStop();
        if (progress) {
            progress(event);
        }
    };
    // This check comes before the computation starts, so a token that is already stopped costs no
    // checksum work.
    checkStop();

    auto checksums = input.computeChecksums([&](int64_t completed, int64_t total) {
        report(VerifyProgress::computingChecksums(completed, total));
    });
    // Matching takes a checksum's position as its track.
    std::stable_sort(checksums.begin(), checksums.end(),
                     [](const Checksum& a, const Checksum& b) { return a.trackIndex < b.trackIndex; });

    VerifiedDisc result;
    result.trackCount = input.trackCount;
    // The count is clamped to zero so that a negative track count reserves nothing instead of
    // wrapping to a huge size_t.
    result.canonicalSignatures.reserve(size_t(std::max<int64_t>(0, input.trackCount)));
    for (int64_t track = 0; track < input.trackCount; ++track) {
        Signature signature = Signature::zero();
        // Only the first checksum of the track, in sorted order, is consulted. The break below
        // ends the search whether or not that checksum holds an offset 0 entry, and the signature
        // then stays zero.
        for (const auto& checksum : checksums) {
            if (checksum.trackIndex != track) {
                continue;
            }
            for (const auto& entry : checksum.entries) {
                if (entry.offset == 0) {
                    signature = entry.signature;
                    break;
                }
            }
            break;
        }
        result.canonicalSignatures.push_back(signature);
    }

    report(VerifyProgress::fetchingDatabase());
    Response response;
    try {
        response = fetchDatabase(*input.identification, settings, stopToken);
    } catch (const DatabaseError& error) {
        // Any other database failure propagates unchanged.
        if (error.kind() != DatabaseError::Case::discNotInDatabase) {
            throw;
        }
        result.databaseFound = false;
        // A stop asked for during a fetch that found no file still ends as VerificationCancelled
        // rather than returning a result.
        checkStop();
        return result;
    }

    report(VerifyProgress::matchingSubmissions());
    result.matches = matchSubmissions(checksums, response);
    // A stop that arrives during matching is caught here too, so the result is returned only when
    // no stop was asked for.
    checkStop();
    result.databaseFound = true;
    return result;
}

} // namespace PlivonKit::AccurateRip
