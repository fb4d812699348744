#pragma once
// The disc card on the dark ground of the player details, with the small drop shadow of raised controls under
// everything the card draws (texts, artwork, the panels and controls of its back). The card is a tree of live widgets
// rather than one picture: the shadow is cast from what the card's widgets draw, and kept. This view paints the kept
// shadow under the card and casts it again only where the card's shape changed.
//
// How it knows: no widget of the card fills its rectangle, so whatever repaints inside the card repaints this view
// under it first, over the same region. There the card's coverage (the alpha of what it draws) is rendered again
// for that region and compared with the kept coverage; only where it differs (a text changed, a panel came, the card
// rests on its other side) is the shadow cast again, for the changed part and the strip around it that the shadow
// reaches (repainted next). A hover that only changes a colour, or an unchanged repaint, costs a small rendering and
// a comparison; a new size or pixel ratio casts the whole shadow. While the card turns, its faces are drawn from
// pictures that carry their own shadow (`shadowedFace`, the card's face effect), and nothing is painted here; the
// shadows of the last two faces are kept with their coverage, so a turn between unchanged faces casts none.

#include <QImage>
#include <QWidget>

#include <optional>
#include <vector>

namespace Plivon {

class DiscInfoView;

class DiscCardShadow final : public QWidget {
    Q_OBJECT

public:
    /// Takes `card` as its child: the view takes the card's size limits and the card fills it.
    explicit DiscCardShadow(DiscInfoView* card, QWidget* parent = nullptr);

    DiscInfoView* card() const { return card_; }
    /// How many times a shadow was cast, the whole card's or a part's (for tests and benchmarks).
    int castCount() const { return castCount_; }

    /// A face's picture with the shadow under it; the shadow is cast anew only for a face whose shape is not one of
    /// the last two.
    QImage shadowedFace(const QImage& picture);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    /// The card's coverage (alpha only) over `area` (card coordinates), at `ratio`.
    QImage coverage(const QRect& area, double ratio) const;
    void castWhole(double ratio);
    /// Renders the coverage over `dirty` again; where it changed, casts the shadow there again and answers the area
    /// whose shadow changed.
    std::optional<QRect> refresh(const QRect& dirty);
    /// Widens `area` to whole steps of the alignment, within the view.
    QRect aligned(const QRect& area) const;

    DiscInfoView* card_ = nullptr;
    // What was cast: the size and ratio it was cast for, the coverage it was cast from, the shadow alone.
    QSize castSize_;
    double castRatio_ = 0;
    QImage coverage_;
    QImage shadow_;
    // The faces' pictures' coverage and shadows, the latest last.
    struct Face {
        QImage coverage;
        QImage shadow;
    };
    std::vector<Face> faces_;
    int castCount_ = 0;
};

} // namespace Plivon
