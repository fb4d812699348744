#pragma once
// What the toolbar tests share: the toolbar over a real player on a manual main executor, manual queues that never
// run (nothing is read or played) and the null device, with a view model, interface settings and recorded open
// requests; model discs whose files do not exist; and counts of a colour in a rendered area.

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QTest>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Plivon/PlayerWindow/PlayerToolbar.h"
#include "Plivon/PlayerWindow/ToolbarButton.h"
#include "Plivon/ViewModel/DiscOpenActions.h"
#include "Plivon/ViewModel/PlayerViewModel.h"
#include "Plivon/ViewModel/UserSettings.h"
#include "PlivonKit/Audio/NullAudioDevice.h"
#include "PlivonKit/Platform/ManualMainExecutor.h"
#include "PlivonKit/Platform/ManualSerialQueue.h"
#include "PlivonKit/Playback/AudioDiscPlayer.h"
#include "tests/support/PlaybackTestSupport.h"
#include "tests/support/app/AppTestSupport.h"

namespace PlivonTest {

class RecordingOpenActions final : public Plivon::DiscOpenActions {
public:
    void openDocument() override { calls.push_back("openDocument"); }
    void openFolderAsDisc() override { calls.push_back("openFolderAsDisc"); }
    void openDroppedItem(const PlivonKit::Url&) override { calls.push_back("openDroppedItem"); }
    std::vector<std::string> calls;
};

inline constexpr int64_t sampleRate = 44100;
inline constexpr int64_t trackFrames = 60 * sampleRate;

/// Four tracks of a minute; the first has a second index after 20 seconds. `firstBonusTrackIndex` is the raw
/// index of the release metadata (absent: no release metadata at all).
inline std::shared_ptr<const PlivonKit::AudioDisc> fourTrackDisc(std::optional<int64_t> firstBonusTrackIndex = 3)
{
    return makeModelDisc(4 * trackFrames,
                         {{0, 0, 1}, {20 * sampleRate, 0, 2}, {trackFrames, 1, 1}, {2 * trackFrames, 2, 1},
                          {3 * trackFrames, 3, 1}},
                         static_cast<double>(sampleRate), firstBonusTrackIndex);
}

struct ToolbarHarness {
    ToolbarHarness()
    {
        toolbar.resize(1280, Plivon::PlayerToolbar::toolbarHeight);
    }

    void insert(std::shared_ptr<const PlivonKit::AudioDisc> disc = fourTrackDisc())
    {
        PlivonTest::insertModelDisc(*player, std::move(disc)); // no audio files
        main->runUntilIdle();
    }

    Plivon::ToolbarButton& button(Plivon::PlayerActions::Command command) const { return *toolbar.button(command); }

    /// A left click in the middle of the button, as a user makes it.
    void click(Plivon::PlayerActions::Command command)
    {
        QTest::mouseClick(toolbar.button(command), Qt::LeftButton);
        main->runUntilIdle();
    }

    /// The track the player is in.
    int64_t currentTrack() const
    {
        return player->disc()->cues()[static_cast<size_t>(player->currentCueIndex())].trackIndex;
    }

    std::shared_ptr<PlivonKit::ManualMainExecutor> main = std::make_shared<PlivonKit::ManualMainExecutor>();
    std::shared_ptr<PlivonKit::AudioDiscPlayer> player = PlivonKit::AudioDiscPlayer::make(
        {main, std::make_shared<PlivonKit::NullAudioDevice>(), std::make_shared<PlivonKit::ManualSerialQueue>("io"),
         std::make_shared<PlivonKit::ManualSerialQueue>("scheduling")});
    Plivon::PlayerViewModel playerVM{*player, PlivonTest::settingsStore()};
    Plivon::UserSettings settings{PlivonTest::settingsStore()};
    RecordingOpenActions actions;
    Plivon::PlayerToolbar toolbar{settings, playerVM, actions};
};

/// How many pixels of `area` (logical points of an image with a pixel ratio) are opaque and within `tolerance` of
/// `color` in every channel.
inline int countColor(const QImage& image, const QRectF& area, const QColor& color, int tolerance = 6)
{
    const double ratio = image.devicePixelRatio();
    const QRect pixels = QRectF(area.topLeft() * ratio, area.size() * ratio).toAlignedRect() & image.rect();
    int count = 0;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() == 255 && std::abs(pixel.red() - color.red()) <= tolerance &&
                std::abs(pixel.green() - color.green()) <= tolerance &&
                std::abs(pixel.blue() - color.blue()) <= tolerance) {
                ++count;
            }
        }
    }
    return count;
}

} // namespace PlivonTest
