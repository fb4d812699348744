/*
 * Checks tag loading end to end. Small FLAC, WAV and AIFF files are written into a temporary
 * folder with libFLAC and TagLib, read back through Metadata::loadFromAudioFiles, and compared
 * field by field with the expected release and track records. Release fields take the first value
 * found across the files in order, while each track's fields come from its own file. Unparseable
 * dates are reported on standard output, which loadCapturing collects. The last test drives
 * TagLoader::load with a reader function returning prepared tag items, to check the
 * source-selection rules without real files.
 */
#include <gtest/gtest.h>

#include <FLAC/stream_encoder.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <stdexcept>

#include <taglib/aifffile.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/textidentificationframe.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

#include "PlivonKit/Platform/FileError.h"
#include "PlivonKit/ValueTypes/TagLoader.h"
#include "PlivonKit/ValueTypes/TagLoaderError.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/TempDir.h"

using namespace PlivonKit;
using PlivonTest::TempDir;

namespace {

using Comments = std::vector<std::pair<std::string, std::string>>;

// Builds a TagLib string from UTF-8 bytes, so non-ASCII names such as é reach the files intact.
TagLib::String text(const std::string& value)
{
    return TagLib::String(value, TagLib::String::UTF8);
}

/// A short 16-bit stereo FLAC stream from libFLAC's encoder, then Vorbis comments added with TagLib.
std::filesystem::path writeFlac(const TempDir& dir, const std::string& name, const Comments& comments)
{
    const auto path = dir / name;
    FLAC__StreamEncoder* encoder = FLAC__stream_encoder_new();
    if (!encoder) {
        throw std::runtime_error("no FLAC encoder");
    }
    // Channels, depth and rate must be set before init, because libFLAC refuses settings on an
    // initialised encoder.
    FLAC__stream_encoder_set_channels(encoder, 2);
    FLAC__stream_encoder_set_bits_per_sample(encoder, 16);
    FLAC__stream_encoder_set_sample_rate(encoder, 44100);
    // The two null arguments mean no progress callback and no client data; on failure the encoder
    // is deleted before throwing.
    if (FLAC__stream_encoder_init_file(encoder, path.c_str(), nullptr, nullptr) !=
        FLAC__STREAM_ENCODER_INIT_STATUS_OK) {
        FLAC__stream_encoder_delete(encoder);
        throw std::runtime_error("FLAC encoder init failed");
    }
    // The stream holds 1176 stereo 16-bit frames, two blocks of 588, at 44100 Hz.
    const auto pattern = PlivonTest::samplePattern(1176, 2, 16);
    // libFLAC takes samples interleaved left then right within each frame, so the two per-channel
    // lists are woven into one vector.
    std::vector<FLAC__int32> interleaved;
    for (size_t i = 0; i < pattern[0].size(); ++i) {
        interleaved.push_back(pattern[0][i]);
        interleaved.push_back(pattern[1][i]);
    }
    // The count passed is frames per channel, not the total number of samples.
    bool ok = FLAC__stream_encoder_process_interleaved(encoder, interleaved.data(), unsigned(pattern[0].size()));
    // finish is evaluated first, so it runs even after a failed process call, and the encoder is
    // deleted before any error is thrown.
    ok = FLAC__stream_encoder_finish(encoder) && ok;
    FLAC__stream_encoder_delete(encoder);
    if (!ok) {
        throw std::runtime_error("FLAC encoding failed");
    }
    // Comments are added after encoding by reopening the file in TagLib. addField with replace set
    // to false keeps repeated keys as separate fields, which several tests depend on.
    if (!comments.empty()) {
        TagLib::FLAC::File file(path.c_str());
        auto* comment = file.xiphComment(true);
        for (const auto& [key, value] : comments) {
            comment->addField(text(key), text(value), false);
        }
        if (!file.save()) {
            throw std::runtime_error("TagLib could not save " + path.string());
        }
    }
    return path;
}

PlivonTest::Bytes pcm()
{
    // One 588-frame block of stereo 16-bit samples, shared by every WAV fixture.
    return PlivonTest::encodeSamples(PlivonTest::samplePattern(588, 2, 16), 2, false);
}

// Text frames to write: each title becomes its own TIT2 frame and each artist its own TPE1 frame,
// in list order.
struct Id3Frames {
    std::vector<std::string> titles;
    std::vector<std::string> artists;
};

void addFrames(TagLib::ID3v2::Tag& tag, const Id3Frames& frames)
{
    auto add = [&](const char* id, const std::string& value) {
        // The tag takes ownership of each frame passed to addFrame, so the frame created with new
        // is not deleted here.
        auto* frame = new TagLib::ID3v2::TextIdentificationFrame(id, TagLib::String::UTF8);
        frame->setText(text(value));
        tag.addFrame(frame);
    };
    for (const auto& title : frames.titles) {
        add("TIT2", title);
    }
    for (const auto& artist : frames.artists) {
        add("TPE1", artist);
    }
}

std::filesystem::path writeWave(const TempDir& dir, const std::string& name, const Id3Frames& id3,
                                const std::optional<std::pair<std::string, std::string>>& info)
{
    const auto path = dir.write(name, PlivonTest::waveFile({}, pcm()));
    TagLib::RIFF::WAV::File file(path.c_str());
    addFrames(*file.ID3v2Tag(), id3);
    // INFO fields are written only for non-empty strings, so a pair with one empty side sets just
    // the other field.
    if (info) {
        if (!info->first.empty()) {
            file.InfoTag()->setFieldText("INAM", text(info->first));
        }
        if (!info->second.empty()) {
            file.InfoTag()->setFieldText("IART", text(info->second));
        }
    }
    if (!file.save()) {
        throw std::runtime_error("TagLib could not save " + path.string());
    }
    return path;
}

std::filesystem::path writeAiff(const TempDir& dir, const std::string& name, const Id3Frames& id3)
{
    const auto samples = PlivonTest::encodeSamples(PlivonTest::samplePattern(588, 2, 16), 2, true);
    const auto path = dir.write(name, PlivonTest::aiffFile({}, samples));
    // With no frames to add, TagLib never opens the file, so the untagged fixture keeps exactly
    // the bytes the fixture builder wrote.
    if (!id3.titles.empty() || !id3.artists.empty()) {
        TagLib::RIFF::AIFF::File file(path.c_str());
        addFrames(*file.tag(), id3);
        if (!file.save()) {
            throw std::runtime_error("TagLib could not save " + path.string());
        }
    }
    return path;
}

std::vector<Url> urls(const std::vector<std::filesystem::path>& paths)
{
    std::vector<Url> result;
    for (const auto& path : paths) {
        // Each path becomes a file URL, the form loadFromAudioFiles takes.
        result.push_back(Url::fileURL(path.string()));
    }
    return result;
}

/// Loads with standard output captured; `printed` receives what was written there.
Metadata loadCapturing(const std::vector<std::filesystem::path>& paths, std::string& printed)
{
    testing::internal::CaptureStdout();
    try {
        auto metadata = Metadata::loadFromAudioFiles(urls(paths));
        printed = testing::internal::GetCapturedStdout();
        return metadata;
    } catch (...) {
        printed = testing::internal::GetCapturedStdout();
        throw;
    }
}

} // namespace

