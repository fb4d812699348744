// The view model with discs as users open them: a two-file cue sheet and a folder on the null device, a cue sheet
// with a bonus section, and the cover images found beside them (decoded off the GUI thread).

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QSignalSpy>
#include <QThreadPool>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Plivon/ViewModel/ArtworkDecoder.h"
#include "Plivon/ViewModel/PlayerViewModel.h"
#include "PlivonKit/Audio/NullAudioDevice.h"
#include "PlivonKit/Disc/AudioDiscFromFolder.h"
#include "PlivonKit/Platform/Logger.h"
#include "PlivonKit/Platform/ManualMainExecutor.h"
#include "PlivonKit/Platform/ManualSerialQueue.h"
#include "PlivonKit/Playback/AudioDiscPlayer.h"
#include "tests/Plivon/ViewModel/ViewModelTestSupport.h"
#include "tests/support/PlaybackTestSupport.h"
#include "tests/support/app/AppTestSupport.h"

using namespace PlivonKit;
using namespace PlivonTest;
using Plivon::PlayerViewModel;
using State = AudioDiscPlayer::State;

namespace {

/// A player on the null device, with a manual main executor and manual queues that are never run: insertion,
/// transport and ejection report synchronously, and nothing plays.
struct NullDevicePlayer {
    // Declared before the player so the executor exists when make receives it.
    std::shared_ptr<ManualMainExecutor> main = std::make_shared<ManualMainExecutor>();
    // Built from the main executor, the null device and two manual serial queues named io and
    // scheduling; since those queues are never run, only work done synchronously reaches the view
    // model.
    std::shared_ptr<AudioDiscPlayer> player =
        AudioDiscPlayer::make({main, std::make_shared<NullAudioDevice>(), std::make_shared<ManualSerialQueue>("io"),
                               std::make_shared<ManualSerialQueue>("scheduling")});
};

/// A small opaque image of one colour, written as PNG.
std::filesystem::path writePng(const std::filesystem::path& path, QSize size, QColor colour)
{
    // Creates the parent folders so a path such as Album/cover.png can be written into a fresh
    // temporary folder.
    std::filesystem::create_directories(path.parent_path());
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    // A failed save fails the calling test but still returns the path.
    EXPECT_TRUE(image.save(QString::fromStdString(path.string()), "PNG"));
    return path;
}

/// Lets every decoding finish and its result reach the GUI thread.
void settleArtwork()
{
    // Waits for every decoding task in the global pool, then dispatches posted events a few times
    // so a delivery that posts further events still reaches the view model.
    QThreadPool::globalInstance()->waitForDone();
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

/// The bytes of a string literal, embedded zeros included.
template <size_t N>
std::string bytes(const char (&literal)[N])
{
    // N counts the terminating zero, so N - 1 keeps every byte of the literal, embedded zeros too,
    // and drops only that last one.
    return std::string(literal, N - 1);
}

// Bitwise CRC-32 over size bytes; passing an earlier result as crc continues that checksum, and 0
// starts a new one.
uint32_t crc32(const uint8_t* data, size_t size, uint32_t crc = 0)
{
    // The register is inverted on entry and again on exit, the convention PNG chunk checksums
    // follow.
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) {
            // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
            // polynomial is XORed in only after a one bit is shifted out.
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

/// A valid small PNG whose header claims width × height pixels (its IHDR checksum fixed up).
std::filesystem::path writeLyingPng(const TempDir& folder, const std::string& name, uint32_t width, uint32_t height)
{
    // Starts from a real 2×2 PNG so everything after the header still decodes as an image.
    auto path = writePng(folder / name, QSize(2, 2), Qt::blue);
    auto bytes = readFile(path);
    // Signature (8), chunk length (4), "IHDR" (4), width (4), height (4), 5 more bytes, then the CRC of type + data.
    auto put = [&](size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            // Writes big-endian: i = 0 shifts by 24 and puts the most significant byte first, as
            // PNG stores its integers.
            bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (24 - 8 * i));
        }
    };
    // The width sits 8 + 4 + 4 = 16 bytes in, after the signature, the chunk length and the chunk
    // type; the height follows at 20.
    put(16, width);
    put(20, height);
    // The checksum covers the chunk type and its 13 data bytes, 17 bytes from offset 12, and sits
    // right after them at 12 + 17 = 29.
    put(29, crc32(bytes.data() + 12, 17));
    folder.write(name, bytes);
    return path;
}

} // namespace

