#pragma once
// Verifying a rip: the checksums of every track, the disc's database file, the submissions matched at every
// offset, and one result.
//
// A run blocks the thread that calls it until it is done (call it from a worker, never from the main thread); the
// per-track checksums run on threads of their own. Progress is reported on the calling thread, one event at a time:
// computingChecksums (0, n), then (k, n) as each track finishes, then fetchingDatabase, then matchingSubmissions
// when the file exists. Nothing is cached between runs.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "PlivonKit/AccurateRip/ChecksumComputation.h"
#include "PlivonKit/AccurateRip/DatabaseSettings.h"
#include "PlivonKit/AccurateRip/VerifiedDisc.h"
#include "PlivonKit/AccurateRip/VerifyProgress.h"
#include "PlivonKit/Disc/DiscIdentification.h"

namespace PlivonKit {
class AudioDisc;
}

namespace PlivonKit::AccurateRip {

using VerifyProgressHandler = std::function<void(const VerifyProgress&)>;

/// What a run needs of a disc: its identification (absent for discs without identifiers), its number of tracks,
/// and the computation of its checksums, which reports (completed, total) as it goes.
struct VerificationInput {
    std::optional<DiscIdentification> identification;
    int64_t trackCount = 0;
    std::function<std::vector<Checksum>(const ChecksumProgress&)> computeChecksums;
};

/// Verifies a disc. `mode` is accepted and not read. Throws DatabaseError.noOnlineID at once, before any event, for a
/// disc without identification (a folder disc, a disc that is not CD-DA); otherwise fails as the run below does.
VerifiedDisc verify(const AudioDisc& disc, int64_t offsetRadius, ThoroughV2Mode mode,
                    const VerifyProgressHandler& progress = {}, const DatabaseSettings& settings = {});

/// The run over a disc given by its parts. Throws DatabaseError.noOnlineID at once, before any event, without an
/// identification; ChecksumError and the readers' errors of the checksums; the fetch's DatabaseError failures
/// except `discNotInDatabase`, which gives a result with `databaseFound` false and no matches.
VerifiedDisc verify(const VerificationInput& input, const VerifyProgressHandler& progress = {},
                    const DatabaseSettings& settings = {});

} // namespace PlivonKit::AccurateRip
