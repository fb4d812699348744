#include "Plivon/Display/DisplayView.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

#include "Plivon/Display/DiscNavigatorContent.h"
#include "Plivon/Display/DiscNavigatorView.h"
#include "Plivon/Display/DisplayPlaybackView.h"
#include "Plivon/Display/DotMatrixView.h"
#include "Plivon/Graphics/BloomViewModifier.h"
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
        const DisplayViewModifier frame{display_.theme_};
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
    relayout();
    update();
}

void DisplayView::setActions(DiscOpenActions* actions)
{
    panel_->setActions(actions);
}

DisplayView::ReleaseSection DisplayView::navigatorSection(const PlayerViewModel& playerVM)
{
    const std::shared_ptr<const PlivonKit::AudioDisc>& disc = playerVM.player().disc();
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
    navigator_->setContentMargins(place(*navigator_, navigatorRect(), QMarginsF(room, room, room, room)));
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

void DisplayView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The opaque background is copied rather than blended; a blurred one has soft edges and is blended.
    if (!(theme_.overallBlur > 0)) {
        painter.setCompositionMode(QPainter::CompositionMode_Source);
    }
    DisplayViewModifier{theme_}.paintBackground(painter, rect());
}

void DisplayView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

} // namespace Plivon
