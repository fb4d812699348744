/*
 * Computes the identifiers that AccurateRip, CDDB, MusicBrainz and CUETools use for a disc, from a
 * table of contents given in frames. fromTableOfContents validates the table and floors every
 * track start and the lead-out to whole sectors. It then derives each identifier from that one
 * sector list. The MusicBrainz and CUETools IDs go through Sha1, which wraps a libcrypto digest
 * context and encodes the result in the disc-ID variant of Base64. identifierString prints a
 * stored identifier for the database asked for, and the std::hash specializations combine every
 * field.
 */
#include "PlivonKit/Disc/DiscIdentification.h"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>
#include <string_view>

#include "PlivonKit/Platform/CheckedMath.h"
#include "PlivonKit/Platform/Format.h"
#include "PlivonKit/Platform/Hashing.h"
#include "PlivonKit/ValueTypes/AudioDiscError.h"
#include "PlivonKit/ValueTypes/IntegerUtilities.h"

namespace PlivonKit {

namespace {

/// The CD lead-in, which MusicBrainz and CDDB count positions from.
constexpr int64_t leadInSectors = 150;
/// MusicBrainz hashes exactly this many track slots.
constexpr int64_t musicBrainzTrackSlots = 99;
/// The CUETools text is padded or cut to this length before hashing.
constexpr size_t cueToolsTextLength = 800;

/// A SHA-1 digest in progress over libcrypto. Move-only; throws when libcrypto cannot start one.
class Sha1 {
public:
    // Throws when no context can be made or SHA-1 cannot start, so every Sha1 in use holds a
    // started digest.
    Sha1() : context_(EVP_MD_CTX_new())
    {
        if (!context_ || EVP_DigestInit_ex(context_.get(), EVP_sha1(), nullptr) != 1) {
            // Without SHA-1 the disc simply has no identifiers.
            throw AudioDiscError::dummy();
        }
    }

    void update(std::string_view text)
    {
        if (EVP_DigestUpdate(context_.get(), text.data(), text.size()) != 1) {
            throw AudioDiscError::dummy();
        }
    }