TEST(TagLoader, EmptyListGivesEmptyPresentRecords)
{
    // An empty file list still yields present records: a default release and an empty track list,
    // not absent ones.
    auto metadata = Metadata::loadFromAudioFiles({});
    ASSERT_TRUE(metadata.release.has_value());
    EXPECT_EQ(*metadata.release, ReleaseMetadata{});
    ASSERT_TRUE(metadata.tracks.has_value());
    EXPECT_TRUE(metadata.tracks->empty());
}

TEST(TagLoader, FlacVorbisCommentsMapEveryField)
{
    TempDir dir;
    // Repeated keys exercise the merging rules. The last TITLE wins for the track, while the first
    // ALBUM, ALBUMARTIST and DATE win for the release. Every ARTIST and PERFORMER value goes to
    // performers, both COMPOSER values are kept, and CONDUCTOR and GENRE are ignored.
    const auto path = writeFlac(dir, "01.flac",
                                {
                                    {"TITLE", "First title"},
                                    {"TITLE", "Track title"},
                                    {"ARTIST", "Singer"},
                                    {"PERFORMER", "Band"},
                                    {"COMPOSER", "Writer A"},
                                    {"COMPOSER", "Writer B"},
                                    {"ISRC", "USXXX9900001"},
                                    {"ALBUM", "Album title"},
                                    {"ALBUM", "Second album title"},
                                    {"ALBUMARTIST", "Album Artist"},
                                    {"ALBUMARTIST", "Other Album Artist"},
                                    {"DATE", "1999-05-07"},
                                    {"DATE", "2001"},
                                    {"REPLAYGAIN_TRACK_GAIN", "+6.02 dB"},
                                    {"REPLAYGAIN_TRACK_PEAK", "0.988"},
                                    {"REPLAYGAIN_ALBUM_GAIN", "-7.89 dB"},
                                    {"REPLAYGAIN_ALBUM_PEAK", "0.987654"},
                                    {"CONDUCTOR", "Ignored"},
                                    {"GENRE", "Ignored"},
                                });
    std::string printed;
    auto metadata = loadCapturing({path}, printed);
    // A date that parses prints nothing.
    EXPECT_EQ(printed, "");

    ReleaseMetadata release;
    release.title = "Album title";
    release.artists.performers = {"Album Artist"};
    release.initialDate = AudioDiscDate(1999, 5, 7);
    // The release takes the album gain and peak, and the track takes the track gain and peak; the
    // dB suffix and the plus sign are dropped when parsing.
    release.discReplayGain = ReplayGain{-7.89, 0.987654};
    EXPECT_EQ(metadata.release, release);

    TrackMetadata track;
    track.title = "Track title";
    track.artists.performers = {"Singer", "Band"};
    track.artists.composers = {"Writer A", "Writer B"};
    track.isrc = "USXXX9900001";
    track.replayGain = ReplayGain{6.02, 0.988};
    ASSERT_EQ(metadata.tracks->size(), 1u);
    EXPECT_EQ(metadata.tracks->front(), track);
}

