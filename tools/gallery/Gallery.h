#pragma once
// The gallery: views rendered offscreen into PNG files, one per page, theme and pixel ratio, for looking at them.
// Each page lives in a file of its own in this folder and registers itself by name with a static Registration:
//
//     static const Gallery::Registration page{{
//         .name = "theme-swatches",
//         .description = "every colour of the theme and its glow on a sample glyph",
//         .themed = true,
//         .render = [](const Gallery::Context& context) { return Gallery::renderPainting(...); },
//     }};
//
// A themed page is rendered once per chosen theme and ratio, any other page once per ratio.

#include <QImage>
#include <QSizeF>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Plivon/Themes/BuiltInTheme.h"
#include "Plivon/Themes/Theme.h"

class QPainter;
class QWidget;

namespace PlivonKit {
class AudioDisc;
class AudioDiscPlayer;
} // namespace PlivonKit

namespace Gallery {

struct Context {
    Plivon::BuiltInTheme builtInTheme = Plivon::BuiltInTheme::fallback;
    Plivon::Theme theme;
    /// Device pixels per logical pixel of the image to make.
    double ratio = 1;
};

struct Page {
    /// The page's name on the command line and in file names: lower case, words joined by "-".
    std::string name;
    std::string description;
    bool themed = true;
    /// The image of the page, its device pixel ratio set to the context's.
    std::function<QImage(const Context&)> render;
};

class Registration {
public:
    explicit Registration(Page page);
};

/// Inserts a disc whose audio files do not exist, as the gallery's discs are: it loads, and the error that says it
/// cannot play, which the insertion throws, is dropped.
void insertDiscWithoutAudio(PlivonKit::AudioDiscPlayer& player, std::shared_ptr<const PlivonKit::AudioDisc> disc);

/// Every registered page, by name.
const std::vector<Page>& pages();

/// `widget` (at its current size, laid out) drawn into an image of its size × ratio with that device pixel ratio.
QImage renderWidget(QWidget& widget, double ratio);

/// An image of `size` logical pixels at `ratio`, filled with `background` and then painted by `paint` in logical
/// coordinates.
QImage renderPainting(QSizeF size, double ratio, const QColor& background, const std::function<void(QPainter&)>& paint);

} // namespace Gallery
