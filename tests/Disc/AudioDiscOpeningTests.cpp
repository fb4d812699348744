/*
 * Tests how AudioDisc opens real audio files written to temporary directories: picking a reader
 * from the file extension, measuring and comparing a list of files, refusing formats that cannot
 * be played, building a disc from files and cues, and computing disc identifiers. Helpers turn
 * per-file lengths into cues and count the process's open file descriptors, so tests can check
 * that failed constructions and lazily reading streams hold no file open. Log output is captured
 * to check which lines AudioDisc and the WAVE reader write. libdiscid serves as an independent
 * check of the MusicBrainz and FreeDB identifiers.
 */
#include <gtest/gtest.h>

#include <discid/discid.h>

#include <filesystem>
#include <memory>

#include "tests/support/BuilderFixtures.h"
#include "tests/support/DiscAudioFiles.h"
#include "tests/support/DiscFixtures.h"
#include "PlivonKit/AudioFiles/AudioFile.h"
#include "PlivonKit/Disc/AudioDiscData.h"
#include "PlivonKit/Disc/AudioDiscDataError.h"
#include "PlivonKit/Platform/Logger.h"
#include "PlivonKit/ValueTypes/AudioDiscError.h"

using namespace PlivonKit;
using namespace PlivonTest;

namespace {

using Kind = AudioDiscDataError::Kind;

// Counts the entries of /proc/self/fd, so it only works on Linux. The directory iterator holds a
// descriptor of its own while counting, so the result only means something when compared with
// another call.
size_t openFileDescriptors()
{
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                             std::filesystem::directory_iterator()));
}

AudioDisc::Source folderSource(const TempDir& dir)
{
    // Wraps the temporary directory as a folder source; discs built from it get no identifiers,
    // and the artwork test finds its picture there.
    return AudioDisc::Source::directory(Url::fileURL(dir.path().string(), true));
}

// Lays the files end to end with one track per file: each cue sits at the running sum of the
// earlier lengths, with track index i and subdivision 1. For lengths {1000, 1000} the cues are at
// frames 0 and 1000, for tracks 0 and 1.
std::vector<AudioCue> oneCuePerFile(const std::vector<int64_t>& lengths)
{
    std::vector<CueSpec> specs;
    int64_t keyFrame = 0;
    for (size_t i = 0; i < lengths.size(); ++i) {
        specs.push_back({keyFrame, static_cast<int64_t>(i), 1});
        keyFrame += lengths[i];
    }
    return makeCues(specs);
}

} // namespace

// The reader comes from the extension argument, or from the URL's suffix when that argument is
// left out; the file type in the description shows which reader ran.
TEST(AudioDiscOpening, ReaderByExtension)
{
    TempDir dir;
    DiscFile wave = writeWave(dir, "TRACK01.WAV", 588, 1);
    // The same WAVE bytes under the .wave suffix, read through an explicit "wave" extension
    // argument.
    auto waveAlias = dir.write("a.wave", readFile(wave.path));
    DiscFile flac = writeFlac(dir, "b.flac", 588, 1);
    AiffSpec spec;
    // A 588-frame AIFF, one CD block long, under the short .aif suffix.
    auto aiff = dir.write("c.aif", aiffFile(spec, encodeSamples(samplePattern(588, 2, 16), 2, true)));

    EXPECT_EQ(AudioDisc::openAudioFile(wave.url(), false)->fileDescription().fileType, AudioFileType::wave);
    EXPECT_EQ(AudioDisc::openAudioFile("wave", Url::fileURL(waveAlias.string()), false)->fileDescription().fileType,
              AudioFileType::wave);
    EXPECT_EQ(AudioDisc::openAudioFile("flac", flac.url(), false)->fileDescription().fileType, AudioFileType::flac);
    EXPECT_EQ(AudioDisc::openAudioFile("aif", Url::fileURL(aiff.string()), false)->fileDescription().fileType,
              AudioFileType::aiff);
    // The extension names the reader: a WAVE file called .flac is read, and refused, by the FLAC reader.
    auto mislabelled = dir.write("d.flac", readFile(wave.path));
    EXPECT_ANY_THROW(AudioDisc::openAudioFile(Url::fileURL(mislabelled.string()), false));
    // An extension with no reader behind it is refused, even though the bytes are a valid WAVE
    // file.
    auto mp3 = dir.write("e.mp3", readFile(wave.path));
    expectDummyError([&] { AudioDisc::openAudioFile(Url::fileURL(mp3.string()), false); }, "mp3");
    // The lower-cased extension is compared exactly.
    expectDummyError([&] { AudioDisc::openAudioFile("WAV", wave.url(), false); }, "upper-case argument");
}

