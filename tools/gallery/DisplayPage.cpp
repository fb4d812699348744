// The whole display as the player window shows it, 1100 points wide, for a real player on the null device: a disc of
// fourteen tracks (pregaps, chapters, a bonus section) playing, with the pointer over a chapter of the navigator;
// and the same disc with bonus tracks disabled at half brightness. (The display without a disc is on the display-panel
// page.)

#include <QPainter>

#include <memory>
#include <optional>
#include <vector>

#include "Plivon/Display/DiscNavigatorContent.h"
#include "Plivon/Display/DiscNavigatorView.h"
#include "Plivon/Display/DisplayView.h"
#include "Plivon/Platform/SettingsStore.h"
#include "Plivon/ViewModel/PlayerViewModel.h"
#include "Plivon/ViewModel/UserSettings.h"
#include "PlivonKit/Audio/NullAudioDevice.h"
#include "PlivonKit/Disc/AudioDisc.h"
#include "PlivonKit/Platform/ManualMainExecutor.h"
#include "PlivonKit/Platform/ManualSerialQueue.h"
#include "PlivonKit/Playback/AudioDiscPlayer.h"
#include "PlivonKit/ValueTypes/Metadata.h"
#include "tools/gallery/Gallery.h"
#include "tools/gallery/GalleryPainting.h"

namespace {

using namespace PlivonKit;
using Plivon::Color;

// The views are resized to this width, and the page adds 16 points on each side, hence the 32 in
// render's size.
constexpr double displayWidth = 1100;
constexpr double labelHeight = 22;
// Frames per second of the disc. Every cue time given in seconds is multiplied by it, so 2 s
// becomes frame 88200.
constexpr int64_t rate = 44100;

/// Fourteen tracks over files that are never read: track 3 has chapters, tracks 5 and 9 pregaps, track 7 a pregap
/// and chapters; the last three are the bonus section.
std::shared_ptr<const AudioDisc> galleryDisc()
{
    // Track lengths in seconds, by zero-based track. Adding them to the running start puts each
    // track's first cue right after the previous track ends.
    const int64_t lengths[] = {212, 185, 420, 240, 198, 305, 512, 176, 233, 260, 199, 221, 187, 254};
    std::vector<AudioCue> cues;
    // Each cue's index is its position in the vector, so cues must be pushed in playing order. The
    // loop does that: every pregap lies three seconds before its track, and every chapter cue
    // comes before the next track's pregap.
    const auto cue = [&](int64_t second, int64_t track, int64_t subdivision) {
        AudioCue added;
        added.index = int64_t(cues.size());
        added.keyFrame = second * rate;
        added.trackIndex = track;
        added.subdivision = subdivision;
        cues.push_back(added);
    };
    // The first track starts 2 seconds in, at frame 88200.
    int64_t start = 2;
    for (int64_t track = 0; track < 14; ++track) {
        // Zero-based 4, 6 and 8 are tracks 5, 7 and 9. Their subdivision-0 cue sits three seconds
        // before their subdivision-1 cue.
        if (track == 4 || track == 8 || track == 6) {
            cue(start - 3, track, 0);
        }
        cue(start, track, 1);
        if (track == 2) {
            cue(start + 140, track, 2);
            cue(start + 290, track, 3);
        }
        if (track == 6) {
            cue(start + 170, track, 2);
            cue(start + 330, track, 3);
            cue(start + 420, track, 4);
        }
        // After the loop, start is the disc's end: 2 plus the fourteen lengths, 3604 s.
        start += lengths[track];
    }
    AudioDisc::OpenedAudioFiles files;
    // The single file spans the whole disc, 3604 × 44100 frames.
    files.entries.push_back({Url::fileURL("/nonexistent-plivon-gallery/Tidelines.flac", false), start * rate});
    files.fileDescription = {AudioFileType::flac, 16, 2, double(rate)};
    files.processingFormat = {double(rate), 2};

    const char* titles[] = {"Low Water",  "Salt Marsh",  "Three Currents", "Breakwater", "Gull Song",
                            "Sandbar",    "Spring Tide", "Estuary",        "Neap",       "Harbour Lights",
                            "Undertow",   "Shingle",     "Lighthouse",     "Ebb"};
    ReleaseMetadata release;
    release.title = "Tidelines";
    release.artists.performers.insert("Marram Quartet");
    release.artists.composers.insert("Ines Holloway");
    // Zero-based, so tracks 12 to 14 form the bonus section, where the dimmed scene's bar ends.
    release.firstBonusTrackIndex = 11;
    std::vector<TrackMetadata> tracks;
    for (const char* title : titles) {
        TrackMetadata track;
        track.title = title;
        tracks.push_back(track);
    }
    // One title per cue of the track: three for track 3's subdivisions 1 to 3, and five for track
    // 7's subdivisions 0 to 4, with the pregap left untitled.
    tracks[2].chaptersTitle = {"Ebb", "Slack", "Flood"};
    tracks[6].chaptersTitle = {std::nullopt, "Rising", "High Water", "Turning", "Falling"};
    return std::make_shared<const AudioDisc>(
        std::move(files), 0, std::move(cues),
        AudioDisc::Source::cueSheet(Url::fileURL("/nonexistent-plivon-gallery/Tidelines.cue", false)),
        Metadata{release, tracks});
}

enum class Scene { playing, bonusDisabledDimmed };

// Members are built in declaration order, so the player and settings store exist before the view
// model and settings that refer to them. The view stays empty until the constructor body has put
// the player in its scene's state.
struct Display {
    Display(Scene scene, const Plivon::Theme& theme)
    {
        settings.setDotFontFamily(Plivon::DotFont::Family::ibmVGA8x14);
        // The two scenes differ only in this brightness and in the bonus flag set below.
        settings.setDisplayBrightness(scene == Scene::bonusDisabledDimmed ? 0.5 : 1.0);
        player->setRepeatMode(AudioDiscPlayer::RepeatMode::none);
        player->setBonusTracksDisabled(scene == Scene::bonusDisabledDimmed);
        Gallery::insertDiscWithoutAudio(*player, galleryDisc());
        // In the second chapter of track 7.
        player->playFromFrame((2 + 212 + 185 + 420 + 240 + 198 + 305 + 250) * rate, false, false);
        // The view is built after the disc is playing, so it starts from that state.
        view.emplace(theme, settings, model);
        // Shown off screen, so that the display lays its parts out before the pointer is placed.
        view->setAttribute(Qt::WA_DontShowOnScreen);
        view->show();
        // The height comes from the view's own size hint at this width.
        view->resize(int(displayWidth), view->sizeHint().height());
        if (scene == Scene::playing) {
            // The pointer over track 3's last chapter.
            Plivon::DiscNavigatorView& navigator = view->navigatorView();
            // When the navigator has no content, the pointer is not placed.
            if (Plivon::DiscNavigatorContent* content = navigator.content()) {
                const double w = navigator.contentRect().width();
                // The hover is given the content rectangle's width in points.
                content->handleSegmentHover(true, 4, w);
            }
        }
    }

