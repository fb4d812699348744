/*
 * Checks the metadata value types: the credit text built from a set of artist names, per-role
 * access to the artist sets, and equality and hashing of ReplayGain, ReleaseMetadata,
 * TrackMetadata and Metadata. Text compares after Unicode normalisation, so the precomposed and
 * decomposed spellings of one name below count as equal. Absent values are kept apart from
 * present-but-empty ones throughout.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "PlivonKit/ValueTypes/Metadata.h"

using namespace PlivonKit;

namespace {

// The same name in two Unicode forms: é as one code point, and e followed by a combining acute
// accent.
const std::string precomposed = "Beyonc\u00E9";
const std::string decomposed = "Beyonce\u0301";

template <typename T>
size_t hashOf(const T& value)
{
    return std::hash<T>()(value);
}

} // namespace

TEST(Artists, CreditTexts)
{
    struct Row {
        NameSet names;
        std::string credit;
    };
    // Names sort by code point, so uppercase comes before lowercase ("A & b", "Zoe & adam"). Two
    // names join with " & ", and three or more take commas with " & " before the last. An empty
    // set gives an empty credit, while an empty name still takes a slot.
    const std::vector<Row> rows = {
        {{}, ""},
        {{"Solo"}, "Solo"},
        {{"b", "A"}, "A & b"},
        {{"Zed", "Amy", "Bob"}, "Amy, Bob & Zed"},
        {{"D", "C", "B", "A"}, "A, B, C & D"},
        {{"adam", "Zoe"}, "Zoe & adam"},
        {{"", "A"}, " & A"},
        // Order by code points after normalisation: "É" (U+00C9) sorts after "F" whichever way it is written.
        {{"E\u0301mile", "Fred"}, "Fred & E\u0301mile"},
        {{precomposed, decomposed}, precomposed},
    };
    // In the last row, the set keeps only one of the two equal spellings, the one listed first, so
    // the credit names a single artist.
    for (const auto& row : rows) {
        EXPECT_EQ(artistCredit(row.names), row.credit);
    }
}

TEST(Artists, RoleIndexReadsAndWritesOneSet)
{
    Artists artists;
    artists.remixers = {"R"};
    artists.performers = {"P"};
    EXPECT_EQ(artists.credit(Artists::Role::remixer), "R");
    EXPECT_EQ(artists.credit(Artists::Role::performer), "P");
    EXPECT_EQ(artists.credit(Artists::Role::conductor), "");

    // The non-const subscript returns a reference into the matching field, so assigning or
    // inserting through it changes that field and leaves the other roles alone.
    artists[Artists::Role::featuring] = {"F1", "F2"};
    artists[Artists::Role::composer].insert("C");
    artists[Artists::Role::conductor].insert("K");
    EXPECT_EQ(artists.featuring, (NameSet{"F1", "F2"}));
    EXPECT_EQ(artists.composers, NameSet{"C"});
    EXPECT_EQ(artists.conductors, NameSet{"K"});
    EXPECT_EQ(artists.performers, NameSet{"P"});
    EXPECT_EQ(artists.remixers, NameSet{"R"});
    const Artists& constant = artists;
    // The const subscript also refers to the field itself rather than to a copy.
    EXPECT_EQ(&constant[Artists::Role::remixer], &artists.remixers);
}

TEST(Artists, CanonicalEqualityAndOrderFreeHashing)
{
    Artists a;
    a.performers.insert("A");
    a.performers.insert(precomposed);
    Artists b;
    b.performers.insert(decomposed);
    b.performers.insert("A");
    // Insertion order and spelling form both differ between a and b, yet the two compare equal and
    // hash alike.
    EXPECT_EQ(a, b);
    EXPECT_EQ(hashOf(a), hashOf(b));

    // A set holds a name once, however it is written.
    NameSet names{precomposed};
    EXPECT_FALSE(names.insert(decomposed).second);
    EXPECT_EQ(names.size(), 1u);

    // Names are tied to their role, and comparison is case sensitive: "a" is a second performer
    // beside "A".
    Artists c = a;
    c.composers.insert("A");
    EXPECT_NE(a, c);
    Artists d = a;
    d.performers.insert("a");
    EXPECT_NE(a, d);
}

TEST(ReleaseType, DisplayNames)
{
    using RT = ReleaseMetadata::ReleaseType;
    const std::vector<std::pair<RT, std::string>> rows = {
        {RT::demo, "Demo"},
        {RT::album, "Album"},
        {RT::single, "Single"},
        {RT::ep, "EP"},
        {RT::liveAlbum, "Live Album"},
        {RT::concertRecording, "Concert Recording"},
        {RT::anthology, "Anthology"},
        {RT::compilation, "Compilation"},
        {RT::soundtrack, "Soundtrack"},
        {RT::djMix, "DJ Mix"},
        {RT::remix, "Remix"},
        {RT::bootleg, "Bootleg"},
        {RT::interview, "Interview"},
        {RT::other, "Other Release Type"},
    };
    for (const auto& [type, name] : rows) {
        EXPECT_EQ(rawValue(type), name);
        EXPECT_EQ(releaseTypeFromRawValue(name), type);
    }
    // Parsing accepts only the exact display name: a different case, an extra or doubled space,
    // and the shortened "Other" are all rejected.
    for (const char* text : {"compilation", "Compilation ", " Compilation", "Other", "", "ep", "Live  Album"}) {
        EXPECT_EQ(releaseTypeFromRawValue(text), std::nullopt) << text;
    }
}

TEST(ReplayGain, NumericEquality)
{
    // Gain is compared as a number, so 0.0 and -0.0 are equal and hash alike, while NaN never
    // equals itself; the peak takes part as well.
    EXPECT_EQ((ReplayGain{0.0, 1.0}), (ReplayGain{-0.0, 1.0}));
    EXPECT_EQ(hashOf(ReplayGain{0.0, 1.0}), hashOf(ReplayGain{-0.0, 1.0}));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_NE((ReplayGain{nan, 1.0}), (ReplayGain{nan, 1.0}));
    EXPECT_NE((ReplayGain{1.0, 0.5}), (ReplayGain{1.0, 0.25}));
}

TEST(ReleaseMetadata, EveryFieldTakesPartInEqualityAndHashing)
{
    const std::vector<std::pair<std::string, std::function<void(ReleaseMetadata&)>>> changes = {
        {"SIDMasteringCode", [](auto& r) { r.SIDMasteringCode = "IFPI L123"; }},
        {"SIDMouldCode", [](auto& r) { r.SIDMouldCode = "IFPI 45"; }},
        {"recordLabel", [](auto& r) { r.recordLabel = "Label"; }},
        {"catalogueNumber", [](auto& r) { r.catalogueNumber = "CAT 1"; }},
        {"barcode", [](auto& r) { r.barcode = "0123"; }},
        {"initialDate", [](auto& r) { r.initialDate = AudioDiscDate(1999); }},
        {"title", [](auto& r) { r.title = "Title"; }},
        {"subtitle", [](auto& r) { r.subtitle = "Sub"; }},
        {"editionTitle", [](auto& r) { r.editionTitle = "Deluxe"; }},
        {"editionDate", [](auto& r) { r.editionDate = AudioDiscDate(2001, 2); }},
        {"releaseType", [](auto& r) { r.releaseType = ReleaseMetadata::ReleaseType::ep; }},
        {"artists", [](auto& r) { r.artists.remixers.insert("X"); }},
        {"discNumber", [](auto& r) { r.discNumber = 1; }},
        {"totalDiscs", [](auto& r) { r.totalDiscs = 2; }},
        {"discTitle", [](auto& r) { r.discTitle = "Disc"; }},
        {"discReplayGain", [](auto& r) { r.discReplayGain = ReplayGain{-7.89, 0.98}; }},
        {"firstBonusTrackIndex", [](auto& r) { r.firstBonusTrackIndex = 10; }},
        {"bonusTracksTitle", [](auto& r) { r.bonusTracksTitle = "Bonus"; }},
    };
    const ReleaseMetadata empty;
    // Each change is applied to two fresh records. One must differ from the default in both
    // equality and hash, and the two changed copies must agree, so a field left out of either
    // operation fails here under its name.
    for (const auto& [name, change] : changes) {
        ReleaseMetadata changed;
        change(changed);
        EXPECT_NE(changed, empty) << name;
        EXPECT_NE(hashOf(changed), hashOf(empty)) << name;
        ReleaseMetadata same;
        change(same);
        EXPECT_EQ(changed, same) << name;
        EXPECT_EQ(hashOf(changed), hashOf(same)) << name;
    }
    // Present-but-empty text differs from absent text.
    ReleaseMetadata blankTitle;
    blankTitle.title = "";
    EXPECT_NE(blankTitle, empty);
}

TEST(ReleaseMetadata, TextsCompareCanonically)
{
    ReleaseMetadata a;
    a.title = precomposed;
    a.artists.performers = {precomposed};
    a.bonusTracksTitle = "Bonus";
    ReleaseMetadata b;
    b.title = decomposed;
    b.artists.performers = {decomposed};
    b.bonusTracksTitle = "Bonus";
    EXPECT_EQ(a, b);
    EXPECT_EQ(hashOf(a), hashOf(b));
    // Normalisation merges only canonically equivalent spellings, so a different bonus title still
    // breaks equality.
    b.bonusTracksTitle = "Bonus Tracks";
    EXPECT_NE(a, b);
}

TEST(TrackMetadata, EqualityAndHashing)
{
    TrackMetadata empty;
    TrackMetadata oneAbsentChapter;
    // A list holding one absent chapter title differs from an empty list, so the list's length
    // counts as well as its contents.
    oneAbsentChapter.chaptersTitle = {std::nullopt};
    EXPECT_NE(empty, oneAbsentChapter);
    EXPECT_NE(hashOf(empty), hashOf(oneAbsentChapter));

    TrackMetadata a;
    a.isrc = "USXXX9900001";
    a.title = precomposed;
    a.chaptersTitle = {std::nullopt, precomposed};
    a.replayGain = ReplayGain{0.0, 0.5};
    TrackMetadata b = a;
    b.title = decomposed;
    b.chaptersTitle = {std::nullopt, decomposed};
    // Only the spelling form and the sign of a zero gain change here, and both are ignored by
    // equality and hashing.
    b.replayGain = ReplayGain{-0.0, 0.5};
    EXPECT_EQ(a, b);
    EXPECT_EQ(hashOf(a), hashOf(b));

    // Each change on its own must make the copy differ from a. This includes turning an absent
    // chapter title into an empty one, and dropping the last chapter.
    const std::vector<std::function<void(TrackMetadata&)>> changes = {
        [](auto& t) { t.isrc = std::nullopt; },
        [](auto& t) { t.artists.featuring = {"F"}; },
        [](auto& t) { t.title = "Other"; },
        [](auto& t) { t.subtitle = "Sub"; },
        [](auto& t) { t.chaptersTitle[0] = ""; },
        [](auto& t) { t.chaptersTitle.pop_back(); },
        [](auto& t) { t.replayGain = std::nullopt; },
    };
    for (size_t i = 0; i < changes.size(); ++i) {
        TrackMetadata changed = a;
        changes[i](changed);
        EXPECT_NE(changed, a) << "change " << i;
    }
}

TEST(Metadata, EqualityAndHashing)
{
    Metadata none;
    Metadata emptyLists{ReleaseMetadata{}, std::vector<TrackMetadata>{}};
    // An absent release and track list differ from present but empty ones.
    EXPECT_NE(none, emptyLists);
    Metadata withTrack = emptyLists;
    withTrack.tracks->push_back(TrackMetadata{});
    EXPECT_NE(withTrack, emptyLists);
    Metadata again = withTrack;
    // The track title goes from absent to empty and back; only the empty state differs, and
    // returning to absent restores both equality and the hash.
    again.tracks->front().title = "";
    EXPECT_NE(again, withTrack);
    again.tracks->front().title = std::nullopt;
    EXPECT_EQ(again, withTrack);
    EXPECT_EQ(hashOf(again), hashOf(withTrack));
}
