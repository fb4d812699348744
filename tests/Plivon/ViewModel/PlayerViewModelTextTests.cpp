// The view model's texts: cue titles, row artists, release credits and the release data of a disc.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Plivon/ViewModel/PlayerViewModel.h"
#include "tests/Plivon/ViewModel/ViewModelTestSupport.h"
#include "tests/support/DiscFixtures.h"

using namespace PlivonKit;
using namespace PlivonTest;
using Plivon::PlayerViewModel;

namespace {

// Builds a bare cue for the text functions. The title stays an empty optional unless one is given,
// and the suffix test treats that differently from a present empty string.
AudioCue cue(int64_t trackIndex, int64_t subdivision, std::optional<std::string> title = std::nullopt)
{
    AudioCue cue;
    cue.trackIndex = trackIndex;
    cue.subdivision = subdivision;
    cue.title = std::move(title);
    return cue;
}

/// Twelve tracks of one second; the third titled "Intro", the others without metadata.
AudioDisc twelveTracks()
{
    DiscSpec spec;
    // One file of twelve seconds at 44100 per second, cut by one cue per track at each whole
    // second. Every cue has subdivision 1, so none is a pregap.
    spec.fileLengths = {12 * 44100};
    for (int64_t track = 0; track < 12; ++track) {
        spec.cues.push_back({track * 44100, track, 1});
    }
    Metadata metadata;
    // Gives all twelve indices an empty record. Only index 2 gets a title, so its row reads "3.
    // Intro" while the others fall back to "[Unknown Track]".
    metadata.tracks = std::vector<TrackMetadata>(12);
    metadata.tracks->at(2).title = "Intro";
    spec.metadata = metadata;
    AudioDisc disc = makeDisc(spec);
    return disc;
}

// Fills the four artist roles of a release record from plain name lists. Roles not passed stay
// empty, which the credit tests rely on.
ReleaseMetadata release(std::vector<std::string> performers, std::vector<std::string> composers = {},
                        std::vector<std::string> conductors = {}, std::vector<std::string> featuring = {})
{
    ReleaseMetadata release;
    for (auto& name : performers) {
        release.artists.performers.insert(name);
    }
    for (auto& name : composers) {
        release.artists.composers.insert(name);
    }
    for (auto& name : conductors) {
        release.artists.conductors.insert(name);
    }
    for (auto& name : featuring) {
        release.artists.featuring.insert(name);
    }
    return release;
}

/// A three-track disc with this release record and these track records (tracks past the end of the list have no
/// record).
AudioDisc threeTracks(std::optional<ReleaseMetadata> releaseRecord,
                      std::optional<std::vector<TrackMetadata>> trackRecords = std::nullopt)
{
    DiscSpec spec;
    spec.fileLengths = {3 * 44100};
    spec.cues = {{0, 0, 1}, {44100, 1, 1}, {88200, 2, 1}};
    // Metadata is attached only when at least one record is given. So threeTracks(std::nullopt)
    // yields a disc with no metadata at all, a separate case from track records without a release
    // record.
    if (releaseRecord || trackRecords) {
        spec.metadata = Metadata{releaseRecord, trackRecords};
    }
    return makeDisc(spec);
}

} // namespace

// Table test of the suffix appended to a track title. Subdivision 0 is a pregap and ignores any
// title. Subdivision 1 without a title gives no suffix. Chapters use lower-case Roman numerals, so
// 14 gives xiv, while 4000 shows as "n/a".
TEST(PlayerViewModelTexts, CueTitleSuffix)
{
    struct Row {
        AudioCue cue;
        QString suffix;
    };
    // An empty but present title, as in the last row, still gives the chapter form with nothing
    // after the colon.
    const std::vector<Row> rows = {
        {cue(0, 0), " - (pregap)"},
        {cue(0, 0, "Count-in"), " - (pregap)"},
        {cue(0, 1), ""},
        {cue(0, 1, "Opening"), " - chapter i. : Opening"},
        {cue(0, 2, "Allegro"), " - chapter ii. : Allegro"},
        {cue(0, 14, "Rondo"), " - chapter xiv. : Rondo"},
        {cue(0, 4000, "Far"), " - chapter n/a. : Far"},
        {cue(0, 3, ""), " - chapter iii. : "},
    };
    for (const auto& row : rows) {
        // Streams the expected suffix so a failure shows which row broke.
        EXPECT_EQ(PlayerViewModel::cueTitleSuffix(row.cue), row.suffix) << row.suffix.toStdString();
    }
}

