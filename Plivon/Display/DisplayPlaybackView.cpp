/*
 * Draws the playback panel's four rows of lamps, digits and labels from a Content snapshot of the
 * view model, and turns taps on them into commands. contentOf reads the model; geometryFor lays
 * out each item's frame and hit area inside contentRect, and paintEvent draws from the stored
 * geometry and snapshot. Every model signal runs refresh, which repaints only the changed cells,
 * enlarged by the glow's reach. A change of digit size instead changes the size hint and the whole
 * layout. Resizes and glow-margin changes also lay out again, and a tap needs a left press and a
 * left release on the same item.
 */
#include "Plivon/Display/DisplayPlaybackView.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Plivon/Display/DisplayDigits.h"
#include "Plivon/Display/DisplayImageView.h"
#include "Plivon/Graphics/BloomViewModifier.h"
#include "Plivon/Display/DisplaySymbolView.h"
#include "Plivon/Display/DisplayTextView.h"
#include "Plivon/Display/DisplayTimecodeView.h"
#include "Plivon/Graphics/LcdDigitFont.h"
#include "Plivon/Graphics/SymbolImage.h"
#include "Plivon/ViewModel/DiscOpenActions.h"
#include "Plivon/ViewModel/PlayerActions.h"
#include "Plivon/ViewModel/PlayerViewModel.h"
#include "PlivonKit/Disc/AudioDisc.h"
#include "PlivonKit/Playback/AudioDiscPlayer.h"

