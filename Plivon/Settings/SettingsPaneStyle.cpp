/*
 * Supplies the shared look of the settings panes: fonts, secondary-coloured explanation labels,
 * two-scale symbol icons and the device pixel ratio of a widget's window. SettingsGroupBox stacks
 * a plain-text title over a GroupBoxFrame, whose padded vertical layout is the place where callers
 * add a setting's controls.
 */
#include "Plivon/Settings/SettingsPaneStyle.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QVBoxLayout>
#include <QWindow>

#include "Plivon/Controls/ControlFonts.h"
#include "Plivon/Graphics/Color.h"
#include "Plivon/Graphics/SymbolImage.h"

namespace Plivon {

namespace SettingsPaneStyle {

QFont headlineFont()
{
    return systemFont(13, QFont::Bold);
}

QFont calloutFont()
{
    return systemFont(12);
}

QFont captionFont()
{
    return systemFont(10, QFont::Normal, false, true);
}

QLabel* explanationLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(calloutFont());
    // Only the WindowText role of a copy of the label's palette is changed, so every other role
    // keeps what the label already had.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Color::Platform::secondaryLabel.toQColor());
    label->setPalette(palette);
    return label;
}

QIcon symbolIcon(const char* name, QSizeF size, const Color& color)
{
    const SymbolImage symbol(name);
    QIcon icon;
    // One pixmap per device pixel ratio, 1 and 2; QIcon chooses among added pixmaps by their size
    // when it paints.
    for (const double ratio : {1.0, 2.0}) {
        icon.addPixmap(QPixmap::fromImage(symbol.image(size, ratio, color)));
    }
    return icon;
}

double screenScale(const QWidget& widget)
{
    // windowHandle() stays null until the native window exists (before the first show, for
    // instance), so that case falls back to a scale of 1.
    if (const QWidget* window = widget.window(); window != nullptr && window->windowHandle() != nullptr) {
        return window->windowHandle()->devicePixelRatio();
    }
    return 1.0;
}

} // namespace SettingsPaneStyle

namespace {

/// The rounded box of a group: white at 0.05 over the window, with a separator-coloured outline.
class GroupBoxFrame final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Insetting by half a pixel puts the 1-pixel pen on pixel centres, so the antialiased
        // outline stays sharp and inside rect().
        const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath outline;
        outline.addRoundedRect(frame, 6, 6);
        // The fill is painted before the stroke so the outline lies on top of it.
        painter.fillPath(outline, Color::white.withOpacity(0.05).toQColor());
        painter.setPen(QPen(Color::Platform::separator.toQColor(), 1));
        painter.drawPath(outline);
    }
};

} // namespace

SettingsGroupBox::SettingsGroupBox(const QString& title, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    title_ = new QLabel(title, this);
    title_->setTextFormat(Qt::PlainText);
    title_->setFont(SettingsPaneStyle::headlineFont());
    layout->addWidget(title_);
    box_ = new GroupBoxFrame(this);
    // The layout belongs to the frame, not to the group box, so controls added through content()
    // sit inside the rounded box.
    content_ = new QVBoxLayout(box_);
    const int padding = SettingsPaneStyle::groupPadding;
    content_->setContentsMargins(padding, padding, padding, padding);
    content_->setSpacing(0);
    // Stretch 1 gives any extra height to the box, while the title keeps its natural height.
    layout->addWidget(box_, 1);
}

} // namespace Plivon