// openAudioFiles opens each URL, records its frame length and requires every file to match the
// first one's format; the call fails on a file that is empty or differs, and the error names that
// file.
TEST(AudioDiscOpening, OpenAudioFilesMeasuresAndCompares)
{
    TempDir dir;
    DiscFile first = writeWave(dir, "1.wav", 1000, 1);
    DiscFile second = writeWave(dir, "2.wav", 588, 2);
    DiscFile flac = writeFlac(dir, "3.flac", 1000, 3);
    WaveSpec halfFrame;
    halfFrame.dataSize = 4;
    // A WAVE whose data chunk is declared as 4 bytes holding the samples {1, 2}; the opener counts
    // it as empty.
    auto empty = dir.write("4.wav", waveFile(halfFrame, {1, 2}));

    auto opened = AudioDisc::openAudioFiles(urlsOf({first, second}));
    ASSERT_EQ(opened.entries.size(), 2u);
    EXPECT_EQ(opened.entries[1], (AudioDisc::AudioFileEntry{second.url(), 588}));
    // Two WAVE files in the CD format give the CD-DA description and a two-channel 44100 Hz
    // processing format.
    EXPECT_EQ(opened.fileDescription, cddaDescription());
    EXPECT_EQ(opened.processingFormat, (AudioFormat{44100.0, 2}));

    expectDummyError([&] { AudioDisc::openAudioFiles({}); }, "no files");
    try {
        // Two good files come first, so the refusal shows that each file is checked; the error
        // names the file by its last path component.
        AudioDisc::openAudioFiles({first.url(), second.url(), Url::fileURL(empty.string())});
        ADD_FAILURE() << "empty file accepted";
    } catch (const AudioDiscDataError& error) {
        EXPECT_EQ(error.kind(), Kind::emptyAudioFile);
        EXPECT_EQ(error.value(), "4.wav");
    }
    try {
        // File type is part of the comparison, so a FLAC file after a WAVE file is refused.
        AudioDisc::openAudioFiles({first.url(), flac.url()});
        ADD_FAILURE() << "FLAC after WAVE accepted";
    } catch (const AudioDiscDataError& error) {
        EXPECT_EQ(error.kind(), Kind::inconsistentAudioFormat);
        EXPECT_EQ(error.value(), flac.url().lastPathComponent());
        EXPECT_EQ(error.errorDescription(), "Error creating disc from audio files.");
        EXPECT_EQ(error.failureReason(), "All audio files need to use the same audio format. \u201C" +
                                             flac.url().lastPathComponent() +
                                             "\u201D differs from the first one in its file type, bit depth, channel "
                                             "count or sample rate.");
        EXPECT_EQ(error.recoverySuggestion(), std::nullopt);
    }
}

TEST(AudioDiscOpening, MoreChannelsThanCanBePlayedAreRefusedWhenTheDiscIsBuilt)
{
    // The rate converter takes at most 128 channels; a header claiming more is refused with the file's name, not
    // later by the audio output with a text about something else.
    TempDir dir;
    // 128 is the largest count accepted, 129 the first one refused, and 65535 the largest a 16-bit
    // header field can claim.
    for (uint16_t channels : {uint16_t{128}, uint16_t{129}, uint16_t{65535}}) {
        AiffSpec spec;
        spec.channels = channels;
        auto name = std::to_string(channels) + ".aiff";
        auto path = dir.write(name, aiffFile(spec, encodeSamples(samplePattern(4, channels, 16), 2, true)));
        auto build = [&] {
            return AudioDisc({Url::fileURL(path.string())}, 0, makeCues({{0, 0, 1}}),
                             AudioDisc::Source::directory(Url::fileURL(dir.path().string(), true)), std::nullopt);
        };
        // At or below AudioFormat::maximumChannelCount the disc builds and keeps the header's
        // channel count in its processing format.
        if (channels <= AudioFormat::maximumChannelCount) {
            EXPECT_EQ(build().processingFormat().channelCount, channels);
            continue;
        }
        try {
            build();
            ADD_FAILURE() << channels << " channels accepted";
        } catch (const AudioDiscError& error) {
            EXPECT_EQ(error.kind(), AudioDiscError::Case::tooManyChannels);
            EXPECT_EQ(error.localizedDescription(), "Unplayable audio format");
            EXPECT_EQ(error.failureReason(),
                      "The audio file '" + name + "' has more than 128 channels, more than can be played.");
        }
    }
}

