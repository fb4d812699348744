#include "Plivon/Shell/MainWindow.h"

#include <QCloseEvent>
#include <QScreen>
#include <QSettings>

#include "Plivon/Platform/ApplicationIdentity.h"
#include "Plivon/Platform/StoredSettings.h"

namespace Plivon {

MainWindow::MainWindow(QWidget* content, QWidget* parent) : QMainWindow(parent)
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
    QSettings settings(StoredSettings::organizationName, StoredSettings::applicationName);
    settings.setValue(frameAutosaveName, saveGeometry());
    StoredSettings::save(settings);
}

bool MainWindow::restoreFrame()
{
    const QSettings settings(StoredSettings::organizationName, StoredSettings::applicationName);
    const QVariant frame = settings.value(frameAutosaveName);
    if (!frame.isValid() || frame.typeId() != QMetaType::QByteArray) {
        return false;
    }
    return restoreGeometry(frame.toByteArray());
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
