#pragma once
// The main window: the player view as its content, titled "Plivon", never smaller than the player view allows, its
// frame kept in the settings store and brought back at the next launch.
//
// Lifecycle: made once by the application delegate. The constructor restores the saved frame (or takes the content's
// preferred size as far as the screen has room for it with a frame, never less than the smallest size); closing the
// window saves the frame and then reports `closed`, which ends the application.
//
// The frame is kept in logical pixels, whatever the screen's scale, with the frame the window manager drew around the
// window (a title bar, borders): on the same screen the window comes back exactly where it was left, its frame where
// the window manager drew it. A frame saved under another scale factor, or on another screen, comes back at its place
// and size as far as the screen has room for them, and is otherwise moved and made smaller (never below the smallest
// size) until the window with its title bar lies on the screen.

#include <QByteArray>
#include <QMainWindow>
#include <QRect>

#include <optional>

#include "Plivon/Platform/StoredSettings.h"
#include "Plivon/Platform/WindowFit.h"

namespace Plivon {

class SettingsStore;

class MainWindow final : public QMainWindow {
    Q_OBJECT

public:
    /// The window's name, and the settings key of its frame.
    static constexpr const char* frameAutosaveName = StoredSettings::windowFrameKey;

    /// Takes `content` as the central widget and restores the frame saved in `settings`, which must outlive the
    /// window.
    MainWindow(SettingsStore& settings, QWidget* content, QWidget* parent = nullptr);

    /// Stores the window's frame in the settings store.
    void saveFrame() const;
    /// Brings back the stored frame; false (and the size left alone) when none is stored or it cannot be used.
    bool restoreFrame();
    /// The size without a stored frame: the preferred size within the screen's available area less `frameRoom`.
    QSize firstSize() const;

    /// Room left on the screen for the frame a window manager draws (a title bar, borders), which is not known
    /// before the window is shown.
    static constexpr QSize frameRoom{WindowFit::assumedFrame.left() + WindowFit::assumedFrame.right(),
                                     WindowFit::assumedFrame.top() + WindowFit::assumedFrame.bottom()};

    /// A stored frame as it is brought back.
    struct RestoredFrame {
        /// Where the window's content goes, in logical pixels.
        QRect geometry;
        bool maximized = false;
        bool fullScreen = false;
        bool operator==(const RestoredFrame&) const = default;
    };
    /// The screen a stored frame comes back on.
    struct Screen {
        /// Its available area (the screen less its panels), in logical pixels.
        QRect available;
        /// Its width in logical pixels, as saveFrame keeps it with the frame.
        int width = 0;
        /// Device pixels per logical pixel.
        qreal pixelRatio = 1;
    };
    /// The frame `stored` (as saveFrame keeps it) placed on `screen`, for a window no smaller than `minimum`: with
    /// the frame the window manager drew around it when it was saved, or `WindowFit::assumedFrame` where none was
    /// saved or it was saved on a screen of another width (another screen, or this one at another scale, where the
    /// window manager's frame has other lengths in logical pixels). Absent for a value that is no stored frame.
    static std::optional<RestoredFrame> restoredFrame(const QByteArray& stored, const Screen& screen, QSize minimum);

Q_SIGNALS:
    /// The window has been closed (after its frame was saved).
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    SettingsStore& settings_;
};

} // namespace Plivon
