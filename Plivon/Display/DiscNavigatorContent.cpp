/*
 * Holds the state and pointer logic of the disc navigator bar, apart from painting. The
 * constructor and setInputs build markers_ from the cues of the chosen release section, keeping
 * cachedCues_ parallel so marker i belongs to cue i. A MarkersKey of disc id, section and bonus
 * flag skips rebuilds when nothing has changed. The geometry methods map each marker's normalized
 * start and length to x at a bar width w, and targetAt finds the handle or segment under a point.
 * The pointer methods pass press, drag, hover and release through these targets into cursor and
 * hover-title state and the onMarkerTap, onDragChanged and onDragEnded callbacks.
 */
#include "Plivon/Display/DiscNavigatorContent.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>

#include <algorithm>
#include <cctype>
#include <cmath>

#include "PlivonKit/ValueTypes/IntegerUtilities.h"
#include "PlivonKit/ValueTypes/Timecode.h"
#include "PlivonKit/ValueTypes/TimecodeFormat.h"

namespace Plivon {

using PlivonKit::AudioCue;
using PlivonKit::AudioDisc;

namespace {

using TrackLengthMode = AudioDisc::TrackLengthMode;

QString lowerCaseRomanNumeral(int64_t value)
{
    // The unsigned char cast keeps std::tolower defined for every byte value.
    std::string numeral = PlivonKit::romanNumeral(value);
    for (char& character : numeral) {
        character = static_cast<char>(std::tolower(static_cast<unsigned char>(character)));
    }
    return QString::fromStdString(numeral);
}

QString lengthText(const std::optional<PlivonKit::Timecode>& timecode)
{
    return timecode ? QString::fromStdString(timecode->formatted(PlivonKit::TimecodeFormat::Style::cddaPlayer))
                    : QStringLiteral("N/A");
}

/// The track number of a zero-based index, without overflow at the top of the range.
QString trackNumberText(int64_t trackIndex)
{
    // Adding one to INT64_MAX would overflow, so that index shows as itself followed by "+1".
    // Example: index 4 shows "5".
    return trackIndex < INT64_MAX ? QString::number(trackIndex + 1) : QString::number(trackIndex) + "+1";
}

/// Whether a rectangle holds a point, its right and bottom edges excluded, so that adjacent segments share none.
bool contains(const QRectF& rect, QPointF point)
{
    // Half-open bounds: a point on the shared edge of two adjacent segments belongs only to the
    // right-hand one.
    return point.x() >= rect.left() && point.x() < rect.right() && point.y() >= rect.top() && point.y() < rect.bottom();
}

} // namespace

// MARK: - The marker model

double DiscNavigatorContent::drawnFraction(double fraction)
{
    // NaN and infinities draw at 0, and finite values are clamped, so 1.2 becomes 1.
    return std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
}

double DiscNavigatorContent::Marker::drawnStart() const
{
    return drawnFraction(normalizedPosition);
}

double DiscNavigatorContent::Marker::drawnEnd() const
{
    const double start = drawnStart();
    // A NaN, infinite or non-positive length gives an empty marker ending at its start. Example:
    // start 0.9 with length 0.2 ends at 1.0.
    const double length = std::isfinite(normalizedLength) && normalizedLength > 0 ? normalizedLength : 0.0;
    return std::min(1.0, start + length);
}

std::vector<AudioCue> DiscNavigatorContent::sectionCues(const AudioDisc& disc, ReleaseSection section)
{
    const std::vector<AudioCue>& cues = disc.cues();
    if (section == ReleaseSection::all) {
        return cues;
    }
    // The section boundary is the disc model's own, so every cue of `original` lies within the bar.
    const std::optional<int64_t> firstBonus = disc.firstBonusCueIndex();
    // If the disc gives no usable bonus boundary, the whole disc counts as original and the bonus
    // section is empty. A boundary equal to the cue count is accepted and also leaves bonus empty.
    if (!firstBonus || *firstBonus < 0 || *firstBonus > static_cast<int64_t>(cues.size())) {
        return section == ReleaseSection::original ? cues : std::vector<AudioCue>{};
    }
    const auto split = cues.begin() + *firstBonus;
    return section == ReleaseSection::original ? std::vector<AudioCue>(cues.begin(), split)
                                               : std::vector<AudioCue>(split, cues.end());
}

QString DiscNavigatorContent::segmentTitle(const AudioDisc& disc, const AudioCue& cue)
{
    const std::optional<PlivonKit::AudioTrack> track = disc.track(cue.trackIndex);
    if (!track) {
        return QString();
    }
    const QString number = trackNumberText(cue.trackIndex);
    const QString title =
        track->metadata && track->metadata->title ? QString::fromStdString(*track->metadata->title) : QString();

    // Chapter-style titles apply only to index points of tracks with chapters; pregaps and
    // chapterless tracks get the track title with the track's length.
    if (disc.trackHasChapters(cue.trackIndex) && cue.subdivision >= 1) {
        const QString numeral = lowerCaseRomanNumeral(cue.subdivision);
        const QString length = lengthText(disc.cueLengthTimecode(cue.index));
        // Chapter titles are listed by the point's position in its track: after a pregap, index 1 is the second.
        std::optional<std::string> chapter;
        const auto position = std::find(track->cueIndices.begin(), track->cueIndices.end(), cue.index);
        if (track->metadata && position != track->cueIndices.end()) {
            const auto k = static_cast<size_t>(position - track->cueIndices.begin());
            if (k < track->metadata->chaptersTitle.size()) {
                chapter = track->metadata->chaptersTitle[k];
            }
        }
        if (chapter) {
            return number + ". " + title + ": " + numeral + ". " + QString::fromStdString(*chapter) + " (" + length +
                   ")";
        }
        return number + ". " + title + ": chapter " + numeral + ". (" + length + ")";
    }
    const QString length =
        lengthText(disc.trackLengthTimecode(cue.trackIndex, TrackLengthMode::excludingFollowingTrackPregap));
    return number + ". " + title + " (" + length + ")";
}

std::vector<DiscNavigatorContent::Marker> DiscNavigatorContent::makeMarkers(const AudioDisc& disc,
                                                                            ReleaseSection section,
                                                                            bool bonusTracksDisabled,
                                                                            const std::vector<AudioCue>& cues)
{
    const std::optional<int64_t> firstBonus = disc.firstBonusCueIndex();
    std::vector<Marker> markers;
    markers.reserve(cues.size());
    for (size_t i = 0; i < cues.size(); ++i) {
        const AudioCue& cue = cues[i];
        Marker marker;
        // The tag is the cue's position in this section's list, which handleMarkerTap uses to
        // index cachedCues_.
        marker.tag = static_cast<int64_t>(i);
        marker.title = segmentTitle(disc, cue);
        // A pregap marker has no label. It spans its track's start and its length together with
        // the following pregap.
        if (cue.subdivision < 1) {
            marker.style = Marker::Style::hidden;
            marker.normalizedPosition = disc.trackStartProgress(cue.trackIndex, section).value_or(0);
            marker.normalizedLength =
                disc.trackLengthProgress(cue.trackIndex, TrackLengthMode::appendingFollowingTrackPregap, section)
                    .value_or(0);
        } else {
            if (cue.subdivision == 1) {
                marker.style = Marker::Style::primary;
                marker.label = trackNumberText(cue.trackIndex);
            } else {
                marker.style = Marker::Style::secondary;
                marker.label = lowerCaseRomanNumeral(cue.subdivision);
            }
            marker.normalizedPosition = disc.cueStartProgress(cue.index, section).value_or(0);
            if (disc.trackHasChapters(cue.trackIndex)) {
                // A track with chapters gives each index point only its own cue's length.
                marker.normalizedLength = disc.cueLengthProgress(cue.index, section).value_or(0);
            } else {
                // The last track before a disabled bonus section stops where the first bonus track's pregap begins.
                const bool beforeDisabledBonus = bonusTracksDisabled && firstBonus && cue.index == *firstBonus - 1;
                const TrackLengthMode mode = beforeDisabledBonus ? TrackLengthMode::excludingFollowingTrackPregap
                                                                 : TrackLengthMode::appendingFollowingTrackPregap;
                marker.normalizedLength = disc.trackLengthProgress(cue.trackIndex, mode, section).value_or(0);
            }
        }
        markers.push_back(std::move(marker));
    }
    return markers;
}

// MARK: - Life

DiscNavigatorContent::DiscNavigatorContent(std::shared_ptr<const AudioDisc> disc, Theme theme, ReleaseSection section,
                                           bool bonusTracksDisabled)
    : disc_(std::move(disc)), theme_(std::move(theme)), section_(section), bonusTracksDisabled_(bonusTracksDisabled)
{
    // Markers are built at once, so lastMarkersKey_ holds a key before setInputs first compares
    // against it.
    rebuildMarkers(MarkersKey{disc_->id(), section_, bonusTracksDisabled_});
}

void DiscNavigatorContent::setTheme(Theme theme)
{
    theme_ = std::move(theme);
}

void DiscNavigatorContent::setInputs(ReleaseSection section, bool bonusTracksDisabled)
{
    section_ = section;
    bonusTracksDisabled_ = bonusTracksDisabled;
    const MarkersKey key{disc_->id(), section, bonusTracksDisabled};
    // Section and flag are stored even when unchanged, but the markers are rebuilt only when the
    // key differs.
    if (lastMarkersKey_ != key) {
        rebuildMarkers(key);
    }
}

void DiscNavigatorContent::setProgress(double progress)
{
    progress_ = drawnFraction(progress);
}

void DiscNavigatorContent::rebuildMarkers(const MarkersKey& key)
{
    // markers_ is built from cachedCues_ itself, which keeps the two lists the same length and
    // order.
    cachedCues_ = sectionCues(*disc_, key.section);
    markers_ = makeMarkers(*disc_, key.section, key.bonusTracksDisabled, cachedCues_);
    lastMarkersKey_ = key;
    ++markerBuildCount_;
    // Indexes into the old list mean nothing now; the next pointer event finds its target afresh.
    hoverTarget_ = {};
    pressedSegment_.reset();
}

// MARK: - Geometry

QRectF DiscNavigatorContent::segmentRegion(const Marker& marker, double w) const
{
    const double start = marker.drawnStart() * w;
    const double end = marker.drawnEnd() * w;
    // Every segment region has the same fixed height around barCentreY, and its width never goes
    // below zero.
    return QRectF(start, barCentreY - segmentRegionHeight / 2, std::max(0.0, end - start), segmentRegionHeight);
}

QRectF DiscNavigatorContent::handleHitArea(double w) const
{
    const double width = handleWidth + 2 * handlePadding;
    // The hit area is wider than the drawn handle by handlePadding on each side, so the handle is
    // easier to grab.
    return QRectF(progress_ * w - width / 2, barCentreY - handleHeight / 2, width, handleHeight);
}

QRectF DiscNavigatorContent::handleRect(double w) const
{
    return QRectF(progress_ * w - handleWidth / 2, barCentreY - handleHeight / 2, handleWidth, handleHeight);
}

std::pair<double, double> DiscNavigatorContent::outlineRadii(double w) const
{
    return outlineRadiiAt(progress_, w, section_);
}

std::pair<double, double> DiscNavigatorContent::outlineRadiiAt(double progress, double w, ReleaseSection section)
{
    if (section == ReleaseSection::bonus) {
        return {4, 4};
    }
    // A corner is squared off when the handle is within 1.75 px of that end. Example: w 400 and
    // progress 0.002 put it 0.8 px from the left, giving a left radius of 0. The bonus section
    // always keeps both corners rounded.
    return {progress * w < 1.75 ? 0 : 4, (1 - progress) * w < 1.75 ? 0 : 4};
}

DiscNavigatorContent::HoverTarget DiscNavigatorContent::targetAt(QPointF point, double w) const
{
    // The negated test also rejects a NaN width.
    if (!isInteractive() || !(w > 0) || !std::isfinite(w)) {
        return {};
    }
    // The handle is tested before the segments, so it wins where it overlaps them.
    if (contains(handleHitArea(w), point)) {
        return {HoverTarget::Kind::handle, 0};
    }
    // Markers are scanned from last to first, so where regions overlap the later marker wins,
    // including over a hidden pregap marker's span.
    for (size_t i = markers_.size(); i-- > 0;) {
        if (contains(segmentRegion(markers_[i], w), point)) {
            return {HoverTarget::Kind::segment, i};
        }
    }
    return {};
}

std::optional<double> DiscNavigatorContent::fractionAt(double x, double w)
{
    if (!(w > 0) || !std::isfinite(w)) {
        return std::nullopt;
    }
    if (!std::isfinite(x)) {
        return 0.0;
    }
    // Example: x 150 on a bar 300 wide gives 0.5; x of -10 gives 0.
    return std::clamp(x, 0.0, w) / w;
}

QFont DiscNavigatorContent::titleFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(13);
    font.setWeight(QFont::DemiBold);
    return font;
}

