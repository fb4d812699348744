// The upper row of the player's display: the dot-matrix text block beside the playback panel, on the theme's
// display background, for a real player on the null device in three states: no disc, a disc stopped, and the same
// disc playing from the pregap of its second track (the track time counting up to its start, "-0:02").

#include <QLinearGradient>
#include <QPainter>

#include <memory>
#include <optional>
#include <vector>

#include "Plivon/Display/DisplayPlaybackView.h"
#include "Plivon/Display/DotMatrixView.h"
#include "Plivon/Platform/SettingsStore.h"
#include "Plivon/ViewModel/PlayerViewModel.h"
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
using Plivon::DotFont;

// Glow margin around the matrix and the panel. Their images are drawn this far up and left of
// where their content belongs, so the glow can spill into the card.
constexpr double margin = 24;
// Space between the card's edges and its content. A row is the matrix height plus this above and
// below.
constexpr double padding = 32;
constexpr double matrixWidth = 560;
constexpr double labelHeight = 22;
// One font family for every scene, used both to build the matrix and to size the row.
constexpr DotFont::Family family = DotFont::Family::ibmVGA8x14;

enum class Scene { noDisc, stopped, playingInPregap };

/// Twelve tracks of 4 minutes (CD-DA blocks), the second with a two-second pregap, the last two a bonus section;
/// over files that are never read.
std::shared_ptr<const AudioDisc> galleryDisc()
{
    constexpr int64_t rate = 44100;
    // Each track is 240 s, or 10,584,000 frames, and the one file holds twelve of them,
    // 127,008,000 frames.
    constexpr int64_t trackLength = 240 * rate;
    constexpr int tracks = 12;
    AudioDisc::OpenedAudioFiles files;
    files.entries.push_back({Url::fileURL("/nonexistent-plivon-gallery/Northern Lights.wav", false),
                             tracks * trackLength});
    files.fileDescription = {AudioFileType::wave, 16, 2, double(rate)};
    files.processingFormat = {double(rate), 2};

    std::vector<AudioCue> cues;
    const auto cue = [&](int64_t keyFrame, int64_t track, int64_t subdivision) {
        AudioCue added;
        added.index = int64_t(cues.size());
        added.keyFrame = keyFrame;
        added.trackIndex = track;
        added.subdivision = subdivision;
        cues.push_back(added);
    };
    // Track starts fall on multiples of trackLength, so track 0 starts at frame 0.
    for (int track = 0; track < tracks; ++track) {
        if (track == 1) {
            // The second track's subdivision-0 cue, two seconds before its start: 10,584,000 −
            // 88,200 = 10,495,800.
            cue(track * trackLength - 2 * rate, track, 0);
        }
        cue(track * trackLength, track, 1);
    }

    const char* titles[tracks] = {"Aurora",    "Northern Lights", "Polar Night", "Snowfield", "Ice Harbour", "Fjord",
                                  "Midnight Sun", "Tundra",      "Glacier",     "Borealis",  "Driftwood",   "Afterglow"};
    ReleaseMetadata release;
    release.title = "Northern Lights";
    release.artists.performers.insert("The Quiet Hours");
    release.artists.composers.insert("Ada Lind");
    // Zero-based, so "Driftwood" and "Afterglow" are the bonus tracks.
    release.firstBonusTrackIndex = 10;
    std::vector<TrackMetadata> trackMetadata;
    for (const char* title : titles) {
        TrackMetadata track;
        track.title = title;
        trackMetadata.push_back(track);
    }
    return std::make_shared<const AudioDisc>(
        std::move(files), 0, std::move(cues),
        AudioDisc::Source::cueSheet(Url::fileURL("/nonexistent-plivon-gallery/Northern Lights.cue", false)),
        Metadata{release, trackMetadata});
}

/// A player in the scene's state, its view model, and the two views of the display's upper row.
struct Display {
    // Every scene gets repeat mode none with bonus tracks enabled; only the pregap scene switches
    // to repeating the disc.
    explicit Display(Scene scene, const Plivon::Theme& theme)
    {
        player->setRepeatMode(AudioDiscPlayer::RepeatMode::none);
        player->setBonusTracksDisabled(false);
        // Without a disc, the views show the model's state with nothing inserted.
        if (scene != Scene::noDisc) {
            Gallery::insertDiscWithoutAudio(*player, galleryDisc());
        }
        if (scene == Scene::playingInPregap) {
            player->setRepeatMode(AudioDiscPlayer::RepeatMode::disc);
            // Track index 1 is the second track, the one with the pregap.
            player->playTrack(1, 0, false);
        }
        // The release and cue data are read once, after the disc is in and playback has started,
        // and are handed to the matrix as its lines.
        const auto& release = model.releaseData();
        matrix.emplace(theme, family,
                       Plivon::DotMatrixView::Lines{.topPrimary = release.composers,
                                                    .topSecondary = release.performanceCredits,
                                                    .separator = QStringLiteral("\u2022\u2022\u2022"),
                                                    .bottomSecondary = model.currentCueData().trackTitle},
                       model);
        matrix->setGlowMargins(QMarginsF(margin, margin, margin, margin));
        // The widget is the matrix's width and natural height plus the glow margin on each side,
        // so 608 points wide.
        matrix->resize(int(matrixWidth + 2 * margin), int(Plivon::DotMatrixView::naturalHeight(family) + 2 * margin));
        panel.emplace(theme, model);
        panel->setGlowMargins(QMarginsF(margin, margin, margin, margin));
        // The panel sizes itself; its horizontal place is worked out from contentWidth when it is
        // drawn.
        panel->resize(panel->sizeHint());
    }