TEST(TagLoader, ReleaseValuesComeFromTheFirstFileThatHasThem)
{
    TempDir dir;
    // Each release field is filled independently by the first file that supplies it: the title and
    // album gain from this file, the artists, date and album peak from the second.
    const auto first = writeFlac(dir, "01.flac",
                                 {
                                     {"ALBUM", "First album"},
                                     {"DATE", "May 1999"},
                                     {"REPLAYGAIN_ALBUM_GAIN", "-3.5 dB"},
                                     {"REPLAYGAIN_TRACK_GAIN", "-1.25"},
                                     {"REPLAYGAIN_TRACK_PEAK", "0.5"},
                                 });
    const auto second = writeFlac(dir, "02.flac",
                                  {
                                      {"ALBUM", "Second album"},
                                      {"ALBUMARTIST", "Late Artist"},
                                      {"DATE", "1999-05-07"},
                                      {"REPLAYGAIN_ALBUM_PEAK", "0.75"},
                                  });
    const auto third = writeFlac(dir, "03.flac",
                                 {
                                     {"DATE", "1856"},
                                     {"REPLAYGAIN_ALBUM_GAIN", "-9.0 dB"},
                                     {"REPLAYGAIN_ALBUM_PEAK", "1.0"},
                                 });
    std::string printed;
    auto metadata = loadCapturing({first, second, third}, printed);

    // Only the first file's unparseable date is printed: once a date is set, later ones are not parsed.
    EXPECT_EQ(printed, "The operation couldn't be completed. "
                       "(CueSheet.Parser.SyntaxError.DateError.InvalidYear.notFound, line -1)\n");
    EXPECT_EQ(metadata.release->title, "First album");
    EXPECT_EQ(metadata.release->initialDate, AudioDiscDate(1999, 5, 7));
    EXPECT_EQ(metadata.release->artists.performers, NameSet{"Late Artist"});
    // The album gain of the first file and the album peak of the second make the disc's ReplayGain;
    // the third file's values come too late to change it.
    EXPECT_EQ(metadata.release->discReplayGain, (ReplayGain{-3.5, 0.75}));
    ASSERT_EQ(metadata.tracks->size(), 3u);
    // A track gain of "-1.25" with no dB suffix is still read.
    EXPECT_EQ((*metadata.tracks)[0].replayGain, (ReplayGain{-1.25, 0.5}));
    // Track gain and peak do not carry over.
    EXPECT_EQ((*metadata.tracks)[1].replayGain, std::nullopt);
    EXPECT_EQ((*metadata.tracks)[2].replayGain, std::nullopt);
}

