/*
 * Checks DiscIdentification, which turns a table of contents in frames into MusicBrainz, CUETools,
 * AccurateRip and CDDB identifiers. Helpers build tables from sector numbers, or from the
 * lead-in-relative offsets of published discs. Two independent references check the results:
 * libdiscid for the MusicBrainz and FreeDB IDs, and an OpenSSL SHA-1 over hand-built hex texts for
 * the hashed IDs. The tests run from a worked two-track disc through published discs, frame
 * truncation, track counts at and past 99 and random discs to refused tables, equality and
 * hashing.
 */
#include <gtest/gtest.h>

#include <discid/discid.h>
#include <openssl/evp.h>

#include <limits>
#include <memory>
#include <random>
#include <unordered_set>

#include "PlivonKit/Disc/DiscIdentification.h"
#include "PlivonKit/ValueTypes/AudioDiscError.h"

using namespace PlivonKit;

namespace {

using Database = DiscIdentification::Database;
using TableOfContents = DiscIdentification::TableOfContents;

// 44100 frames a second over 75 sectors a second.
constexpr int64_t framesPerSector = 588;

/// A TOC from sector numbers: each track starts at its INDEX 01 sector, and the disc ends at the lead-out.
TableOfContents tocFromSectors(const std::vector<int64_t>& startSectors, int64_t leadOutSector)
{
    TableOfContents toc;
    for (int64_t sector : startSectors) {
        toc.trackStartFrames.push_back(sector * framesPerSector);
    }
    toc.totalFrames = leadOutSector * framesPerSector;
    // Measured from the first track's start, not from sector 0: starts from 20 with lead-out
    // 232432 give 232412 sectors.
    toc.lengthFromFirstTrackFrames = toc.totalFrames - startSectors.front() * framesPerSector;
    return toc;
}

/// The same TOC in the lead-in-relative sector offsets libdiscid and the MusicBrainz documents use.
TableOfContents tocFromOffsets(const std::vector<int64_t>& offsets, int64_t leadOutOffset)
{
    std::vector<int64_t> sectors;
    for (int64_t offset : offsets) {
        // 150 sectors is the 2-second lead-in at 75 sectors a second, so offset 150 becomes sector
        // 0.
        sectors.push_back(offset - 150);
    }
    return tocFromSectors(sectors, leadOutOffset - 150);
}

struct Oracle {
    std::string musicBrainz;
    std::string cddb;
};

/// libdiscid's MusicBrainz and FreeDB IDs of a TOC given in sectors.
Oracle libdiscid(const std::vector<int64_t>& startSectors, int64_t leadOutSector)
{
    std::unique_ptr<DiscId, decltype(&discid_free)> disc(discid_new(), &discid_free);
    // Slot 0 holds the lead-out and slots 1 to n hold the track starts, all with the 150-sector
    // lead-in added back. 100 slots fit the lead-out and 99 tracks.
    int offsets[100] = {};
    offsets[0] = static_cast<int>(leadOutSector + 150);
    for (size_t i = 0; i < startSectors.size(); ++i) {
        offsets[i + 1] = static_cast<int>(startSectors[i] + 150);
    }
    // The call passes first track 1 and last track n. On refusal the test is marked failed and
    // empty IDs come back, so the caller's comparisons fail too.
    if (!discid_put(disc.get(), 1, static_cast<int>(startSectors.size()), offsets)) {
        ADD_FAILURE() << "libdiscid refused the TOC: " << discid_get_error_msg(disc.get());
        return {};
    }
    return {discid_get_id(disc.get()), discid_get_freedb_id(disc.get())};
}

/// SHA-1 of a text in the disc IDs' Base64, computed in one call, apart from the code under test.
std::string discIDOfText(const std::string& text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EXPECT_EQ(EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha1(), nullptr), 1);
    // A 20-byte SHA-1 digest becomes 28 Base64 characters ending in one '='. EVP_EncodeBlock also
    // writes a terminating NUL, which the 64-byte buffer holds.
    unsigned char encoded[64];
    int encodedLength = EVP_EncodeBlock(encoded, digest, static_cast<int>(length));
    std::string id(reinterpret_cast<char*>(encoded), static_cast<size_t>(encodedLength));
    // Maps '+', '/' and '=' to the '.', '_' and '-' of the MusicBrainz disc ID alphabet.
    for (char& c : id) {
        c = c == '+' ? '.' : c == '/' ? '_' : c == '=' ? '-' : c;
    }
    return id;
}

