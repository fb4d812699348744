#pragma once
// The disc navigator's bar for one loaded disc: one marker per cue of the shown section (a tick and the track number
// where a track starts, a dot and a lower-case Roman numeral at every further index point, nothing for a pregap), a
// progress fill and a cursor handle at the play position, and the title of the segment under the pointer.
//
// One object owns the marker list, the pointer state and the geometry: it paints itself and answers the inverse
// (which segment or handle lies under a point, which fraction of the section a point stands for), so painting,
// pointer handling and tests all read the same layout. The widget around it (DiscNavigatorView) only forwards events
// in the content's own coordinates: x = 0 at the bar's left end, x = w at its right end, y = 0 at the top of the
// 44-point content, whose bottom 40 points are the bar area (the bar's centre line at y = 24) and whose top 14 points
// are the title row. Labels reach 8 points below the content and glows beyond it; the owner leaves room for both.
//
// Lifecycle: made for one disc (a new disc gets a new content, so every pointer state starts afresh); `setInputs`
// passes the section and the bonus setting and rebuilds the markers when their key changes; `setProgress` only moves
// the fill, the outline's corners and the handle. A press on the handle starts a drag that slides the player; a click
// on a segment plays its cue (through the callbacks). While a drag runs, pointing at segments or the handle changes
// nothing. Main thread only.

#include <QMarginsF>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "PlivonKit/Disc/AudioCue.h"
#include "PlivonKit/Disc/AudioDisc.h"
#include "PlivonKit/Platform/Uuid.h"
#include "Plivon/Themes/Theme.h"

class QFont;
class QPainter;

namespace Plivon {

class DiscNavigatorContent {
public:
    using ReleaseSection = PlivonKit::AudioDisc::ReleaseSection;

    struct Marker {
        enum class Style {
            primary,   ///< a track's index-1 cue: a tick and the track number
            secondary, ///< a further index point: a dot and a lower-case Roman numeral
            hidden,    ///< a pregap: neither glyph nor label
        };

        /// A new random identifier at every build of the list.
        PlivonKit::Uuid id;
        /// The marker's cue's position in `cachedCues()`.
        int64_t tag = 0;
        /// The track number or the Roman numeral; absent for a pregap.
        std::optional<QString> label;
        /// The segment's hover title.
        std::optional<QString> title;
        /// Start and length of the segment as fractions of the shown section, as the disc model gives them.
        double normalizedPosition = 0;
        double normalizedLength = 0;
        Style style = Style::primary;

        /// Start and end as drawn and hit: within 0…1 (non-finite values count as 0).
        double drawnStart() const;
        double drawnEnd() const;
    };

    /// What the marker list depends on.
    struct MarkersKey {
        PlivonKit::Uuid discID;
        ReleaseSection section = ReleaseSection::all;
        bool bonusTracksDisabled = false;
        bool operator==(const MarkersKey&) const = default;
    };

    /// Corner radii of the hover highlight.
    struct Radii {
        double topLeft = 2;
        double topRight = 2;
        double bottomRight = 2;
        double bottomLeft = 2;
        bool operator==(const Radii&) const = default;
    };

    /// A label as drawn: the marker it belongs to and the box its text is drawn in (content coordinates).
    struct PlacedLabel {
        size_t index = 0;
        QRectF box;
        bool operator==(const PlacedLabel&) const = default;
    };

    /// What lies under the pointer, topmost first: the handle over every segment, later segments over earlier ones.
    struct HoverTarget {
        enum class Kind { none, handle, segment };
        Kind kind = Kind::none;
        /// The marker's position in `markers()` for a segment.
        size_t index = 0;
        bool operator==(const HoverTarget&) const = default;
    };

    // Layout, in points.
    static constexpr double contentHeight = 44;
    static constexpr double titleRowHeight = 14;
    static constexpr double barAreaTop = 4;
    static constexpr double barAreaHeight = 40;
    static constexpr double barCentreY = barAreaTop + barAreaHeight / 2;
    static constexpr double barHeight = 8;
    static constexpr double segmentRegionHeight = 18;
    static constexpr double highlightHeight = 4;
    static constexpr double handleWidth = 3.5;
    static constexpr double handleHeight = 18;
    static constexpr double handlePadding = 4;
    /// No glyph is drawn closer than this to the bar's left end.
    static constexpr double glyphMinimumX = 2;
    /// The label row: from 4 to 28 points below the bar's centre line, so 8 points below the content.
    static constexpr double labelRowTop = barCentreY + barHeight / 2;
    static constexpr double labelRowHeight = 24;
    static constexpr double bonusOpacity = 0.32;
    /// The least room between two labels' boxes, so that neighbouring numbers never read as one.
    static constexpr double labelSpacing = 3;