namespace Plivon {

namespace {

using PlivonKit::AudioDisc;
using State = PlivonKit::AudioDiscPlayer::State;
using RepeatMode = PlivonKit::AudioDiscPlayer::RepeatMode;
using Mode = AudioDisc::TimeDisplayMode;

// Rows: the height of their cells and the space below them.
constexpr double statusSymbolSize = 24;
constexpr double statusSpacing = 8;
constexpr double statusPaddingBelow = 24;
constexpr double digitsPaddingBelow = 12;
constexpr double modeCellSize = 13;
constexpr double modesPaddingBelow = 8;
// Row 4's height, and the width of the folder and disc cells.
constexpr double sourceSize = 33;
// Keeps the CD-DA mark's 54 × 33 proportions at the row's height.
constexpr double cddaWidth = 54;
constexpr double sourceSpacing = 8;

constexpr double starSize = 10;
/// The star sits this far left of its group's frame; the "Bonus" box this far right of the star's frame.
constexpr double starOverhang = DisplayPlaybackView::leadingOverhang;
constexpr double labelWidth = 40;
constexpr double labelPadding = 1.5;
constexpr double modeGap = 12;
/// The main timecode reaches this far past the panel's trailing edge.
constexpr double timecodeOverhang = DisplayPlaybackView::trailingOverhang;

constexpr const char* countdownSymbol = "clock.arrow.trianglehead.counterclockwise.rotate.90";

size_t indexOf(DisplayPlaybackView::Item item)
{
    // The enum's value is the item's index into the geometry's frames and hit areas.
    return static_cast<size_t>(item);
}

/// The left edges of a row's items: fixed widths, and flexible spaces (absent widths) sharing what is left equally.
std::vector<double> rowPositions(double left, double width, const std::vector<std::optional<double>>& widths,
                                 double spacing)
{
    // There are n − 1 gaps between n items.
    double fixed = spacing * double(widths.size() > 0 ? widths.size() - 1 : 0);
    int flexible = 0;
    for (const auto& itemWidth : widths) {
        if (itemWidth) {
            fixed += *itemWidth;
        } else {
            ++flexible;
        }
    }
    // Example: left 0, width 256, widths {24, –, 24, 24, –, 24} and spacing 8 give fixed 136 and a
    // share of 60, so the items start at 0, 32, 100, 132, 164 and 232. When the fixed widths
    // already exceed the width, the flexible items get 0 and the row runs past the right edge.
    const double share = flexible > 0 ? std::max(0.0, width - fixed) / flexible : 0;
    std::vector<double> positions;
    double x = left;
    for (const auto& itemWidth : widths) {
        positions.push_back(x);
        x += itemWidth.value_or(share) + spacing;
    }
    return positions;
}

/// Margins as given, except that a side that is not finite, or negative, is none.
QMarginsF usableMargins(QMarginsF margins)
{
    const auto side = [](double value) { return std::isfinite(value) && value > 0 ? value : 0.0; };
    return QMarginsF(side(margins.left()), side(margins.top()), side(margins.right()), side(margins.bottom()));
}

QPainterPath rectPath(const QRectF& rect)
{
    QPainterPath path;
    path.addRect(rect);
    return path;
}

QPainterPath ellipsePath(const QRectF& rect)
{
    QPainterPath path;
    path.addEllipse(rect);
    return path;
}

double digitsLineHeight(double size)
{
    // Measured on two 8s. Without the LCD font, the point size is used as the height.
    const auto font = DisplayDigits::font(u"88", size);
    return font ? DisplayDigits::lineHeight(*font) : size;
}

double digitsWidth(double size)
{
    const auto font = DisplayDigits::font(u"88", size);
    return font ? DisplayDigits::width(*font, u"88") : size;
}

} // namespace

DisplayPlaybackView::Content DisplayPlaybackView::contentOf(const PlayerViewModel& model)
{
    Content content;
    const std::shared_ptr<const AudioDisc>& disc = model.disc();
    content.hasDisc = disc != nullptr;
    const State state = model.state();
    content.paused = state == State::paused;
    content.repeatTrack = model.repeatMode() == RepeatMode::track;
    content.repeatDisc = model.repeatMode() == RepeatMode::disc;
    content.shuffle = model.shuffleEnabled();
    // The track and subdivision numbers come as the display symbols of the current cue.
    content.trackNumber = model.currentCueData().trackNumberDisplaySymbol;
    content.subdivisionNumber = model.currentCueData().subdivisionNumberDisplaySymbol;
    content.mainTimecode = model.mainTimecode();
    content.digitSize = digitSizeFor(disc.get());
    // The disc model's bonus section, which exists only when the release's index names one of its tracks.
    content.bonus = disc && disc->firstBonusTrackIndex() && !model.bonusTracksDisabled();
    // While stopped, or without a disc, the countdown, disc and track lamps are all off.
    const bool running = disc && state != State::stopped;
    const Mode mode = model.timeDisplayMode();
    content.countdown = running && (mode == Mode::discCountdown || mode == Mode::trackCountdown);
    content.discScope = running && (mode == Mode::discElapsed || mode == Mode::discCountdown);
    content.trackScope = running && (mode == Mode::trackElapsed || mode == Mode::trackCountdown);
    if (disc) {
        // A source of another kind lights neither the folder nor the disc lamp.
        content.folder = disc->source().kind() == AudioDisc::Source::Kind::directory;
        content.cueSheet = disc->source().kind() == AudioDisc::Source::Kind::cueSheet;
        content.cdda = disc->canBeCDDA();
    }
    return content;
}

double DisplayPlaybackView::digitSizeFor(const AudioDisc* disc)
{
    if (disc == nullptr) {
        return mainDigitSize;
    }
    // The frame rate is the sample rate as a whole number, never below 1.
    const int64_t seconds =
        disc->sectionLength(AudioDisc::ReleaseSection::all, AudioDisc::LengthMode::firstTrackStart) / disc->frameRate();
    return seconds >= 6000 ? longDiscDigitSize : mainDigitSize;
}

double DisplayPlaybackView::contentHeight(double digitSize)
{
    // Only the digit row's height depends on the digit size; the other rows are fixed.
    return statusSymbolSize + statusPaddingBelow + digitsLineHeight(digitSize) + digitsPaddingBelow + modeCellSize +
           modesPaddingBelow + sourceSize;
}

DisplayPlaybackView::DisplayPlaybackView(Theme theme, PlayerViewModel& model, DiscOpenActions* actions,
                                         QWidget* parent)
    : QWidget(parent), theme_(std::move(theme)), model_(model), actions_(actions)
{
    setFocusPolicy(Qt::NoFocus);
    // Nothing is read from files while painting.
    LcdDigitFont::shared().load();
    for (const char* name : {"pause.fill", "repeat.1", "repeat", "shuffle", "star.fill", countdownSymbol,
                             "folder.circle"}) {
        // Each symbol painted later is built once here, under the same rule as the font load
        // above.
        SymbolImage{name};
    }
    // None of these slots commands the player, so they may run inside a player operation.
    for (auto signal : {&PlayerViewModel::stateChanged, &PlayerViewModel::repeatModeChanged,
                        &PlayerViewModel::shuffleEnabledChanged, &PlayerViewModel::bonusTracksDisabledChanged,
                        &PlayerViewModel::timeDisplayModeChanged, &PlayerViewModel::mainTimecodeChanged,
                        &PlayerViewModel::currentCueDataChanged, &PlayerViewModel::loadedDiscIDChanged}) {
        // Each of these signals runs refresh, which compares snapshots, so a signal that changes
        // nothing shown costs no repaint.
        connect(&model_, signal, this, &DisplayPlaybackView::refresh);
    }
    // The snapshot comes first, because the layout reads its digit size.
    content_ = contentOf(model_);
    relayout();
}

DisplayPlaybackView::~DisplayPlaybackView() = default;

void DisplayPlaybackView::setTheme(const Theme& theme)
{
    if (theme == theme_) {
        return;
    }
    theme_ = theme;
    // The layout does not depend on the theme, so only a repaint is needed.
    update();
}

void DisplayPlaybackView::setGlowMargins(QMarginsF margins)
{
    margins = usableMargins(margins);
    if (margins == glowMargins_) {
        return;
    }
    glowMargins_ = margins;
    // The margins change both the size hint and the content rectangle.
    updateGeometry();
    relayout();
}

void DisplayPlaybackView::refresh()
{
    Content content = contentOf(model_);
    if (content == content_) {
        return;
    }
    // The digit row's height follows the digit size, so the panel's height and every row below the
    // digits move.
    if (content.digitSize != content_.digitSize) {
        content_ = std::move(content);
        updateGeometry();
        relayout();
        return;
    }
    // Only the cells that change are drawn again.
    const Content old = std::exchange(content_, std::move(content));
    const auto changed = [&](Item item) {
        switch (item) {
        case Item::pause: return old.paused != content_.paused;
        case Item::repeatTrack: return old.repeatTrack != content_.repeatTrack;
        case Item::repeatDisc: return old.repeatDisc != content_.repeatDisc;
        case Item::shuffle: return old.shuffle != content_.shuffle;
        case Item::trackNumbers:
            return old.trackNumber != content_.trackNumber || old.subdivisionNumber != content_.subdivisionNumber;
        case Item::mainTimecode: return old.mainTimecode != content_.mainTimecode;
        case Item::bonus: return old.bonus != content_.bonus;
        case Item::countdown: return old.countdown != content_.countdown;
        case Item::scope: return old.discScope != content_.discScope || old.trackScope != content_.trackScope;
        case Item::folder: return old.folder != content_.folder;
        case Item::cueSheet: return old.cueSheet != content_.cueSheet;
        case Item::cdda: return old.cdda != content_.cdda;
        }
        // Any value outside the listed items counts as changed.
        return true;
    };
    for (Item item : allItems) {
        if (changed(item)) {
            // The dirty rectangle includes the glow around the cell.
            update(dirtyRect(item).toAlignedRect());
        }
    }
}

void DisplayPlaybackView::relayout()
{
    geometry_ = geometryFor(content_);
    update();
}

QRectF DisplayPlaybackView::contentRect() const
{
    const QRectF inner = QRectF(rect()).marginsRemoved(glowMargins_);
    // Centred vertically when the widget is taller than the content.
    const double height = contentHeight(content_.digitSize);
    // Example: an inner height of 200 and content of 150 start the content 25 lower; a shorter
    // widget starts it at the inner top, and the content runs past the bottom.
    return QRectF(inner.left(), inner.top() + std::max(0.0, (inner.height() - height) / 2), inner.width(), height);
}

DisplayPlaybackView::Geometry DisplayPlaybackView::geometryFor(const Content& content) const
{
    Geometry geometry;
    const QRectF area = contentRect();
    const double left = area.left();
    const double width = area.width();
    const auto set = [&](Item item, const QRectF& frame, const QPainterPath& hitArea) {
        geometry.frames[indexOf(item)] = frame;
        geometry.hitAreas[indexOf(item)] = hitArea;
    };

    // Row 1: pause, space, repeat one, repeat all, space, shuffle.
    double y = area.top();
    {
        const auto x = rowPositions(left, width,
                                    {statusSymbolSize, std::nullopt, statusSymbolSize, statusSymbolSize, std::nullopt,
                                     statusSymbolSize},
                                    statusSpacing);
        const auto square = [&](double at) { return QRectF(at, y, statusSymbolSize, statusSymbolSize); };
        set(Item::pause, square(x[0]), rectPath(square(x[0])));
        set(Item::repeatTrack, square(x[2]), rectPath(square(x[2])));
        set(Item::repeatDisc, square(x[3]), rectPath(square(x[3])));
        set(Item::shuffle, square(x[5]), rectPath(square(x[5])));
        // Row 1's positions come from rowPositions, whose worked example above uses these widths.
        y += statusSymbolSize + statusPaddingBelow;
    }

    // Row 2: the track number, the subdivision number at the top of a box as tall, the timecode filling the rest.
    {
        const double size = content.digitSize;
        const double height = digitsLineHeight(size);
        const double trackWidth = digitsWidth(size);
        // The subdivision digits are half size in a box as tall as the track digits;
        // paintTrackNumbers aligns them to its top.
        const double subdivisionWidth = digitsWidth(size / 2);
        geometry.trackNumber = QRectF(left, y, trackWidth, height);
        geometry.subdivisionNumber = QRectF(left + trackWidth, y, subdivisionWidth, height);
        const QRectF numbers = geometry.trackNumber.united(geometry.subdivisionNumber);
        set(Item::trackNumbers, numbers, QPainterPath());
        const double timecodeLeft = numbers.right();
        // The timecode runs to the right edge plus the overhang, and its width is held at 0 or
        // more.
        const QRectF timecode(timecodeLeft, y, std::max(0.0, left + width + timecodeOverhang - timecodeLeft), height);
        set(Item::mainTimecode, timecode, rectPath(timecode));
        y += height + digitsPaddingBelow;
    }

    // Row 3: the bonus group, space, the countdown symbol, the scope group.
    {
        // The star gives up its overhang; the box adds the same before it.
        const double bonusWidth = (starSize - starOverhang) + (starOverhang + labelWidth);
        // The countdown cell includes the gap to its right, so its hit area covers the gap as
        // well.
        const double countdownWidth = modeCellSize + modeGap;
        const double scopeWidth = labelWidth + modeGap + labelWidth;
        const auto x = rowPositions(left, width, {bonusWidth, std::nullopt, countdownWidth, scopeWidth}, 0);
        // The star is centred in the mode row: (13 − 10) / 2 puts it 1.5 lower.
        geometry.star = QRectF(x[0] - starOverhang, y + (modeCellSize - starSize) / 2, starSize, starSize);
        // The box starts at x[0] + starSize, while the star ends at x[0] − overhang + starSize, so
        // the overhang is the gap between them.
        geometry.bonusBox = QRectF(x[0] + starSize, y, labelWidth, modeCellSize);
        QPainterPath bonusHit = rectPath(geometry.star);
        bonusHit.addRect(geometry.bonusBox);
        set(Item::bonus, geometry.star.united(geometry.bonusBox), bonusHit);
        geometry.countdownSymbol = QRectF(x[2], y, modeCellSize, modeCellSize);
        const QRectF countdown(x[2], y, countdownWidth, modeCellSize);
        set(Item::countdown, countdown, rectPath(countdown));
        geometry.discBox = QRectF(x[3], y, labelWidth, modeCellSize);
        geometry.trackBox = QRectF(x[3] + labelWidth + modeGap, y, labelWidth, modeCellSize);
        const QRectF scope(x[3], y, scopeWidth, modeCellSize);
        set(Item::scope, scope, rectPath(scope));
        y += modeCellSize + modesPaddingBelow;
    }

    // Row 4: the folder, space, the disc, the CD-DA mark.
    {
        const auto x = rowPositions(left, width, {sourceSize, std::nullopt, sourceSize, cddaWidth}, sourceSpacing);
        const QRectF folder(x[0], y, sourceSize, sourceSize);
        const QRectF disc(x[2], y, sourceSize, sourceSize);
        const QRectF cdda(x[3], y, cddaWidth, sourceSize);
        // Both are round: the corners of their frames are not theirs.
        set(Item::folder, folder, ellipsePath(folder));
        set(Item::cueSheet, disc, ellipsePath(disc));
        set(Item::cdda, cdda, QPainterPath());
    }
    return geometry;
}

QRectF DisplayPlaybackView::itemRect(Item item) const
{
    return geometry_.frames[indexOf(item)];
}

std::optional<DisplayPlaybackView::Item> DisplayPlaybackView::itemAt(QPointF point) const
{
    for (Item item : allItems) {
        // If hit areas overlap, the first item in allItems order wins.
        if (geometry_.hitAreas[indexOf(item)].contains(point)) {
            return item;
        }
    }
    return std::nullopt;
}

void DisplayPlaybackView::tap(Item item)
{
    using Command = PlayerActions::Command;
    // Pause, repeat and shuffle need the disc the panel shows.
    const bool hasDisc = content_.hasDisc;
    switch (item) {
    case Item::pause:
        if (hasDisc) {
            model_.togglePause();
        }
        break;
    case Item::repeatTrack:
        if (hasDisc) {
            model_.toggleRepeatMode(RepeatMode::track);
        }
        break;
    case Item::repeatDisc:
        if (hasDisc) {
            model_.toggleRepeatMode(RepeatMode::disc);
        }
        break;
    case Item::shuffle:
        if (hasDisc) {
            model_.actions().trigger(Command::toggleShuffle);
        }
        break;
    // These four go through the player actions with no disc check here.
    case Item::mainTimecode: model_.actions().trigger(Command::cycleTimeDisplayMode); break;
    case Item::bonus: model_.actions().trigger(Command::toggleBonusTracks); break;
    case Item::countdown: model_.actions().trigger(Command::toggleCountdown); break;
    case Item::scope: model_.actions().trigger(Command::toggleDiscTrackScope); break;
    case Item::folder:
        // Without disc-open actions, taps on the folder and disc lamps do nothing.
        if (actions_ != nullptr) {
            actions_->openFolderAsDisc();
        }
        break;
    case Item::cueSheet:
        if (actions_ != nullptr) {
            actions_->openDocument();
        }
        break;
    case Item::trackNumbers:
    case Item::cdda: break;
    }
}

QSize DisplayPlaybackView::sizeHint() const
{
    // The width is the fixed contentWidth plus the margins; the height follows the digit size.
    return QSize(int(std::ceil(contentWidth + glowMargins_.left() + glowMargins_.right())),
                 int(std::ceil(contentHeight(content_.digitSize) + glowMargins_.top() + glowMargins_.bottom())));
}

void DisplayPlaybackView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // contentRect depends on the widget's rectangle, so every frame moves with a resize.
    relayout();
}

