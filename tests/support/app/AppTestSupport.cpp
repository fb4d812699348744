/*
 * Renders widgets into images at a chosen device pixel ratio and reads pixels back in logical
 * coordinates. It saves images only when an environment variable names a folder, hands out one
 * function-static settings store, and pumps the Qt event loop until no off-thread lookup is
 * unanswered.
 */
#include "tests/support/app/AppTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QTest>
#include <QPainter>
#include <QWidget>

#include <cstdlib>

#include "Plivon/Platform/OffThreadLookup.h"
#include "Plivon/Platform/SettingsStore.h"

namespace PlivonTest {

QImage renderWidget(QWidget& widget, qreal ratio)
{
    const QSize size = widget.size();
    // The buffer holds size × ratio physical pixels. A 100×40 widget at ratio 2 gives 200×80, and
    // setDevicePixelRatio keeps painting in logical units.
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

QColor pixelAt(const QImage& image, QPointF logicalPoint)
{
    const qreal ratio = image.devicePixelRatio();
    // (10.5, 3) at ratio 2 is truncated to pixel (21, 6).
    return image.pixelColor(static_cast<int>(logicalPoint.x() * ratio), static_cast<int>(logicalPoint.y() * ratio));
}

void saveArtifact(const QImage& image, const char* name)
{
    const char* folder = std::getenv("PLIVON_TEST_ARTIFACTS");
    if (folder == nullptr || *folder == '\0') {
        return;
    }
    QDir().mkpath(folder);
    image.save(QDir(folder).filePath(QString::fromUtf8(name) + ".png"));
}

Plivon::SettingsStore& settingsStore()
{
    static Plivon::SettingsStore store;
    return store;
}

bool answerLookups(int timeoutMs)
{
    do {
        if (!QTest::qWaitFor([] { return Plivon::OffThreadLookup::unanswered() == 0; }, timeoutMs)) {
            return false;
        }
        // Delivering queued answers can start new lookups, so the loop checks again; each wait
        // gets the full timeout.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    } while (Plivon::OffThreadLookup::unanswered() > 0);
    return true;
}

} // namespace PlivonTest
