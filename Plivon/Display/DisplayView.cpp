#include "Plivon/Display/DisplayView.h"

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

#include "Plivon/Display/DiscNavigatorContent.h"
#include "Plivon/Display/DiscNavigatorView.h"
#include "Plivon/Display/DisplayPlaybackView.h"
#include "Plivon/Display/DotMatrixView.h"
#include "Plivon/Graphics/BloomViewModifier.h"
#include "Plivon/Graphics/EffectCache.h"
#include "Plivon/ViewModel/PlayerViewModel.h"
#include "Plivon/ViewModel/UserSettings.h"

namespace Plivon {

namespace {

constexpr QChar bullet(0x2022);

DotMatrixView::Lines linesOf(const PlayerViewModel& playerVM)
{
    const PlayerViewModel::ReleaseData& release = playerVM.releaseData();
    DotMatrixView::Lines lines;
    lines.topPrimary = release.composers;
    lines.topSecondary = release.performanceCredits;
    lines.separator = QString(3, bullet);
    lines.bottomSecondary = playerVM.currentCueData().trackTitle;
    return lines;
}

} // namespace

/// The dimming and the glass over the parts; takes no pointer events.
class DisplayView::GlassLayer final : public QWidget {
public:
    GlassLayer(DisplayView& display) : QWidget(&display), display_(display)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const DisplayViewModifier frame{display_.theme_, !display_.blurs_};
        frame.paintDimming(painter, rect(), display_.uiSettings_.displayBrightness());
        frame.paintReflection(painter, rect());
    }

private:
    DisplayView& display_;
};

DisplayView::DisplayView(Theme theme, UserSettings& uiSettings, PlayerViewModel& playerVM,
                         DiscOpenActions* actions, QWidget* parent)
    : QWidget(parent), theme_(std::move(theme)), uiSettings_(uiSettings), playerVM_(playerVM)
{
    setObjectName("DisplayView");
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    // Bottom to top: the text block (no pointer events), the navigator, the panel, the glass.
    matrix_ = new DotMatrixView(theme_, uiSettings_.dotFontFamily(), linesOf(playerVM_), playerVM_, this);
    matrix_->setAttribute(Qt::WA_TransparentForMouseEvents);
    matrix_->setFocusPolicy(Qt::NoFocus);
    navigator_ = new DiscNavigatorView(theme_, navigatorSection(playerVM_), playerVM_, this);
    panel_ = new DisplayPlaybackView(theme_, playerVM_, actions, this);
    panel_->setFocusPolicy(Qt::NoFocus);
    glass_ = new GlassLayer(*this);
    for (QWidget* part : std::initializer_list<QWidget*>{matrix_, navigator_, panel_, glass_}) {
        part->installEventFilter(this);
    }

    connect(&playerVM_, &PlayerViewModel::releaseDataChanged, this, &DisplayView::refreshLines);
    connect(&playerVM_, &PlayerViewModel::currentCueDataChanged, this, &DisplayView::refreshLines);
    connect(&playerVM_, &PlayerViewModel::bonusTracksDisabledChanged, this, &DisplayView::refreshSection);
    connect(&playerVM_, &PlayerViewModel::loadedDiscIDChanged, this, [this] {
        refreshSection();
        // A long disc shows smaller digits, and the row may change height with them.
        relayout();
    });
    connect(&uiSettings_, &UserSettings::dotFontFamilyChanged, this, [this] {
        matrix_->setDotFontFamily(uiSettings_.dotFontFamily());
        relayout();
    });
    connect(&uiSettings_, &UserSettings::displayBrightnessChanged, glass_, qOverload<>(&QWidget::update));
    applyOverallBlur();
    relayout();
}

DisplayView::~DisplayView() = default;

void DisplayView::setTheme(const Theme& theme)
{
    if (theme == theme_) {
        return;
    }
    theme_ = theme;
    matrix_->setTheme(theme_);
    panel_->setTheme(theme_);
    navigator_->setTheme(theme_);
    applyOverallBlur();
    relayout();
    update();
}

void DisplayView::applyOverallBlur()
{
    blurs_ = DisplayViewModifier{theme_}.hasOverallBlur();
    ring_ = QRegion();
    // A blurred display has soft edges, over what lies behind it.
    setAttribute(Qt::WA_OpaquePaintEvent, !blurs_);
}