void expectDummy(const TableOfContents& toc, const char* label)
{
    // Only an AudioDiscError of kind dummy passes. A normal return is a failure, and any other
    // exception type leaves the test through gtest.
    try {
        (void)DiscIdentification::fromTableOfContents(toc);
        ADD_FAILURE() << label << ": expected AudioDiscError.dummy";
    } catch (const AudioDiscError& error) {
        EXPECT_EQ(error.kind(), AudioDiscError::Case::dummy) << label;
    }
}

} // namespace

TEST(DiscIdentification, WorkedTwoTrackExample)
{
    auto id = DiscIdentification::fromTableOfContents(tocFromSectors({0, 10000}, 20000));
    EXPECT_EQ(id.trackCount, 2);
    // AccurateRip ID 1 adds the start sectors and the lead-out: 0 + 10000 + 20000. ID 2 weighs
    // each start by its track number and the lead-out by the count plus one: 1*1 + 10000*2 +
    // 20000*3 = 80001.
    EXPECT_EQ(id.arV1, 30000u);
    EXPECT_EQ(id.arV2, 80001u); // a first track at sector 0 counts as 1
    // FreeDB: the start seconds with the lead-in, 150/75 = 2 and 10150/75 = 135, have digit sums 2
    // and 9, total 11 = 0x0b. The length is 20150/75 - 2 = 266 = 0x010a, and the track count is
    // 02.
    EXPECT_EQ(id.cddb, 184617474u);
    EXPECT_EQ(id.identifierString(Database::cddb), "0b010a02");
    EXPECT_EQ(id.identifierString(Database::arV1), "00007530");
    EXPECT_EQ(id.identifierString(Database::arV2), "00013881");
    // The raw TOC joins the start sectors and then the length from the first track, in sectors.
    EXPECT_EQ(id.cueTools.rawTOC, "0:10000:20000");

    // Each later start and the lead-out, relative to the first track, as eight upper-case hex
    // digits: 0x2710 = 10000 and 0x4E20 = 20000. The text is padded with '0' to 800 characters
    // before hashing.
    std::string cueToolsText = "0000271000004E20";
    cueToolsText.resize(800, '0');
    EXPECT_EQ(id.cueTools.discID, discIDOfText(cueToolsText));
    EXPECT_EQ(id.identifierString(Database::cueTools), id.cueTools.discID);

    // The first and last track numbers take two hex digits each. Then come 100 eight-digit slots:
    // lead-out offset 20150 = 0x4EB6, track offsets 150 = 0x96 and 10150 = 0x27A6, and 97 empty
    // slots.
    std::string musicBrainzText = "010200004EB600000096000027A6";
    for (int i = 0; i < 97; ++i) {
        musicBrainzText += "00000000";
    }
    EXPECT_EQ(id.musicBrainz, discIDOfText(musicBrainzText));
    EXPECT_EQ(id.identifierString(Database::musicBrainz), id.musicBrainz);
    EXPECT_EQ(id.musicBrainz, libdiscid({0, 10000}, 20000).musicBrainz);
}

