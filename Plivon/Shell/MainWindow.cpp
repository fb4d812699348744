#include "Plivon/Shell/MainWindow.h"

#include <QCloseEvent>
#include <QDataStream>
#include <QScreen>

#include "Plivon/Platform/ApplicationIdentity.h"
#include "Plivon/Platform/SettingsStore.h"

namespace Plivon {

namespace {

/// What QWidget::saveGeometry writes, in logical pixels: the frame, the normal (not maximized) content rectangle,
/// the screen's number, the window's state and (from version 2) the width of the screen it was on. Read here rather
/// than by QWidget::restoreGeometry, which refuses a frame saved on a screen whose logical width differs by more than
/// a quarter, as a change of the scale factor makes it.
struct SavedGeometry {
    QRect normalGeometry;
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

std::optional<MainWindow::RestoredFrame> MainWindow::restoredFrame(const QByteArray& stored, const QRect& available,
                                                                   const QMargins& frame, QSize minimum)
{
    const std::optional<SavedGeometry> saved = readSavedGeometry(stored);
    if (!saved) {
        return std::nullopt;
    }
    return RestoredFrame{WindowFit::fitted(saved->normalGeometry, frame, available, minimum),
                         saved->maximized, saved->fullScreen};
}

bool MainWindow::restoreFrame()
{
    const std::optional<QByteArray> stored = settings_.windowFrame();
    if (!stored) {
        return false;
    }
    const auto restored =
        restoredFrame(*stored, WindowFit::availableArea(*this), WindowFit::frameMargins(*this), minimumSizeHint());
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
