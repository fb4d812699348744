#pragma once
// The content of the About window: the application's icon, name, version, build and copyright line, then credits
// for the outside works the player uses (the dot-matrix display's pixel fonts, the colour maps, the FLAC decoder
// library), each ending with a web address that opens in the browser.
//
// The texts come from the build information and the FLAC library actually linked, read each time the view is laid
// out; `layout` places them (a pure function), painting and the pointer use its result. A link turns to the hover
// colour while the pointer is over it, with the pointing-hand cursor; a click opens it through the desktop services.
// A press anywhere else drags the window.
//
// Threads: the GUI thread only.

#include <QFont>
#include <QIcon>
#include <QRectF>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <array>
#include <optional>
#include <vector>

#include "Plivon/Graphics/Color.h"
#include "Plivon/Platform/ApplicationIdentity.h"

namespace Plivon {

class DesktopServices;

class AboutPlivonView final : public QWidget {
    Q_OBJECT

public:
    /// The view's fixed size, in logical pixels.
    static constexpr int viewWidth = 740;
    static constexpr int viewHeight = 528;
    static constexpr int linkCount = 3;

    /// One line of text where it is drawn.
    struct Line {
        QString text;
        QFont font;
        Color color;
        /// The line box: the text's advance wide, the font's height tall.
        QRectF box;
        /// The credit link this line is (0: the fonts, 1: the colour maps, 2: FLAC); absent for other lines.
        std::optional<int> link;
    };

    struct Layout {
        /// Where the application's icon goes (128 × 128).
        QRectF iconRect;
        std::vector<Line> lines;

        /// The line of link `index`; null when there is none.
        const Line* linkLine(int index) const;
    };

    /// The web addresses of the three credits, in order.
    static const std::array<QString, linkCount>& linkAddresses();
    /// The FLAC library's version as linked ("1.4.2" on Debian 12).
    static QString linkedFlacVersion();
    /// The texts placed: "Unknown App" without a name; "Version " + short version ("1.0" when absent) + " (" +
    /// build ("1" when absent) + ")"; the copyright line (empty when absent); the credits, FLAC's heading with
    /// `flacVersion`.
    static Layout layout(const BuildInfo& info, const QString& flacVersion);

    /// `desktop` (the build information and the browser) must outlive the view.
    explicit AboutPlivonView(DesktopServices& desktop, QWidget* parent = nullptr);

    /// The layout as drawn now.
    const Layout& currentLayout() const { return layout_; }
    /// One flag per link, true while the pointer is over it.
    const std::array<bool, linkCount>& isHovering() const { return isHovering_; }

    QSize sizeHint() const override { return QSize(viewWidth, viewHeight); }

    /// Reads the build information again and lays the texts out anew (each time the view is shown).
    void relayout();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    std::optional<int> linkAt(QPointF point) const;
    void setHovered(std::optional<int> link);

    DesktopServices& desktop_;
    QIcon icon_;
    Layout layout_;
    std::array<bool, linkCount> isHovering_{};
    /// The link a press began on; the click opens it only when released over the same link.
    std::optional<int> pressedLink_;
};

} // namespace Plivon
