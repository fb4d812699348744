/*
 * Builds a QFont from the desktop's general or fixed face, with the size rounded and kept within
 * 1…1000 pixels, and marked monospace when asked.
 */
#include "Plivon/Controls/ControlFonts.h"

#include <QFontDatabase>

#include <algorithm>
#include <cmath>

namespace Plivon {

QFont systemFont(double pixelSize, QFont::Weight weight, bool monospaced, bool italic)
{
    QFont font = QFontDatabase::systemFont(monospaced ? QFontDatabase::FixedFont : QFontDatabase::GeneralFont);
    // A size that is not finite becomes 1; e.g. 12.6 becomes 13.
    const double rounded = std::isfinite(pixelSize) ? std::round(pixelSize) : 1.0;
    font.setPixelSize(static_cast<int>(std::clamp(rounded, 1.0, 1000.0)));
    font.setWeight(weight);
    font.setItalic(italic);
    if (monospaced) {
        font.setStyleHint(QFont::Monospace);
        font.setFixedPitch(true);
    }
    return font;
}

} // namespace Plivon
