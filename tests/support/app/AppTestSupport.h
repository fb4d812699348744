#pragma once
// Helpers of the application tests: widgets rendered into images at a chosen pixel ratio, and pixel probes.

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QSize>

class QWidget;

namespace PlivonTest {

/// Renders `widget` (laid out at its current size) into an ARGB32 premultiplied image of its size × ratio, with the
/// image's device pixel ratio set, so that painting code sees the same ratio it would on such a screen.
QImage renderWidget(QWidget& widget, qreal ratio);

/// The colour at a point given in logical pixels of an image with a device pixel ratio.
QColor pixelAt(const QImage& image, QPointF logicalPoint);

/// Writes the image to $PLIVON_TEST_ARTIFACTS/name.png when that variable names a folder (for looking at renders).
void saveArtifact(const QImage& image, const char* name);

} // namespace PlivonTest
