// The body of the player window with a generated twelve-track disc whose last three tracks are a bonus section, on a
// player of the null device that never plays: the whole player view with the rate control and the dial, the bars
// with parts switched off, without a disc and waiting for a file, and track rows in every state. Each page shows
// three themes, so that the gallery's test renders it no more often than a page of one theme.

#include <QApplication>
#include <QEnterEvent>
#include <QPainter>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "Plivon/Platform/SettingsStore.h"
#include "Plivon/PlayerWindow/DarkBackgroundAndShadow.h"
#include "Plivon/PlayerWindow/PlayerBottomBarView.h"
#include "Plivon/PlayerWindow/PlayerDetailsView.h"
#include "Plivon/PlayerWindow/PlayerMiddleBarView.h"
#include "Plivon/PlayerWindow/PlayerView.h"
#include "Plivon/PlayerWindow/TrackListView.h"
#include "Plivon/PlayerWindow/TrackView.h"
#include "Plivon/ViewModel/PlayerViewModel.h"
#include "Plivon/ViewModel/UserSettings.h"
#include "PlivonKit/Audio/NullAudioDevice.h"
#include "PlivonKit/Platform/ManualMainExecutor.h"
#include "PlivonKit/Platform/ManualSerialQueue.h"
#include "PlivonKit/Playback/AudioDiscPlayer.h"
#include "tools/gallery/Gallery.h"
#include "tools/gallery/GalleryDesktopServices.h"
#include "tools/gallery/GalleryDiscOpenActions.h"
#include "tools/gallery/GalleryPainting.h"