    std::shared_ptr<ManualMainExecutor> main = std::make_shared<ManualMainExecutor>();
    std::shared_ptr<AudioDiscPlayer> player =
        AudioDiscPlayer::make({main, std::make_shared<NullAudioDevice>(), std::make_shared<ManualSerialQueue>("io"),
                               std::make_shared<ManualSerialQueue>("scheduling")});
    Plivon::SettingsStore settingsStore;
    Plivon::PlayerViewModel model{*player, settingsStore};
    // Both views are optional so they can be built in the constructor body, after the player is in
    // the scene's state. Being declared after the model, they are destroyed before it.
    std::optional<Plivon::DotMatrixView> matrix;
    std::optional<Plivon::DisplayPlaybackView> panel;
};

// The card's height: the matrix's natural height with 32 points above and below.
double rowHeight()
{
    return 2 * padding + Plivon::DotMatrixView::naturalHeight(family);
}

/// The display's background: black under the theme's gradient, in a rounded card.
void drawBackground(QPainter& painter, const QRectF& rect, const Plivon::Theme& theme)
{
    // Black goes down first, so any translucency in the theme's colours shows black.
    QPainterPath card;
    card.addRoundedRect(rect, 10, 10);
    painter.fillPath(card, Qt::black);
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    const auto& colors = theme.backgroundColors;
    for (size_t index = 0; index < colors.size(); ++index) {
        // Stops are spread evenly from top to bottom: three colours land at 0, 0.5 and 1, and a
        // single colour gets one stop at 0.
        gradient.setColorAt(colors.size() > 1 ? double(index) / double(colors.size() - 1) : 0,
                            colors[index].toQColor());
    }
    painter.fillPath(card, gradient);
}

QImage render(const Gallery::Context& context)
{
    const struct {
        Scene scene;
        const char* label;
    } scenes[] = {{Scene::noDisc, "No disc"},
                  {Scene::stopped, "Stopped: disc from a cue sheet, CD-DA, bonus section"},
                  {Scene::playingInPregap, "Playing from the pregap of track 2, repeating the disc"}};
    // A 16-point margin at each end, padding on both sides of the matrix and of the panel, and one
    // padding shared between them.
    const double width = 16 + padding + matrixWidth + padding + Plivon::DisplayPlaybackView::contentWidth + padding + 16;
    // Three rows, each a label, a card and a 12-point gap, plus 4 points at the bottom.
    const double height = 3 * (labelHeight + rowHeight() + 12) + 4;
    return Gallery::renderPainting(QSizeF(width, height), context.ratio, Color::Platform::windowBackground.toQColor(),
                                   [&](QPainter& painter) {
                                       double y = 0;
                                       for (const auto& scene : scenes) {
                                           Gallery::drawLabel(painter, QPointF(16, y + 16), scene.label,
                                                              Color::Platform::secondaryLabel, 11);
                                           y += labelHeight;
                                           const QRectF card(16, y, width - 32, rowHeight());
                                           // The background is painted before the display exists,
                                           // so the views' images land on top of it.
                                           drawBackground(painter, card, context.theme);
                                           // The Display is made inside the painting and lives for
                                           // one row; its images are taken before it is destroyed.
                                           Display display(scene.scene, context.theme);
                                           const QImage matrix = Gallery::renderWidget(*display.matrix, context.ratio);
                                           const QImage panel = Gallery::renderWidget(*display.panel, context.ratio);
                                           painter.save();
                                           // Clipping to the rounded card keeps the glow margins
                                           // from painting past its corners and edges.
                                           painter.setClipPath([&] {
                                               QPainterPath clip;
                                               clip.addRoundedRect(card, 10, 10);
                                               return clip;
                                           }());
                                           // Shifting back by the margin puts the matrix's content
                                           // one padding in from the card's top left corner.
                                           painter.drawImage(QPointF(card.left() + padding - margin,
                                                                     card.top() + padding - margin),
                                                             matrix);
                                           // The panel is centred vertically in the card, since
                                           // its height comes from its size hint rather than from
                                           // the row.
                                           const double panelTop =
                                               card.center().y() - display.panel->height() / 2.0;
                                           // The panel's content ends one padding in from the
                                           // card's right edge, the same layout used for the page
                                           // width.
                                           painter.drawImage(QPointF(card.right() - padding -
                                                                         Plivon::DisplayPlaybackView::contentWidth -
                                                                         margin,
                                                                     panelTop),
                                                             panel);
                                           // Drops the clip so the next label is drawn unclipped.
                                           painter.restore();
                                           // Advances past this card and its gap, matching the
                                           // height computed above.
                                           y += rowHeight() + 12;
                                       }
                                   });
}

const Gallery::Registration registration{{
    .name = "display-panel",
    .description = "the dot-matrix text and the playback panel: no disc, stopped, playing in a pregap",
    .themed = true,
    .render = render,
}};

} // namespace
