#pragma once
// The About window: one window for the whole process, showing AboutPlivonView.
//
// Lifecycle: the application delegate makes the controller at the first "About Plivon" and keeps it until the end.
// The window is made hidden and centred in the screen's available area, its frame inside it (on a screen too small
// for the view, the view keeps its layout and scrolls); closing it only hides it, so the next request shows the same
// window, where it was, and brings it to the front. It has a title and a close button and nothing else (it cannot
// be resized or minimised), and closing it never ends the application. Esc and Ctrl+W close it too.
//
// Threads: the GUI thread only.

#include <QObject>
#include <QPointer>
#include <QWidget>

class QScrollArea;

namespace Plivon {

class AboutPlivonView;
class DesktopServices;

class AboutPlivonWindowController final : public QObject {
    Q_OBJECT

public:
    /// `desktop` must outlive the controller.
    explicit AboutPlivonWindowController(DesktopServices& desktop, QObject* parent = nullptr);
    ~AboutPlivonWindowController() override;

    QWidget* window() const { return window_; }
    AboutPlivonView* view() const { return view_; }
    /// The window's content: the view in a scroll area.
    QScrollArea* viewArea() const { return area_; }

    /// Shows the window, raises it and makes it the active window.
    void showWindow();

private:
    QPointer<QWidget> window_;
    QScrollArea* area_ = nullptr;
    AboutPlivonView* view_ = nullptr;
};

} // namespace Plivon