void DisplayPlaybackView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // A press outside every hit area stores nothing, so the matching release taps nothing.
    pressedItem_ = itemAt(event->position());
    event->accept();
}

void DisplayPlaybackView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // A tap is a press and a release on the same item.
    const std::optional<Item> pressed = std::exchange(pressedItem_, std::nullopt);
    // Example: a press on pause, then a release over shuffle, taps neither.
    if (pressed && itemAt(event->position()) == pressed) {
        tap(*pressed);
    }
    event->accept();
}

QRectF DisplayPlaybackView::dirtyRect(Item item) const
{
    // The glow's reach is rounded up, plus one pixel for antialiased edges. Example: a reach of
    // 6.2 gives 8.
    const double reach = std::ceil(BloomViewModifier{theme_.symbols, theme_.glowProfile}.reach()) + 1;
    return itemRect(item).adjusted(-reach, -reach, reach, reach);
}

void DisplayPlaybackView::paintTrackNumbers(QPainter& painter) const
{
    const double size = content_.digitSize;
    // Asking with "88" in front means the unlit 88 and the lit number over it use one face.
    const auto trackFont = DisplayDigits::font(QStringLiteral("88") + content_.trackNumber, size);
    const auto subdivisionFont = DisplayDigits::font(QStringLiteral("88") + content_.subdivisionNumber, size / 2);
    // Without the LCD font, neither the unlit nor the lit digits are drawn.
    if (!trackFont || !subdivisionFont) {
        return;
    }
    const Bloom::Colors& colors = theme_.timecode;
    const QColor unlit = colors.symbol.withOpacity(theme_.offSymbolsOpacity).toQColor();
    const QRectF track = geometry_.trackNumber;
    const QRectF subdivision = geometry_.subdivisionNumber;
    // The unlit 88s never change, so they come from the cache.
    DisplayDigits::drawKept(painter, *trackFont, u"88", track, Qt::AlignHCenter | Qt::AlignVCenter, unlit);
    DisplayDigits::drawKept(painter, *subdivisionFont, u"88", subdivision, Qt::AlignHCenter | Qt::AlignTop, unlit);

    const QRectF both = track.united(subdivision);
    EffectKey key("DisplayTrackNumbers");
    // The key holds the numbers and the size, not where both lies on the widget.
    key.add(content_.trackNumber.toStdString()).add(content_.subdivisionNumber.toStdString()).add(size);
    BloomViewModifier{colors, theme_.glowProfile}.paint(painter, both, key, [&](QPainter& lit) {
        const QPointF origin = both.topLeft();
        // The lit painter's origin is both's top-left corner, so each box is moved back by it.
        DisplayDigits::draw(lit, *trackFont, content_.trackNumber, track.translated(-origin),
                            Qt::AlignHCenter | Qt::AlignVCenter, colors.symbol.toQColor());
        DisplayDigits::draw(lit, *subdivisionFont, content_.subdivisionNumber, subdivision.translated(-origin),
                            Qt::AlignHCenter | Qt::AlignTop, colors.symbol.toQColor());
    });
}

