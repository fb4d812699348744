/*
 * Measures each character's horizontal advance with the font's metrics and compares it with the
 * first character's advance. When any advance differs by more than the tolerance, the assertion
 * fails with the chosen face, its pixel size and every advance.
 */
#include "tests/support/app/FixedPitch.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QString>

#include <cmath>

namespace PlivonTest {

::testing::AssertionResult drawsFixedPitch(const QFont& font)
{
    // The narrowest and widest letters of proportional faces, the digits, the punctuation of times, and the space
    // that pads a column.
    static const QString characters = QStringLiteral("ilMW.: 0123456789");
    constexpr double tolerance = 1.0 / 64;
    const QFontMetricsF metrics(font);
    const double first = metrics.horizontalAdvance(characters[0]);
    // A first advance of zero or less fails outright, so a font that draws nothing cannot pass
    // with all its advances equal at zero.
    bool equal = first > 0;
    QString advances;
    for (const QChar character : characters) {
        const double advance = metrics.horizontalAdvance(character);
        equal = equal && std::abs(advance - first) <= tolerance;
        advances += QStringLiteral(" '%1' %2").arg(character).arg(advance);
    }
    if (equal) {
        return ::testing::AssertionSuccess();
    }
    const QFontInfo info(font);
    return ::testing::AssertionFailure() << (info.family() + QLatin1Char(' ') + info.styleName()).toStdString()
                                         << " at " << info.pixelSize() << " px draws characters of different widths:"
                                         << advances.toStdString();
}

} // namespace PlivonTest