TEST(DiscIdentification, PublishedDiscs)
{
    struct Row {
        const char* label;
        TableOfContents toc;
        // Empty or 0 where no published value is known; the CDDB IDs of the two documentation discs are
        // libdiscid's.
        const char* musicBrainz;
        const char* cueTools;
        uint32_t arV1, arV2, cddb;
    } rows[] = {
        // The MusicBrainz documentation's example CD.
        {"MusicBrainz documentation, 6 tracks",
         tocFromOffsets({150, 15363, 32314, 46592, 63414, 80489}, 95462), "49HHV7Eb8UKF3aQiNmu1GR8vKTY-", "", 0, 0,
         0x3404f606},
        {"MusicBrainz documentation, 15 tracks",
         tocFromOffsets({150, 18791, 34817, 56500, 77156, 106244, 125879, 149935, 169035, 186060, 205979, 230292,
                         246809, 265764, 289629},
                        325882),
         "MUtMmKN402WPj3_VFsgUelxpc8U-", "", 0, 0, 0xd510f70f},
        // A 4-track disc whose identifiers are all published together.
        {"4 tracks, every identifier", tocFromOffsets({150, 11563, 25174, 45863}, 55370),
         "nljDXdC8B_pDwbdY1vZJvdrAZI4-", "VukMWWItblELRM.CEFpXxw0FlME-", 0x0002189a, 0x00087f33, 0x1f02e004},
        // Hidden track one audio: track 1's INDEX 01 is at sector 15220, the hidden track before it.
        {"hidden track one, 13 tracks",
         tocFromOffsets({15370, 35019, 51532, 69190, 84292, 96826, 112527, 132448, 148595, 168072, 185539, 203331,
                         222103},
                        243366),
         "eaUeagQjncF0f658A4bTSup5VVE-", "", 0x001af2de, 0x0105994e, 0xad0be00d},
        // A first track at sector 20.
        {"9 tracks from sector 20",
         tocFromSectors({20, 27995, 55030, 73782, 88725, 115730, 140640, 156397, 181252}, 232432), "", "",
         0x00105b83, 0x0077b665, 0x8b0c1b09},
    };
    for (const auto& row : rows) {
        auto id = DiscIdentification::fromTableOfContents(row.toc);
        EXPECT_EQ(id.trackCount, static_cast<int64_t>(row.toc.trackStartFrames.size())) << row.label;
        // Empty strings and zero AccurateRip IDs skip their checks. The CDDB ID is checked on
        // every row.
        if (*row.musicBrainz) {
            EXPECT_EQ(id.musicBrainz, row.musicBrainz) << row.label;
        }
        if (*row.cueTools) {
            EXPECT_EQ(id.cueTools.discID, row.cueTools) << row.label;
        }
        if (row.arV1) {
            EXPECT_EQ(id.arV1, row.arV1) << row.label;
            EXPECT_EQ(id.arV2, row.arV2) << row.label;
        }
        EXPECT_EQ(id.cddb, row.cddb) << row.label;
        EXPECT_EQ(id.musicBrainz.size(), 28u);
        EXPECT_EQ(id.cueTools.discID.size(), 28u);
    }

    // The AccurateRip file name of the hidden-track disc: dBAR-013-001af2de-0105994e-ad0be00d.bin.
    auto hidden = DiscIdentification::fromTableOfContents(rows[3].toc);
    EXPECT_EQ(hidden.identifierString(Database::arV1) + "-" + hidden.identifierString(Database::arV2) + "-" +
                  hidden.identifierString(Database::cddb),
              "001af2de-0105994e-ad0be00d");
    // Starts begin at 15220, the first offset less 150. The last value, 227996, is the lead-out
    // sector 243216 less 15220.
    EXPECT_EQ(hidden.cueTools.rawTOC,
              "15220:34869:51382:69040:84142:96676:112377:132298:148445:167922:185389:203181:221953:227996");
}

TEST(DiscIdentification, FramePositionsBecomeSectors)
{
    // Key frames inside a sector are truncated; the length from the first track is measured in frames first.
    TableOfContents toc;
    // 1000 frames is sector 1, and 10000 * 588 + 587 is still sector 10000. The 11759000-frame
    // length divides to 19998.3, giving 19998; subtracting whole sectors would give 19999.
    toc.trackStartFrames = {1000, 10000 * 588 + 587};
    toc.totalFrames = 20000 * 588;
    toc.lengthFromFirstTrackFrames = toc.totalFrames - 1000;
    auto id = DiscIdentification::fromTableOfContents(toc);
    EXPECT_EQ(id.cueTools.rawTOC, "1:10000:19998");
    // AccurateRip takes the lead-out from the total frames, 20000 sectors, not from the length
    // after the first track.
    EXPECT_EQ(id.arV1, 1u + 10000 + 20000);

    // A track without an INDEX 01 counts as starting at sector 0 everywhere.
    toc.trackStartFrames = {1000 * 588, std::nullopt, 3000 * 588};
    toc.lengthFromFirstTrackFrames = toc.totalFrames - 1000 * 588;
    id = DiscIdentification::fromTableOfContents(toc);
    EXPECT_EQ(id.cueTools.rawTOC, "1000:0:3000:19000");
    EXPECT_EQ(id.arV1, 1000u + 0 + 3000 + 20000);
    // The missing track's sector 0 counts as 1 in ID 2, so it adds 1 * 2.
    EXPECT_EQ(id.arV2, 1000u * 1 + 1 * 2 + 3000 * 3 + 20000 * 4);
    std::string cueToolsText = "FFFFFC18000007D000004A38"; // -1000 as 32-bit two's complement, 2000, 19000
    cueToolsText.resize(800, '0');
    EXPECT_EQ(id.cueTools.discID, discIDOfText(cueToolsText));

    // A cue sheet track without index points has no place in the list; the tracks after it keep their numbers,
    // which AccurateRip ID 2 weighs by. Only ID 2 changes.
    auto numbered = tocFromSectors({0, 10000}, 20000);
    numbered.trackNumbers = {1, 3};
    auto withGap = DiscIdentification::fromTableOfContents(numbered);
    auto plain = DiscIdentification::fromTableOfContents(tocFromSectors({0, 10000}, 20000));
    // The second start and the lead-out both weigh 3 here.
    EXPECT_EQ(withGap.arV2, 1u * 1 + 10000 * 3 + 20000 * 3);
    EXPECT_EQ(withGap.trackCount, 2);
    EXPECT_EQ(withGap.arV1, plain.arV1);
    EXPECT_EQ(withGap.cddb, plain.cddb);
    EXPECT_EQ(withGap.musicBrainz, plain.musicBrainz);
    EXPECT_EQ(withGap.cueTools, plain.cueTools);

    // One track: the raw TOC is its start and the length; the CUETools text is just the length.
    id = DiscIdentification::fromTableOfContents(tocFromSectors({32}, 30000));
    EXPECT_EQ(id.cueTools.rawTOC, "32:29968");
    std::string oneTrackText = "00007510";
    oneTrackText.resize(800, '0');
    EXPECT_EQ(id.cueTools.discID, discIDOfText(oneTrackText));
    // The lead-out weighs 2, the count plus one.
    EXPECT_EQ(id.arV2, 32u + 30000 * 2);
}

