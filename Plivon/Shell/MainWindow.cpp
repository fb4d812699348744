#include "Plivon/Shell/MainWindow.h"

#include <QCloseEvent>
#include <QScreen>

#include "Plivon/Platform/ApplicationIdentity.h"
#include "Plivon/Platform/SettingsStore.h"

namespace Plivon {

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

bool MainWindow::restoreFrame()
{
    const std::optional<QByteArray> frame = settings_.windowFrame();
    return frame && restoreGeometry(*frame);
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
