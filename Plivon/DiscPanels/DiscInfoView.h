#pragma once
// The disc card of the player details: two faces, the front (artwork and release texts) and the back (the tabs of
// the inspector, MusicBrainz and AccurateRip panels), and the corner button that turns the card over and back.
//
// Lifecycle: made with the loaded disc; the details layout hands it each new disc with setDisc and keeps it while a
// disc is loaded, so the side shown, the back's tab and the panels' states last across discs. The card reads the
// view model (release texts, cover) through the front and reaches the desktop (file manager, clipboard, browser)
// through the back's panels.
//
// The turn: the corner button flips `showDetailedInfo` and runs the turn towards the side it names over 0.25 s on
// the ease-in-out curve (a press during the turn runs it back from where it is). While turning, both faces are drawn
// from images taken when the turn began, projected in perspective (DiscCardFlip); at rest only the shown face exists
// on screen, the other is hidden with its state. The turn's time is a settable value, so tests step it without
// waiting; the animation stops, finishing the turn, when the card is hidden. The owner may pass the faces' images
// through an effect of its own when they are taken (the shadow it lays under the card at rest).

#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>

#include "Plivon/Themes/Theme.h"
#include "PlivonKit/Disc/AudioDisc.h"

class QVariantAnimation;

namespace Plivon {

class DesktopServices;
class DiscCardCornerButton;
class DiscInfoBackView;
class DiscInfoFrontView;
class PlayerViewModel;

class DiscInfoView final : public QWidget {
    Q_OBJECT

public:
    /// The corner button's distance from the card's top and right edges.
    static constexpr int cornerInset = 16;

    /// The view model and the desktop services must outlive the card.
    DiscInfoView(std::shared_ptr<const PlivonKit::AudioDisc> disc, Theme theme, const PlayerViewModel& playerVM,
                 DesktopServices& desktop, QWidget* parent = nullptr);
    ~DiscInfoView() override;

    const PlivonKit::AudioDisc& disc() const { return *disc_; }
    /// Shows another disc on both faces; the side shown and the back's state are kept. A null disc is ignored.
    void setDisc(std::shared_ptr<const PlivonKit::AudioDisc> disc);
    const Theme& theme() const { return theme_; }
    void setTheme(const Theme& theme);

    /// Whether the back is (or is turning to be) shown.
    bool showDetailedInfo() const { return showDetailedInfo_; }
    /// The corner button's action: turns the card to the other side.
    void toggleDetailedInfo();

    /// The turn's linear time from the front (0) to the back (1); the faces are drawn at its eased value.
    double flipTime() const { return flipTime_; }
    /// Moves the turn to linear time `time` (clamped to 0...1); at 0 or 1 the card rests on that side.
    void setFlipTime(double time);
    /// Whether the card is between its sides.
    bool isTurning() const { return turning_; }
    /// The animation running the turn (for tests, which set its current time rather than waiting).
    QVariantAnimation* flipAnimation() const { return animation_; }
    /// What each face's image goes through when a turn begins (none by default).
    void setFaceEffect(std::function<QImage(const QImage&)> effect) { faceEffect_ = std::move(effect); }

    DiscInfoFrontView* front() const { return front_; }
    DiscInfoBackView* back() const { return back_; }
    DiscCardCornerButton* cornerButton() const { return cornerButton_; }

    QSize sizeHint() const override;
    /// As tall as the face shown needs (the taller one while the card turns): the owner scrolls a card that does
    /// not fit. The back's panels scroll their own content, so the back needs little.
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void showDetailedInfoChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateCornerIcon();
    void placeChildren();
    void takeSnapshots();
    QImage snapshot(QWidget& face) const;
    void rest();

    std::shared_ptr<const PlivonKit::AudioDisc> disc_;
    Theme theme_;
    DiscInfoFrontView* front_ = nullptr;
    DiscInfoBackView* back_ = nullptr;
    DiscCardCornerButton* cornerButton_ = nullptr;
    QVariantAnimation* animation_ = nullptr;

    bool showDetailedInfo_ = false;
    double flipTime_ = 0;
    bool turning_ = false;
    std::function<QImage(const QImage&)> faceEffect_;
    // The faces as they were when the turn began, drawn in perspective while it runs.
    QImage frontSnapshot_;
    QImage backSnapshot_;
};

} // namespace Plivon
