#pragma once
// The keys that close a secondary window (Settings, About), as they close the desktop's dialogs: Esc, and Ctrl+W
// (the desktop's Close). They act while the window is the active one; the main window has neither.

class QWidget;

namespace Plivon {

/// Makes Esc and Ctrl+W close `window` (a top-level widget) while it is active.
void addWindowCloseKeys(QWidget& window);

} // namespace Plivon