namespace {

using Plivon::BuiltInTheme;
using Plivon::Color;
using PlivonKit::AudioDisc;
using PlivonKit::AudioDiscPlayer;

// Every page here draws these three built-in themes itself, one section or column for each.
const std::vector<BuiltInTheme> pageThemes{BuiltInTheme::amber, BuiltInTheme::lumon, BuiltInTheme::winamp};
constexpr double pageWidth = 1280;
// One background for all three pages, taken from the platform's window colour.
const QColor pageBackground = Color::Platform::windowBackground.toQColor();

// Frames per second of the sample disc, matching its 44100 Hz file description; it turns seconds
// into frame counts.
constexpr int64_t rate = 44100;

/// Twelve tracks of three to five minutes, one file each; track 4 has a two-second pregap, track 6 a second index,
/// tracks 10 to 12 are the bonus section. The files do not exist: nothing is ever read.
std::shared_ptr<const AudioDisc> sampleDisc()
{
    // Twelve titles, one for each track, indexed by the zero-based track number.
    const char* titles[] = {
        "Overture in Glass",      "Northern Lights",      "Paper Boats", "The Long Corridor",     "Semaphore",
        "Quiet Machines (Suite)", "Lantern Street",       "Tidal",       "Coda for a Small Room", "Paper Boats (Demo)",
        "Semaphore (Live)",       "Untitled Hidden Track"};
    // Performers cycle with track % 4, so indices 2, 6 and 10 (tracks 3, 7 and 11) credit the
    // featured guest.
    const char* performers[] = {"The Halyards", "The Halyards", "The Halyards feat. Mira Solberg", "The Halyards"};
    PlivonKit::AudioDisc::OpenedAudioFiles files;
    std::vector<PlivonKit::AudioCue> cues;
    PlivonKit::Metadata metadata;
    metadata.release = PlivonKit::ReleaseMetadata{};
    metadata.release->title = "Harbour Lights";
    metadata.release->artists.performers.insert("The Halyards");
    // The index is zero-based: index 9 is the tenth track, so tracks 10 to 12 form the bonus
    // section.
    metadata.release->firstBonusTrackIndex = 9;
    metadata.release->bonusTracksTitle = "Bonus Tracks: Rarities";
    // Creates the empty track list inside the optional before tracks are appended to it.
    metadata.tracks.emplace();
    int64_t start = 0;
    // Each cue's index is the count of cues added before it, so the indices run 0, 1, 2 and on, in
    // the order the cues are added.
    auto addCue = [&](int64_t keyFrame, int64_t track, int64_t subdivision) {
        PlivonKit::AudioCue cue;
        cue.index = static_cast<int64_t>(cues.size());
        cue.keyFrame = keyFrame;
        cue.trackIndex = track;
        cue.subdivision = subdivision;
        cues.push_back(cue);
    };
    // Track lengths run from 181 to about 302 seconds. Track 0 is 181 × 75 = 13575 blocks of 588
    // frames, which is 7982100 frames or 181 s; track 11 is (181 + 187 % 120) × 75 + 231 = 18831
    // blocks, about 251 s.
    for (int64_t track = 0; track < 12; ++track) {
        // Whole CD blocks of 588 frames, so that the disc can be CD-DA.
        const int64_t length = ((181 + track * 17 % 120) * 75 + track * 21) * 588;
        // One file entry per track, carrying its length in frames; the paths are never opened.
        files.entries.push_back(
            {PlivonKit::Url::fileURL("/nonexistent-plivon-gallery/" + std::to_string(track + 1) + ".wav", false),
             length});
        // The fourth track (index 3) gets a subdivision 0 cue at its start and its subdivision 1
        // cue two seconds (88200 frames) later, its pregap; every other track starts at
        // subdivision 1.
        if (track == 3) {
            addCue(start, track, 0);
            addCue(start + 2 * rate, track, 1);
        } else {
            addCue(start, track, 1);
        }
        // The sixth track (index 5) gets a subdivision 2 cue 90 seconds in, its second index.
        if (track == 5) {
            addCue(start + 90 * rate, track, 2);
        }
        PlivonKit::TrackMetadata trackMetadata;
        trackMetadata.title = titles[track];
        trackMetadata.artists.performers.insert(performers[track % 4]);
        metadata.tracks->push_back(std::move(trackMetadata));
        // start accumulates the file lengths, so every key frame is a position on the whole disc,
        // not within its own file.
        start += length;
    }
    // 16-bit stereo WAVE at 44100 Hz, processed as 44100 Hz stereo, consistent with rate.
    files.fileDescription = {PlivonKit::AudioFileType::wave, 16, 2, 44100.0};
    files.processingFormat = {44100, 2};
    return std::make_shared<const AudioDisc>(
        std::move(files), 0, std::move(cues),
        AudioDisc::Source::cueSheet(PlivonKit::Url::fileURL("/nonexistent-plivon-gallery/Harbour Lights.cue", false)),
        std::move(metadata));
}

/// A player on the null device with the sample disc inserted, and its view model and settings.
struct SamplePlayer {
    // Members are initialised in declaration order: the store comes before the view model and
    // settings that take it, and main comes before the player built on it.
    Plivon::SettingsStore settingsStore;
    // The executor is kept as a member so that the constructor and play can drain it with
    // runUntilIdle.
    std::shared_ptr<PlivonKit::ManualMainExecutor> main = std::make_shared<PlivonKit::ManualMainExecutor>();
    std::shared_ptr<AudioDiscPlayer> player = AudioDiscPlayer::make(
        {main, std::make_shared<PlivonKit::NullAudioDevice>(), std::make_shared<PlivonKit::ManualSerialQueue>("io"),
         std::make_shared<PlivonKit::ManualSerialQueue>("scheduling")});
    // The view model holds the player by reference; members are destroyed in reverse order, so it
    // goes before the player declared above it.
    std::unique_ptr<Plivon::PlayerViewModel> viewModel =
        std::make_unique<Plivon::PlayerViewModel>(*player, settingsStore);
    Plivon::UserSettings settings{settingsStore};

    explicit SamplePlayer(const Plivon::Theme& theme, bool insert = true)
    {
        settings.setTheme(theme);
        // With insert false the player stays empty, as renderBars' no-disc case needs.
        if (insert) {
            Gallery::insertDiscWithoutAudio(*player, sampleDisc());
            // Drains the main executor so that the insertion's reports reach the view model before
            // any view is built.
            main->runUntilIdle();
        }
    }

