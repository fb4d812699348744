#pragma once
// What the navigator tests share: discs laid out in whole seconds (model discs over files that are never read), and
// a real player on the null device with a manual main executor and manual queues that never run, so that every
// operation reports synchronously and nothing plays, with the view model the views read.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Plivon/ViewModel/PlayerViewModel.h"
#include "PlivonKit/Audio/NullAudioDevice.h"
#include "PlivonKit/Disc/AudioDisc.h"
#include "PlivonKit/Platform/ManualMainExecutor.h"
#include "PlivonKit/Platform/ManualSerialQueue.h"
#include "PlivonKit/Playback/AudioDiscPlayer.h"
#include "tests/support/DiscFixtures.h"
#include "tests/support/PlaybackTestSupport.h"
#include "tests/support/app/AppTestSupport.h"

namespace PlivonTest {

inline constexpr int64_t second = 44100;

/// A cue at a whole second.
inline CueSpec cueAt(int64_t seconds, int64_t trackIndex, int64_t subdivision)
{
    return CueSpec{seconds * second, trackIndex, subdivision};
}

/// A CD-DA disc of one file `totalSeconds` long with these cues, track metadata and bonus section.
inline std::shared_ptr<const PlivonKit::AudioDisc>
secondsDisc(int64_t totalSeconds, const std::vector<CueSpec>& cues,
            std::optional<std::vector<PlivonKit::TrackMetadata>> tracks = std::nullopt,
            std::optional<int64_t> firstBonusTrackIndex = std::nullopt)
{
    DiscSpec spec;
    spec.fileLengths = {totalSeconds * second};
    spec.cues = cues;
    spec.firstBonusTrackIndex = firstBonusTrackIndex;
    if (tracks) {
        spec.metadata = PlivonKit::Metadata{PlivonKit::ReleaseMetadata{}, std::move(tracks)};
    }
    return std::make_shared<const PlivonKit::AudioDisc>(makeDisc(spec));
}

/// Track metadata with a title and chapter titles (by the point's position in the track, the pregap first).
inline PlivonKit::TrackMetadata titled(std::optional<std::string> title,
                                       std::vector<std::optional<std::string>> chapters = {})
{
    PlivonKit::TrackMetadata track;
    track.title = std::move(title);
    track.chaptersTitle = std::move(chapters);
    return track;
}

/// Pregaps, a first track at frame 0, chapters with and without a pregap (1000 s):
/// track 1 at 0; track 2 pregap at 100, index 1 at 120; track 3 at 300 with index 2 at 400 and 3 at 450;
/// track 4 pregap at 600, index 1 at 610, index 2 at 700.
inline std::vector<CueSpec> pregapsAndChaptersCues()
{
    return {cueAt(0, 0, 1),   cueAt(100, 1, 0), cueAt(120, 1, 1), cueAt(300, 2, 1), cueAt(400, 2, 2),
            cueAt(450, 2, 3), cueAt(600, 3, 0), cueAt(610, 3, 1), cueAt(700, 3, 2)};
}

/// Five tracks (1000 s), the last one (with a pregap: two cues) a bonus track: track 1 at 0, 2 at 200, 3 at 400
/// with index 2 at 500, 4 at 600, bonus track 5 pregap at 800 and index 1 at 820.
inline std::vector<CueSpec> shortBonusCues()
{
    return {cueAt(0, 0, 1),   cueAt(200, 1, 1), cueAt(400, 2, 1), cueAt(500, 2, 2),
            cueAt(600, 3, 1), cueAt(800, 4, 0), cueAt(820, 4, 1)};
}

/// `count` tracks of 30 s each after a 2 s lead-in; every third track from the second has a 2 s pregap.
inline std::vector<CueSpec> manyTrackCues(int64_t count)
{
    std::vector<CueSpec> cues;
    for (int64_t t = 0; t < count; ++t) {
        const int64_t start = 2 + 30 * t;
        if (t % 3 == 1) {
            cues.push_back(cueAt(start - 2, t, 0));
        }
        cues.push_back(cueAt(start, t, 1));
    }
    return cues;
}

/// A player on the null device and manual queues, and the view model that mirrors it.
struct NullDevicePlayer {
    NullDevicePlayer()
    {
        player = PlivonKit::AudioDiscPlayer::make({main, std::make_shared<PlivonKit::NullAudioDevice>(),
                                                   std::make_shared<PlivonKit::ManualSerialQueue>("io"),
                                                   std::make_shared<PlivonKit::ManualSerialQueue>("scheduling")});
        model = std::make_unique<Plivon::PlayerViewModel>(*player, PlivonTest::settingsStore());
    }
    ~NullDevicePlayer()
    {
        model.reset();
        player.reset();
    }

    /// The frame the player puts a requested frame on with block snapping.
    int64_t snapped(int64_t frame) const
    {
        return player->sanitizeFrame(frame, true).frame;
    }

    std::shared_ptr<PlivonKit::ManualMainExecutor> main = std::make_shared<PlivonKit::ManualMainExecutor>();
    std::shared_ptr<PlivonKit::AudioDiscPlayer> player;
    std::unique_ptr<Plivon::PlayerViewModel> model;
};

} // namespace PlivonTest
