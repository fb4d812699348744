#pragma once
// The progress events of a verification run, in the order a run sends them.

#include <cstdint>

namespace PlivonKit::AccurateRip {

class VerifyProgress {
public:
    enum class Case : uint8_t {
        computingChecksums, ///< `trackIndex()` tracks of `totalTracks()` are done (a count, not a track)
        fetchingDatabase,   ///< every checksum is done; the database file is being fetched
        matchingSubmissions ///< the file is parsed; its submissions are being matched
    };

    static VerifyProgress computingChecksums(int64_t trackIndex, int64_t totalTracks)
    {
        return VerifyProgress(Case::computingChecksums, trackIndex, totalTracks);
    }
    static VerifyProgress fetchingDatabase() { return VerifyProgress(Case::fetchingDatabase, 0, 0); }
    static VerifyProgress matchingSubmissions() { return VerifyProgress(Case::matchingSubmissions, 0, 0); }

    Case kind() const { return kind_; }
    /// Tracks finished so far (0...totalTracks) of `computingChecksums`; 0 otherwise.
    int64_t trackIndex() const { return trackIndex_; }
    int64_t totalTracks() const { return totalTracks_; }
    bool operator==(const VerifyProgress&) const = default;

private:
    VerifyProgress(Case kind, int64_t trackIndex, int64_t totalTracks)
        : kind_(kind), trackIndex_(trackIndex), totalTracks_(totalTracks)
    {
    }
    Case kind_;
    int64_t trackIndex_;
    int64_t totalTracks_;
};

/// How thoroughly V2 is searched. Accepted by the run and not read: V2 is computed at offset 0 only.
enum class ThoroughV2Mode : uint8_t { none, frame450Filtered, bruteForce };

} // namespace PlivonKit::AccurateRip