TEST(TagLoader, UnparseableDatesPrintOneLineEach)
{
    TempDir dir;
    const auto first = writeFlac(dir, "01.flac", {{"DATE", "1856"}});
    // 1856 is rejected as below the minimum year, and 1999-04-31 names a day April lacks. Because
    // no date gets set, each file's date is tried and printed in turn.
    const auto second = writeFlac(dir, "02.flac", {{"DATE", "1999-04-31"}});
    std::string printed;
    auto metadata = loadCapturing({first, second}, printed);
    EXPECT_EQ(printed, "The operation couldn't be completed. "
                       "(CueSheet.Parser.SyntaxError.DateError.InvalidYear.belowMinimum, line -1)\n"
                       "The operation couldn't be completed. "
                       "(CueSheet.Parser.SyntaxError.DateError.invalidFormat, line -1)\n");
    // Neither date is accepted, so the release date stays absent.
    EXPECT_EQ(metadata.release->initialDate, std::nullopt);
}

TEST(TagLoader, ReplayGainValuesThatAreNotNumbers)
{
    TempDir dir;
    struct Row {
        std::string gain;
        std::string peak;
        bool hasReplayGain;
    };
    // A gain may end in "dB" in any case, with or without a space before it, but nothing else may
    // surround the number. Infinities, NaN, an overflowing 1e999 and empty text all fail, and a
    // peak may not carry a unit at all.
    const std::vector<Row> rows = {
        {"+6.02 dB", "0.9", true},
        {"-0.5dB", "0.9", true},
        {"1.5 DB", "0.9", true},
        {"6.02 dB extra", "0.9", false},
        {"loud", "0.9", false},
        {"inf", "0.9", false},
        {"nan", "0.9", false},
        {"1e999", "0.9", false},
        {" 6.02", "0.9", false},
        {"6.02 ", "0.9", false},
        {"", "0.9", false},
        {"6.02", "0.9 dB", false},
        {"6.02", "-inf", false},
    };
    std::vector<std::filesystem::path> paths;
    for (size_t i = 0; i < rows.size(); ++i) {
        paths.push_back(writeFlac(dir, std::to_string(i) + ".flac",
                                  {{"REPLAYGAIN_TRACK_GAIN", rows[i].gain}, {"REPLAYGAIN_TRACK_PEAK", rows[i].peak}}));
    }
    auto metadata = Metadata::loadFromAudioFiles(urls(paths));
    for (size_t i = 0; i < rows.size(); ++i) {
        // One bad value, gain or peak, leaves the track with no ReplayGain at all rather than half
        // of one.
        EXPECT_EQ((*metadata.tracks)[i].replayGain.has_value(), rows[i].hasReplayGain)
            << "gain '" << rows[i].gain << "' peak '" << rows[i].peak << "'";
    }
}

TEST(TagLoader, ReplayGainNumberReading)
{
    struct Row {
        std::string text;
        bool isGain;
        std::optional<double> value;
    };
    // Gain text accepts a trailing dB after any whitespace, a tab included. Peak text accepts
    // exponent and hexadecimal float forms but no unit. Leading whitespace, an embedded NUL, a
    // decimal comma and NaN are all rejected.
    const std::vector<Row> rows = {
        {"+6.02 dB", true, 6.02},
        {"-7.89\tdB", true, -7.89},
        {"1e-2", false, 0.01},
        {"0x1p-1", false, 0.5},
        {"0.5 dB", false, std::nullopt},
        {"\n1", false, std::nullopt},
        {std::string("1\0", 2), false, std::nullopt},
        {"1,5", true, std::nullopt},
        {"dB", true, std::nullopt},
        {"-nan", true, std::nullopt},
    };
    for (const auto& row : rows) {
        // replayGainNumber is called directly here, with no files involved.
        EXPECT_EQ(TagLoader::replayGainNumber(row.text, row.isGain), row.value) << row.text;
    }
}

