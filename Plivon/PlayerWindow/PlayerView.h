#pragma once
// The root view of the main window: the toolbar row, then a stack of the display, the middle bar, the player details
// and the bottom bar, over the brushed-aluminium background; and the drop target for cue sheets and folders.
//
// The view holds no state of its own: it reads the interface settings and the view model it is given and passes
// them on to the views it stacks, and it hands drops to the disc-open actions (the application delegate).
//
// Drops: the first dropped URL counts, the others are ignored. A drag is accepted when it is a local file or folder;
// anything else (a web address) is refused while it is dragged, so the pointer says it cannot be dropped. What the
// path names is not looked up here, on the GUI thread (a lookup on a share that lost its server waits as long as a
// read): the disc-open actions look it up on a worker, open a folder as a folder disc and a cue sheet as a cue
// sheet, and say why in the openers' alert when it is neither or opens nothing in the end.

#include <QList>
#include <QSize>
#include <QUrl>
#include <QWidget>

#include <optional>

#include "PlivonKit/Platform/Url.h"

namespace Plivon {

class DesktopServices;
class DiscOpenActions;
class PlayerViewModel;
class UserSettings;

class PlayerView final : public QWidget {
    Q_OBJECT

public:
    /// The stack below the toolbar is never narrower than this, and never shorter than its parts at their smallest
    /// (the display and the bars at their own heights, the details at theirs); the main window cannot be made smaller
    /// than this content. So the window fits a laptop's screen of 1366 by 768 below a panel, and a screen of 1280 by
    /// 720, with its frame.
    static constexpr int minimumStackWidth = 1200;
    /// The stack's size where the screen has room for it (the window's first size).
    static constexpr QSize preferredStackSize{1280, 780};
    static constexpr int toolbarHeight = 44;
    static constexpr int bottomBarHeight = 48;
    /// The middle bar's height with and without the volume dial (72 points high, with 8 points above and below).
    static constexpr int middleBarHeightWithDial = 88;
    static constexpr int middleBarHeightWithoutDial = 40;

    /// The settings, view model, actions and desktop services must outlive the view.
    PlayerView(UserSettings& uiSettings, PlayerViewModel& playerVM, DiscOpenActions& actions, DesktopServices& desktop,
               QWidget* parent = nullptr);

    /// The areas of the window, top to bottom.
    QWidget* toolbarArea() const { return toolbarArea_; }
    QWidget* displayArea() const { return displayArea_; }
    QWidget* middleBar() const { return middleBar_; }
    QWidget* detailsArea() const { return detailsArea_; }
    QWidget* bottomBar() const { return bottomBar_; }
    /// The stack of the display, the bars and the details (without the toolbar row).
    QWidget* stack() const { return stack_; }

    /// What a drop of these URLs hands on: the first URL, when it is a local path (nothing is looked up).
    static std::optional<PlivonKit::Url> droppedItem(const QList<QUrl>& urls);

    /// The toolbar over the preferred stack (never less than the smallest content).
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QWidget* makeToolbarArea();
    QWidget* makeDisplayArea();
    QWidget* makeMiddleBar();
    QWidget* makeDetailsArea();
    QWidget* makeBottomBar();

    UserSettings& uiSettings_;
    PlayerViewModel& playerVM_;
    DiscOpenActions& actions_;
    DesktopServices& desktop_;

    QWidget* toolbarArea_ = nullptr;
    QWidget* stack_ = nullptr;
    QWidget* displayArea_ = nullptr;
    QWidget* middleBar_ = nullptr;
    QWidget* detailsArea_ = nullptr;
    QWidget* bottomBar_ = nullptr;
};

} // namespace Plivon
