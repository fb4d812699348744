#include "PlivonKit/AccurateRip/Verification.h"

#include <algorithm>

#include "PlivonKit/AccurateRip/Database.h"
#include "PlivonKit/AccurateRip/DatabaseError.h"
#include "PlivonKit/AccurateRip/Matching.h"
#include "PlivonKit/Disc/AudioDisc.h"

namespace PlivonKit::AccurateRip {

VerifiedDisc verify(const AudioDisc& disc, int64_t offsetRadius, ThoroughV2Mode, const VerifyProgressHandler& progress,
                    const DatabaseSettings& settings)
{
    VerificationInput input{disc.identification(), int64_t(disc.tracks().size()),
                            [&](const ChecksumProgress& checksumProgress) {
                                return computeChecksums(disc, offsetRadius, checksumProgress);
                            }};
    return verify(input, progress, settings);
}

VerifiedDisc verify(const VerificationInput& input, const VerifyProgressHandler& progress,
                    const DatabaseSettings& settings)
{
    if (!input.identification) {
        throw DatabaseError(DatabaseError::Case::noOnlineID);
    }
    auto report = [&](const VerifyProgress& event) {
        if (progress) {
            progress(event);
        }
    };

    auto checksums = input.computeChecksums([&](int64_t completed, int64_t total) {
        report(VerifyProgress::computingChecksums(completed, total));
    });
    // Matching takes a checksum's position as its track.
    std::stable_sort(checksums.begin(), checksums.end(),
                     [](const Checksum& a, const Checksum& b) { return a.trackIndex < b.trackIndex; });

    VerifiedDisc result;
    result.trackCount = input.trackCount;
    result.canonicalSignatures.reserve(size_t(std::max<int64_t>(0, input.trackCount)));
    for (int64_t track = 0; track < input.trackCount; ++track) {
        Signature signature = Signature::zero();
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
        response = fetchDatabase(*input.identification, settings);
    } catch (const DatabaseError& error) {
        if (error.kind() != DatabaseError::Case::discNotInDatabase) {
            throw;
        }
        result.databaseFound = false;
        return result;
    }

    report(VerifyProgress::matchingSubmissions());
    result.matches = matchSubmissions(checksums, response);
    result.databaseFound = true;
    return result;
}

} // namespace PlivonKit::AccurateRip