TEST(TagLoader, WaveReadsId3v2AndRiffInfo)
{
    TempDir dir;
    // The first file carries both ID3v2 and RIFF INFO tags, and its ID3v2 values are the ones
    // expected.
    const auto both = writeWave(dir, "both.wav", {{"ID3 title"}, {"ID3 artist"}}, std::pair{"INFO title", "INFO artist"});
    const auto infoOnly = writeWave(dir, "info.wav", {}, std::pair{"INFO title", "INFO artist"});
    const auto artistOnly = writeWave(dir, "artist.wav", {{}, {"Only Artist"}}, std::nullopt);
    const auto twoArtists = writeWave(dir, "two.wav", {{}, {"First", "Second"}}, std::nullopt);
    const auto untagged = dir.write("plain.wav", PlivonTest::waveFile({}, pcm()));

    // Counts this process's open descriptors through /proc, so the check only works on Linux.
    const auto openDescriptors = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {});
    };
    const auto descriptorsBefore = openDescriptors();
    auto metadata = Metadata::loadFromAudioFiles(urls({both, infoOnly, artistOnly, twoArtists, untagged}));
    EXPECT_EQ(openDescriptors(), descriptorsBefore); // every file is closed once read
    ASSERT_EQ(metadata.tracks->size(), 5u);
    const auto& tracks = *metadata.tracks;
    EXPECT_EQ(tracks[0].title, "ID3 title");
    EXPECT_EQ(tracks[0].artists.performers, NameSet{"ID3 artist"});
    EXPECT_EQ(tracks[1].title, "INFO title");
    EXPECT_EQ(tracks[1].artists.performers, NameSet{"INFO artist"});
    EXPECT_EQ(tracks[2].title, std::nullopt);
    EXPECT_EQ(tracks[2].artists.performers, NameSet{"Only Artist"});
    // With two TPE1 frames, the second replaces the first.
    EXPECT_EQ(tracks[3].artists.performers, NameSet{"Second"});
    // An untagged WAV gives a default track, and none of these WAV files supply release fields.
    EXPECT_EQ(tracks[4], TrackMetadata{});
    EXPECT_EQ(*metadata.release, ReleaseMetadata{});
}

TEST(TagLoader, AiffReadsId3)
{
    TempDir dir;
    const auto tagged = writeAiff(dir, "01.aiff", {{"AIFF title \u00E9"}, {"AIFF artist"}});
    // The shorter ".aif" extension is accepted too, and the untagged file yields a default track.
    const auto untagged = writeAiff(dir, "02.aif", {});
    auto metadata = Metadata::loadFromAudioFiles(urls({tagged, untagged}));
    ASSERT_EQ(metadata.tracks->size(), 2u);
    EXPECT_EQ((*metadata.tracks)[0].title, "AIFF title \u00E9");
    EXPECT_EQ((*metadata.tracks)[0].artists.performers, NameSet{"AIFF artist"});
    EXPECT_EQ((*metadata.tracks)[1], TrackMetadata{});
}

TEST(TagLoader, FilesThatCannotBeReadFailTheCall)
{
    TempDir dir;
    const auto good = writeFlac(dir, "good.flac", {{"TITLE", "t"}});
    // This file has a .flac name but plain text content.
    const auto garbage = dir.write("garbage.flac", std::string("this is not a FLAC stream at all"));
    std::filesystem::create_directory(dir / "folder.wav");
    const auto fifo = dir / "pipe.aiff";
    // mkfifo makes a named pipe, which exists but is not a regular file.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto mp3 = dir.write("song.mp3", std::string("ID3"));

    // Each bad path follows a good file, so these checks show that a failure part-way through
    // throws instead of returning partial metadata.
    auto fileErrorKind = [&](const std::filesystem::path& path) -> std::optional<FileError::Kind> {
        try {
            Metadata::loadFromAudioFiles(urls({good, path}));
        } catch (const FileError& error) {
            return error.kind();
        }
        return std::nullopt;
    };
    // A missing file, a folder and a pipe all surface as FileError kinds rather than as tag
    // errors.
    EXPECT_EQ(fileErrorKind(dir / "missing.flac"), FileError::Kind::noSuchFile);
    EXPECT_EQ(fileErrorKind(dir / "folder.wav"), FileError::Kind::notRegularFile);
    EXPECT_EQ(fileErrorKind(fifo), FileError::Kind::notRegularFile);

    auto tagErrorKind = [&](const Url& url) -> std::optional<TagLoaderError::Kind> {
        try {
            Metadata::loadFromAudioFiles({Url::fileURL(good.string()), url});
        } catch (const TagLoaderError& error) {
            return error.kind();
        }
        return std::nullopt;
    };
    // Content that is not FLAC gives unreadableFile, the short .mp3 file gives
    // unsupportedFileType, and a non-file URL gives notAFileURL.
    EXPECT_EQ(tagErrorKind(Url::fileURL(garbage.string())), TagLoaderError::Kind::unreadableFile);
    EXPECT_EQ(tagErrorKind(Url::fileURL(mp3.string())), TagLoaderError::Kind::unsupportedFileType);
    EXPECT_EQ(tagErrorKind(*Url::parse("https://example.org/a.flac")), TagLoaderError::Kind::notAFileURL);

    // The error carries the file name into its description text.
    TagLoaderError error(TagLoaderError::Kind::unreadableFile, "garbage.flac");
    EXPECT_EQ(error.localizedDescription(), "Couldn't read the tags of 'garbage.flac'");
    EXPECT_EQ(error.failureReason(), "The file is damaged or is not of the type its name says.");
}

