#pragma once
// Verifying a rip: the checksums of every track, the disc's database file, the submissions matched at every
// offset, and one result.
//
// How the application runs it: on a worker thread of its own (never the main thread; the call blocks until the run
// is done), holding the disc through a std::shared_ptr<const AudioDisc> and a std::stop_token:
//
//     std::jthread worker([disc, post](std::stop_token stop) {
//         try {
//             auto verified = AccurateRip::verify(disc, 2940, AccurateRip::ThoroughV2Mode::none,
//                                                 [&](const AccurateRip::VerifyProgress& event) { post(event); },
//                                                 stop);
//             post(verified);
//         } catch (const AccurateRip::VerificationCancelled&) {
//             // asked for: nothing to show
//         } catch (const LocalizedError& error) {
//             post(error); // shown after "Verification failed: "
//         }
//     });
//
// - Progress is reported on the calling thread, one event at a time: computingChecksums (0, n), then (k, n) as each
//   track completes, then fetchingDatabase, then matchingSubmissions when the file exists. Pass events on to the
//   main thread before touching any view.
// - Cancelling (`request_stop()` on the token's source, or destroying the jthread) ends the run within a few
//   milliseconds, between two reads of every checksum thread or during the download, with VerificationCancelled;
//   no result and no further event follow.
// - The checksums run on `threadCount` threads (0: one per core), at a lower scheduling priority than the calling
//   thread, so playback keeps its share of the processor while a verification runs.
// Nothing is cached between runs.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

#include "PlivonKit/AccurateRip/ChecksumComputation.h"
#include "PlivonKit/AccurateRip/DatabaseSettings.h"
#include "PlivonKit/AccurateRip/VerificationCancelled.h"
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

/// Verifies a disc (see the top of this file). `offsetRadius` is the largest read offset examined either way (2940
/// from the disc panel); `mode` is accepted and not read. Throws DatabaseError.noOnlineID at once, before any event,
/// for a disc without identification (a folder disc, a disc that is not CD-DA); VerificationCancelled once
/// `stopToken` asks to stop; otherwise fails as the run below does. A null disc is std::invalid_argument.
VerifiedDisc verify(std::shared_ptr<const AudioDisc> disc, int64_t offsetRadius, ThoroughV2Mode mode,
                    const VerifyProgressHandler& progress = {}, std::stop_token stopToken = {},
                    size_t threadCount = 0, const DatabaseSettings& settings = {});

/// The run over a disc given by its parts. Throws DatabaseError.noOnlineID at once, before any event, without an
/// identification; ChecksumError and the readers' errors of the checksums; the fetch's DatabaseError failures
/// except `discNotInDatabase`, which gives a result with `databaseFound` false and no matches; VerificationCancelled
/// when `stopToken` asks to stop (checked between the steps and during the download; the input's computation
/// checks it itself).
VerifiedDisc verify(const VerificationInput& input, const VerifyProgressHandler& progress = {},
                    const DatabaseSettings& settings = {}, std::stop_token stopToken = {});

} // namespace PlivonKit::AccurateRip