    // MARK: The marker model, pure functions of the disc.

    /// The cues the bar shows: every cue for `all`; for `original` the cues before the first bonus cue and for
    /// `bonus` the cues from it on, whenever the disc has a bonus section (otherwise `original` shows every cue and
    /// `bonus` none). Copies, in disc order.
    static std::vector<PlivonKit::AudioCue> sectionCues(const PlivonKit::AudioDisc& disc, ReleaseSection section);
    /// "3. Title (4:05)"; for an index point of a track with chapters "3. Title: ii. Chapter (1:02)", or
    /// "3. Title: chapter ii. (1:02)" when the track's metadata names no title at the point's position in the track
    /// (its pregap counts). "" for a cue whose track the disc does not have; "N/A" for a length it cannot give.
    static QString segmentTitle(const PlivonKit::AudioDisc& disc, const PlivonKit::AudioCue& cue);
    /// One marker per cue of `cues` (the section's cues), tagged with its position there.
    static std::vector<Marker> makeMarkers(const PlivonKit::AudioDisc& disc, ReleaseSection section,
                                           bool bonusTracksDisabled, const std::vector<PlivonKit::AudioCue>& cues);
    /// A fraction as drawn: non-finite values are 0, others are held within 0…1.
    static double drawnFraction(double fraction);

    // MARK: Life.

    /// Content for one disc, which it keeps alive; the markers are built for the given section and setting.
    DiscNavigatorContent(std::shared_ptr<const PlivonKit::AudioDisc> disc, Theme theme, ReleaseSection section,
                         bool bonusTracksDisabled);

    const PlivonKit::AudioDisc& disc() const { return *disc_; }
    const Theme& theme() const { return theme_; }
    /// A new theme keeps the markers: only their colours change.
    void setTheme(Theme theme);
    ReleaseSection section() const { return section_; }
    bool bonusTracksDisabled() const { return bonusTracksDisabled_; }
    /// Rebuilds the markers when the key (disc, section, bonus setting) differs from the last build's.
    void setInputs(ReleaseSection section, bool bonusTracksDisabled);
    /// The play position as a fraction of the section; drawn within 0…1 (non-finite as 0).
    double progress() const { return progress_; }
    void setProgress(double progress);

    const std::vector<Marker>& markers() const { return markers_; }
    const std::vector<PlivonKit::AudioCue>& cachedCues() const { return cachedCues_; }
    const std::optional<MarkersKey>& lastMarkersKey() const { return lastMarkersKey_; }
    /// How many times the markers were built (a new theme or position never builds them).
    int markerBuildCount() const { return markerBuildCount_; }

    // Callbacks (the owner wires them to the player).
    /// The handle was dragged to this fraction of the bar (0…1).
    std::function<void(double fraction)> onDragChanged;
    std::function<void()> onDragEnded;
    /// A segment was clicked: the track index and subdivision of its cue.
    std::function<void(int64_t trackIndex, int64_t subdivision)> onMarkerTap;

    // MARK: Pointer state.

    bool isDragging() const { return isDragging_; }
    bool isHovered() const { return isHovered_; }
    const QString& hoveredTitle() const { return hoveredTitle_; }
    double hoveredRectangleOffset() const { return hoveredRectangleOffset_; }
    double hoveredRectangleWidth() const { return hoveredRectangleWidth_; }
    const Radii& hoveredRectangleRadii() const { return hoveredRectangleRadii_; }
    /// The pointer image the content asks for.
    Qt::CursorShape cursorShape() const { return cursorShape_; }

    // MARK: Geometry of a bar `w` points wide (content coordinates, see above).

