// The player window's toolbar over the window's brushed metal, in the states that change it: no disc, a disc
// stopped, playing, paused, playing with repeat, shuffle, the bonus tracks and the disc time counting down, and with
// the bonus tracks, the rate controls and the amplifier switched. The disc is a generated model whose files do not
// exist, on a player of the null device that never plays. Three themes, so that the gallery's test renders the page
// no more often than a page of one theme.

#include <QPainter>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Plivon/Platform/SettingsStore.h"
#include "Plivon/PlayerWindow/BrushedAluminium.h"
#include "Plivon/PlayerWindow/PlayerToolbar.h"
#include "Plivon/ViewModel/PlayerViewModel.h"
#include "Plivon/ViewModel/UserSettings.h"
#include "PlivonKit/Audio/NullAudioDevice.h"
#include "PlivonKit/Platform/ManualMainExecutor.h"
#include "PlivonKit/Platform/ManualSerialQueue.h"
#include "PlivonKit/Playback/AudioDiscPlayer.h"
#include "tools/gallery/Gallery.h"
#include "tools/gallery/GalleryDiscOpenActions.h"
#include "tools/gallery/GalleryPainting.h"

namespace {

using Plivon::BuiltInTheme;
using Plivon::Color;
using PlivonKit::AudioDisc;
using PlivonKit::AudioDiscPlayer;

// Each of the three themes gets its own heading and every sample beneath it.
const std::vector<BuiltInTheme> pageThemes{BuiltInTheme::lumon, BuiltInTheme::amber, BuiltInTheme::appleII};
constexpr double pageWidth = 1280;
constexpr double captionHeight = 20;

/// Four tracks of a minute, the second with a second index; the last is the bonus section.
std::shared_ptr<const AudioDisc> sampleDisc()
{
    // One minute at 44100 frames per second is 2,646,000 frames, and the single file entry holds
    // four of them.
    constexpr int64_t rate = 44100;
    constexpr int64_t length = 60 * rate;
    AudioDisc::OpenedAudioFiles files;
    // The paths do not exist. Each sample inserts the disc through
    // Gallery::insertDiscWithoutAudio.
    files.entries.push_back({PlivonKit::Url::fileURL("/nonexistent-plivon-gallery/toolbar.wav", false), 4 * length});
    files.fileDescription = {PlivonKit::AudioFileType::wave, 16, 2, 44100.0};
    files.processingFormat = {44100, 2};
    std::vector<PlivonKit::AudioCue> cues;
    // A cue's index is its position in cues, so the indices stay consecutive whichever track adds
    // them.
    auto addCue = [&](int64_t keyFrame, int64_t track, int64_t subdivision) {
        PlivonKit::AudioCue cue;
        cue.index = static_cast<int64_t>(cues.size());
        cue.keyFrame = keyFrame;
        cue.trackIndex = track;
        cue.subdivision = subdivision;
        cues.push_back(cue);
    };
    // This makes five cues: tracks 0, 2 and 3 at their minute starts, and track 1 at 60 s
    // (subdivision 1) and at 80 s (subdivision 2).
    for (int64_t track = 0; track < 4; ++track) {
        addCue(track * length, track, 1);
        if (track == 1) {
            addCue(track * length + 20 * rate, track, 2);
        }
    }
    PlivonKit::Metadata metadata;
    metadata.release = PlivonKit::ReleaseMetadata{};
    // Index 3 is the fourth and last track, so the bonus section is that track alone.
    metadata.release->firstBonusTrackIndex = 3;
    return std::make_shared<const AudioDisc>(
        std::move(files), 0, std::move(cues),
        AudioDisc::Source::cueSheet(PlivonKit::Url::fileURL("/nonexistent-plivon-gallery/toolbar.cue", false)),
        std::move(metadata));
}

struct Sample {
    const char* caption;
    // setUp is null for "no disc", and renderToolbar then leaves the player empty.
    std::function<void(AudioDiscPlayer&, Plivon::PlayerViewModel&)> setUp;
};

const std::vector<Sample>& samples()
{
    // The list is built once and shared by all three themes.
    static const std::vector<Sample> list{
        {"no disc", nullptr},
        {"stopped", [](AudioDiscPlayer& player, Plivon::PlayerViewModel&) { Gallery::insertDiscWithoutAudio(player, sampleDisc()); }},
        {"playing",
         [](AudioDiscPlayer& player, Plivon::PlayerViewModel&) {
             Gallery::insertDiscWithoutAudio(player, sampleDisc());
             // The third argument to playTrack is the only difference between the "playing" and
             // "paused" samples.
             player.playTrack(1, 1, false);
         }},
        {"paused",
         [](AudioDiscPlayer& player, Plivon::PlayerViewModel&) {
             Gallery::insertDiscWithoutAudio(player, sampleDisc());
             player.playTrack(1, 1, true);
         }},
        {"playing; repeat track, shuffle, bonus tracks on, disc countdown",
         [](AudioDiscPlayer& player, Plivon::PlayerViewModel& playerVM) {
             Gallery::insertDiscWithoutAudio(player, sampleDisc());
             player.setRepeatMode(AudioDiscPlayer::RepeatMode::track);
             // The fixed seed, set before shuffle is switched on, keeps the shuffle state the same
             // on every render.
             player.seedShuffle(7);
             player.toggleShuffle();
             // The view model's shuffle flag is copied from the player after the toggle, so the
             // two agree.
             playerVM.setShuffleEnabled(player.shuffle());
             player.play();
             playerVM.toggleDiscTrackScope();
             playerVM.toggleCountdown();
         }},
        {"stopped; repeat disc, bonus tracks off, rate controls and amplifier on",
         [](AudioDiscPlayer& player, Plivon::PlayerViewModel& playerVM) {
             Gallery::insertDiscWithoutAudio(player, sampleDisc());
             player.setRepeatMode(AudioDiscPlayer::RepeatMode::disc);
             player.setBonusTracksDisabled(true);
             playerVM.setRateControlsEnabled(true);
             playerVM.setAmplifierEnabled(true);
         }},
    };
    return list;
}

QImage renderToolbar(BuiltInTheme theme, const Sample& sample, double ratio)
{
    // The executor is kept by name so that the queued main-thread work can be run by hand after
    // setUp.
    auto main = std::make_shared<PlivonKit::ManualMainExecutor>();
    auto player = AudioDiscPlayer::make({main, std::make_shared<PlivonKit::NullAudioDevice>(),
                                         std::make_shared<PlivonKit::ManualSerialQueue>("io"),
                                         std::make_shared<PlivonKit::ManualSerialQueue>("scheduling")});
    Plivon::SettingsStore settingsStore;
    Plivon::PlayerViewModel playerVM(*player, settingsStore);
    Plivon::UserSettings settings{settingsStore};
    // The theme is set before the toolbar is constructed from these settings.
    settings.setTheme(theme.theme());
    Gallery::NoDiscOpenActions actions;
    Plivon::PlayerToolbar toolbar(settings, playerVM, actions);
    if (sample.setUp) {
        sample.setUp(*player, playerVM);
        // This runs the work setUp left on the manual main executor before the toolbar is
        // rendered. Without setUp, nothing is run.
        main->runUntilIdle();
    }
    // The toolbar takes the full page width and its fixed height before it is rendered on its own.
    toolbar.resize(static_cast<int>(pageWidth), Plivon::PlayerToolbar::toolbarHeight);
    return Gallery::renderWidget(toolbar, ratio);
}

QImage render(const Gallery::Context& context)
{
    // Per theme, there is a 20-point heading plus, for each of the six samples, a 20-point caption
    // and a toolbar row. The total is 3 × (20 + 6 × (20 + toolbarHeight)).
    const double rowHeight = captionHeight + Plivon::PlayerToolbar::toolbarHeight;
    const double height = (pageThemes.size() * (captionHeight + samples().size() * rowHeight));
    return Gallery::renderPainting(
        QSizeF(pageWidth, height), context.ratio, Color::Platform::windowBackground.toQColor(), [&](QPainter& painter) {
            double y = 0;
            for (BuiltInTheme theme : pageThemes) {
                Gallery::drawLabel(painter, QPointF(8, y + 15), QString::fromStdString(theme.rawValue()),
                                   Color::Platform::primary, 13, true);
                y += captionHeight;
                for (const Sample& sample : samples()) {
                    Gallery::drawLabel(painter, QPointF(8, y + 14), QString::fromLatin1(sample.caption),
                                       Color::Platform::secondaryLabel, 11);
                    y += captionHeight;
                    const QRectF area(0, y, pageWidth, Plivon::PlayerToolbar::toolbarHeight);
                    // The brushed metal is painted into the row first, and the toolbar's
                    // separately rendered image is drawn over it.
                    Plivon::paintBrushedAluminiumBackground(painter, area);
                    // Each row builds a new player, view model and toolbar: 3 themes × 6 samples
                    // gives 18 in all.
                    painter.drawImage(area.topLeft(), renderToolbar(theme, sample, context.ratio));
                    y += Plivon::PlayerToolbar::toolbarHeight;
                }
            }
        });
}

const Gallery::Registration registration{{
    .name = "toolbar",
    .description = "the toolbar in its states: no disc, stopped, playing, paused, modes on; three themes",
    .themed = false,
    .render = render,
}};

} // namespace
