#pragma once
// The symbols the player draws by name ("play.fill", "repeat.1", "gauge.with.dots.needle.50percent", …): each is either an
// Adwaita symbolic icon read from the installed adwaita-icon-theme or a drawing of our own, and is always drawn as a
// template, every pixel in one colour with the artwork's own coverage. The name → artwork table is in SymbolImage.cpp.
//
// An icon file is read the first time its symbol is made, never while painting; a view makes its symbols when it is
// built or given new data. An unknown name, or an icon whose file is missing or unreadable, makes an empty symbol
// that draws nothing; one error line is logged per name (and icon folder). Symbols are made and drawn on the GUI
// thread. An icon's artwork holds an SVG renderer: a symbol kept beyond the views is kept as ApplicationScoped.

#include <QImage>
#include <QRectF>
#include <QSizeF>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Plivon/Graphics/Color.h"

class QPainter;

namespace Plivon {

class SymbolImage {
public:
    /// Where the Adwaita symbolic icons are installed.
    static constexpr const char* systemIconDirectory = "/usr/share/icons/Adwaita/scalable";

    /// The symbol named `name`, its icon (if it has one) read from the system's icon folder.
    explicit SymbolImage(std::string_view name);
    /// The same with icons read from `iconDirectory` (laid out as the system's: <context>/<icon>-symbolic.svg).
    SymbolImage(std::string_view name, const std::filesystem::path& iconDirectory);

    const std::string& name() const { return name_; }
    /// Whether the symbol draws nothing (an unknown name, or an icon that could not be read).
    bool isEmpty() const { return artwork_ == nullptr; }
    /// Width over height of the artwork; 1 for an empty symbol.
    double aspectRatio() const;
    /// The size of the symbol drawn "in the system font of size `pointSize`": `pointSize` points tall, as wide as
    /// its artwork's aspect ratio makes it.
    QSizeF sizeForPointSize(double pointSize) const;

    /// Draws the symbol in `color`, scaled to fit `rect` keeping its aspect ratio, centred; through the shared
    /// effect cache.
    void paint(QPainter& painter, const QRectF& rect, const Color& color) const;
    /// The symbol in `color`, filling an image of `size` points at `ratio` (aspect kept, centred).
    QImage image(QSizeF size, double ratio, const Color& color) const;

    /// Every symbol name the table knows, in the order of the table.
    static std::vector<std::string_view> names();
    /// The icon file a name maps to (relative to an icon folder), or an empty path for a drawn symbol or an unknown
    /// name.
    static std::filesystem::path iconFile(std::string_view name);

    struct Artwork;

private:
    std::string name_;
    std::shared_ptr<const Artwork> artwork_;
};

} // namespace Plivon