// Builds a disc from a folder of two whole-block files (50 and 30 blocks of 588 frames), then
// checks its length, CD-DA status, artwork, log lines and file lifecycle.
TEST(AudioDiscOpening, DesignatedConstructorOnRealFiles)
{
    TempDir dir;
    DiscFile first = writeWave(dir, "1.wav", 588 * 50, 1);
    DiscFile second = writeWave(dir, "2.wav", 588 * 30, 2);
    // The bytes are not an image, yet the test expects this file as the disc's artwork, so only
    // the file itself is looked at, not its contents.
    dir.write("cover.jpg", "not really a picture");
    ScopedLogCapture capture;

    AudioDisc disc(urlsOf({first, second}), 0, oneCuePerFile({588 * 50, 588 * 30}), folderSource(dir), std::nullopt);
    // 50 + 30 blocks of 588 frames: 47040 frames in all.
    EXPECT_EQ(disc.totalFrames(), 588 * 80);
    EXPECT_EQ(disc.audioFileURLs(), urlsOf({first, second}));
    EXPECT_TRUE(disc.canBeCDDA());
    EXPECT_EQ(disc.artworkURL()->lastPathComponent(), "cover.jpg");
    // Folder discs have no identifiers: an ordinary load, said at the info level, with no error line.
    EXPECT_FALSE(disc.identification().has_value());
    std::vector<std::string> errors;
    for (const auto& entry : capture.sink().entries("AudioDisc")) {
        if (entry.level == LogLevel::error) {
            errors.push_back(entry.text);
        }
    }
    EXPECT_EQ(errors, std::vector<std::string>{});
    const auto infoLines = capture.lines("AudioDisc");
    EXPECT_EQ(std::count_if(infoLines.begin(), infoLines.end(),
                            [](const std::string& line) {
                                return line.find("No disc identifiers") != std::string::npos &&
                                       line.find("a disc from a folder has none") != std::string::npos;
                            }),
              1);
    // Each file was opened with its description logged, and released again.
    auto waveLines = capture.lines("WAVEAudioFile");
    EXPECT_EQ(std::count(waveLines.begin(), waveLines.end(), "Opening Audio File '1.wav'"), 1);
    EXPECT_EQ(std::count(waveLines.begin(), waveLines.end(), "Releasing Audio File '2.wav'"), 1);
    // The file description, with its File Type line, is logged once per file: two in all.
    EXPECT_EQ(std::count_if(waveLines.begin(), waveLines.end(),
                            [](const std::string& line) { return line.find("File Type") != std::string::npos; }),
              2);

    // One frame more, or another rate, is not CD-DA.
    DiscFile odd = writeWave(dir, "3.wav", 588 * 30 + 1, 2);
    // 588 * 30 + 1 frames leave a partial block, so the disc cannot be CD-DA.
    EXPECT_FALSE(AudioDisc(urlsOf({first, odd}), 0, oneCuePerFile({588 * 50, 588 * 30 + 1}), folderSource(dir),
                           std::nullopt)
                     .canBeCDDA());
    // The spec {2, 16, 48000} keeps two channels and 16 bits but changes the rate.
    DiscFile rate48 = writeWave(dir, "4.wav", 588 * 30, 2, {2, 16, 48000});
    EXPECT_FALSE(AudioDisc({rate48.url()}, 0, oneCuePerFile({588 * 30}), folderSource(dir), std::nullopt).canBeCDDA());
}

// Each rejected construction must close whatever it opened: the descriptor count taken before must
// be unchanged after all four failures.
TEST(AudioDiscOpening, AFailedConstructionLeavesNoFileOpen)
{
    TempDir dir;
    DiscFile first = writeWave(dir, "1.wav", 1000, 1);
    DiscFile second = writeWave(dir, "2.wav", 1000, 2);
    DiscFile flac = writeFlac(dir, "3.flac", 1000, 3);
    const size_t before = openFileDescriptors();

    // No files at all, with a cue that has nothing to refer to.
    expectDummyError([&] { AudioDisc(std::vector<Url>{}, 0, oneCuePerFile({1000}), folderSource(dir), std::nullopt); }, "no files");
    expectDummyError(
        [&] { AudioDisc(urlsOf({first, second}), 0, makeCues({{0, 0, 1}, {0, 1, 1}}), folderSource(dir), std::nullopt); },
        "equal key frames");
    // A cue at frame 1001 lies past the last frame of a 1000-frame file.
    expectDummyError([&] { AudioDisc(urlsOf({first}), 0, makeCues({{0, 0, 1}, {1001, 1, 1}}), folderSource(dir), std::nullopt); },
                "cue beyond the end");
    // A WAVE followed by a FLAC file is refused with an AudioDiscDataError, as in openAudioFiles.
    EXPECT_THROW(AudioDisc(urlsOf({first, flac}), 0, oneCuePerFile({1000, 1000}), folderSource(dir), std::nullopt),
                 AudioDiscDataError);
    EXPECT_EQ(openFileDescriptors(), before);

    // A stream made from the disc opens nothing until it reads.
    AudioDisc disc(urlsOf({first, second}), 0, oneCuePerFile({1000, 1000}), folderSource(dir), std::nullopt);
    AudioDiscData data = disc.makeAudioDiscData();
    EXPECT_EQ(openFileDescriptors(), before);
    EXPECT_EQ(data.frameLength(), 2000);
    // Reference channels of both files from frame 0; frames 990 to 1009 straddle the join at frame
    // 1000.
    Channels stream = streamOf(0, {first, second});
    Channels expected(2);
    for (size_t c = 0; c < 2; ++c) {
        expected[c].assign(stream[c].begin() + 990, stream[c].begin() + 1010);
    }
    // readSamples takes an inclusive last frame: 990 to 1009 is 20 frames, matching the half-open
    // slice 990..1010 of the reference.
    EXPECT_EQ(data.readSamples(990, 1009, false), expected);
}

