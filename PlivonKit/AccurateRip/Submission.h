#pragma once
// One submission of a dBAR file: the track count and identifiers a submitting rip had, and per track a confidence
// and two checksums. A submission is valid when its track count and all three identifiers equal the disc's own.

#include <cstdint>
#include <vector>

namespace PlivonKit::AccurateRip {

struct Submission {
    struct Track {
        int index = 0;       ///< zero-based position of the record in its chunk
        int confidence = 0;  ///< 0...255
        uint32_t crc = 0;    ///< a V1 or a V2 checksum
        uint32_t crc450 = 0; ///< stored as read; nothing uses it
        bool operator==(const Track&) const = default;
    };

    /// `valid`, or `invalid(mismatches:)` with the fields that differ from the disc's identification.
    class Validity {
    public:
        /// One differing field, carrying the submission's value (not the disc's).
        struct Mismatch {
            enum class Field : uint8_t { trackCount, arV1ID, arV2ID, cddbID };
            Field field;
            int64_t value; ///< the track count (0...255) or a 32-bit identifier

            static Mismatch trackCount(int value) { return {Field::trackCount, value}; }
            static Mismatch arV1ID(uint32_t value) { return {Field::arV1ID, value}; }
            static Mismatch arV2ID(uint32_t value) { return {Field::arV2ID, value}; }
            static Mismatch cddbID(uint32_t value) { return {Field::cddbID, value}; }
            bool operator==(const Mismatch&) const = default;
        };

        static Validity valid() { return Validity({}); }
        /// An empty list makes a valid submission.
        static Validity invalid(std::vector<Mismatch> mismatches) { return Validity(std::move(mismatches)); }

        bool isValid() const { return mismatches_.empty(); }
        /// Empty for a valid submission.
        const std::vector<Mismatch>& mismatches() const { return mismatches_; }
        bool operator==(const Validity&) const = default;

    private:
        explicit Validity(std::vector<Mismatch> mismatches) : mismatches_(std::move(mismatches)) {}
        std::vector<Mismatch> mismatches_;
    };

    Validity validity = Validity::valid();
    std::vector<Track> tracks; ///< in file order
    bool operator==(const Submission&) const = default;
};

} // namespace PlivonKit::AccurateRip
