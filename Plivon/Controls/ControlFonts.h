#pragma once
// The fonts the themed controls and the table draw with: the desktop's general or fixed-pitch face at a size in
// logical pixels (a point size is a size in logical pixels).

#include <QFont>

namespace Plivon {

/// The desktop's general font (`monospaced` false) or its fixed-pitch font (true), at `pixelSize` rounded to a whole
/// logical pixel (at least 1), in `weight`, upright or italic.
QFont systemFont(double pixelSize, QFont::Weight weight = QFont::Normal, bool monospaced = false, bool italic = false);

} // namespace Plivon