QFont DiscNavigatorContent::labelFont(Marker::Style style)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    if (style == Marker::Style::primary) {
        font.setPixelSize(12);
        font.setWeight(QFont::Bold);
    } else {
        font.setPixelSize(11);
        font.setWeight(QFont::Light);
    }
    return font;
}

QRectF DiscNavigatorContent::labelBox(const Marker& marker, double w)
{
    // Hidden and unlabelled markers get an empty box, which placedLabels skips.
    if (!marker.label || marker.label->isEmpty() || marker.style == Marker::Style::hidden) {
        return {};
    }
    const QFontMetricsF metrics(labelFont(marker.style));
    const double width = metrics.horizontalAdvance(*marker.label);
    const double height = metrics.height();
    // The label is centred horizontally on the marker's start and vertically in the label row.
    return QRectF(marker.drawnStart() * w - width / 2, labelRowTop + (labelRowHeight - height) / 2, width, height);
}

std::optional<size_t> DiscNavigatorContent::currentLabelMarker() const
{
    return currentLabelMarkerAt(progress_);
}

std::optional<size_t> DiscNavigatorContent::currentLabelMarkerAt(double progress) const
{
    // The segment the position lies in is that of the last marker starting at or before it; before the first
    // marker (a lead-in), the first track's.
    if (markers_.empty()) {
        return std::nullopt;
    }
    // Progress before every marker falls back to the first cue's track.
    int64_t track = cachedCues_.front().trackIndex;
    for (size_t i = 0; i < markers_.size(); ++i) {
        if (markers_[i].drawnStart() <= progress) {
            track = cachedCues_[i].trackIndex;
        }
    }
    // The segment found is then shown by its track's index 01 marker; a track with no primary
    // marker in this section gives none.
    for (size_t i = 0; i < markers_.size(); ++i) {
        if (markers_[i].style == Marker::Style::primary && cachedCues_[i].trackIndex == track) {
            return i;
        }
    }
    return std::nullopt;
}