    std::shared_ptr<ManualMainExecutor> main = std::make_shared<ManualMainExecutor>();
    // The player runs on a manual main executor, two manual serial queues and the null audio
    // device.
    std::shared_ptr<AudioDiscPlayer> player =
        AudioDiscPlayer::make({main, std::make_shared<NullAudioDevice>(), std::make_shared<ManualSerialQueue>("io"),
                               std::make_shared<ManualSerialQueue>("scheduling")});
    Plivon::SettingsStore settingsStore;
    Plivon::PlayerViewModel model{*player, settingsStore};
    Plivon::UserSettings settings{settingsStore};
    std::optional<Plivon::DisplayView> view;
};

QImage render(const Gallery::Context& context)
{
    const struct {
        Scene scene;
        const char* label;
    } scenes[] = {{Scene::playing, "Playing in track 7, pointing at the last chapter of track 3"},
                  {Scene::bonusDisabledDimmed, "Bonus tracks disabled (the bar ends before track 12), brightness 0.5"}};
    std::vector<QImage> images;
    double height = 0;
    for (const auto& scene : scenes) {
        // Each Display lives for one pass of the loop, and its view is drawn into an image before
        // it goes away.
        Display display(scene.scene, context.theme);
        images.push_back(Gallery::renderWidget(*display.view, context.ratio));
        // Each scene takes a 22-point label, the view's height and a 12-point gap. The painting
        // below advances by the same amounts.
        height += labelHeight + display.view->height() + 12;
    }
    return Gallery::renderPainting(QSizeF(displayWidth + 32, height), context.ratio,
                                   Color::Platform::windowBackground.toQColor(), [&](QPainter& painter) {
                                       double y = 0;
                                       for (size_t i = 0; i < images.size(); ++i) {
                                           Gallery::drawLabel(painter, QPointF(16, y + 16), scenes[i].label,
                                                              Color::Platform::secondaryLabel, 11);
                                           y += labelHeight;
                                           painter.drawImage(QPointF(16, y), images[i]);
                                           // The image is in device pixels, so dividing by the
                                           // ratio gives back the view's height in points.
                                           y += images[i].height() / context.ratio + 12;
                                       }
                                   });
}

// Registers the page by name when static objects are initialized.
const Gallery::Registration registration{{
    .name = "display",
    .description = "the whole display: playing with the pointer on the navigator; bonus tracks disabled, dimmed",
    .themed = true,
    .render = render,
}};

} // namespace
