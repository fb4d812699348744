// The AccurateRip panel in each of its states: idle, the first progress event ("0 of 12"), a failed run, and the
// verdict and tables of each of the six outcomes of a verification of a twelve-track disc.

#include <QCoreApplication>
#include <QLayout>
#include <QPainter>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Plivon/DiscPanels/AccurateRipView.h"
#include "Plivon/Graphics/Color.h"
#include "PlivonKit/Disc/AudioDisc.h"
#include "PlivonKit/Platform/ManualMainExecutor.h"
#include "tools/gallery/Gallery.h"
#include "tools/gallery/GalleryPainting.h"

namespace {

namespace AR = PlivonKit::AccurateRip;
using Plivon::AccurateRipView;
using Plivon::Color;

// Renders one gallery page of nine AccurateRip panels in a three-column grid. Each panel is a
// fresh one over the same model disc, brought into one state by its tile's prepare function.
// modelDisc supplies the twelve-track disc, result turns per-track lists of matching offsets into
// a verification result, and every repeats one list for all tracks. render builds the result
// variants first. Then, for each tile, it shows the panel offscreen, settles its layouts, captures
// it and draws it under a caption inside a separator-coloured frame.
constexpr int trackCount = 12;
const QSize panelSize(600, 700);

/// A twelve-track disc whose files do not exist: the panel reads nothing of it unless a run starts.
std::shared_ptr<const PlivonKit::AudioDisc> modelDisc()
{
    PlivonKit::AudioDisc::OpenedAudioFiles files;
    files.fileDescription = {PlivonKit::AudioFileType::wave, 16, 2, 44100.0};
    files.processingFormat = {44100.0, 2};
    std::vector<PlivonKit::AudioCue> cues;
    for (int t = 0; t < trackCount; ++t) {
        // Track t lasts (40 + 3t) × 588 × 75 frames, which is 40 + 3t seconds at 44.1 kHz because
        // 588 × 75 = 44100: the first track lasts 40 s and the twelfth 73 s.
        files.entries.push_back(
            {PlivonKit::Url::fileURL("/nonexistent-plivon-gallery/" + std::to_string(t + 1) + ".wav", false),
             int64_t(40 + 3 * t) * 588 * 75});
        PlivonKit::AudioCue cue;
        cue.index = t;
        cue.trackIndex = t;
        cue.subdivision = 1;
        cue.keyFrame = 0;
        // Each cue starts where the earlier entries end, so the third track (t = 2) starts at (40
        // + 43) × 44100 = 3660300 frames.
        for (int earlier = 0; earlier < t; ++earlier) {
            cue.keyFrame += files.entries[size_t(earlier)].frameLength;
        }
        cues.push_back(cue);
    }
    return std::make_shared<const PlivonKit::AudioDisc>(
        files, 0, cues,
        PlivonKit::AudioDisc::Source::cueSheet(PlivonKit::Url::fileURL("/nonexistent-plivon-gallery/Disc.cue", false)),
        std::nullopt);
}

/// The result of a disc whose track t matched at each offset given for it, with some confidence.
AR::VerifiedDisc result(const std::vector<std::vector<int64_t>>& offsetsByTrack)
{
    AR::VerifiedDisc verified;
    verified.trackCount = trackCount;
    verified.databaseFound = true;
    std::vector<int64_t> offsets;
    for (int t = 0; t < trackCount; ++t) {
        // The signature pair depends only on t, so every call yields the same canonical
        // signatures; render relies on this to give the absent result the same signatures as the
        // others.
        verified.canonicalSignatures.push_back({0x1F2E3D4Cu * uint32_t(t + 1), 0x5A6B7C8Du ^ uint32_t(t * 0x01010101)});
        // Collects each offset that appears for any track exactly once, however many tracks list
        // it.
        for (int64_t offset : offsetsByTrack[size_t(t)]) {
            if (std::find(offsets.begin(), offsets.end(), offset) == offsets.end()) {
                offsets.push_back(offset);
            }
        }
    }
    // Matches are listed by ascending offset, so the first verified tile's track-1 offsets {0,
    // -12, 6, 30} come out as -12, 0, 6, 30.
    std::sort(offsets.begin(), offsets.end());
    // Every collected offset came from at least one track, so no match is pushed without track
    // matches.
    for (int64_t offset : offsets) {
        AR::OffsetMatch match{offset, {}};
        for (int t = 0; t < trackCount; ++t) {
            const auto& mine = offsetsByTrack[size_t(t)];
            if (std::find(mine.begin(), mine.end(), offset) == mine.end()) {
                continue;
            }
            // Only offset 0 reports the track's canonical signature; other offsets report a
            // different pair whose second value is 0.
            const AR::Signature signature =
                offset == 0 ? verified.canonicalSignatures[size_t(t)] : AR::Signature{0x00C0FFEEu + uint32_t(t * 255), 0};
            // At offset 0, track 7 (t = 6) gets confidence {1 + 6 % 5, 6 % 3} = {2, 0}; at any
            // other offset it gets {6 % 2 + 1, 0} = {1, 0}.
            const AR::Confidence confidence =
                offset == 0 ? AR::Confidence{int64_t(1 + t % 5), int64_t(t % 3)} : AR::Confidence{int64_t(t % 2 + 1), 0};
            match.trackMatches.push_back({t, signature, confidence});
        }
        verified.matches.push_back(match);
    }
    return verified;
}

// every({}) gives twelve empty lists, for which result produces signatures but no matches.
std::vector<std::vector<int64_t>> every(std::vector<int64_t> offsets)
{
    return std::vector<std::vector<int64_t>>(trackCount, offsets);
}

// The caption is drawn above the tile, and prepare brings a newly built, shown panel into the
// tile's state.
struct Tile {
    const char* caption;
    std::function<void(AccurateRipView&)> prepare;
};

QImage render(const Gallery::Context& context)
{
    // Posted events of the progress tile's run are never delivered: the run's thread fails on the missing files and
    // the panel keeps showing its first event.
    auto executor = std::make_shared<PlivonKit::ManualMainExecutor>();
    const auto disc = modelDisc();
    // absent carries the signatures and no matches, with databaseFound left as
    // default-constructed; the noMatches tile copies it and sets databaseFound to true.
    AR::VerifiedDisc absent;
    absent.trackCount = trackCount;
    absent.canonicalSignatures = result(every({})).canonicalSignatures;
    // Tracks 3 and 7 have no matching offset, and all the others match at 0.
    auto missing = every({0});
    missing[2].clear();
    missing[6].clear();
    auto partial = every({0});
    // Tracks 9 to 12 match only at +6, and the first eight only at 0.
    for (int t = 8; t < trackCount; ++t) {
        partial[size_t(t)] = {6};
    }
    const std::vector<Tile> tiles{
        {"idle", [](AccurateRipView&) {}},
        {"running: first event",
         [](AccurateRipView& panel) {
             panel.startVerification();
             panel.applyProgress(AR::VerifyProgress::computingChecksums(0, trackCount));
         }},
        {"failed", [](AccurateRipView& panel) { panel.applyFailure("httpError: 503"); }},
        {"accuratelyRipped (alternatives -12, +6, +30)",
         [&](AccurateRipView& panel) {
             // Every track matches at 0 and +6, except two: track 1 also matches at -12 and +30,
             // and track 4 matches at 0 and +30 only.
             auto offsets = every({0, 6});
             offsets[0] = {0, -12, 6, 30};
             offsets[3] = {0, 30};
             panel.applyVerification(result(offsets));
         }},
        {"accuratelyRippedWithOffset(6), Signature shown",
         [&](AccurateRipView& panel) {
             panel.applyVerification(result(every({6})));
             panel.setAltARData(AccurateRipView::ARData::signature);
         }},
        {"someTracksMissing", [&](AccurateRipView& panel) { panel.applyVerification(result(missing)); }},
        {"notInDatabase", [&](AccurateRipView& panel) { panel.applyVerification(absent); }},
        {"noMatches",
         [&](AccurateRipView& panel) {
             AR::VerifiedDisc none = absent;
             none.databaseFound = true;
             panel.applyVerification(none);
         }},
        {"partialMatch", [&](AccurateRipView& panel) { panel.applyVerification(result(partial)); }},
    };

    const int columns = 3;
    const int captionHeight = 24;
    // Nine tiles give (9 + 2) / 3 = 3 rows, so the page is 1800 by 3 × 724 = 2172 logical pixels.
    const QSizeF size(columns * panelSize.width(), ((int(tiles.size()) + columns - 1) / columns) *
                                                       (panelSize.height() + captionHeight));
    const QColor background = Color::Platform::windowBackground.toQColor();
    return Gallery::renderPainting(size, context.ratio, background, [&](QPainter& painter) {
        for (size_t i = 0; i < tiles.size(); ++i) {
            // A new panel per tile, so no state of one tile carries into the next.
            AccurateRipView panel(disc, context.theme, {executor, {}, 1});
            panel.resize(panelSize);
            // Shown (off screen), so that its scroll areas get their sizes and decide on their scroll bars.
            panel.setAttribute(Qt::WA_DontShowOnScreen);
            panel.show();
            tiles[i].prepare(panel);
            panel.ensurePolished();
            // Activating every layout and then delivering pending layout requests, four times
            // over, lets size changes in nested layouts propagate before the capture.
            for (int pass = 0; pass < 4; ++pass) {
                for (QLayout* layout : panel.findChildren<QLayout*>()) {
                    layout->activate();
                }
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            }
            // Tile 4 (counting from 0) lands in column 1, row 1, at (600, 724).
            const QPointF origin((int(i) % columns) * panelSize.width(),
                                 (int(i) / columns) * (panelSize.height() + captionHeight));
            Gallery::drawLabel(painter, origin + QPointF(8, 16), QString::fromUtf8(tiles[i].caption),
                               Color::Platform::secondaryLabel, 11, true);
            const QImage image = Gallery::renderWidget(panel, context.ratio);
            painter.drawImage(QRectF(origin + QPointF(0, captionHeight), QSizeF(panelSize)), image);
            painter.setPen(Color::Platform::separator.toQColor());
            painter.drawRect(QRectF(origin + QPointF(0, captionHeight), QSizeF(panelSize)));
        }
    });
}

const Gallery::Registration registration{{
    .name = "accuraterip-panel",
    .description = "the AccurateRip panel idle, at its first progress event, failed, and with each of the six verdicts",
    .themed = false,
    .render = render,
}};

} // namespace
