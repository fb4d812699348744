#pragma once
// What the settings panes share: the fixed frame each pane is laid out in (16 points of padding inside), the group
// box that holds one setting under its title in the headline font, the explanations in the callout font and the
// secondary label colour, and the scale factor of the screen a pane is on.

#include <QFont>
#include <QIcon>
#include <QLabel>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include "Plivon/Graphics/Color.h"

class QVBoxLayout;

namespace Plivon::SettingsPaneStyle {

/// Padding inside every pane's frame, on all edges.
inline constexpr int panePadding = 16;
/// Padding inside a group box's frame, on all edges.
inline constexpr int groupPadding = 8;

/// The title of a group box: the system font at 13 points, bold.
QFont headlineFont();
/// Explanations: the system font at 12 points.
QFont calloutFont();
/// Small markers (" (Current)"): the system font at 10 points, italic.
QFont captionFont();

/// A label in the callout font and the secondary label colour, wrapped at word boundaries; texts are shown as
/// written (no rich text).
QLabel* explanationLabel(const QString& text, QWidget* parent = nullptr);

/// A template symbol as an icon of `size` points in `color`, with images for screens of scale 1 and 2.
QIcon symbolIcon(const char* name, QSizeF size, const Color& color);

/// Whether a screen of this scale factor counts as high-density: strictly above 1.
inline bool isRetina(double displayScale) { return displayScale > 1.0; }

/// The scale factor of the screen `widget` is shown on (its window's device pixel ratio), 1 while it has none.
double screenScale(const QWidget& widget);

} // namespace Plivon::SettingsPaneStyle

namespace Plivon {

/// One setting: its title in the headline font above a rounded, faintly lit box, which holds the setting's controls
/// with 8 points of padding (content() has a vertical layout; add to it).
class SettingsGroupBox final : public QWidget {
    Q_OBJECT

public:
    explicit SettingsGroupBox(const QString& title, QWidget* parent = nullptr);

    QLabel* titleLabel() const { return title_; }
    /// The box under the title.
    QWidget* box() const { return box_; }
    /// The box's layout.
    QVBoxLayout* content() const { return content_; }

private:
    QLabel* title_;
    QWidget* box_;
    QVBoxLayout* content_;
};

} // namespace Plivon