    /// Whether the bar reacts to the pointer at all (not in the bonus presentation).
    bool isInteractive() const { return section_ != ReleaseSection::bonus; }
    QRectF segmentRegion(const Marker& marker, double w) const;
    QRectF handleHitArea(double w) const;
    QRectF handleRect(double w) const;
    /// The outline's left and right corner radii: square at an end the progress has (almost) reached.
    std::pair<double, double> outlineRadii(double w) const;
    /// The topmost thing under a point.
    HoverTarget targetAt(QPointF point, double w) const;
    /// The fraction of the bar a horizontal position stands for, within 0…1; absent for a bar without width.
    static std::optional<double> fractionAt(double x, double w);
    /// The box of a marker's label on a bar `w` points wide: its text's advance and line height, centred under the
    /// marker in the label row; empty for a marker without a label.
    static QRectF labelBox(const Marker& marker, double w);
    /// The index-1 marker of the track whose segment holds the progress (the current track); absent when the shown
    /// section has none.
    std::optional<size_t> currentLabelMarker() const;
    /// The labels drawn on a bar `w` points wide, so that none meets another: the current track's label first, then
    /// the first and the last track's, then the other track numbers from left to right, then the index points'
    /// numerals; a label whose box would come closer than `labelSpacing` to a box already placed is left out.
    std::vector<PlacedLabel> placedLabels(double w) const;
    /// Where a marker's hover title starts: under its label, else ending at the bar's right end, else at the marker.
    double hoverTitleOffset(const Marker& marker, double w) const;

    // MARK: Handlers, in the order pointer events call them.

    /// The pointer entered (`inside`) or left marker `index`'s segment region.
    void handleSegmentHover(bool inside, size_t index, double w);
    /// A single click on marker `index`'s segment region.
    void handleMarkerTap(size_t index);
    void handleCursorHover(bool inside);
    /// The drag on the handle moved to `x`; ignored on a bar without width.
    void handleDragChanged(double x, double w);
    void handleDragEnded();

    /// The pointer moved to `point` (no button held, or a button held outside a drag): leave and enter events for
    /// the change of what lies under it.
    void pointerMoved(QPointF point, double w);
    /// The pointer left the view.
    void pointerLeft(double w);
    /// A press of the primary button: on the handle it starts a drag at once; on a segment it arms a click.
    void pointerPressed(QPointF point, double w);
    /// The pointer moved with the primary button held.
    void pointerDragged(QPointF point, double w);
    /// The primary button was released: ends a drag, or clicks the segment the press armed when still over it.
    void pointerReleased(QPointF point, double w);

    // MARK: Painting.

    /// Paints the content for a bar `w` points wide in content coordinates. Unchanged layers come from the shared
    /// effect cache; a new position only moves the fill, the outline's corners and the handle.
    void paint(QPainter& painter, double w) const;
    /// How far painting reaches beyond the 44-point content on each side (glows and labels).
    QMarginsF paintMargins() const;
    /// What a move of the progress from `before` to the current one changes: the stretch between the fill's two ends
    /// with the handle and the glow around them, the bar's ends when their corners change, and the labels when the
    /// current track changes.
    QRectF progressChangeRect(double before, double w) const;

    static QFont titleFont();
    static QFont labelFont(Marker::Style style);

private:
    static std::pair<double, double> outlineRadiiAt(double progress, double w, ReleaseSection section);
    std::optional<size_t> currentLabelMarkerAt(double progress) const;
    void rebuildMarkers(const MarkersKey& key);
    void applyHover(const HoverTarget& target, bool inside, double w);
    void paintTitle(QPainter& painter, double w) const;
    void paintOutline(QPainter& painter, double w) const;
    void paintProgressFill(QPainter& painter, double w) const;
    void paintHighlight(QPainter& painter, double w) const;
    void paintMarkers(QPainter& painter, double w) const;
    void paintHandle(QPainter& painter, double w) const;

    std::shared_ptr<const PlivonKit::AudioDisc> disc_;
    Theme theme_;
    ReleaseSection section_;
    bool bonusTracksDisabled_;
    double progress_ = 0;

    std::vector<Marker> markers_;
    std::vector<PlivonKit::AudioCue> cachedCues_;
    std::optional<MarkersKey> lastMarkersKey_;
    int markerBuildCount_ = 0;

    bool isDragging_ = false;
    bool isHovered_ = true;
    QString hoveredTitle_ = QStringLiteral(" ");
    double hoveredTitleOffset_ = 0;
    double hoveredRectangleOffset_ = 0;
    double hoveredRectangleWidth_ = 0;
    Radii hoveredRectangleRadii_;
    Qt::CursorShape cursorShape_ = Qt::ArrowCursor;

    HoverTarget hoverTarget_;
    /// The press went to the handle: moves and the release belong to the drag.
    bool handlePressed_ = false;
    /// The segment a press landed on; a release over it clicks it.
    std::optional<size_t> pressedSegment_;
};

} // namespace Plivon