// Opens a two-file cue sheet through the player and checks the view model's release, cue, timecode
// and row data while stopped, while playing in a pregap and a chapter, and after ejection.
TEST(PlayerViewModelDiscs, TwoFileCueSheetOnTheNullDevice)
{
    clearSettings();
    TempDir folder;
    writeWave(folder, "one.wav", 132300, 44100, false);
    writeWave(folder, "two.wav", 132300, 44100, false);
    // Track 2's pregap begins at 2 s, 88200, and its INDEX 01 at 2 s 37 frames; track 3 opens the
    // second file at 3 s on the disc, with a second index named Finale 1 s into it, at 176400.
    auto sheet = folder.write("Album.cue", "PERFORMER \"The Band\"\n"
                                           "TITLE \"Two Files\"\n"
                                           "REM COMPOSER \"Bach\"\n"
                                           "FILE \"one.wav\" WAVE\n"
                                           "  TRACK 01 AUDIO\n"
                                           "    TITLE \"First\"\n"
                                           "    INDEX 01 00:00:00\n"
                                           "  TRACK 02 AUDIO\n"
                                           "    TITLE \"Second\"\n"
                                           "    PERFORMER \"Guest\"\n"
                                           "    INDEX 00 00:02:00\n"
                                           "    INDEX 01 00:02:37\n"
                                           "FILE \"two.wav\" WAVE\n"
                                           "  TRACK 03 AUDIO\n"
                                           "    TITLE \"Third\"\n"
                                           "    INDEX 01 00:00:00\n"
                                           "    INDEX 02 00:01:00 \"Finale\"\n");
    NullDevicePlayer device;
    AudioDiscPlayer& player = *device.player;
    {
        // Inside its own scope so the view model is destroyed while the player it watches still
        // exists.
        PlayerViewModel vm(player, PlivonTest::settingsStore());
        player.insertDiscFromURL(Url::fileURL(sheet.string()), false);
        auto disc = player.disc();
        ASSERT_TRUE(disc);

        EXPECT_EQ(vm.loadedDiscID(), disc->id());
        EXPECT_EQ(vm.releaseData().title, "Two Files");
        EXPECT_EQ(vm.releaseData().performers, (PlayerViewModel::FormattedArtistCredit{"The Band", false}));
        EXPECT_EQ(vm.releaseData().composers, QString("Bach"));
        EXPECT_EQ(vm.releaseData().performanceCredits, QString("Performed by \u201CThe Band\u201D"));
        // While stopped the title sums up the disc: three tracks and 6 s, the two 132300-frame
        // files together, which is the 264600 the main timecode shows.
        EXPECT_EQ(vm.currentCueData().trackTitle, QString("3 Tracks \u2022 06.00 Total Time"));
        // Numbers are padded to two characters; the subdivision stays blank while stopped.
        EXPECT_EQ(vm.currentCueData().trackNumberDisplaySymbol, " 3");
        EXPECT_EQ(vm.currentCueData().subdivisionNumberDisplaySymbol, "  ");
        EXPECT_EQ(vm.mainTimecode(), at44100(264600));
        EXPECT_EQ(vm.bufferingTimecode(), at44100(0));
        EXPECT_EQ(vm.bufferingTotalTimecode(), at44100(15 * 44100));

        // INDEX 01 of track 2 at 2 s 37/75 = 109956 frames; track 3 at 3 s.
        const auto& rows = vm.trackRowDataList();
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(rows[0].title, "First");
        EXPECT_EQ(rows[1].title, "Second");
        EXPECT_EQ(rows[2].title, "Third");
        // One track names its performers: the others cannot borrow the release's.
        EXPECT_EQ(rows[0].artistCredit, "Unknown Artist");
        EXPECT_EQ(rows[1].artistCredit, "Guest");
        // Track 1 runs up to track 2's INDEX 00 at 88200, since the pregap belongs to track 2:
        // 109956 - 88200 = 21756 frames of pregap, then 132300 - 109956 = 22344 frames up to the
        // second file.
        EXPECT_EQ(rows[0].durationTimecode, at44100(88200));
        EXPECT_EQ(rows[0].pregapDurationTimecode, std::nullopt);
        EXPECT_EQ(rows[1].durationTimecode, at44100(132300 - 109956));
        EXPECT_EQ(rows[1].pregapDurationTimecode, at44100(109956 - 88200));
        EXPECT_EQ(rows[2].durationTimecode, at44100(132300));

        // The null device and the unrun queues let play report synchronously, so the view model
        // shows track 1 at once.
        player.play();
        EXPECT_EQ(vm.state(), State::playing);
        EXPECT_EQ(vm.currentCueData().trackTitle, QString("1. First"));
        EXPECT_EQ(vm.mainTimecode(), at44100(0));
        // Subdivision 0 is the pregap, whose timecode counts up towards INDEX 01 from 88200 -
        // 109956 = -21756.
        player.playTrack(1, 0, false);
        EXPECT_EQ(vm.currentCueData().trackTitle, QString("2. Second - (pregap)"));
        EXPECT_EQ(vm.currentCueData().subdivisionNumberDisplaySymbol, " 0");
        EXPECT_EQ(vm.mainTimecode(), at44100(88200 - 109956));
        // Index 2 of track 3 is the named chapter, which the title shows with a roman numeral and
        // its name.
        player.playTrack(2, 2, false);
        EXPECT_EQ(vm.currentCueData().trackTitle, QString("3. Third - chapter ii. : Finale"));
        EXPECT_EQ(vm.currentCueData().chapterTitle, QString("Finale"));

        // Ejecting through the view model resets the release title, the track symbol, the state
        // and the rows.
        vm.eject();
        EXPECT_EQ(vm.releaseData().title, "No Disc");
        EXPECT_EQ(vm.currentCueData().trackNumberDisplaySymbol, "--");
        EXPECT_EQ(vm.state(), State::stopped);
        EXPECT_TRUE(vm.trackRowDataList().empty());
    }
}