std::vector<DiscNavigatorContent::PlacedLabel> DiscNavigatorContent::placedLabels(double w) const
{
    std::vector<size_t> order;
    const auto add = [&](std::optional<size_t> index) {
        if (index && std::find(order.begin(), order.end(), *index) == order.end()) {
            order.push_back(*index);
        }
    };
    // Labels are tried by priority: the current track, then the first and last primaries, then the
    // other primaries, then secondaries. add drops any repeat.
    add(currentLabelMarker());
    std::optional<size_t> first;
    std::optional<size_t> last;
    for (size_t i = 0; i < markers_.size(); ++i) {
        if (markers_[i].style == Marker::Style::primary) {
            first = first ? first : i;
            last = i;
        }
    }
    add(first);
    add(last);
    for (const Marker::Style style : {Marker::Style::primary, Marker::Style::secondary}) {
        for (size_t i = 0; i < markers_.size(); ++i) {
            if (markers_[i].style == style) {
                add(i);
            }
        }
    }

    std::vector<PlacedLabel> placed;
    for (const size_t index : order) {
        const QRectF box = labelBox(markers_[index], w);
        if (box.isEmpty()) {
            continue;
        }
        // Placement is greedy: a label whose box, widened by labelSpacing on each side, overlaps
        // one already placed is dropped, so earlier entries in the order win.
        const QRectF reach = box.adjusted(-labelSpacing, 0, labelSpacing, 0);
        const bool meets = std::any_of(placed.begin(), placed.end(), [&](const PlacedLabel& other) {
            return reach.left() < other.box.right() && other.box.left() < reach.right();
        });
        if (!meets) {
            placed.push_back({index, box});
        }
    }
    return placed;
}

