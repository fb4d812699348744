/*
 * Gives a window Esc and Ctrl+W shortcuts, each a QShortcut child that calls the window's close().
 */
#include "Plivon/Platform/WindowCloseKeys.h"

#include <QKeySequence>
#include <QShortcut>
#include <QWidget>

namespace Plivon {

void addWindowCloseKeys(QWidget& window)
{
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        auto* shortcut = new QShortcut(keys, &window);
        // Limits both keys to this window while it is active, not to the whole application.
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, &window, &QWidget::close);
    }
}

} // namespace Plivon