void DisplayPlaybackView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    const Content& c = content_;
    const auto symbol = [&](const char* name, double size, bool isOn, const QRectF& frame) {
        DisplaySymbolView{name, size, isOn, theme_}.paint(painter, frame);
    };
    const auto label = [&](const char* text, bool isOn, const QRectF& box) {
        DisplayTextView{text, modeCellSize, true, isOn, theme_, labelPadding}.paint(painter, box);
    };

    // Every cell is drawn whatever its state; DisplaySymbolView, DisplayTextView and
    // DisplayImageView each choose the unlit or lit look from isOn.
    symbol("pause.fill", statusSymbolSize, c.paused, itemRect(Item::pause));
    symbol("repeat.1", statusSymbolSize, c.repeatTrack, itemRect(Item::repeatTrack));
    symbol("repeat", statusSymbolSize, c.repeatDisc, itemRect(Item::repeatDisc));
    symbol("shuffle", statusSymbolSize, c.shuffle, itemRect(Item::shuffle));

    paintTrackNumbers(painter);
    DisplayTimecodeView{theme_, c.mainTimecode, PlivonKit::timecodeFormat(PlivonKit::TimecodeFormat::Style::cddaPlayer),
                        2, c.digitSize}
        .paint(painter, itemRect(Item::mainTimecode));

    symbol("star.fill", starSize, c.bonus, geometry_.star);
    label("Bonus", c.bonus, geometry_.bonusBox);
    symbol(countdownSymbol, modeCellSize, c.countdown, geometry_.countdownSymbol);
    label("Disc", c.discScope, geometry_.discBox);
    label("Track", c.trackScope, geometry_.trackBox);

    symbol("folder.circle", sourceSize, c.folder, itemRect(Item::folder));
    // The cue-sheet lamp is drawn with the PlivonCD compact-disc asset.
    DisplayImageView{"PlivonCD", sourceSize, sourceSize, c.cueSheet, theme_}.paint(painter, itemRect(Item::cueSheet));
    DisplayImageView{"CDDA", cddaWidth, sourceSize, c.cdda, theme_}.paint(painter, itemRect(Item::cdda));
}

} // namespace Plivon