    /// The 20-byte digest in the modified Base64 of the disc IDs: "+" "/" "=" become "." "_" "-".
    std::string finishAsDiscID()
    {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int digestLength = 0;
        if (EVP_DigestFinal_ex(context_.get(), digest, &digestLength) != 1) {
            throw AudioDiscError::dummy();
        }
        // Room for the Base64 of the largest digest plus the NUL that EVP_EncodeBlock writes. A
        // 20-byte SHA-1 digest yields 28 characters ending in one '=', which becomes '-'.
        unsigned char encoded[4 * ((EVP_MAX_MD_SIZE + 2) / 3) + 1];
        const int encodedLength = EVP_EncodeBlock(encoded, digest, static_cast<int>(digestLength));
        std::string text(reinterpret_cast<const char*>(encoded), static_cast<size_t>(encodedLength));
        for (char& c : text) {
            c = c == '+' ? '.' : c == '/' ? '_' : c == '=' ? '-' : c;
        }
        return text;
    }

private:
    struct Free {
        void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
    };
    std::unique_ptr<EVP_MD_CTX, Free> context_;
};

std::string hex8(int64_t value)
{
    return stringPrintf("%08llX", static_cast<unsigned long long>(value));
}

/// A signed difference as 32-bit two's complement hex, as the CUETools text has it (a track without INDEX 01
/// counts as sector 0 and can lie before the first track).
std::string hex8Wrapped(int64_t value)
{
    // -1 becomes FFFFFFFF.
    return stringPrintf("%08X", static_cast<unsigned>(static_cast<uint64_t>(value) & 0xFFFFFFFFu));
}

// Absent sums and values outside uint32_t both throw, so fromTableOfContents fails rather than
// store a wrapped checksum.
uint32_t checkedUInt32(std::optional<int64_t> value)
{
    if (!value) {
        throw AudioDiscError::dummy();
    }
    auto narrowed = checkedCast<uint32_t>(*value);
    if (!narrowed) {
        throw AudioDiscError::dummy();
    }
    return *narrowed;
}

} // namespace

DiscIdentification DiscIdentification::fromTableOfContents(const TableOfContents& toc)
{
    const auto trackCount = static_cast<int64_t>(toc.trackStartFrames.size());
    // Refuses a table with no tracks, negative totals, a length from the first track longer than
    // the disc, and trackNumbers that are neither empty nor one per start.
    if (trackCount == 0 || toc.totalFrames < 0 || toc.lengthFromFirstTrackFrames < 0 ||
        toc.lengthFromFirstTrackFrames > toc.totalFrames ||
        (!toc.trackNumbers.empty() && toc.trackNumbers.size() != toc.trackStartFrames.size())) {
        throw AudioDiscError::dummy();
    }
    std::vector<int64_t> numbers = toc.trackNumbers;
    // Without numbers the tracks count from 1 to trackCount.
    if (numbers.empty()) {
        for (int64_t k = 1; k <= trackCount; ++k) {
            numbers.push_back(k);
        }
    }
    if (std::any_of(numbers.begin(), numbers.end(), [](int64_t number) { return number < 1; })) {
        throw AudioDiscError::dummy();
    }

    std::vector<int64_t> starts; // s(k), sectors
    starts.reserve(toc.trackStartFrames.size());
    for (const auto& frame : toc.trackStartFrames) {
        // A track without a start counts as frame 0. Each start must lie within the disc and is
        // floored to whole sectors.
        const int64_t position = frame.value_or(0);
        if (position < 0 || position > toc.totalFrames) {
            throw AudioDiscError::dummy();
        }
        starts.push_back(position / CDDA::framesPerBlock);
    }
    const int64_t leadOut = toc.totalFrames / CDDA::framesPerBlock;
    const int64_t lengthFromFirstTrack = toc.lengthFromFirstTrackFrames / CDDA::framesPerBlock;

    DiscIdentification result;
    result.trackCount = trackCount;

    // AccurateRip: exact sums, refused rather than wrapped when they leave 32 bits.
    std::optional<int64_t> sum1 = leadOut;
    // Starts 0 and 1000, lead-out 5000 and numbers 1 and 2 give sum1 = 5000 + 0 + 1000 = 6000 and
    // sum2 = 5000 × 3 + 1 × 1 + 1000 × 2 = 17001; sectors of 0 count as 1 in sum2.
    std::optional<int64_t> sum2 = checkedMul(std::max<int64_t>(leadOut, 1), trackCount + 1);
    for (int64_t k = 0; k < trackCount && sum1 && sum2; ++k) {
        sum1 = checkedAdd(*sum1, starts[k]);
        if (auto term = checkedMul(std::max<int64_t>(starts[k], 1), numbers[static_cast<size_t>(k)])) {
            sum2 = checkedAdd(*sum2, *term);
        } else {
            sum2 = std::nullopt;
        }
    }
    result.arV1 = checkedUInt32(sum1);
    result.arV2 = checkedUInt32(sum2);

    // CDDB. Every sector is below 2^32 here (the AccurateRip sums bound them), so nothing below overflows.
    int64_t digitSum = 0;
    for (int64_t start : starts) {
        for (int64_t digit : decimalDigits((start + leadInSectors) / CDDA::blocksPerSecond)) {
            digitSum += digit;
        }
    }
    const int64_t firstTrackSeconds = (starts[0] + leadInSectors) / CDDA::blocksPerSecond;
    const int64_t playingSeconds = (leadOut + leadInSectors) / CDDA::blocksPerSecond - firstTrackSeconds;
    // The digit sum modulo 255 goes in the top byte, the playing seconds modulo 65535 in the
    // middle, and the track count modulo 255 in the low byte.
    result.cddb = static_cast<uint32_t>(((digitSum % 255) << 24) | ((playingSeconds % 65535) << 8) |
                                        (trackCount % 255));

    // MusicBrainz.
    Sha1 musicBrainz;
    // The hashed hex text is the first track as 01, the last track as the count, and the lead-out.
    // Then come 99 slots, each holding a track's start offset by the lead-in, with zeros past the
    // last track.
    musicBrainz.update(stringPrintf("%02X", 1));
    musicBrainz.update(stringPrintf("%02llX", static_cast<unsigned long long>(trackCount)));
    musicBrainz.update(hex8(leadOut + leadInSectors));
    for (int64_t i = 0; i < musicBrainzTrackSlots; ++i) {
        musicBrainz.update(hex8(i < trackCount ? starts[i] + leadInSectors : 0));
    }
    result.musicBrainz = musicBrainz.finishAsDiscID();

    // CUETools.
    std::string cueToolsText;
    for (int64_t k = 1; k < trackCount; ++k) {
        // Each later track's offset from the first. With starts 0 and 1000 and 5000 sectors from
        // the first track, the text begins 000003E8 00001388 and is then filled with '0' up to 800
        // characters.
        cueToolsText += hex8Wrapped(starts[k] - starts[0]);
    }
    cueToolsText += hex8(lengthFromFirstTrack);
    cueToolsText.resize(cueToolsTextLength, '0');
    Sha1 cueTools;
    cueTools.update(cueToolsText);
    result.cueTools.discID = cueTools.finishAsDiscID();

    // The raw TOC lists the sectors separated by colons and ends with the length from the first
    // track, as in 0:1000:5000.
    for (int64_t start : starts) {
        result.cueTools.rawTOC += std::to_string(start) + ":";
    }
    result.cueTools.rawTOC += std::to_string(lengthFromFirstTrack);

    return result;
}

std::string DiscIdentification::identifierString(Database database) const
{
    switch (database) {
    case Database::musicBrainz:
        return musicBrainz;
    case Database::cueTools:
        return cueTools.discID;
    case Database::arV1:
        // The three numeric identifiers print as 8 lowercase hex digits.
        return stringPrintf("%08x", arV1);
    case Database::arV2:
        return stringPrintf("%08x", arV2);
    case Database::cddb:
        return stringPrintf("%08x", cddb);
    }
    return {};
}

} // namespace PlivonKit

// Combines both fields in a fixed order.
size_t std::hash<PlivonKit::DiscIdentification::CueTools>::operator()(
    const PlivonKit::DiscIdentification::CueTools& value) const noexcept
{
    size_t seed = 0;
    PlivonKit::hashCombine(seed, value.discID);
    PlivonKit::hashCombine(seed, value.rawTOC);
    return seed;
}

// Combines every identifier and the track count in a fixed order, so equal fields give equal
// hashes.
size_t std::hash<PlivonKit::DiscIdentification>::operator()(const PlivonKit::DiscIdentification& value) const noexcept
{
    size_t seed = 0;
    PlivonKit::hashCombine(seed, value.musicBrainz);
    PlivonKit::hashCombine(seed, value.cueTools);
    PlivonKit::hashCombine(seed, value.arV1);
    PlivonKit::hashCombine(seed, value.arV2);
    PlivonKit::hashCombine(seed, value.cddb);
    PlivonKit::hashCombine(seed, value.trackCount);
    return seed;
}