// Checks that a REM BONUSTRACKS line starts the bonus section at track 3, and that disabling bonus
// tracks shortens what the view model counts and times.
TEST(PlayerViewModelDiscs, CueSheetWithABonusSection)
{
    clearSettings();
    TempDir folder;
    writeWave(folder, "album.wav", 4 * 44100, 44100, false);
    auto sheet = folder.write("Album.cue", "TITLE \"Album\"\n"
                                           "FILE \"album.wav\" WAVE\n"
                                           "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                                           "  TRACK 02 AUDIO\n    INDEX 01 00:01:00\n"
                                           "REM BONUSTRACKS \"Extras\"\n"
                                           "  TRACK 03 AUDIO\n    INDEX 00 00:02:00\n    INDEX 01 00:02:30\n"
                                           "  TRACK 04 AUDIO\n    INDEX 01 00:03:00\n");
    NullDevicePlayer device;
    AudioDiscPlayer& player = *device.player;
    PlayerViewModel vm(player, PlivonTest::settingsStore());
    player.insertDiscFromURL(Url::fileURL(sheet.string()), false);
    ASSERT_TRUE(player.disc());
    // Zero-based index 2 is track 3, the first track after the REM line.
    ASSERT_EQ(player.disc()->firstBonusTrackIndex(), 2);

    std::vector<bool> bonus;
    for (const auto& row : vm.trackRowDataList()) {
        bonus.push_back(row.isBonus);
    }
    EXPECT_EQ(bonus, (std::vector<bool>{false, false, true, true}));
    EXPECT_EQ(vm.currentCueData().trackNumberDisplaySymbol, " 4");

    // With the bonus section off the view model counts only tracks 1 and 2, and its symbol
    // follows.
    player.setBonusTracksDisabled(true);
    EXPECT_EQ(vm.trackCount(), 2);
    EXPECT_EQ(vm.currentCueData().trackNumberDisplaySymbol, " 2");
    // The section ends where the bonus track's pregap begins.
    EXPECT_EQ(vm.mainTimecode(), at44100(2 * 44100));
    // After play starts at track 1, the two toggles make a disc countdown, which begins at the
    // whole 2-s section: -2 s.
    player.play();
    vm.toggleDiscTrackScope();
    vm.toggleCountdown();
    EXPECT_EQ(vm.timeDisplayMode(), AudioDisc::TimeDisplayMode::discCountdown);
    EXPECT_EQ(vm.mainTimecode(), at44100(-2 * 44100));
    vm.eject();
}

