#pragma once
// The main window: the player view as its content, titled "Plivon", never smaller than the player view allows, its
// frame kept in the settings under "MainPlivonWindow" and brought back at the next launch.
//
// Lifecycle: made once by the application delegate. The constructor restores the saved frame (or takes the content's
// preferred size as far as the screen has room for it with a frame, never less than the smallest size); closing the
// window saves the frame and then reports `closed`, which ends the application.

#include <QMainWindow>

namespace Plivon {

class MainWindow final : public QMainWindow {
    Q_OBJECT

public:
    /// The settings key of the window's frame.
    static constexpr const char* frameAutosaveName = "MainPlivonWindow";

    /// Takes `content` as the central widget and restores the saved frame.
    explicit MainWindow(QWidget* content, QWidget* parent = nullptr);

    /// Stores the window's frame under frameAutosaveName.
    void saveFrame() const;
    /// Brings back the stored frame; false (and the size left alone) when none is stored or it cannot be used.
    bool restoreFrame();
    /// The size without a stored frame: the preferred size within the screen's available area less `frameRoom`.
    QSize firstSize() const;

    /// Room left on the screen for the frame a window manager draws (a title bar, borders), which is not known
    /// before the window is shown.
    static constexpr QSize frameRoom{16, 64};

Q_SIGNALS:
    /// The window has been closed (after its frame was saved).
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
};

} // namespace Plivon
