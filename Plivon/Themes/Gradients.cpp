/*
 * Turns a Gradient's colour list into Qt gradient stops, and keeps the shared even-row gradient,
 * which is built once on first use.
 */
#include "Plivon/Themes/Gradients.h"

#include <QColor>
#include <QGradient>

namespace Plivon {

void Gradient::applyStops(QGradient& gradient) const
{
    QGradientStops stops;
    const size_t count = colors.size();
    for (size_t index = 0; index < count; ++index) {
        // Three colours give stops at 0, 0.5 and 1; one colour sits at 0; no colours give no
        // stops.
        const double position = count == 1 ? 0.0 : static_cast<double>(index) / static_cast<double>(count - 1);
        stops.append({position, colors[index].toQColor()});
    }
    gradient.setStops(stops);
}

const Gradient& Gradients::evenRow()
{
    static const Gradient gradient{
        {Color::Platform::primary.withOpacity(0.08), Color::Platform::primary.withOpacity(0.025)}};
    return gradient;
}

} // namespace Plivon
