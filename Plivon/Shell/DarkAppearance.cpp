/*
 * Builds the application's dark colours and installs them. darkPalette turns the platform colours
 * into a QPalette, first blending the translucent label colours onto the window background.
 * applyDarkAppearance switches to the Fusion style and only then sets that palette, because
 * setting a style in Qt puts the application palette back to its defaults.
 */
#include "Plivon/Shell/DarkAppearance.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>

#include "Plivon/Graphics/Color.h"

namespace Plivon {

namespace {

/// A translucent colour laid over an opaque one, as one opaque colour.
Color flattened(const Color& top, const Color& bottom)
{
    // Plain alpha blending per channel. For example, top red 0.8 at alpha 0.25 over bottom red 0.2
    // gives 0.8 × 0.25 + 0.2 × 0.75 = 0.35.
    const auto mix = [&](double a, double b) { return a * top.alpha + b * (1 - top.alpha); };
    return Color(mix(top.red, bottom.red), mix(top.green, bottom.green), mix(top.blue, bottom.blue));
}

} // namespace

QPalette darkPalette()
{
    using Platform = Color::Platform;
    const QColor window = Platform::windowBackground.toQColor();
    const QColor control = Platform::controlBackground.toQColor();
    const QColor text = Platform::primary.toQColor();
    // Disabled texts are drawn in the tertiary label colour, flattened onto the window (Fusion draws some of them
    // twice, which would double a translucent colour).
    const QColor disabledText = flattened(Platform::tertiaryLabel, Platform::windowBackground).toQColor();
    const QColor secondaryText = flattened(Platform::secondaryLabel, Platform::windowBackground).toQColor();

    QPalette palette;
    // A role set without a group is set for every group (active, inactive, disabled). The Disabled
    // entries further down override only the disabled group, so they must come after these.
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, control);
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::ToolTipBase, control);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, secondaryText);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, control);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, Platform::red.toQColor());
    palette.setColor(QPalette::Highlight, Platform::blue.toQColor());
    palette.setColor(QPalette::HighlightedText, text);
    palette.setColor(QPalette::Link, Color::Link::normal.toQColor());
    palette.setColor(QPalette::LinkVisited, Color::Link::normal.toQColor());
    // The shading roles Fusion uses for bevels and frames come from the two backgrounds by Qt's
    // percentage factors. lighter(150) brightens by a factor of 1.5; darker(120) darkens by a
    // factor of 1.2.
    palette.setColor(QPalette::Light, control.lighter(150));
    palette.setColor(QPalette::Midlight, control.lighter(125));
    palette.setColor(QPalette::Mid, window.darker(120));
    palette.setColor(QPalette::Dark, window.darker(150));
    palette.setColor(QPalette::Shadow, QColor(0, 0, 0));
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::HighlightedText}) {
        palette.setColor(QPalette::Disabled, role, disabledText);
    }
    palette.setColor(QPalette::Disabled, QPalette::Highlight, Platform::gray.toQColor());
    return palette;
}

void applyDarkAppearance(QApplication& application)
{
    // create returns null when no style of that name is available. The current style is then kept,
    // and only the palette changes.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
        QApplication::setStyle(fusion);
    }
    application.setPalette(darkPalette());
}

} // namespace Plivon
