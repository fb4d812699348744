/*
 * Builds a placeholder panel for the verification tab. The constructor puts a themed title at the
 * top of a column and leaves the remaining height empty. paintEvent fills that space with a
 * dashed, rounded, faintly filled box that has a centred caption. setTheme recolours the title.
 */
#include "Plivon/DiscPanels/AccurateRipPlaceholderView.h"

#include <QPainter>
#include <QVBoxLayout>

#include "Plivon/DiscPanels/PanelText.h"

namespace Plivon {

AccurateRipPlaceholderView::AccurateRipPlaceholderView(std::shared_ptr<const PlivonKit::AudioDisc> disc, Theme theme,
                                                       QWidget* parent)
    : QWidget(parent), disc_(std::move(disc)), theme_(std::move(theme))
{
    setObjectName("AccurateRip");
    setFocusPolicy(Qt::NoFocus);
    auto* column = new QVBoxLayout(this);
    // The zero top margin keeps the title at the top edge, and the 32-pixel sides and bottom match
    // the inset that paintEvent uses for the box.
    column->setContentsMargins(32, 0, 32, 32);
    column->setSpacing(16);
    title_ = new PanelText(QStringLiteral("Verification"), PanelFonts::title3(), theme_.accentColor);
    column->addWidget(title_);
    // The stretch takes the height under the title, so the painted box shows through empty space
    // rather than under other widgets.
    column->addStretch(1);
}

void AccurateRipPlaceholderView::setDisc(std::shared_ptr<const PlivonKit::AudioDisc> disc)
{
    // A null disc is ignored, so the view keeps the last disc it was given.
    if (disc) {
        disc_ = std::move(disc);
    }
}

void AccurateRipPlaceholderView::setTheme(const Theme& theme)
{
    theme_ = theme;
    // The title keeps its own colour and must be told of the new accent; the painted box uses
    // fixed colours and needs nothing.
    title_->setColor(theme_.accentColor);
}

void AccurateRipPlaceholderView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The box starts 48 pixels down, below the title, and 32 in from the other edges; a 400×300
    // widget gives a 336×220 box at (32, 48).
    const QRectF panel = QRectF(rect()).adjusted(32, 48, -32, -32);
    // A box shorter than twice the 12-pixel corner radius is left undrawn.
    if (panel.height() < 24) {
        return;
    }
    painter.setPen(QPen(Color::white.withOpacity(0.08).toQColor(), 1, Qt::DashLine));
    painter.setBrush(Color::white.withOpacity(0.02).toQColor());
    painter.drawRoundedRect(panel, 12, 12);
    painter.setFont(PanelFonts::body(QFont::Normal, true));
    painter.setPen(Color::Platform::tertiaryLabel.toQColor());
    painter.drawText(panel, Qt::AlignCenter, QStringLiteral("AccurateRip verification"));
}

} // namespace Plivon