// Builds a disc from a folder holding two waves and a 40×30 red cover, and follows that cover
// through decoding, re-insertion and ejection.
TEST(PlayerViewModelDiscs, FolderDiscWithItsCover)
{
    clearSettings();
    TempDir folder;
    writeWave(folder, "Album/01.wav", 44100, 44100, false);
    writeWave(folder, "Album/02.wav", 22050, 44100, false);
    writePng(folder / "Album" / "cover.png", QSize(40, 30), Qt::red);
    NullDevicePlayer device;
    AudioDiscPlayer& player = *device.player;
    PlayerViewModel vm(player, PlivonTest::settingsStore());
    // The spy is attached before insertion so it counts every cover change this disc causes.
    QSignalSpy artwork(&vm, &PlayerViewModel::artworkImageChanged);

    auto disc = std::make_shared<const AudioDisc>(
        AudioDiscFromFolder::build(Url::fileURL((folder / "Album").string(), true)));
    player.insertDisc(disc, false);
    EXPECT_EQ(vm.loadedDiscID(), disc->id());
    ASSERT_EQ(vm.trackRowDataList().size(), 2u);
    // A file without metadata gets this placeholder title.
    EXPECT_EQ(vm.trackRowDataList()[0].title, "[Unknown Track]");
    EXPECT_EQ(vm.trackRowDataList()[1].durationTimecode, at44100(22050));
    EXPECT_EQ(vm.currentCueData().trackNumberDisplaySymbol, " 2");

    // The cover arrives from the worker.
    ASSERT_EQ(vm.artworkImage(), std::nullopt);
    // The count is checked first because the signal may already have arrived, in which case
    // waiting would only run until its 10-s timeout.
    ASSERT_TRUE(artwork.count() > 0 || artwork.wait(10000));
    ASSERT_TRUE(vm.artworkImage());
    EXPECT_EQ(vm.artworkImage()->size(), QSize(40, 30));
    EXPECT_EQ(vm.artworkImage()->pixelColor(5, 5), QColor(Qt::red));
    // Exactly one change so far: the decoded cover.
    EXPECT_EQ(artwork.count(), 1);

    // The same disc inserted again keeps its cover without a new decoding.
    player.insertDisc(disc, false);
    settleArtwork();
    EXPECT_EQ(artwork.count(), 1);
    EXPECT_TRUE(vm.artworkImage());

    // Ejecting clears the cover, the second change.
    vm.eject();
    EXPECT_EQ(vm.artworkImage(), std::nullopt);
    EXPECT_EQ(artwork.count(), 2);
}

TEST(PlayerViewModelDiscs, ACoverThatCannotBeDecodedGivesWayToTheNextCandidate)
{
    // "cover.png" comes before "folder.png" but is broken; the folder's cover, named on a system where letter case
    // does not count, is the one shown.
    clearSettings();
    TempDir folder;
    writeWave(folder, "Album/01.wav", 44100, 44100, false);
    // Content under the first candidate name that no reader can decode.
    folder.write("Album/cover.png", bytes("\x89PNG\r\n\x1A\n broken"));
    // An upper-case name, which the test expects to be found as a cover candidate.
    writePng(folder / "Album" / "Folder.PNG", QSize(20, 10), Qt::blue);
    NullDevicePlayer device;
    PlayerViewModel vm(*device.player, PlivonTest::settingsStore());
    QSignalSpy artwork(&vm, &PlayerViewModel::artworkImageChanged);

    device.player->insertDisc(std::make_shared<const AudioDisc>(
                                  AudioDiscFromFolder::build(Url::fileURL((folder / "Album").string(), true))),
                              false);
    // The broken first candidate is skipped, so the 20×10 blue image is the one delivered.
    ASSERT_TRUE(artwork.count() > 0 || artwork.wait(10000));
    ASSERT_TRUE(vm.artworkImage());
    EXPECT_EQ(vm.artworkImage()->size(), QSize(20, 10));
    EXPECT_EQ(vm.artworkImage()->pixelColor(5, 5), QColor(Qt::blue));
    vm.eject();
}

