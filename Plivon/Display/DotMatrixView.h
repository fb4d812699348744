#pragma once
// The text block of the player's display: a column of lines set in one dot-matrix font family on a field of unlit
// dots, each line centred on the 1.5-point dot grid, lit in the theme's dot-matrix colours. From the top: two credit
// lines, the title block (the release title in the title size when it fits, else in the regular size with a blank
// line under it, so the block never changes height), a separator line and three more lines; a gap follows every item
// for the 8- and 10-dot families.
//
// Lifecycle: made by the display with its theme, font family and lines and the view model; the owner passes new
// values with the setters. The view reads the loaded disc and the release title from the view model itself and
// repaints when either changes.
//
// Blinking: while no disc is loaded and the view is on screen, a 0.5 s timer turns the lit text on and off (lit
// first). Loading a disc stops the timer and lights the text; unloading one starts it again; hiding the view stops
// it. No timer runs otherwise.

#include <QMarginsF>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Plivon/Graphics/PsfTextLayout.h"
#include "Plivon/Themes/DotFont.h"
#include "Plivon/Themes/Theme.h"

namespace Plivon {

class PlayerViewModel;

class DotMatrixView final : public QWidget {
    Q_OBJECT

public:
    /// The lines the owner fills; an absent or empty line is drawn as a single blank, so it keeps its height.
    struct Lines {
        std::optional<QString> topPrimary = std::nullopt;
        std::optional<QString> topSecondary = std::nullopt;
        /// Accepted and never drawn: the title block always shows the view model's release title.
        std::optional<QString> main = std::nullopt;
        /// Shown only while a disc is loaded.
        std::optional<QString> separator = std::nullopt;
        std::optional<QString> bottomPrimary = std::nullopt;
        std::optional<QString> bottomSecondary = std::nullopt;
        std::optional<QString> bottomTertiary = std::nullopt;

        bool operator==(const Lines&) const = default;
    };

    /// One line as laid out: its text (UTF-8; " " for an absent or empty line), font, the top-left corner of its
    /// text relative to the matrix's top-left corner, and the width its text is cut to (ending in an ellipsis).
    struct PlacedLine {
        std::string text;
        DotFont font;
        QPointF origin;
        double maxWidth = 0;

        bool operator==(const PlacedLine&) const = default;
    };

    /// Left plus right padding of the column, in points.
    static constexpr double horizontalPadding = 24;
    /// Top and bottom padding of the column, in points.
    static constexpr double verticalPadding = 9;

    DotMatrixView(Theme theme, DotFont::Family family, Lines lines, PlayerViewModel& model,
                  QWidget* parent = nullptr);
    ~DotMatrixView() override;

    void setTheme(const Theme& theme);
    void setDotFontFamily(DotFont::Family family);
    void setLines(Lines lines);
    /// Room around the dot field into which only the glow reaches (none by default): the field is the widget's
    /// rectangle less these margins.
    void setGlowMargins(QMarginsF margins);

    /// The offset that centres `text` in `font` in a matrix of outer width `width`: half the free width (the width
    /// less the padding and the text's width), rounded down to the 1.5-point grid; 0 when the text does not fit, when
    /// the width is not finite, and for a text the font cannot measure (counted as 0 wide).
    static double lineOffset(std::string_view text, DotFont font, double width);
    /// The height of the column with its padding: 18 + 12 cell heights + 7 gaps.
    static double naturalHeight(DotFont::Family family);
    /// Whether the title fits in one line of the title size in a matrix of width `matrixWidth`.
    static bool titleFits(std::string_view title, DotFont::Family family, double matrixWidth);
    /// The lines of the column in a matrix of `matrixSize` (already on the dot grid), the column centred vertically
    /// on the grid.
    static std::vector<PlacedLine> layout(const Lines& lines, const QString& title, bool discLoaded,
                                          DotFont::Family family, QSizeF matrixSize);

    /// The dot field's size on the dot grid; zero until the view has been given a size.
    QSizeF matrixSize() const { return matrixSize_; }
    /// The blink phase: true while the text is lit.
    bool matrixTextIsOn() const { return matrixTextIsOn_; }
    /// Whether the blink timer runs.
    bool isBlinking() const { return blinkTimer_.isActive(); }
    int blinkInterval() const { return blinkTimer_.interval(); }
    /// One firing of the blink timer: the lit text goes dark, or lit again.
    void blink();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct LaidOutLine {
        PlacedLine line;
        PsfTextLayout dots;
    };

    void handleLoadedDiscChanged();
    void startBlinker();
    void stopBlinker();
    /// Lays the lines out again for the current values and repaints.
    void relayout();
    QRectF contentRect() const;

    Theme theme_;
    DotFont::Family family_;
    Lines lines_;
    PlayerViewModel& model_;
    QMarginsF glowMargins_;

    bool discLoaded_ = false;
    bool matrixTextIsOn_ = true;
    QTimer blinkTimer_;
    QSizeF matrixSize_;
    std::vector<LaidOutLine> laidOut_;
};

} // namespace Plivon