TEST(PlayerViewModelTexts, TrackTitleText)
{
    const AudioDisc disc = twelveTracks();
    // The shown number is trackIndex + 1, so index 2 gives "3.". It is followed by the disc's
    // title for that track and the cue's suffix, here the pregap one.
    EXPECT_EQ(PlayerViewModel::trackTitleText(cue(2, 0), disc), "3. Intro - (pregap)");
    EXPECT_EQ(PlayerViewModel::trackTitleText(cue(11, 4, "Coda"), disc), "12. [Unknown Track] - chapter iv. : Coda");
    EXPECT_EQ(PlayerViewModel::trackTitleText(cue(2, 1), disc), "3. Intro");
    // A track the disc does not have.
    EXPECT_EQ(PlayerViewModel::trackTitleText(cue(40, 1), disc), "41. [Unknown Track]");
    // INT64_MAX plus one is expected as 9223372036854775808, so forming the shown number must not
    // wrap to a negative value.
    EXPECT_EQ(PlayerViewModel::trackTitleText(cue(INT64_MAX, 1), disc), "9223372036854775808. [Unknown Track]");
}

TEST(PlayerViewModelTexts, TrackArtistCredit)
{
    const TrackMetadata plain = trackMetadata("T");
    const TrackMetadata byAnna = trackMetadata("T", {"Anna"});
    // The names are passed unsorted, so the expected credit below shows the order the formatter
    // imposes.
    const TrackMetadata byBoth = trackMetadata("T", {"Zoe", "Anna", "Bert"});

    // No track names performers: every row shows the release's.
    const AudioDisc quiet = threeTracks(release({"Band"}), std::vector{plain, plain, plain});
    for (int64_t i = 0; i < 3; ++i) {
        EXPECT_EQ(PlayerViewModel::trackArtistCredit(i, quiet), "Band") << i;
    }
    // Indices outside 0..2 get "Unknown Artist" even though the release names "Band".
    EXPECT_EQ(PlayerViewModel::trackArtistCredit(-1, quiet), "Unknown Artist");
    EXPECT_EQ(PlayerViewModel::trackArtistCredit(3, quiet), "Unknown Artist");

    // One track names performers: the others show "Unknown Artist".
    const AudioDisc mixed = threeTracks(release({"Band"}), std::vector{plain, byAnna, byBoth});
    EXPECT_EQ(PlayerViewModel::trackArtistCredit(0, mixed), "Unknown Artist");
    EXPECT_EQ(PlayerViewModel::trackArtistCredit(1, mixed), "Anna");
    // Three names come out sorted, joined by ", " with " & " before the last.
    EXPECT_EQ(PlayerViewModel::trackArtistCredit(2, mixed), "Anna, Bert & Zoe");

    // A release without performers stands in with the empty credit; without a release record, "Unknown Artist".
    const AudioDisc nameless = threeTracks(release({}), std::vector{plain, plain, plain});
    // An empty performer set stands in as an empty string, not as the "Unknown Artist" fallback.
    EXPECT_EQ(PlayerViewModel::trackArtistCredit(0, nameless), "");
    const AudioDisc noRelease = threeTracks(std::nullopt, std::vector{plain, plain, plain});
    EXPECT_EQ(PlayerViewModel::trackArtistCredit(0, noRelease), "Unknown Artist");
    const AudioDisc noMetadata = threeTracks(std::nullopt);
    EXPECT_EQ(PlayerViewModel::trackArtistCredit(0, noMetadata), "Unknown Artist");
    // A track without a record of its own is like a track naming performers: the release does not stand in.
    const AudioDisc partly = threeTracks(release({"Band"}), std::vector{plain, plain});
    EXPECT_EQ(PlayerViewModel::trackArtistCredit(0, partly), "Unknown Artist");
    // Index 2 lies past the two track records, so it has no record of its own.
    EXPECT_EQ(PlayerViewModel::trackArtistCredit(2, partly), "Unknown Artist");
}

