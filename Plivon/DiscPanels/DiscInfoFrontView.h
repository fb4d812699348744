#pragma once
// The front of the disc card: the cover artwork (or a placeholder with a photo symbol) in a square box of 256 to 512
// points at the top left, beside it the release date and type, the performers (in the accent colour, italic for the
// placeholder credit of a disc without release metadata, at most two lines) and the title (italic, at most three
// lines), all three flush left and broken only between words, and at the bottom the disc's one-line summary.
//
// The drawing is a pure function of (content, size, theme): `layout` places the parts and `paint` draws them; the
// widget follows the view model's release texts and cover image by their signals and the disc it is given.

#include <QImage>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

#include "Plivon/Graphics/SymbolImage.h"
#include "Plivon/Themes/Theme.h"
#include "PlivonKit/Disc/AudioDisc.h"

namespace Plivon {

class PlayerViewModel;

class DiscInfoFrontView final : public QWidget {
    Q_OBJECT

public:
    static constexpr double minArtworkSize = 256;
    static constexpr double maxArtworkSize = 512;
    /// The room around the face's content, and between the artwork and the texts.
    static constexpr double padding = 32;
    /// The fixed heights of the performers and title boxes; their texts sit at the top.
    static constexpr double performersBoxHeight = 56;
    static constexpr double titleBoxHeight = 114;
    static constexpr int performersMaxLines = 2;
    static constexpr int titleMaxLines = 3;

    /// What the front shows.
    struct Content {
        QString dateLine = QStringLiteral(" ");
        QString performers;
        /// The placeholder credit of a disc without release metadata: shown in italics.
        bool performersSpecial = false;
        QString title;
        QString summary;
        /// Absent: the placeholder.
        std::optional<QImage> artwork;
    };

    /// Where the parts go, in the face's coordinates.
    struct Layout {
        QRectF artworkBox;
        /// The image fitted into the box (aspect kept, centred); the box itself without an image.
        QRectF artworkRect;
        /// The photo symbol of the placeholder: 128 points wide, centred in the box.
        QRectF photoSymbolRect;
        QRectF dateLineRect;
        QRectF performersRect;
        QRectF titleRect;
        QRectF summaryRect;
    };

    /// The date line of a disc: the release date ("1999", "1999-05", "1999-05-07"), followed by " • " and the
    /// release type's name when it has one; a single space without release metadata or date (the line keeps its
    /// height), also when a release type is known.
    static QString dateLineText(const PlivonKit::AudioDisc& disc);
    /// The content of `disc` with the view model's release texts and cover image.
    static Content contentOf(const PlivonKit::AudioDisc& disc, const PlayerViewModel& playerVM);

    static Layout layout(QSizeF size, const Content& content);
    /// Draws the front in `size`; `photo` is the placeholder's symbol (made by the caller, not while painting).
    static void paint(QPainter& painter, QSizeF size, const Content& content, const Theme& theme,
                      const SymbolImage& photo);

    /// The view model must outlive the view.
    DiscInfoFrontView(std::shared_ptr<const PlivonKit::AudioDisc> disc, Theme theme, const PlayerViewModel& playerVM,
                      QWidget* parent = nullptr);

    const Content& content() const { return content_; }
    void setDisc(std::shared_ptr<const PlivonKit::AudioDisc> disc);
    void setTheme(const Theme& theme);

    QSize sizeHint() const override;
    /// As tall as the smallest artwork box with the summary below it: a shorter face would cut the summary off.
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    std::shared_ptr<const PlivonKit::AudioDisc> disc_;
    Theme theme_;
    const PlayerViewModel& playerVM_;
    Content content_;
    SymbolImage photo_;
};

} // namespace Plivon
