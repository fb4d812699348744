#pragma once
// The player is always dark, whatever the desktop's setting: Qt's Fusion style with a palette made of the platform
// colours (window background, control background, labels, the standard blue for selection and links).

#include <QPalette>

class QApplication;

namespace Plivon {

/// The dark palette of the application.
QPalette darkPalette();

/// Gives the application the Fusion style and the dark palette, so every window, dialog and menu is dark.
void applyDarkAppearance(QApplication& application);

} // namespace Plivon
