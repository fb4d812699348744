#include "Plivon/Shell/AboutPlivonWindowController.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

#include "Plivon/Platform/WindowCloseKeys.h"
#include "Plivon/Shell/AboutPlivonView.h"

namespace Plivon {

AboutPlivonWindowController::AboutPlivonWindowController(DesktopServices& desktop, QObject* parent)
    : QObject(parent)
{
    window_ = new QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                       Qt::WindowCloseButtonHint);
    window_->setWindowTitle(QStringLiteral("About Plivon"));
    window_->setObjectName(QStringLiteral("AboutPlivon"));
    // Closing hides the window; the application goes on.
    window_->setAttribute(Qt::WA_DeleteOnClose, false);
    window_->setAttribute(Qt::WA_QuitOnClose, false);
    addWindowCloseKeys(*window_);
    auto* layout = new QVBoxLayout(window_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    view_ = new AboutPlivonView(desktop, window_);
    layout->addWidget(view_);
    window_->setFixedSize(view_->sizeHint());
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(0, 0), window_->size());
        frame.moveCenter(screen->availableGeometry().center());
        window_->move(frame.topLeft());
    }
}

AboutPlivonWindowController::~AboutPlivonWindowController()
{
    delete window_.data();
}

void AboutPlivonWindowController::showWindow()
{
    window_->show();
    window_->raise();
    window_->activateWindow();
}

} // namespace Plivon
