/*
 * Builds a single About window once: a frameless scroll area holding AboutPlivonView, sized to fit
 * the screen, fixed in size and centred. The window is hidden rather than destroyed on close.
 * showWindow() only shows, raises and activates that same window.
 */
#include "Plivon/Shell/AboutPlivonWindowController.h"

#include <QScrollArea>
#include <QVBoxLayout>

#include "Plivon/Platform/WindowCloseKeys.h"
#include "Plivon/Platform/WindowFit.h"
#include "Plivon/Shell/AboutPlivonView.h"

namespace Plivon {

AboutPlivonWindowController::AboutPlivonWindowController(DesktopServices& desktop, QObject* parent)
    : QObject(parent)
{
    // With no parent this is a top-level window. CustomizeWindowHint limits the decorations to the
    // title and close hints that are listed.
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
    // On a screen too small for it the view keeps its layout and scrolls.
    area_ = new QScrollArea(window_);
    area_->setFrameShape(QFrame::NoFrame);
    area_->setAlignment(Qt::AlignCenter);
    // The view is created without a parent; setWidget() gives it to the scroll area.
    view_ = new AboutPlivonView(desktop);
    area_->setWidget(view_);
    layout->addWidget(area_);

    const QMargins frame = WindowFit::frameMargins(*window_);
    const QRect available = WindowFit::availableArea(*window_);
    WindowFit::fitScrollArea(*area_, view_->size(), WindowFit::room(available, frame));
    // The window takes the scroll area's size, which fitScrollArea has set from the view's size
    // and the screen's room.
    window_->setFixedSize(area_->size());
    const QRect place = WindowFit::centred(window_->size(), frame, available);
    window_->move(place.topLeft() - QPoint(frame.left(), frame.top()));
}

AboutPlivonWindowController::~AboutPlivonWindowController()
{
    // The window has no parent, so the controller deletes it. If it was already destroyed, the
    // QPointer gives null, and deleting null does nothing.
    delete window_.data();
}

void AboutPlivonWindowController::showWindow()
{
    window_->show();
    window_->raise();
    window_->activateWindow();
}

} // namespace Plivon