// Checks that a cover decoded for a disc no longer loaded, or for a view model already destroyed,
// is never shown or signalled.
TEST(PlayerViewModelDiscs, AStaleCoverIsDropped)
{
    clearSettings();
    TempDir withCover;
    TempDir without;
    writeWave(withCover, "a.wav", 44100, 44100, false);
    writeWave(without, "b.wav", 44100, 44100, false);
    // Results reach the GUI thread only through its event loop, which does not run between the insertions.
    writePng(withCover / "cover.png", QSize(20, 20), Qt::green);
    // Only the first disc's folder holds a cover, as the two assertions below confirm.
    auto first = assembleDisc({{withCover / "a.wav", 44100}}, {{0, 0, 1}});
    auto second = assembleDisc({{without / "b.wav", 44100}}, {{0, 0, 1}});
    ASSERT_TRUE(first->artworkURL());
    ASSERT_FALSE(second->artworkURL());

    NullDevicePlayer device;
    AudioDiscPlayer& player = *device.player;
    PlayerViewModel vm(player, PlivonTest::settingsStore());
    QSignalSpy artwork(&vm, &PlayerViewModel::artworkImageChanged);
    // The second insertion comes before any event processing, so when the first disc's cover
    // arrives its disc is no longer loaded and it must be dropped.
    player.insertDisc(first, false);
    player.insertDisc(second, false);
    settleArtwork();
    EXPECT_EQ(vm.artworkImage(), std::nullopt);
    EXPECT_EQ(artwork.count(), 0);

    // Back to the first disc, then ejected before its cover arrives: nothing is shown.
    player.insertDisc(first, false);
    // Ejected before settling, so this cover too arrives with no disc loaded.
    player.eject();
    settleArtwork();
    EXPECT_EQ(vm.artworkImage(), std::nullopt);
    EXPECT_EQ(artwork.count(), 0);

    // A view model destroyed while its cover is decoding gets nothing delivered.
    {
        // Inserting while a second view model is alive starts a decoding for it; that view model
        // is destroyed at the closing brace, before settleArtwork lets anything be delivered.
        PlayerViewModel other(player, PlivonTest::settingsStore());
        player.insertDisc(first, false);
    }
    settleArtwork();
    player.eject();
}

// Feeds decodeFirst candidate lists that mix usable and unusable files, and checks both the image
// it picks and the log lines for each skipped file.
TEST(ArtworkDecoder, SkipsWhatItCannotOrMustNotDecode)
{
    TempDir folder;
    auto url = [&](const std::string& name) { return Url::fileURL((folder / name).string(), false); };
    writePng(folder / "good.png", QSize(3, 2), Qt::red);
    folder.write("corrupt.jpg", bytes("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00 broken"));
    // An ISO media header of a HEIF image: a format Qt has no reader for here.
    folder.write("photo.heic", bytes("\x00\x00\x00\x18"
                                     "ftypheic\x00\x00\x00\x00mif1heic"));
    // A valid image whose header claims 60000 × 60000 pixels.
    writeLyingPng(folder, "bomb.png", 60000, 60000);
    {
        // A copy of the good image grown to one byte past 50 MiB; resize_file fills the added
        // length with zeros.
        auto big = folder.write("big.png", readFile(folder / "good.png"));
        std::filesystem::resize_file(big, 50 * 1024 * 1024 + 1);
    }

    // Captures log lines so the skip messages can be counted once the rows have run.
    ScopedLogCapture log;
    struct Row {
        std::vector<std::string> names;
        bool decodes;
    };
    // Candidates are tried in order and the first that decodes wins, so every row ending in
    // good.png must give its 3×2 image, while the last two rows give nothing.
    const std::vector<Row> rows = {
        {{"good.png"}, true},
        {{"missing.png", "good.png"}, true},
        {{"corrupt.jpg", "good.png"}, true},
        {{"photo.heic", "good.png"}, true},
        {{"bomb.png", "good.png"}, true},
        {{"big.png", "good.png"}, true},
        {{"corrupt.jpg", "photo.heic", "bomb.png", "big.png"}, false},
        {{}, false},
    };
    for (const auto& row : rows) {
        std::vector<Url> candidates;
        for (const auto& name : row.names) {
            candidates.push_back(url(name));
        }
        auto image = Plivon::ArtworkDecoder::decodeFirst(candidates);
        // On failure the message carries how many candidates the row had.
        ASSERT_EQ(image.has_value(), row.decodes) << row.names.size();
        if (image) {
            EXPECT_EQ(image->size(), QSize(3, 2));
        }
    }
    // One line per skipped file; the oversized file is never opened.
    auto lines = log.lines("PlayerViewModel");
    auto mentions = [&](const std::string& text) {
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& line) { return line.find(text) != std::string::npos; });
    };
    // big.png appears in two rows, giving 2.
    EXPECT_EQ(mentions("larger than 50 MB"), 2);
    // corrupt.jpg, photo.heic and bomb.png each appear in two rows, giving 6; the absent file is
    // logged once, as not a file.
    EXPECT_EQ(mentions("cannot be decoded"), 6);
    EXPECT_EQ(mentions("not a file"), 1);
}
