#pragma once
// What the tests of the window's bars, rate control and track list share: a real player on the null device with a
// manual main executor and manual queues that are never run (insertion and transport report at once, nothing is
// read or played), its view model and interface settings, and a twelve-track disc with a bonus section.

#include <QPoint>
#include <QPointF>
#include <QRectF>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Plivon/Themes/BuiltInTheme.h"
#include "Plivon/ViewModel/PlayerViewModel.h"
#include "Plivon/ViewModel/UserSettings.h"
#include "PlivonKit/Audio/NullAudioDevice.h"
#include "PlivonKit/Platform/ManualMainExecutor.h"
#include "PlivonKit/Platform/ManualSerialQueue.h"
#include "PlivonKit/Playback/AudioDiscPlayer.h"
#include "tests/support/DiscFixtures.h"
#include "tests/support/PlaybackTestSupport.h"
#include "tests/support/app/AppTestSupport.h"

namespace PlivonTest {

/// A theme for views under test (amber accent).
inline Plivon::Theme sampleTheme()
{
    return Plivon::BuiltInTheme(Plivon::BuiltInTheme::amber).theme();
}

/// A theme whose accent colour is pure red, easy to find in pixels.
inline Plivon::Theme redAccentTheme()
{
    Plivon::Theme theme = sampleTheme();
    theme.accentColor = Plivon::Color::rgb255(255, 0, 0);
    return theme;
}

struct WindowHarness {
    std::shared_ptr<PlivonKit::ManualMainExecutor> main = std::make_shared<PlivonKit::ManualMainExecutor>();
    std::shared_ptr<PlivonKit::AudioDiscPlayer> player = PlivonKit::AudioDiscPlayer::make(
        {main, std::make_shared<PlivonKit::NullAudioDevice>(), std::make_shared<PlivonKit::ManualSerialQueue>("io"),
         std::make_shared<PlivonKit::ManualSerialQueue>("scheduling")});
    std::unique_ptr<Plivon::PlayerViewModel> viewModel =
        std::make_unique<Plivon::PlayerViewModel>(*player, PlivonTest::settingsStore());
    Plivon::UserSettings settings{PlivonTest::settingsStore()};

    Plivon::PlayerViewModel& vm() { return *viewModel; }

    void insert(const PlivonKit::AudioDisc& disc)
    {
        PlivonTest::insertModelDisc(*player, std::make_shared<const PlivonKit::AudioDisc>(disc)); // no audio files
        main->runUntilIdle();
    }
};

/// Track indexes given, one CD-DA file of `seconds` per track; the track after index `pregapTrack` (if any) starts
/// with a two-second pregap. The release names `firstBonusTrackIndex` (as written, unchecked) and a section title.
inline PlivonKit::AudioDisc discWithTracks(const std::vector<int64_t>& trackIndexes,
                                           std::optional<int64_t> firstBonusTrackIndex,
                                           std::optional<std::string> bonusTitle = "Bonus Tracks",
                                           int64_t seconds = 200, std::optional<int64_t> pregapTrack = 3)
{
    DiscSpec spec;
    PlivonKit::Metadata metadata;
    metadata.release = PlivonKit::ReleaseMetadata{};
    metadata.release->title = "Sample";
    metadata.release->firstBonusTrackIndex = firstBonusTrackIndex;
    metadata.release->bonusTracksTitle = bonusTitle;
    int64_t start = 0;
    const int64_t length = seconds * 44100;
    for (int64_t track : trackIndexes) {
        spec.fileLengths.push_back(length);
        if (pregapTrack && track == *pregapTrack) {
            spec.cues.push_back({start, track, 0});
            spec.cues.push_back({start + 2 * 44100, track, 1});
        } else {
            spec.cues.push_back({start, track, 1});
        }
        start += length;
    }
    spec.metadata = metadata;
    return makeDisc(spec);
}

/// Twelve tracks, the last three (indexes 9 to 11) a bonus section.
inline PlivonKit::AudioDisc twelveTrackDisc()
{
    std::vector<int64_t> indexes;
    for (int64_t index = 0; index < 12; ++index) {
        indexes.push_back(index);
    }
    return discWithTracks(indexes, 9);
}

/// The whole widget pixel nearest to a point.
inline QPoint pixel(QPointF point)
{
    return QPoint(static_cast<int>(std::floor(point.x())), static_cast<int>(std::floor(point.y())));
}

} // namespace PlivonTest