TEST(DiscIdentification, NinetyNineTracksAndBeyond)
{
    std::vector<int64_t> starts;
    for (int64_t k = 0; k < 99; ++k) {
        // Starts lie 3000 sectors apart from sector 33, and the lead-out falls 3000 after the 99th
        // start.
        starts.push_back(k * 3000 + 33);
    }
    const int64_t leadOut = 99 * 3000 + 33;
    auto id = DiscIdentification::fromTableOfContents(tocFromSectors(starts, leadOut));
    auto oracle = libdiscid(starts, leadOut);
    EXPECT_EQ(id.trackCount, 99);
    EXPECT_EQ(id.musicBrainz, oracle.musicBrainz);
    EXPECT_EQ(id.identifierString(Database::cddb), oracle.cddb);
    // The sums are formed in 64 bits and cut to 32 bits for the comparison. The lead-out weighs
    // 100, one more than the track count.
    int64_t sum1 = leadOut, sum2 = leadOut * 100;
    for (int64_t k = 0; k < 99; ++k) {
        sum1 += starts[k];
        sum2 += starts[k] * (k + 1);
    }
    EXPECT_EQ(id.arV1, static_cast<uint32_t>(sum1));
    EXPECT_EQ(id.arV2, static_cast<uint32_t>(sum2));
    std::string cueToolsText;
    for (int64_t k = 1; k < 99; ++k) {
        char piece[9];
        snprintf(piece, sizeof piece, "%08X", static_cast<unsigned>(k * 3000));
        cueToolsText += piece;
    }
    cueToolsText += "00048828"; // 297000
    // 98 relative starts and the length make 99 eight-digit values, or 792 characters, so padding
    // adds 8 zeros.
    ASSERT_EQ(cueToolsText.size(), 792u);
    cueToolsText.resize(800, '0');
    EXPECT_EQ(id.cueTools.discID, discIDOfText(cueToolsText));

    // MusicBrainz hashes 99 track slots: a 100th track changes only the count.
    auto hundred = starts;
    hundred.push_back(99 * 3000 + 33);
    auto a = DiscIdentification::fromTableOfContents(tocFromSectors(hundred, leadOut + 3000));
    hundred.back() += 1000;
    auto b = DiscIdentification::fromTableOfContents(tocFromSectors(hundred, leadOut + 3000));
    // a and b differ only in the 100th start, which ID 2 still weighs. a and id differ in track
    // count and lead-out.
    EXPECT_EQ(a.musicBrainz, b.musicBrainz);
    EXPECT_NE(a.musicBrainz, id.musicBrainz);
    EXPECT_NE(a.arV2, b.arV2);

    // The CUETools text is cut at 800 characters: with 101 tracks the length no longer counts.
    hundred.push_back(100 * 3000 + 33 + 1000);
    // 101 tracks give 100 relative starts, or 800 characters, so the lead-out falls past the cut;
    // the raw TOC still holds it.
    auto c = DiscIdentification::fromTableOfContents(tocFromSectors(hundred, leadOut + 9000));
    auto d = DiscIdentification::fromTableOfContents(tocFromSectors(hundred, leadOut + 9999));
    EXPECT_EQ(c.cueTools.discID, d.cueTools.discID);
    EXPECT_NE(c.cueTools.rawTOC, d.cueTools.rawTOC);
}