double DiscNavigatorContent::hoverTitleOffset(const Marker& marker, double w) const
{
    const QFontMetricsF metrics(titleFont());
    const double labelWidth = metrics.horizontalAdvance(marker.label.value_or(QString()));
    const double titleWidth = metrics.horizontalAdvance(marker.title.value_or(QString()));
    const double x = marker.drawnStart() * w;
    // There are three cases. If the title fits up to the right edge, it starts at the label's
    // left. Otherwise it is aligned to end at w if room allows. Failing that, it starts at the
    // marker. Example: w 300, x 250, label 10 and title 100 fail the first test, so the offset is
    // 300 − 100 = 200.
    if (titleWidth <= w - x + labelWidth / 2) {
        return x - labelWidth / 2;
    }
    if (w - titleWidth - labelWidth / 2 > 0) {
        return w - titleWidth;
    }
    return x;
}

// MARK: - Handlers

void DiscNavigatorContent::handleSegmentHover(bool inside, size_t index, double w)
{
    // Hover changes are ignored while dragging, so the drag keeps its cursor and title.
    if (isDragging_ || index >= markers_.size()) {
        return;
    }
    const Marker& marker = markers_[index];
    isHovered_ = inside;
    // Leaving a segment, or hovering one without a title, sets a single space rather than an empty
    // string.
    hoveredTitle_ = inside ? marker.title.value_or(QStringLiteral(" ")) : QStringLiteral(" ");
    hoveredTitleOffset_ = inside ? hoverTitleOffset(marker, w) : 0;
    const double start = marker.drawnStart() * w;
    if (inside) {
        // The highlight is inset 2 px on each side. Example: a segment starting at 100 px and 50
        // px long gives offset 102 and width 46.
        hoveredRectangleOffset_ = start + 2;
        hoveredRectangleWidth_ = std::max(0.0, (marker.drawnEnd() - marker.drawnStart()) * w - 4);
    } else {
        hoveredRectangleOffset_ = 0;
        hoveredRectangleWidth_ = 0;
    }
    // The left corners are rounded for the first marker or one starting within 2 px of the bar's
    // start, and the right corners only for the last marker.
    const double left = index == 0 || start <= 2 ? 2 : 0;
    const double right = index + 1 == markers_.size() ? 2 : 0;
    hoveredRectangleRadii_ = Radii{left, right, right, left};
    cursorShape_ = inside ? Qt::PointingHandCursor : Qt::ArrowCursor;
}

