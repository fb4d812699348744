#include "Plivon/Shell/MainWindow.h"

#include <QCloseEvent>
#include <QDataStream>
#include <QScreen>

#include "Plivon/Platform/ApplicationIdentity.h"
#include "Plivon/Platform/SettingsStore.h"

namespace Plivon {

namespace {

/// What QWidget::saveGeometry writes, in logical pixels: the frame, the normal (not maximized) content rectangle,
/// the screen's number, the window's state, (from version 2) the width of the screen it was on and (from version 3)
/// the content rectangle. Read here rather than by QWidget::restoreGeometry, which refuses a frame saved on a screen
/// whose logical width differs by more than a quarter, as a change of the scale factor makes it, and assumes a
/// title bar of its own guess in place of the one the window manager drew.
struct SavedGeometry {
    QRect normalGeometry;
    /// The frame around the content: absent where the window had none (no window manager, or not yet framed) or was
    /// maximized or full screen, when its frame was not the one of its normal size.
    std::optional<QMargins> frame;
    /// 0 before version 2.
    int screenWidth = 0;
    bool maximized = false;
    bool fullScreen = false;
};

std::optional<SavedGeometry> readSavedGeometry(const QByteArray& stored)
{
    constexpr quint32 magicNumber = 0x1D9D0CB;
    QDataStream stream(stored);
    stream.setVersion(QDataStream::Qt_4_0);
    quint32 magic = 0;
    quint16 major = 0;
    quint16 minor = 0;
    stream >> magic >> major >> minor;
    if (stream.status() != QDataStream::Ok || magic != magicNumber || major < 1 || major > 3) {
        return std::nullopt;
    }
    QRect frame;
    SavedGeometry saved;
    qint32 screenNumber = 0;
    quint8 maximized = 0;
    quint8 fullScreen = 0;
    stream >> frame >> saved.normalGeometry >> screenNumber >> maximized >> fullScreen;
    if (stream.status() != QDataStream::Ok || !saved.normalGeometry.isValid()) {
        return std::nullopt;
    }
    saved.maximized = maximized != 0;
    saved.fullScreen = fullScreen != 0;
    QRect content = saved.normalGeometry;
    if (major >= 2) {
        qint32 screenWidth = 0;
        stream >> screenWidth;
        saved.screenWidth = stream.status() == QDataStream::Ok ? screenWidth : 0;
    }
    if (major >= 3) {
        QRect geometry;
        stream >> geometry;
        if (stream.status() == QDataStream::Ok) {
            content = geometry;
        }
    }
    if (!saved.maximized && !saved.fullScreen && content == saved.normalGeometry && frame != content &&
        frame.contains(content)) {
        saved.frame = QMargins(content.left() - frame.left(), content.top() - frame.top(),
                               frame.right() - content.right(), frame.bottom() - content.bottom());
    }
    return saved;
}

} // namespace

MainWindow::MainWindow(SettingsStore& settings, QWidget* content, QWidget* parent)
    : QMainWindow(parent), settings_(settings)
{
    setObjectName(frameAutosaveName);
    setWindowTitle(QString::fromLatin1(applicationName));
    setWindowIcon(applicationIcon());
    setCentralWidget(content);
    if (!restoreFrame()) {
        resize(firstSize());
    }
}

QSize MainWindow::firstSize() const
{
    QSize size = sizeHint();
    if (const QScreen* screen = this->screen()) {
        size = size.boundedTo(screen->availableSize() - frameRoom);
    }
    return size.expandedTo(minimumSizeHint());
}

void MainWindow::saveFrame() const
{
    settings_.setWindowFrame(saveGeometry());
}

std::optional<MainWindow::RestoredFrame> MainWindow::restoredFrame(const QByteArray& stored, const Screen& screen,
                                                                   QSize minimum)
{
    const std::optional<SavedGeometry> saved = readSavedGeometry(stored);
    if (!saved) {
        return std::nullopt;
    }
    const QMargins frame = saved->frame && saved->screenWidth == screen.width ? *saved->frame : WindowFit::assumedFrame;
    const QRect& content = saved->normalGeometry;
    QRect geometry = WindowFit::fitted(content, frame, screen.available, minimum);
    // At a scale above 1 the saved place, size and frame are each rounded to logical pixels: a frame that lay along
    // the screen's edges can come back a pixel over them. It stays where it was rather than being moved and made
    // smaller by a pixel.
    if (screen.pixelRatio != 1 &&
        WindowFit::fitted(content, frame, screen.available.adjusted(-1, -1, 1, 1), minimum) == content) {
        geometry = content;
    }
    return RestoredFrame{geometry, saved->maximized, saved->fullScreen};
}

bool MainWindow::restoreFrame()
{
    const std::optional<QByteArray> stored = settings_.windowFrame();
    if (!stored) {
        return false;
    }
    Screen screen{WindowFit::availableArea(*this)};
    if (const QScreen* on = this->screen()) {
        screen.width = on->geometry().width();
        screen.pixelRatio = on->devicePixelRatio();
    }
    const auto restored = restoredFrame(*stored, screen, minimumSizeHint());
    if (!restored) {
        return false;
    }
    setGeometry(restored->geometry);
    if (restored->maximized) {
        setWindowState(windowState() | Qt::WindowMaximized);
    }
    if (restored->fullScreen) {
        setWindowState(windowState() | Qt::WindowFullScreen);
    }
    return true;
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    saveFrame();
    QMainWindow::closeEvent(event);
    if (event->isAccepted()) {
        Q_EMIT closed();
    }
}

} // namespace Plivon