TEST(DiscIdentification, AgreesWithLibdiscidOnRandomDiscs)
{
    // A fixed seed draws the same 300 discs on every run.
    std::mt19937_64 random(20240601);
    for (int round = 0; round < 300; ++round) {
        const int tracks = std::uniform_int_distribution<int>(1, 99)(random);
        // Steps of at least 1 keep the starts strictly rising. Capping each step at 400000 /
        // tracks keeps the lead-out at or below 420000 sectors.
        const int64_t maxStep = 400000 / tracks;
        std::vector<int64_t> starts;
        // Every third round starts at sector 0.
        int64_t position = round % 3 == 0 ? 0 : std::uniform_int_distribution<int64_t>(0, 20000)(random);
        for (int k = 0; k < tracks; ++k) {
            starts.push_back(position);
            position += std::uniform_int_distribution<int64_t>(1, maxStep)(random);
        }
        const int64_t leadOut = position;
        auto id = DiscIdentification::fromTableOfContents(tocFromSectors(starts, leadOut));
        auto oracle = libdiscid(starts, leadOut);
        ASSERT_EQ(id.musicBrainz, oracle.musicBrainz) << "round " << round;
        ASSERT_EQ(id.identifierString(Database::cddb), oracle.cddb) << "round " << round;
    }
}

TEST(DiscIdentification, RefusedTables)
{
    // A default table has no track starts.
    expectDummy({}, "no tracks");
    expectDummy({.trackStartFrames = {0}, .totalFrames = -588, .lengthFromFirstTrackFrames = 0}, "negative length");
    expectDummy({.trackStartFrames = {-588}, .totalFrames = 5880, .lengthFromFirstTrackFrames = 5880},
                "start before the disc");
    expectDummy({.trackStartFrames = {0, 5881}, .totalFrames = 5880, .lengthFromFirstTrackFrames = 5880},
                "start after the disc");
    expectDummy({.trackStartFrames = {0}, .totalFrames = 5880, .lengthFromFirstTrackFrames = 5881},
                "length longer than the disc");
    expectDummy({.trackStartFrames = {0, 0}, .totalFrames = 5880, .lengthFromFirstTrackFrames = 5880,
                 .trackNumbers = {1}},
                "fewer numbers than tracks");
    expectDummy({.trackStartFrames = {0}, .totalFrames = 5880, .lengthFromFirstTrackFrames = 5880,
                 .trackNumbers = {0}},
                "track number 0");

    // A "disc" of 99 tracks over 60 hours: AccurateRip ID 2 would need more than 32 bits, and is not wrapped.
    std::vector<int64_t> starts;
    // Starts lie 162000 sectors, or 36 minutes, apart. ID 1 sums to 801900000, under 2^32, while
    // ID 2 weighs starts by up to 100 and passes 5 * 10^10.
    for (int64_t k = 0; k < 99; ++k) {
        starts.push_back(k * 162000);
    }
    expectDummy(tocFromSectors(starts, 99 * 162000), "AccurateRip ID 2 beyond 32 bits");
    // A lead-out of 2^33 sectors alone passes 32 bits in ID 1.
    expectDummy(tocFromSectors({0}, int64_t{1} << 33), "AccurateRip ID 1 beyond 32 bits");
    expectDummy(
        {.trackStartFrames = {0}, .totalFrames = std::numeric_limits<int64_t>::max(), .lengthFromFirstTrackFrames = 0},
        "largest length");
}

TEST(DiscIdentification, DatabasesEqualityAndHashing)
{
    // Compared element by element, so the order is checked too.
    EXPECT_EQ(DiscIdentification::allDatabases,
              (std::array{Database::musicBrainz, Database::cueTools, Database::arV1, Database::arV2, Database::cddb}));

    auto a = DiscIdentification::fromTableOfContents(tocFromSectors({0, 10000}, 20000));
    auto b = DiscIdentification::fromTableOfContents(tocFromSectors({0, 10000}, 20000));
    auto c = DiscIdentification::fromTableOfContents(tocFromSectors({0, 10000}, 20001));
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_EQ(std::hash<DiscIdentification>()(a), std::hash<DiscIdentification>()(b));
    std::unordered_set<DiscIdentification> set{a, b, c};
    // a equals b, so the set holds one of them plus c.
    EXPECT_EQ(set.size(), 2u);
    auto d = a;
    // trackCount takes part in equality on its own.
    d.trackCount = 3;
    EXPECT_NE(a, d);
    EXPECT_NE(a.cueTools, c.cueTools);
}
