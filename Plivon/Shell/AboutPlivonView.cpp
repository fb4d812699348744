/*
 * Lays out the About view as a list of positioned text lines plus an icon rectangle, then paints
 * that list and hit-tests the pointer against the same line boxes. Column stacks lines downward
 * from a y position, and layout() builds the header and three credit groups with it, tagging the
 * link lines with indices 0 to 2 into linkAddresses(). Pointer moves update the per-link hover
 * flags and the cursor. A left press either remembers a link or starts a system window move, and
 * the release opens the address only when it is over the link that was pressed.
 */
#include "Plivon/Shell/AboutPlivonView.h"

#include <FLAC/format.h>

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include <algorithm>

#include "Plivon/Controls/ControlFonts.h"
#include "Plivon/Platform/DesktopServices.h"

namespace Plivon {

namespace {

// The icon's side in logical pixels; it sets both iconRect and the minimum height of the header.
constexpr double iconSize = 128;

/// Places lines one under the other from a top edge.
class Column {
public:
    // Column holds a reference to the vector, so it must not outlive the Layout it fills.
    Column(std::vector<AboutPlivonView::Line>& lines, double top) : lines_(lines), y_(top) {}

    /// A line at `x`, then `bottomPadding` below it.
    void add(const QString& text, const QFont& font, const Color& color, double x, double bottomPadding = 0,
             std::optional<int> link = std::nullopt)
    {
        const QFontMetricsF metrics(font);
        // Each box is the text's advance wide and the font's height tall, so linkAt() hit-tests
        // exactly the span the text occupies.
        lines_.push_back({text, font, color, QRectF(x, y_, metrics.horizontalAdvance(text), metrics.height()), link});
        // The next line starts below this one's height plus its padding: a line at y 20 that is 17
        // tall with padding 12 puts the next one at 49.
        y_ += metrics.height() + bottomPadding;
    }
    void skip(double length) { y_ += length; }
    double y() const { return y_; }

private:
    std::vector<AboutPlivonView::Line>& lines_;
    double y_;
};

double lineHeight(const QFont& font)
{
    return QFontMetricsF(font).height();
}

} // namespace

// Scans in order and returns the first line with that index; lines without a link never match,
// because an empty optional never equals an int.
const AboutPlivonView::Line* AboutPlivonView::Layout::linkLine(int index) const
{
    for (const Line& line : lines) {
        if (line.link == index) {
            return &line;
        }
    }
    return nullptr;
}

const std::array<QString, AboutPlivonView::linkCount>& AboutPlivonView::linkAddresses()
{
    // The static local is built once, on the first call. Its order must match the link indices
    // given in layout(), or a click would open another credit's address.
    static const std::array<QString, linkCount> addresses{
        QStringLiteral("https://packages.debian.org/bookworm/all/console-setup-linux/filelist"),
        QStringLiteral("https://github.com/matplotlib/matplotlib/blob/main/lib/matplotlib/_cm_listed.py"),
        QStringLiteral("https://xiph.org/flac/"),
    };
    return addresses;
}

QString AboutPlivonView::linkedFlacVersion()
{
    // The library's own string, read at run time: the version actually loaded, not the headers'.
    return QString::fromLatin1(FLAC__VERSION_STRING);
}

AboutPlivonView::Layout AboutPlivonView::layout(const BuildInfo& info, const QString& flacVersion)
{
    Layout result;
    const Color primary = Color::Platform::primary;
    const Color secondary = Color::Platform::secondaryLabel;

    // Header: the icon, and beside it the name, version and copyright, centred on the icon's height.
    const double headerTop = 20;
    const double headerLeading = 48;
    result.iconRect = QRectF(headerLeading, headerTop, iconSize, iconSize);
    const QFont nameFont = systemFont(36);
    const QFont versionFont = systemFont(12, QFont::Light);
    const QFont copyrightFont = systemFont(12, QFont::Normal, false, true);
    const double versionPadding = 12;
    // This is the height of the title block; versionPadding counts once, as the gap below the
    // version line.
    const double titleHeight =
        lineHeight(nameFont) + lineHeight(versionFont) + versionPadding + lineHeight(copyrightFont);
    // The header is at least as tall as the icon. When the title block is taller, the block starts
    // at headerTop, and the icon is not moved.
    const double headerHeight = std::max(iconSize, titleHeight);
    // The title's left edge is 48 + 128 + 32 = 208, 32 to the right of the icon.
    const double titleX = headerLeading + iconSize + 32;
    // This centres the title block against the header: a 100-tall block starts at 20 + (128 − 100)
    // / 2 = 34.
    Column title(result.lines, headerTop + (headerHeight - titleHeight) / 2);
    title.add(info.name.value_or(QStringLiteral("Unknown App")), nameFont, primary, titleX);
    title.add(QStringLiteral("Version ") + info.shortVersion.value_or(QStringLiteral("1.0")) + QStringLiteral(" (") +
                  info.version.value_or(QStringLiteral("1")) + QStringLiteral(")"),
              versionFont, secondary, titleX, versionPadding);
    title.add(info.copyright.value_or(QString()), copyrightFont, secondary, titleX);

    // Credits: three groups of a heading, names, credit lines and a link.
    const double creditsX = 112;
    const double indentedX = creditsX + 8;
    const QFont headingFont = systemFont(12, QFont::Bold);
    const QFont namesFont = systemFont(10, QFont::Normal, false, true);
    const QFont creditFont = systemFont(12);
    const QFont linkFont = systemFont(11, QFont::Normal, true);
    const Color linkColor = Color::Link::normal;
    // The credits start 32 below the header, at 20 + 128 + 32 = 180 when the title fits beside the
    // icon.
    Column credits(result.lines, headerTop + headerHeight + 32);
    // This captures the credits column by reference. Each string becomes its own indented line,
    // and 4 more points of space follow the whole group.
    const auto names = [&](std::initializer_list<const char*> lines) {
        for (const char* line : lines) {
            credits.add(QString::fromUtf8(line), namesFont, secondary, indentedX);
        }
        credits.skip(4);
    };

    credits.add(QStringLiteral("\u2022 Dot-Matrix Display Fonts: "), headingFont, primary, creditsX, 4);
    names({"\u201CAmstrad PC\u201D, \u201CAST PremiumExec\u201D",
           "\u201CHP 100LX 6x8\u201D, \u201CHP 100LX 8x8\u201D",
           "\u201CIBM BIOS\u201D, \u201CIBM CGA thin\u201D, \u201CIBM VGA 8x14\u201D, \u201CIBM VGA 8x16\u201D, "
           "\u201CIBM VGA 9x8\u201D, \u201CIBM VGA 9x14\u201D, \u201CIBM VGA 9x16\u201D",
           "\u201CRainbow100 re.40\u201D, \u201CRainbow100 re.66\u201D, \u201CRainbow100 re.80\u201D, "
           "\u201CRainbow100 re.132\u201D",
           "\u201CToshibaSat 8x8\u201D, \u201CToshibaSat 9x8\u201D, \u201CToshibaSat 8x14\u201D, "
           "\u201CToshibaSat 9x14\u201D, \u201CToshibaSat 8x16\u201D, \u201CToshibaSat 9x16\u201D",
           "\u201CToshibaTxL1 8x16\u201D, \u201CToshibaTxL2 8x16\u201D"});
    credits.add(QStringLiteral("Drawn with the PSF console fonts of Debian\u2019s console-setup and console-data "
                               "packages"),
                creditFont, secondary, indentedX, 2);
    // The last argument is the link index, which is matched to linkAddresses()[0]. The padding of
    // 16 separates this credit group from the next one.
    credits.add(linkAddresses()[0], linkFont, linkColor, indentedX, 16, 0);

    credits.add(QStringLiteral("\u2022 Colormaps: "), headingFont, primary, creditsX, 4);
    names({"\u201Cmagma\u201D, \u201Cinferno\u201D, \u201Cplasma\u201D and \u201Cviridis\u201D"});
    credits.add(QStringLiteral("by Nathaniel J. Smith and Stefan van der Walt,"), creditFont, secondary, indentedX, 2);
    credits.add(QStringLiteral("and (in the case of viridis) Eric Firing"), creditFont, secondary, indentedX, 2);
    credits.add(linkAddresses()[1], linkFont, linkColor, indentedX, 16, 1);

    credits.add(QStringLiteral("\u2022 FLAC v") + flacVersion, headingFont, primary, creditsX, 4);
    credits.add(QStringLiteral("Copyright (C) 2000-2009  Josh Coalson"), creditFont, secondary, indentedX, 2);
    credits.add(QStringLiteral("Copyright (C) 2011-2022  Xiph.Org Foundation"), creditFont, secondary, indentedX, 2);
    // The final link is followed by only 8 points, since nothing comes after it.
    credits.add(linkAddresses()[2], linkFont, linkColor, indentedX, 8, 2);
    return result;
}

AboutPlivonView::AboutPlivonView(DesktopServices& desktop, QWidget* parent)
    : QWidget(parent), desktop_(desktop), icon_(applicationIcon()),
      layout_(layout(desktop.buildInfo(), linkedFlacVersion()))
{
    // Line positions are absolute and computed for this fixed size, so the view never reflows its
    // text.
    setFixedSize(viewWidth, viewHeight);
    // Without tracking, move events would only arrive while a button is held, and hovering could
    // not highlight links.
    setMouseTracking(true);
    // The fillRect in paintEvent covers the whole widget, which allows Qt to skip erasing the
    // background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void AboutPlivonView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Color::Platform::windowBackground.toQColor());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // QIcon::paint takes an integer rectangle, so the layout's rectangle is rounded to one.
    icon_.paint(&painter, layout_.iconRect.toAlignedRect());
    for (const Line& line : layout_.lines) {
        Color color = line.color;
        // Link values are only 0 to 2, as set by layout(), so they index isHovering_ directly.
        if (line.link && isHovering_[size_t(*line.link)]) {
            color = Color::Link::hovered;
        }
        painter.setFont(line.font);
        painter.setPen(color.toQColor());
        // drawText with a point places the baseline there. Adding the ascent puts the top of the
        // text at the top of the box.
        painter.drawText(QPointF(line.box.left(), line.box.top() + QFontMetricsF(line.font).ascent()), line.text);
    }
}

std::optional<int> AboutPlivonView::linkAt(QPointF point) const
{
    for (const Line& line : layout_.lines) {
        // Only link lines take part in the hit test; a point over any other text returns no link.
        if (line.link && line.box.contains(point)) {
            return line.link;
        }
    }
    return std::nullopt;
}

void AboutPlivonView::setHovered(std::optional<int> link)
{
    // At most one link is hovered at a time: all flags start false and only the link under the
    // pointer is set.
    std::array<bool, linkCount> flags{};
    if (link) {
        flags[size_t(*link)] = true;
    }
    // Returning early when nothing changed avoids resetting the cursor and repainting on every
    // mouse move.
    if (flags == isHovering_) {
        return;
    }
    isHovering_ = flags;
    // The widget's own cursor: leaving the link gives back whatever the pointer showed before.
    if (link) {
        setCursor(Qt::PointingHandCursor);
    } else {
        unsetCursor();
    }
    // This repaints so the hovered link takes the hover colour, or loses it.
    update();
}

void AboutPlivonView::mouseMoveEvent(QMouseEvent* event)
{
    setHovered(linkAt(event->position()));
    QWidget::mouseMoveEvent(event);
}

void AboutPlivonView::leaveEvent(QEvent* event)
{
    // Clearing the hover when the pointer leaves keeps a link from staying highlighted after the
    // pointer exits the view.
    setHovered(std::nullopt);
    QWidget::leaveEvent(event);
}

void AboutPlivonView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // A press off any link leaves pressedLink_ empty, so a later release over a link opens
    // nothing.
    pressedLink_ = linkAt(event->position());
    if (!pressedLink_) {
        // The whole background drags the window, as its title bar would.
        if (QWindow* handle = window()->windowHandle()) {
            handle->startSystemMove();
        }
    }
    // The press is accepted so it does not propagate to the parent widgets.
    event->accept();
}

void AboutPlivonView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const std::optional<int> link = linkAt(event->position());
    // Both ends must be over the same link. A press on one link and a release on another, or a
    // release off the link, opens nothing.
    if (link && link == pressedLink_) {
        desktop_.openURL(QUrl(linkAddresses()[size_t(*link)]));
    }
    // The reset happens after every left release, so no press carries over into the next click.
    pressedLink_.reset();
    event->accept();
}

void AboutPlivonView::relayout()
{
    // The hover flags are kept; they are corrected on the next mouse move.
    layout_ = layout(desktop_.buildInfo(), linkedFlacVersion());
    update();
}

void AboutPlivonView::showEvent(QShowEvent* event)
{
    // This is laid out before the base class handles the show, so the first paint after showing
    // uses fresh texts.
    relayout();
    QWidget::showEvent(event);
}

} // namespace Plivon