// Every row uses "A" as the only performer. Composers other than "A" give the "Performed by" form,
// which then also names featuring artists and conductors. A composer equal to the performer gives
// a quoted name with featuring artists only. No composers gives the bare performer.
TEST(PlayerViewModelTexts, PerformanceCredits)
{
    struct Row {
        std::vector<std::string> composers;
        std::vector<std::string> conductors;
        std::vector<std::string> featuring;
        QString result;
    };
    // The performer credit is "A" throughout.
    const std::vector<Row> rows = {
        {{"B"}, {"C"}, {"D"}, "Performed by \u201CA\u201D featuring \u201CD\u201D under \u201CC\u201D"},
        {{"B"}, {"C"}, {}, "Performed by \u201CA\u201D under \u201CC\u201D"},
        {{"B"}, {}, {}, "Performed by \u201CA\u201D"},
        {{"A"}, {"C"}, {"D"}, "\u201CA\u201D featuring \u201CD\u201D"},
        {{}, {"C"}, {}, "A"},
        // Composers of spaces only never give the "Performed by" form, and the conductor is then not shown.
        {{"  \t "}, {"C"}, {}, "A"},
        {{"B", "E"}, {"C", "K"}, {"D", "F"},
         "Performed by \u201CA\u201D featuring \u201CD & F\u201D under \u201CC & K\u201D"},
    };
    for (const auto& row : rows) {
        // Builds a fresh disc per row, so the roles of one row never leak into the next.
        const AudioDisc disc = threeTracks(release({"A"}, row.composers, row.conductors, row.featuring));
        EXPECT_EQ(PlayerViewModel::performanceCreditsText(disc), row.result) << row.result.toStdString();
    }
    const AudioDisc noRelease = threeTracks(std::nullopt);
    EXPECT_EQ(PlayerViewModel::performanceCreditsText(noRelease), "Unknown Artist");
    // Without a release record the featuring credit is absent rather than empty, while a role
    // credit is an empty string.
    EXPECT_EQ(PlayerViewModel::releaseFeaturingCredit(noRelease), std::nullopt);
    EXPECT_EQ(PlayerViewModel::releaseCredit(noRelease, Artists::Role::composer), "");
}

TEST(PlayerViewModelTexts, ReleaseDataOfADisc)
{
    const auto noRelease = PlayerViewModel::releaseDataOf(threeTracks(std::nullopt));
    EXPECT_EQ(noRelease.title, "[Unknown Title]");
    // The flag is true only here, where "Unknown Artist" is a fallback and not a name from a
    // record.
    EXPECT_EQ(noRelease.performers, (PlayerViewModel::FormattedArtistCredit{"Unknown Artist", true}));
    EXPECT_EQ(noRelease.composers, QString(""));
    EXPECT_EQ(noRelease.performanceCredits, QString("Unknown Artist"));

    ReleaseMetadata record = release({"Orchestra"}, {"Bach"}, {"Karl"});
    record.title = "Suites";
    // The performer "Orchestra" differs from the composer "Bach", so the credits take the
    // "Performed by" form with the conductor.
    const auto full = PlayerViewModel::releaseDataOf(threeTracks(record));
    EXPECT_EQ(full.title, "Suites");
    EXPECT_EQ(full.performers, (PlayerViewModel::FormattedArtistCredit{"Orchestra", false}));
    EXPECT_EQ(full.composers, QString("Bach"));
    EXPECT_EQ(full.performanceCredits, QString("Performed by \u201COrchestra\u201D under \u201CKarl\u201D"));

    // A release record without title or performers.
    const auto bare = PlayerViewModel::releaseDataOf(threeTracks(ReleaseMetadata{}));
    EXPECT_EQ(bare.title, "[Unknown Title]");
    // A record with no performers gives an empty credit with the flag false, unlike the
    // missing-record case above.
    EXPECT_EQ(bare.performers, (PlayerViewModel::FormattedArtistCredit{"", false}));
    EXPECT_EQ(bare.performanceCredits, QString(""));

    // The empty release data, held before any disc.
    const PlayerViewModel::ReleaseData empty;
    EXPECT_EQ(empty.title, "No Disc");
    EXPECT_EQ(empty.performers, (PlayerViewModel::FormattedArtistCredit{"", false}));
    EXPECT_EQ(empty.composers, QString(""));
    EXPECT_EQ(empty.performanceCredits, QString(""));
}
