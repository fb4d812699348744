#pragma once
// Texts of the disc panels: a text broken into lines at word boundaries to a width, with at most a number of lines
// (the last one shown cut with "…", as is a word wider than a line: words are never broken then; without a limit
// such a word is broken where it must), and a thin widget that draws such a text in one font and colour. The widget
// takes the height its lines need at the width it is given; a text without wrapping is one line, cut with "…" when
// the widget is narrower than the text.

#include <QFont>
#include <QString>
#include <QWidget>

#include <vector>

#include "Plivon/Graphics/Color.h"

class QPainter;

namespace Plivon {

struct PanelTextLines {
    /// The lines of `text` in `font` broken to `width`; with `maxLines` above 0 at most that many, the last cut
    /// with "…" when text is left over. An empty text is no line.
    static std::vector<QString> wrap(const QString& text, const QFont& font, double width, int maxLines);
    /// The distance between the baselines of two lines of `font`.
    static double lineHeight(const QFont& font);
    /// Draws `lines` from `rect`'s top, one line height apart, aligned in `rect` by `alignment` (left, right or
    /// centred horizontally); nothing is drawn below `rect`.
    static void paint(QPainter& painter, const QRectF& rect, const std::vector<QString>& lines, const QFont& font,
                      const Color& color, Qt::Alignment alignment);
};

class PanelText : public QWidget {
    Q_OBJECT

public:
    /// `maxLines`: 1 for a single line, 0 for as many lines as the text needs at the widget's width.
    PanelText(QString text, QFont font, Color color, int maxLines = 1, QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    void setText(const QString& text);
    const Color& color() const { return color_; }
    void setColor(const Color& color);
    const QFont& textFont() const { return font_; }
    void setAlignment(Qt::Alignment alignment);

    /// The lines as they are drawn at the widget's width.
    std::vector<QString> lines() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return maxLines_ != 1; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    QFont font_;
    Color color_;
    int maxLines_;
    Qt::Alignment alignment_ = Qt::AlignLeft;
};

/// The fonts of the panels: the desktop's general font in the panels' sizes.
struct PanelFonts {
    /// Section titles ("Source", "Audio Format"): 15, regular.
    static QFont title3();
    /// Body text: 13, regular (bold and italic as asked).
    static QFont body(QFont::Weight weight = QFont::Normal, bool italic = false);
};

} // namespace Plivon
