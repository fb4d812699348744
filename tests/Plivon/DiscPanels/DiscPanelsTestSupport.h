#pragma once
// What the disc-panel tests share: a player on the null device with its view model, real discs from generated cue
// sheets and folders of silent WAVE files, clicks at fractional positions, and colour checks.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QThreadPool>

#include <filesystem>
#include <memory>
#include <string>

#include "Plivon/Controls/ThemedSegmentedPicker.h"
#include "Plivon/Themes/BuiltInTheme.h"
#include "Plivon/ViewModel/PlayerViewModel.h"
#include "PlivonKit/Audio/NullAudioDevice.h"
#include "PlivonKit/Disc/AudioDisc.h"
#include "PlivonKit/Disc/AudioDiscFromFolder.h"
#include "PlivonKit/Platform/ManualMainExecutor.h"
#include "PlivonKit/Platform/ManualSerialQueue.h"
#include "PlivonKit/Playback/AudioDiscPlayer.h"
#include "tests/Plivon/Controls/ControlsTestSupport.h"
#include "tests/support/PlaybackTestSupport.h"
#include "tests/support/TempDir.h"
#include "tests/support/app/AppTestSupport.h"

namespace PlivonTest {

/// A player on the null device with a manual main executor and manual queues that never run (insertion reports
/// synchronously, nothing plays), and the view model over it.
struct CardPlayer {
    std::shared_ptr<PlivonKit::ManualMainExecutor> main = std::make_shared<PlivonKit::ManualMainExecutor>();
    std::shared_ptr<PlivonKit::AudioDiscPlayer> player = PlivonKit::AudioDiscPlayer::make(
        {main, std::make_shared<PlivonKit::NullAudioDevice>(), std::make_shared<PlivonKit::ManualSerialQueue>("io"),
         std::make_shared<PlivonKit::ManualSerialQueue>("scheduling")});
    std::unique_ptr<Plivon::PlayerViewModel> playerVM =
        std::make_unique<Plivon::PlayerViewModel>(*player, PlivonTest::settingsStore());

    ~CardPlayer()
    {
        playerVM.reset();
    }

    /// Inserts a disc (stopped; it may have no audio files) and answers it.
    std::shared_ptr<const PlivonKit::AudioDisc> insert(std::shared_ptr<const PlivonKit::AudioDisc> disc)
    {
        PlivonTest::insertModelDisc(*player, disc);
        return player->disc();
    }
};

/// The theme the application starts with.
inline Plivon::Theme defaultTheme()
{
    return Plivon::BuiltInTheme(Plivon::BuiltInTheme::fallback).theme();
}

/// Lets every cover decoding finish and its result reach the GUI thread.
inline void settleArtwork()
{
    QThreadPool::globalInstance()->waitForDone();
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

/// The frames of one second at 44100 Hz.
constexpr int64_t second = 44100;

/// A cue sheet over two silent CD-DA files of 3 s each: track 1 from the start; track 2 with a pregap (INDEX 00 at
/// 2 s, INDEX 01 at 2 s 37/75); track 3 in the second file with an INDEX 02 at 1 s. A date and a performer, no
/// release type.
inline std::filesystem::path writePregapCueSheet(const TempDir& folder, const std::string& extra = "")
{
    writeWave(folder, "one.wav", 3 * second, 44100, false);
    writeWave(folder, "two.wav", 3 * second, 44100, false);
    return folder.write("Album.cue", "PERFORMER \"The Band\"\n"
                                     "TITLE \"Pregaps and Chapters\"\n"
                                     "REM DATE 1999-05-07\n" +
                                         extra +
                                         "FILE \"one.wav\" WAVE\n"
                                         "  TRACK 01 AUDIO\n"
                                         "    INDEX 01 00:00:00\n"
                                         "  TRACK 02 AUDIO\n"
                                         "    INDEX 00 00:02:00\n"
                                         "    INDEX 01 00:02:37\n"
                                         "FILE \"two.wav\" WAVE\n"
                                         "  TRACK 03 AUDIO\n"
                                         "    INDEX 01 00:00:00\n"
                                         "    INDEX 02 00:01:00\n");
}

inline std::shared_ptr<const PlivonKit::AudioDisc> cueSheetDisc(const std::filesystem::path& sheet)
{
    return std::make_shared<const PlivonKit::AudioDisc>(
        PlivonKit::AudioDisc::initFromCueSheetURL(PlivonKit::Url::fileURL(sheet.string(), false)));
}

/// A folder "Album" of two silent files, CD-DA at 44100 Hz (1 s and 2 s) or not at another rate.
inline std::filesystem::path writeAudioFolder(const TempDir& folder, uint32_t rate = 44100)
{
    writeWave(folder, "Album/01 First.wav", rate, rate, false);
    writeWave(folder, "Album/02 Second.wav", 2 * rate, rate, false);
    return folder / "Album";
}

inline std::shared_ptr<const PlivonKit::AudioDisc> folderDisc(const std::filesystem::path& path)
{
    return std::make_shared<const PlivonKit::AudioDisc>(
        PlivonKit::AudioDiscFromFolder::build(PlivonKit::Url::fileURL(path.string(), true)));
}

/// Clicks (press and release) at a fractional position of a widget.
inline void click(QWidget& widget, QPointF position)
{
    sendMouse(widget, QEvent::MouseButtonPress, position);
    sendMouse(widget, QEvent::MouseButtonRelease, position);
}

/// Clicks the picker's segment of this index.
template <typename Value>
void clickSegment(Plivon::ThemedSegmentedPicker<Value>& picker, int index)
{
    picker.resize(picker.sizeHint());
    click(picker, picker.rowOrigin() + picker.segments().at(static_cast<size_t>(index)).frame.center());
}

inline void expectColor(const QColor& actual, const Plivon::Color& expected, const std::string& what,
                        int tolerance = 2)
{
    const QColor wanted = expected.toQColor();
    EXPECT_NEAR(actual.red(), wanted.red(), tolerance) << what;
    EXPECT_NEAR(actual.green(), wanted.green(), tolerance) << what;
    EXPECT_NEAR(actual.blue(), wanted.blue(), tolerance) << what;
    EXPECT_NEAR(actual.alpha(), wanted.alpha(), tolerance) << what;
}

/// Whether any pixel of the image's logical rectangle is not fully transparent.
inline bool drawsIn(const QImage& image, const QRectF& logical)
{
    const double ratio = image.devicePixelRatio();
    const QRect pixels = QRectF(logical.topLeft() * ratio, logical.size() * ratio).toAlignedRect() & image.rect();
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 8) {
                return true;
            }
        }
    }
    return false;
}

} // namespace PlivonTest
