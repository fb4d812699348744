/*
 * Gives the system font at a control size's own font size.
 */
#include "Plivon/Controls/ThemeControlSize.h"

#include "Plivon/Controls/ControlFonts.h"

namespace Plivon {

QFont controlFont(ThemeControlSize size)
{
    return systemFont(metrics(size).fontSize);
}

} // namespace Plivon
