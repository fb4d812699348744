#pragma once
// Helpers of the application tests: widgets rendered into images at a chosen pixel ratio, pixel probes, the settings
// store the tests hand in, and a wait for the lookups of paths that run off the GUI thread.

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QSize>

class QWidget;

namespace Plivon {
class SettingsStore;
}

namespace PlivonTest {

/// Renders `widget` (laid out at its current size) into an ARGB32 premultiplied image of its size × ratio, with the
/// image's device pixel ratio set, so that painting code sees the same ratio it would on such a screen.
QImage renderWidget(QWidget& widget, qreal ratio);

/// The colour at a point given in logical pixels of an image with a device pixel ratio.
QColor pixelAt(const QImage& image, QPointF logicalPoint);

/// Writes the image to $PLIVON_TEST_ARTIFACTS/name.png when that variable names a folder (for looking at renders).
void saveArtifact(const QImage& image, const char* name);

/// One settings store for every test. It keeps nothing of its own (each read asks the settings file, which the test
/// run keeps in a folder of its own), so sharing it shares nothing a test could leave behind.
Plivon::SettingsStore& settingsStore();

/// Lets the lookups of paths started so far answer (Plivon::OffThreadLookup): waits until each has queued its answer
/// and runs the queued calls, again for lookups those start; false when one has not answered within `timeoutMs`.
bool answerLookups(int timeoutMs = 20000);

} // namespace PlivonTest