void DiscNavigatorContent::handleMarkerTap(size_t index)
{
    if (index >= markers_.size()) {
        return;
    }
    const int64_t tag = markers_[index].tag;
    // The tag is checked against cachedCues_ before use.
    if (tag < 0 || tag >= static_cast<int64_t>(cachedCues_.size())) {
        return;
    }
    const AudioCue& cue = cachedCues_[static_cast<size_t>(tag)];
    if (onMarkerTap) {
        onMarkerTap(cue.trackIndex, cue.subdivision);
    }
}

void DiscNavigatorContent::handleCursorHover(bool inside)
{
    if (isDragging_) {
        return;
    }
    cursorShape_ = inside ? Qt::OpenHandCursor : Qt::ArrowCursor;
}

void DiscNavigatorContent::handleDragChanged(double x, double w)
{
    // A bar without width maps no point to a fraction.
    const std::optional<double> fraction = fractionAt(x, w);
    // The dragging state and cursor change only when the point maps to a fraction.
    if (!fraction) {
        return;
    }
    isDragging_ = true;
    cursorShape_ = Qt::ClosedHandCursor;
    if (onDragChanged) {
        onDragChanged(*fraction);
    }
}

void DiscNavigatorContent::handleDragEnded()
{
    // A release that started no drag sends no onDragEnded.
    if (!isDragging_) {
        return;
    }
    isDragging_ = false;
    cursorShape_ = Qt::OpenHandCursor;
    if (onDragEnded) {
        onDragEnded();
    }
}

void DiscNavigatorContent::applyHover(const HoverTarget& target, bool inside, double w)
{
    switch (target.kind) {
    case HoverTarget::Kind::none: break;
    case HoverTarget::Kind::handle: handleCursorHover(inside); break;
    case HoverTarget::Kind::segment: handleSegmentHover(inside, target.index, w); break;
    }
}

void DiscNavigatorContent::pointerMoved(QPointF point, double w)
{
    const HoverTarget target = targetAt(point, w);
    if (target == hoverTarget_) {
        return;
    }
    // Leave first, so that the region entered decides what is shown.
    const HoverTarget previous = hoverTarget_;
    hoverTarget_ = target;
    applyHover(previous, false, w);
    applyHover(target, true, w);
}

void DiscNavigatorContent::pointerLeft(double w)
{
    const HoverTarget previous = hoverTarget_;
    hoverTarget_ = {};
    applyHover(previous, false, w);
}

void DiscNavigatorContent::pointerPressed(QPointF point, double w)
{
    // The press first updates hover, so the target pressed is also the one shown as hovered.
    pointerMoved(point, w);
    const HoverTarget target = targetAt(point, w);
    switch (target.kind) {
    case HoverTarget::Kind::none: break;
    case HoverTarget::Kind::handle:
        handlePressed_ = true;
        // A press on the handle reports its position at once, as the first drag change.
        handleDragChanged(point.x(), w);
        break;
    case HoverTarget::Kind::segment: pressedSegment_ = target.index; break;
    }
}

void DiscNavigatorContent::pointerDragged(QPointF point, double w)
{
    pointerMoved(point, w);
    if (handlePressed_) {
        handleDragChanged(point.x(), w);
    }
}

void DiscNavigatorContent::pointerReleased(QPointF point, double w)
{
    // A handle press always ends as a drag, wherever the pointer is released.
    if (handlePressed_) {
        handlePressed_ = false;
        handleDragEnded();
        return;
    }
    const std::optional<size_t> pressed = pressedSegment_;
    pressedSegment_.reset();
    const HoverTarget target = targetAt(point, w);
    // A tap fires only when the release lands on the same segment that was pressed.
    if (pressed && target.kind == HoverTarget::Kind::segment && target.index == *pressed) {
        handleMarkerTap(*pressed);
    }
}

} // namespace Plivon