TEST(AudioDiscOpening, IdentifiersOfACueSheetDiscAndTheirLogLines)
{
    // The identification's worked example: tracks at sectors 0 and 10000, lead-out 20000.
    ScopedLogCapture capture;
    // AccurateRip v1 sums the track offsets and the lead-out: 0 + 10000 + 20000 = 30000. v2
    // weights each offset, with 0 counted as 1, by its track number, the lead-out taking the next
    // number: 1*1 + 10000*2 + 20000*3 = 80001. CDDB first packs the digit sum of the track starts
    // in seconds, with the 150-sector lead-in added: (0+150)/75 = 2 and (10000+150)/75 = 135 give
    // 2+1+3+5 = 11 = 0x0B. Then come the length, 20000/75 = 266 = 0x010A seconds, and then 2
    // tracks.
    AudioDisc disc = makeDisc({.fileLengths = {20000 * 588}, .cues = {{0, 0, 1}, {10000 * 588, 1, 1}}});
    ASSERT_TRUE(disc.identification().has_value());
    EXPECT_EQ(disc.identification()->arV1, 30000u);
    EXPECT_EQ(disc.identification()->arV2, 80001u);
    EXPECT_EQ(disc.identification()->cddb, 0x0B010A02u);
    EXPECT_EQ(disc.identification()->cueTools.rawTOC, "0:10000:20000");

    std::vector<std::string> idLines;
    for (const auto& line : capture.lines("AudioDisc")) {
        // rfind from position 0 works as a prefix test.
        if (line.rfind("Disc ID for ", 0) == 0) {
            idLines.push_back(line);
        }
    }
    ASSERT_EQ(idLines.size(), 5u);
    EXPECT_EQ(idLines[0], "Disc ID for MusicBrainz         " + disc.identification()->musicBrainz);
    EXPECT_EQ(idLines[1], "Disc ID for CUETools Database   " + disc.identification()->cueTools.discID);
    // The log prints the AccurateRip and CDDB values as eight lower-case hex digits: 30000 is
    // 0x7530 and 80001 is 0x13881.
    EXPECT_EQ(idLines[2], "Disc ID for AccurateRip v1      00007530");
    EXPECT_EQ(idLines[3], "Disc ID for AccurateRip v2      00013881");
    EXPECT_EQ(idLines[4], "Disc ID for FreeDB/CDDB         0b010a02");

    // The identifiers start from each track's INDEX 01 and count the artificial pregap in.
    AudioDisc withPregap = makeDisc({.fileLengths = {20000 * 588 - 588 * 150},
                                     .cues = {{0, 0, 0}, {150 * 588, 0, 1}, {10000 * 588, 1, 1}},
                                     .pregap = 588 * 150});
    // Track 1 has INDEX 00 at sector 0 and INDEX 01 at sector 150, so its TOC entry is 150; the
    // lead-out of 19850 equals the file's length, 20000 - 150 sectors.
    EXPECT_EQ(withPregap.identification()->cueTools.rawTOC, "150:10000:19850");

    // Not CD-DA: no identifiers, and the reason in the log.
    capture.sink().clear();
    // A 24-bit description makes the disc not CD-DA.
    AudioDisc hiRes = makeDisc({.fileLengths = {20000 * 588},
                                .cues = {{0, 0, 1}},
                                .description = {AudioFileType::wave, 24, 2, 44100.0}});
    EXPECT_FALSE(hiRes.identification().has_value());
    for (const auto& line : capture.lines("AudioDisc")) {
        EXPECT_EQ(line.find("Disc ID for "), std::string::npos);
    }
}