bool DisplayView::eventFilter(QObject* watched, QEvent* event)
{
    // Under the overall blur the parts are drawn only into the blur's images, never straight onto the screen.
    if (event->type() == QEvent::Paint && blurs_ && !composing_) {
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void DisplayView::setActions(DiscOpenActions* actions)
{
    panel_->setActions(actions);
}

DisplayView::ReleaseSection DisplayView::navigatorSection(const PlayerViewModel& playerVM)
{
    const std::shared_ptr<const PlivonKit::AudioDisc>& disc = playerVM.disc();
    const bool hasBonus = disc && disc->firstBonusTrackIndex().has_value();
    return playerVM.bonusTracksDisabled() && hasBonus ? ReleaseSection::original : ReleaseSection::all;
}

double DisplayView::rowHeight(DotFont::Family family, double digitSize)
{
    return std::max(DotMatrixView::naturalHeight(family), DisplayPlaybackView::contentHeight(digitSize));
}

double DisplayView::naturalHeight(DotFont::Family family, double digitSize)
{
    return padding + rowHeight(family, digitSize) + rowBottomPadding + DiscNavigatorContent::contentHeight +
           navigatorBottomPadding;
}

double DisplayView::currentRowHeight() const
{
    return rowHeight(uiSettings_.dotFontFamily(), panel_->content().digitSize);
}

QRectF DisplayView::matrixRect() const
{
    const double width = std::max(0.0, double(this->width()) - 2 * padding - matrixTrailingPadding -
                                           DisplayPlaybackView::contentWidth);
    return QRectF(padding, padding, width, currentRowHeight());
}

QRectF DisplayView::panelRect() const
{
    return QRectF(matrixRect().right() + matrixTrailingPadding, padding, DisplayPlaybackView::contentWidth,
                  currentRowHeight());
}

QRectF DisplayView::navigatorRect() const
{
    const double top = padding + currentRowHeight() + rowBottomPadding;
    return QRectF(padding, top, std::max(0.0, double(width()) - 2 * padding), DiscNavigatorContent::contentHeight);
}

double DisplayView::glowRoom() const
{
    double reach = 0;
    for (const Bloom::Colors* colors : {&theme_.dotMatrixText, &theme_.symbols, &theme_.timecode, &theme_.error,
                                        &theme_.navigatorSlider, &theme_.navigatorCursor, &theme_.navigatorMarker,
                                        &theme_.navigatorSegment, &theme_.navigatorSegmentTitle}) {
        reach = std::max(reach, BloomViewModifier{*colors, theme_.glowProfile}.reach());
    }
    return std::ceil(reach);
}

void DisplayView::relayout()
{
    const double room = glowRoom();
    const QRectF bounds = rect();
    // Each part's widget is its content with room around it, kept inside the display.
    const auto place = [&](QWidget& part, const QRectF& content, QMarginsF margins) {
        const QRectF area = content.marginsAdded(margins).intersected(bounds);
        const QRect whole(QPoint(int(std::floor(area.left())), int(std::floor(area.top()))),
                          QPoint(int(std::ceil(area.right())) - 1, int(std::ceil(area.bottom())) - 1));
        part.setGeometry(whole);
        return QMarginsF(content.left() - whole.left(), content.top() - whole.top(),
                         whole.left() + whole.width() - content.right(),
                         whole.top() + whole.height() - content.bottom());
    };
    matrix_->setGlowMargins(place(*matrix_, matrixRect(), QMarginsF(room, room, room, room)));
    // The panel's room below stops above the navigator's bar, whose pointer events it would otherwise take.
    const double panelBelow = std::min(room, rowBottomPadding + DiscNavigatorContent::titleRowHeight);
    panel_->setGlowMargins(place(*panel_, panelRect(),
                                 QMarginsF(room + DisplayPlaybackView::leadingOverhang, room,
                                           room + DisplayPlaybackView::trailingOverhang, panelBelow)));
    // Track numbers stand centred under their markers (the first on the bar's left end) in a row that reaches below
    // the bar: room for a two-digit number on either side and for the row below, whatever the glow needs.
    const double labelSide = std::ceil(
        QFontMetricsF(DiscNavigatorContent::labelFont(DiscNavigatorContent::Marker::Style::primary))
            .horizontalAdvance(QStringLiteral("88")) / 2);
    const double labelBelow = DiscNavigatorContent::labelRowTop + DiscNavigatorContent::labelRowHeight -
                              DiscNavigatorContent::contentHeight;
    navigator_->setContentMargins(place(*navigator_, navigatorRect(),
                                        QMarginsF(std::max(room, labelSide), room, std::max(room, labelSide),
                                                  std::max(room, labelBelow))));
    glass_->setGeometry(rect());
    glass_->raise();
    updateGeometry();
}

QSize DisplayView::sizeHint() const
{
    return QSize(1280, int(std::ceil(naturalHeight(uiSettings_.dotFontFamily(), panel_->content().digitSize))));
}

QSize DisplayView::minimumSizeHint() const
{
    const double width = 2 * padding + matrixTrailingPadding + DisplayPlaybackView::contentWidth + 24;
    return QSize(int(std::ceil(width)), sizeHint().height());
}

void DisplayView::refreshLines()
{
    matrix_->setLines(linesOf(playerVM_));
}

void DisplayView::refreshSection()
{
    navigator_->setSection(navigatorSection(playerVM_));
}

void DisplayView::paintEvent(QPaintEvent* event)
{
    if (blurs_ && !composing_) {
        paintBlurred(event->region());
        return;
    }
    QPainter painter(this);
    // The opaque background is copied rather than blended; under the overall blur it is drawn into the blur's
    // transparent image.
    if (!blurs_) {
        painter.setCompositionMode(QPainter::CompositionMode_Source);
    }
    DisplayViewModifier{theme_, !blurs_}.paintBackground(painter, rect());
}

void DisplayView::paintBlurred(const QRegion& region)
{
    const DisplayViewModifier frame{theme_, false};
    qreal ratio = 1;
    {
        const QPainter probe(this);
        ratio = Plivon::devicePixelRatio(probe);
    }
    const int reach = frame.blurReach(ratio);
    const QRect bounds = rect();
    QRegion painted = region & bounds;
    // Very many small rectangles cost more in overlapping margins and in drawing the parts than their bounding
    // rectangle. (A ring comes as several thin ones, far cheaper than its bounding rectangle.)
    constexpr int mostRects = 64;
    if (painted.rectCount() > mostRects) {
        painted = painted.boundingRect();
    }
    // Each rectangle with the blur's reach around it (outside the display is transparent), drawn, blurred.
    struct Piece {
        QRect area;
        QRect composed;
        QImage image;
    };
    std::vector<Piece> pieces;
    composing_ = true;
    for (const QRect& area : painted) {
        const QRect composed = area.adjusted(-reach, -reach, reach, reach) & bounds;
        QImage image(composed.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        if (image.isNull()) {
            continue;
        }
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        {
            QPainter background(&image);
            background.translate(-composed.topLeft());
            frame.paintBackground(background, bounds);
        }
        // The parts from the bottom up, each where it meets the rectangle.
        for (QWidget* part : std::initializer_list<QWidget*>{matrix_, navigator_, panel_, glass_}) {
            const QRect shared = part->geometry() & composed;
            if (part->isHidden() || shared.isEmpty()) {
                continue;
            }
            part->render(&image, shared.topLeft() - composed.topLeft(), QRegion(shared.translated(-part->pos())),
                         QWidget::DrawChildren);
        }
        pieces.push_back({area, composed, frame.blurred(image)});
    }
    composing_ = false;
    QPainter painter(this);
    for (const Piece& piece : pieces) {
        painter.setClipRect(piece.area);
        painter.drawImage(QPointF(piece.composed.topLeft()), piece.image);
    }

    // The blur carries a change into the ring around the rectangles: repaint that ring next (a ring repainted
    // spreads no further).
    const QRegion changed = painted - ring_;
    ring_ -= painted;
    QRegion ring;
    for (const QRect& area : changed) {
        ring += area.adjusted(-reach, -reach, reach, reach) & bounds;
    }
    ring -= painted;
    if (!ring.isEmpty()) {
        ring_ += ring;
        QMetaObject::invokeMethod(this, [this, ring] { update(ring); }, Qt::QueuedConnection);
    }
}

void DisplayView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

} // namespace Plivon