    /// Plays track `index` (paused when asked) and lets every report arrive.
    void play(int index, bool paused = false)
    {
        // Draining after playTrack lets the view model see the new track and state before the
        // caller draws.
        player->playTrack(index, 1, paused);
        main->runUntilIdle();
    }

    // Feeds the levels straight into the player's level handler; no drain follows.
    void setLevels(double left, double right) { player->onAudioLevelChanged(left, right); }

    void setBuffering(double level, double seconds)
    {
        // Seconds become a timecode in frames at rate: 9 seconds is 396900 frames over 44100.
        player->onBufferingLevelChanged(level, PlivonKit::Timecode(static_cast<int64_t>(seconds * rate), rate));
    }
};

void caption(QPainter& painter, double x, double y, const QString& text)
{
    // Captions are 11-pixel secondary labels, and y is their baseline.
    Gallery::drawLabel(painter, QPointF(x, y), text, Color::Platform::secondaryLabel, 11);
}

/// Draws `widget`, sized `size`, at `origin`.
void drawWidget(QPainter& painter, QWidget& widget, QSize size, QPointF origin, double ratio)
{
    // The widget is resized before renderWidget captures it, so its layout uses `size`.
    widget.resize(size);
    painter.drawImage(origin, Gallery::renderWidget(widget, ratio));
}

/// The whole player view at its smallest size, with the rate strip and the dial shown.
QImage renderWindowBody(const Gallery::Context& context)
{
    // The view spans the full page width and is 780 pixels plus the toolbar height tall.
    const QSize viewSize(static_cast<int>(pageWidth), 780 + Plivon::PlayerView::toolbarHeight);
    // Each theme's section is a 24-pixel caption strip plus the view, and the page stacks three of
    // them.
    const double sectionHeight = 24 + viewSize.height();
    return Gallery::renderPainting(
        QSizeF(pageWidth, sectionHeight * pageThemes.size()), context.ratio, pageBackground, [&](QPainter& painter) {
            double y = 0;
            for (BuiltInTheme builtIn : pageThemes) {
                // A fresh sample for each theme, so no player state carries from one section to
                // the next.
                SamplePlayer sample(builtIn.theme());
                sample.viewModel->setRateControlsEnabled(true);
                sample.viewModel->setAmplifierEnabled(true);
                sample.player->setVolume(0.7f);
                // The New Beat preset's rate, which the caption names.
                sample.player->setPlaybackRate(
                    AudioDiscPlayer::PlaybackRatePreset(AudioDiscPlayer::PlaybackRatePreset::newBeat).rate());
                sample.settings.setDisplayBrightness(0.5);
                // Index 2 is the third track, the one the caption calls track 3.
                sample.play(2);
                sample.setLevels(0.65, 0.85);
                sample.setBuffering(0.6, 9);
                caption(painter, 16, y + 17,
                        QString::fromStdString(builtIn.rawValue()) +
                            ": New Beat rate, volume 0.7, brightness 0.5, track 3 playing, bonus section on");
                y += 24;
                Gallery::NoDiscOpenActions actions;
                Gallery::NoDesktopServices desktop;
                // actions and desktop are declared before the view, so they outlive it when the
                // loop body ends.
                Plivon::PlayerView view(sample.settings, *sample.viewModel, actions, desktop);
                drawWidget(painter, view, viewSize, QPointF(0, y), context.ratio);
                y += viewSize.height();
            }
        });
}

QImage renderBars(const Gallery::Context& context)
{
    struct Case {
        const char* text;
        bool disc;
        bool rateControls;
        bool amplifier;
        float rate;
        double brightness;
        bool waiting = false;
    };
    const std::vector<Case> cases{
        {"no disc, rate controls and amplifier on, rate 1.0, brightness 1.0", false, true, true, 1.0f, 1.0},
        {"disc, rate 3.0, amplifier off, brightness 0.25", true, true, false, 3.0f, 0.25},
        {"disc, rate 0.74 (no preset), neither rate controls nor amplifier", true, false, false, 0.74f, 1.0},
        {"disc, amplifier on, waiting for a file that does not answer (hourglass, bar empty)", true, false, true,
         1.0f, 1.0, true},
    };
    // One case is a 24-pixel caption strip, 88 + 8 for the middle bar and 48 + 16 for the bottom
    // bar, 184 pixels in all, matching how y advances below.
    constexpr double blockHeight = 24 + 88 + 8 + 48 + 16;
    // Four cases per theme under a 24-pixel heading: (24 + 4 × 184) × 3 = 2280 pixels.
    const double height = (24 + cases.size() * blockHeight) * pageThemes.size();
    return Gallery::renderPainting(QSizeF(pageWidth, height), context.ratio, pageBackground, [&](QPainter& painter) {
        double y = 0;
        for (BuiltInTheme builtIn : pageThemes) {
            caption(painter, 16, y + 17, QString::fromStdString(builtIn.rawValue()));
            y += 24;
            for (const Case& item : cases) {
                // item.disc decides whether the sample disc is inserted; the first case leaves the
                // player empty.
                SamplePlayer sample(builtIn.theme(), item.disc);
                sample.viewModel->setRateControlsEnabled(item.rateControls);
                sample.viewModel->setAmplifierEnabled(item.amplifier);
                sample.player->setPlaybackRate(item.rate);
                sample.settings.setDisplayBrightness(item.brightness);
                // Only with a disc is the first track played and given levels and buffering.
                if (item.disc) {
                    sample.play(0);
                    sample.setLevels(1.0, 0.3);
                    sample.setBuffering(1.2, 15); // a report beyond the bar draws a full bar, no more
                }
                // The waiting case overrides the levels and buffering just set, then reports a
                // stalled read of a file, timestamped now.
                if (item.waiting) {
                    sample.setLevels(0, 0); // silence, as while the player waits
                    sample.setBuffering(0.04, 0.6);
                    sample.player->onReadStalled(
                        PlivonKit::AudioBufferEngine::ReadStall{"01.flac", std::chrono::system_clock::now()});
                }
                caption(painter, 32, y + 17, item.text);
                y += 24;
                Plivon::PlayerMiddleBarView middle(sample.settings, *sample.viewModel);
                const int middleHeight = middle.sizeHint().height();
                drawWidget(painter, middle, QSize(static_cast<int>(pageWidth), middleHeight), QPointF(0, y),
                           context.ratio);
                // y advances a fixed 88 + 8 whatever middleHeight is, so every case keeps the same
                // block height.
                y += 88 + 8;
                Plivon::PlayerBottomBarView bottom(*sample.viewModel);
                // The bottom bar is drawn at its own constant height, barHeight.
                drawWidget(painter, bottom, QSize(static_cast<int>(pageWidth), Plivon::PlayerBottomBarView::barHeight),
                           QPointF(0, y), context.ratio);
                y += 48 + 16;
            }
        }
    });
}

/// Track rows in their states, and the bonus header on and off.
QImage renderTrackRows(const Gallery::Context& context)
{
    using Flags = Plivon::TrackView::Flags;
    struct Case {
        const char* text;
        int track;
        Flags flags;
        bool trackHovered;
        bool iconHovered;
    };
    // track is a zero-based index into the view model's rows; 9 and 10 fall in the bonus section
    // that starts at index 9.
    const std::vector<Case> cases{
        {"even row", 0, {false, false, false, false, true}, false, false},
        {"odd row", 1, {false, false, false, false, false}, false, false},
        {"hovered (play symbol, outline)", 2, {false, false, false, false, true}, true, false},
        {"current, playing", 3, {true, false, false, false, false}, false, false},
        {"current, playing, icon hovered", 3, {true, false, false, false, false}, true, true},
        {"current, paused, repeated", 5, {true, false, true, true, true}, false, false},
        {"current, paused, icon hovered", 5, {true, false, true, true, true}, true, true},
        {"bonus", 9, {false, false, false, false, false}, false, false},
        {"bonus, disabled", 10, {false, true, false, false, true}, true, false},
    };
    constexpr double columnWidth = 620;
    constexpr double captionWidth = 200;
    // A row's pitch is the track frame plus a margin above and below it.
    const double rowPitch = Plivon::TrackView::frameHeight() + 2 * Plivon::TrackView::margin;
    // The height is 24 for the theme caption, nine row pitches, two 60-pixel bonus header slots,
    // and 16 at the bottom.
    const double height = 24 + cases.size() * rowPitch + 2 * 60 + 16;
    return Gallery::renderPainting(
        QSizeF(columnWidth * pageThemes.size(), height), context.ratio, pageBackground, [&](QPainter& painter) {
            double x = 0;
            for (BuiltInTheme builtIn : pageThemes) {
                SamplePlayer sample(builtIn.theme());
                // Rows come from the view model of a player with the sample disc inserted;
                // item.track indexes them directly.
                const auto& rows = sample.viewModel->trackRowDataList();
                // The dark background covers the column's full height before any row is drawn over
                // it.
                Plivon::DarkBackgroundAndShadow::paintBackground(painter, QRectF(x, 0, columnWidth, height));
                caption(painter, x + 16, 17, QString::fromStdString(builtIn.rawValue()));
                double y = 24;
                for (const Case& item : cases) {
                    // The baseline sits 4 pixels below the row's middle, so the caption lines up
                    // with the row.
                    caption(painter, x + 16, y + rowPitch / 2 + 4, item.text);
                    Plivon::TrackView row(builtIn.theme(), rows[static_cast<size_t>(item.track)], item.flags, {}, {});
                    // Each row is 620 − 200 = 420 pixels wide and sits to the right of the caption
                    // column.
                    row.resize(static_cast<int>(columnWidth - captionWidth), static_cast<int>(rowPitch));
                    // An enter event at the number cell's centre (icon hovered) or at the text
                    // area's centre (row hovered) is delivered synchronously with sendEvent, so
                    // the row is in its hover state when it is rendered.
                    if (item.trackHovered) {
                        const QPointF at = item.iconHovered ? row.widgetLayout().numberCell.center()
                                                            : row.widgetLayout().textArea.center();
                        QEnterEvent enter(at, at, at);
                        QApplication::sendEvent(&row, &enter);
                    }
                    painter.drawImage(QPointF(x + captionWidth, y), Gallery::renderWidget(row, context.ratio));
                    y += rowPitch;
                }
                // The bonus header with the section enabled, then disabled, each in a 60-pixel
                // slot with its caption at y + 34.
                for (bool disabled : {false, true}) {
                    Plivon::TrackListView::BonusHeader header;
                    header.setContent(builtIn.theme(), QStringLiteral("Bonus Tracks: Rarities"), disabled);
                    header.resize(static_cast<int>(columnWidth - captionWidth), header.sizeHint().height());
                    caption(painter, x + 16, y + 34, disabled ? "bonus header, section off" : "bonus header");
                    painter.drawImage(QPointF(x + captionWidth, y), Gallery::renderWidget(header, context.ratio));
                    y += 60;
                }
                x += columnWidth;
            }
        });
}

// themed is false on all three pages, because each render draws its own three themes from
// pageThemes.
const Gallery::Registration windowBody{{
    .name = "player-window-body",
    .description =
        "the player view with the rate strip and dial, playing a 12-track disc with bonus tracks, three themes",
    .themed = false,
    .render = renderWindowBody,
}};

const Gallery::Registration bars{{
    .name = "player-bars",
    .description = "the middle and bottom bars without a disc, at the rate limits, with parts switched off, and "
                   "waiting for a file",
    .themed = false,
    .render = renderBars,
}};

const Gallery::Registration trackRows{{
    .name = "track-rows",
    .description = "track rows in every state and the bonus header on and off, three themes",
    .themed = false,
    .render = renderTrackRows,
}};

} // namespace