TEST(AudioDiscOpening, SeventyFourMinuteDiscFromSparseFiles)
{
    // Twelve sparse WAVE files (783 MB of silence that take no space), one track each; track 5 has a 2 s pregap
    // at the end of file 4. 333000 sectors = 74:00.
    const std::vector<int64_t> sectors = {27210, 25643, 30012, 22331, 28877, 31050,
                                          26444, 29999, 24002, 27123, 30100, 30209};
    TempDir dir;
    std::vector<Url> urls;
    std::vector<CueSpec> cues;
    std::vector<int64_t> startSectors;
    int64_t start = 0;
    for (size_t i = 0; i < sectors.size(); ++i) {
        // Names are padded to two digits: 01.wav to 12.wav.
        std::string name = (i < 9 ? "0" : "") + std::to_string(i + 1) + ".wav";
        urls.push_back(Url::fileURL(writeSparseWave(dir, name, sectors[i] * 588).string(), false));
        if (i == 4) {
            // Track 5's pregap cue (track index 4, subdivision 0) goes 150 sectors before its
            // start, inside the tail of file 4. It is pushed before the INDEX 01 cue so that key
            // frames keep rising.
            cues.push_back({(start - 150) * 588, 4, 0});
        }
        cues.push_back({start * 588, static_cast<int64_t>(i), 1});
        startSectors.push_back(start);
        start += sectors[i];
    }
    // At 75 sectors per second, 333000 / 75 = 4440 s, which is 74:00.
    ASSERT_EQ(start, 333000);

    AudioDisc disc(urls, 0, makeCues(cues), AudioDisc::Source::cueSheet(Url::fileURL((dir / "disc.cue").string())),
                   std::nullopt);
    EXPECT_EQ(disc.totalFrames(), 333000 * 588);
    EXPECT_TRUE(disc.canBeCDDA());
    EXPECT_EQ(disc.summaryText(), "12 Tracks \u2022 74:00.00 Total Time");
    ASSERT_TRUE(disc.identification().has_value());
    const DiscIdentification& id = *disc.identification();
    EXPECT_EQ(id.trackCount, 12);
    EXPECT_EQ(id.musicBrainz, "_Osell3aSwuZCIQYMtCPT_lJz_s-");
    EXPECT_EQ(id.cueTools.discID, "ilnZemVH3Qo9zKLHawhFQl9RcFQ-");
    EXPECT_EQ(id.cueTools.rawTOC,
              "0:27210:52853:82865:105196:134073:165123:191567:221566:245568:272691:302791:333000");
    EXPECT_EQ(id.arV1, 0x002091e7u);
    EXPECT_EQ(id.arV2, 0x0130cbd2u);
    EXPECT_EQ(id.cddb, 0xaa11580cu); // 74:00 is 4440 s: 0x1158

    // libdiscid agrees on the MusicBrainz and FreeDB identifiers.
    std::unique_ptr<DiscId, decltype(&discid_free)> oracle(discid_new(), &discid_free);
    int offsets[100] = {};
    // libdiscid takes absolute sector addresses with the 150-sector lead-in added: slot 0 holds
    // the lead-out and slots 1 to 12 the track starts.
    offsets[0] = 333000 + 150;
    for (size_t i = 0; i < startSectors.size(); ++i) {
        offsets[i + 1] = static_cast<int>(startSectors[i] + 150);
    }
    // The arguments are the first and last track numbers and the offset table; a zero return would
    // mean libdiscid refused the table.
    ASSERT_TRUE(discid_put(oracle.get(), 1, 12, offsets));
    EXPECT_EQ(id.musicBrainz, discid_get_id(oracle.get()));
    EXPECT_EQ(id.identifierString(DiscIdentification::Database::cddb), discid_get_freedb_id(oracle.get()));

    // The stream reads silence across the join of two files.
    AudioDiscData data = disc.makeAudioDiscData();
    EXPECT_EQ(data.frameLength(), 333000 * 588);
    // 600 frames, 300 on either side of the join between files 1 and 2 at sector 27210.
    auto samples = data.readSamples(27210 * 588 - 300, 27210 * 588 + 299, false);
    EXPECT_EQ(samples, Channels(2, std::vector<int32_t>(600, 0)));
    // A buffer that starts 300 frames before the join holds only those 300 frames, despite room
    // for 4096: one buffer does not cross into the next file.
    EXPECT_EQ(data.readBuffer(27210 * 588 - 300, 4096)->frameLength(), 300u);
}