// The rules over tag items, with sources that no single real file type combines.
TEST(TagLoader, OneSourcePerFile)
{
    using TagLoader::FileTags;
    // These paths need not exist, because load gets every file's tags from the reader passed to
    // it.
    const std::vector<Url> files = {Url::fileURL("/a.flac"), Url::fileURL("/b.flac"), Url::fileURL("/c.flac")};
    // Each FileTags entry holds the common items, then a list of format identifiers with their own
    // items. An item with an absent key or an absent value is skipped.
    std::vector<FileTags> tags = {
        // Common metadata with an artist and no title: the Vorbis comments are not read.
        {{{"artist", "Common Artist"}, {std::nullopt, "no key"}, {"title", std::nullopt}, {"albumName", "x"}},
         {{std::string(TagLoader::vorbisCommentFormat), {{"vorb/TITLE", "Vorbis title"}, {"vorb/ALBUM", "A"}}}}},
        // Two common artists: the second replaces the first.
        {{{"artist", "First"}, {"artist", "Second"}, {"title", "T1"}, {"title", "T2"}}, {}},
        // No common metadata: only formats whose identifier contains "vorb" count.
        {{},
         {{"org.id3", {{"vorb/TITLE", "Not Vorbis"}}},
          {"org.xiph.VORBIS", {{"vorb/TITLE", "Not Vorbis either"}}},
          {"com.vorbis", {{"vorb/TITLE", "Vorbis"}, {std::nullopt, "x"}, {"vorb/ARTIST", std::nullopt}}}}},
    };
    size_t reads = 0;
    // The reader is called once per file, in order; reads indexes the prepared tags, and at()
    // would throw on any extra call.
    auto metadata = TagLoader::load(files, [&](const Url&) { return tags.at(reads++); });
    ASSERT_EQ(metadata.tracks->size(), 3u);
    const auto& tracks = *metadata.tracks;
    // The common title item has no value, so the title stays absent even though the unread Vorbis
    // comments hold one.
    EXPECT_EQ(tracks[0].title, std::nullopt);
    EXPECT_EQ(tracks[0].artists.performers, NameSet{"Common Artist"});
    // The common albumName item does not set the release title.
    EXPECT_EQ(metadata.release->title, std::nullopt);
    EXPECT_EQ(tracks[1].artists.performers, NameSet{"Second"});
    EXPECT_EQ(tracks[1].title, "T2");
    // Only com.vorbis matches, since the substring test is case sensitive and org.xiph.VORBIS is
    // passed over.
    EXPECT_EQ(tracks[2].title, "Vorbis");
    EXPECT_TRUE(tracks[2].artists.performers.empty());

    // A failing read ends the call.
    reads = 0;
    // The reader throws on its second call, for b.flac, and the error propagates out of load
    // without any metadata being returned.
    auto failing = [&](const Url&) -> FileTags {
        if (reads++ == 1) {
            throw TagLoaderError(TagLoaderError::Kind::unreadableFile, "b.flac");
        }
        return {};
    };
    EXPECT_THROW(TagLoader::load(files, failing), TagLoaderError);
}
