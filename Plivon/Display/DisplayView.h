#pragma once
// The display panel at the top of the player window: the dot-matrix text block and the playback panel side by side,
// the disc navigator below them, all dimmed together by the display's brightness, in the display frame
// (DisplayViewModifier: background and shadows under them, the glass reflection over them).
//
// Layout, in points: 32 of padding around the upper row (8 below it), 32 between the text block and the playback
// panel, which is 256 wide; the navigator below with 32 on either side and 16 below. The row is as high as the
// taller of the text block's natural height and the panel's; the whole display keeps its natural height and takes
// the width it is given.
//
// The parts are widgets of their own, each given room around its content for its glow. They overlap only where
// that does not take clicks from another: the text block takes no pointer events, the navigator lies under the
// panel, and the panel's room below ends above the navigator's bar. A transparent layer over all of them draws the
// dimming and the reflection and takes no pointer events either.
//
// A theme with an overall blur blurs the whole display at once, parts, dimming and reflection with the frame: the
// display then draws itself and its parts into an image for each rectangle being repainted (with the blur's reach
// around it), blurs it and lays the rectangle's part of it, and the parts never draw straight onto the screen; a
// repaint of a region also repaints the ring around it that the blur carries its change into, right after.
//
// The display reads the interface settings (font family, brightness) and the view model (texts, bonus setting,
// loaded disc) and passes them on; the theme comes from its owner (`setTheme`). Main thread only.

#include <QWidget>

#include "Plivon/Display/DisplayViewModifier.h"
#include "Plivon/Themes/DotFont.h"
#include "Plivon/Themes/Theme.h"
#include "PlivonKit/Disc/AudioDisc.h"

namespace Plivon {

class DiscOpenActions;
class DiscNavigatorView;
class DisplayPlaybackView;
class DotMatrixView;
class PlayerViewModel;
class UserSettings;

class DisplayView final : public QWidget {
    Q_OBJECT

public:
    using ReleaseSection = PlivonKit::AudioDisc::ReleaseSection;

    static constexpr double padding = 32;
    static constexpr double rowBottomPadding = 8;
    static constexpr double matrixTrailingPadding = 32;
    static constexpr double navigatorBottomPadding = 16;

    /// The settings and the view model must outlive the display; `actions` (may be null) receives the playback
    /// panel's requests to open a disc.
    DisplayView(Theme theme, UserSettings& uiSettings, PlayerViewModel& playerVM,
                DiscOpenActions* actions = nullptr, QWidget* parent = nullptr);
    ~DisplayView() override;

    const Theme& theme() const { return theme_; }
    void setTheme(const Theme& theme);
    void setActions(DiscOpenActions* actions);

    /// The navigator's section: `original` while bonus tracks are disabled on a disc with a bonus section (the disc
    /// model's validated one), else `all`.
    static ReleaseSection navigatorSection(const PlayerViewModel& playerVM);
    /// The height of the upper row for a font family and the panel's digit size.
    static double rowHeight(DotFont::Family family, double digitSize);
    /// The display's natural height.
    static double naturalHeight(DotFont::Family family, double digitSize);

    DotMatrixView& dotMatrixView() const { return *matrix_; }
    DisplayPlaybackView& playbackView() const { return *panel_; }
    DiscNavigatorView& navigatorView() const { return *navigator_; }

    /// Where the parts' contents lie, in the display's coordinates.
    QRectF matrixRect() const;
    QRectF panelRect() const;
    QRectF navigatorRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class GlassLayer;

    void refreshLines();
    void refreshSection();
    /// Places the parts for the current size, font family and digit size.
    void relayout();
    /// Blurs the whole display when the theme asks for it, else draws it directly.
    void applyOverallBlur();
    /// The region drawn blurred, the parts with it.
    void paintBlurred(const QRegion& region);
    double currentRowHeight() const;
    /// The room each part keeps around its content for its glow.
    double glowRoom() const;

    Theme theme_;
    UserSettings& uiSettings_;
    PlayerViewModel& playerVM_;
    DotMatrixView* matrix_ = nullptr;
    DisplayPlaybackView* panel_ = nullptr;
    DiscNavigatorView* navigator_ = nullptr;
    GlassLayer* glass_ = nullptr;
    /// Whether the theme blurs the whole display.
    bool blurs_ = false;
    /// Whether the display and its parts are being drawn into the blur's image.
    bool composing_ = false;
    /// The rings around repainted regions asked for and not yet repainted.
    QRegion ring_;
};

} // namespace Plivon
