#include "Plivon/Display/DisplayTextView.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

#include "Plivon/Graphics/BloomViewModifier.h"

namespace Plivon {

namespace {

constexpr double initialScale = 1.05;
constexpr double restScale = 0.85;
constexpr double labelStretch = 1.05;
constexpr double outlineWidth = 1;

/// Fonts are made at this pixel size and scaled to the size of a piece, so that a piece measures and draws alike on
/// every device (QFont sizes in whole pixels, or in points that each device converts with its own resolution).
constexpr int referencePixels = 100;

QFont fontOf(const DisplayTextView::Piece& piece)
{
    QFont font = QGuiApplication::font();
    font.setPixelSize(referencePixels);
    font.setWeight(piece.kind == DisplayTextView::Piece::Kind::space ? QFont::Normal : QFont::Light);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

double scaleOf(const DisplayTextView::Piece& piece)
{
    return std::max(0.0, piece.fontSize) / referencePixels;
}

double advanceOf(const DisplayTextView::Piece& piece)
{
    return QFontMetricsF(fontOf(piece)).horizontalAdvance(piece.text) * scaleOf(piece);
}

/// The width the label's runs take, unstretched.
double labelWidth(const std::vector<DisplayTextView::Piece>& pieces)
{
    double width = 0;
    for (const auto& piece : pieces) {
        width += advanceOf(piece);
    }
    return width;
}

/// Draws the box across `box` and the label centred in it, in `color`.
void drawCell(QPainter& painter, const QRectF& box, const std::vector<DisplayTextView::Piece>& pieces,
              const QColor& color)
{
    painter.save();
    QPen pen(color, outlineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Inside the box, so that the outline is as wide on every side and crisp on whole pixels.
    painter.drawRect(box.adjusted(outlineWidth / 2, outlineWidth / 2, -outlineWidth / 2, -outlineWidth / 2));

    if (!pieces.empty()) {
        // The capitals are centred on their height: the baseline sits half the initials' cap height below the
        // middle.
        double capHeight = 0;
        for (const auto& piece : pieces) {
            if (piece.kind == DisplayTextView::Piece::Kind::initial) {
                capHeight = std::max(capHeight, QFontMetricsF(fontOf(piece)).capHeight() * scaleOf(piece));
            }
        }
        painter.translate(box.center());
        painter.scale(labelStretch, 1);
        double x = -labelWidth(pieces) / 2;
        painter.setPen(color);
        for (const auto& piece : pieces) {
            painter.save();
            painter.translate(x, capHeight / 2);
            painter.scale(scaleOf(piece), scaleOf(piece));
            painter.setFont(fontOf(piece));
            painter.drawText(QPointF(0, 0), piece.text);
            painter.restore();
            x += advanceOf(piece);
        }
    }
    painter.restore();
}

} // namespace

std::vector<DisplayTextView::Piece> DisplayTextView::pieces() const
{
    const double base = size - 2 * padding;
    std::vector<Piece> result;
    const QString upper = label.toUpper();
    for (const QString& word : upper.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (!result.empty()) {
            result.push_back(Piece{QStringLiteral(" "), Piece::Kind::space, base});
        }
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, word);
        const qsizetype end = graphemes.toNextBoundary();
        const qsizetype initialLength = end > 0 ? end : word.size();
        result.push_back(Piece{word.left(initialLength), Piece::Kind::initial, base * initialScale});
        if (initialLength < word.size()) {
            result.push_back(Piece{word.mid(initialLength), Piece::Kind::rest, base * restScale});
        }
    }
    return result;
}

QSizeF DisplayTextView::sizeHint() const
{
    return QSizeF(labelWidth(pieces()) * labelStretch + 2 * padding, size);
}

void DisplayTextView::paint(QPainter& painter, const QRectF& bounds) const
{
    const QRectF box(bounds.left(), bounds.center().y() - size / 2, bounds.width(), size);
    if (!(box.width() > 0 && box.height() > 0)) {
        return;
    }
    const std::vector<Piece> runs = pieces();
    const Bloom::Colors& colors = theme.symbols;
    drawCell(painter, box, runs, colors.symbol.withOpacity(theme.offSymbolsOpacity).toQColor());
    if (!isOn) {
        return;
    }
    EffectKey key("DisplayTextView");
    const std::string text = label.toStdString();
    key.add(text).add(size).add(padding);
    BloomViewModifier{colors, theme.glowProfile}.paint(painter, box, key, [&](QPainter& lit) {
        drawCell(lit, QRectF(QPointF(0, 0), box.size()), runs, colors.symbol.toQColor());
    });
}

} // namespace Plivon
