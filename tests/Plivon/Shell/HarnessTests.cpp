// The application test harness itself: an offscreen application whose settings live in a folder of the test run.

#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QSettings>
#include <QStandardPaths>
#include <QWidget>

#include "tests/support/app/AppTestSupport.h"

namespace {

class FilledWidget : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(QRectF(0, 0, 10, 5), QColor(255, 0, 0));
        // A half-logical-pixel line: one device row at ratio 2, blended at ratio 1.
        painter.fillRect(QRectF(0, 5, 10, 0.5), QColor(0, 0, 255));
    }
};

TEST(AppHarness, RunsOffscreenWithSettingsInTheTemporaryConfigFolder)
{
    EXPECT_EQ(QApplication::platformName(), "offscreen");
    const QByteArray config = qgetenv("XDG_CONFIG_HOME");
    ASSERT_FALSE(config.isEmpty());
    QSettings settings("Plivon", "Plivon");
    EXPECT_TRUE(settings.fileName().startsWith(QString::fromLocal8Bit(config))) << settings.fileName().toStdString();
}

TEST(AppHarness, RendersAtRatioOneAndTwo)
{
    FilledWidget widget;
    widget.resize(10, 10);
    for (qreal ratio : {1.0, 2.0}) {
        const QImage image = PlivonTest::renderWidget(widget, ratio);
        EXPECT_EQ(image.size(), QSize(10, 10) * ratio);
        EXPECT_EQ(PlivonTest::pixelAt(image, {2, 2}), QColor(255, 0, 0));
        EXPECT_EQ(PlivonTest::pixelAt(image, {2, 8}).alpha(), 0);
    }
    EXPECT_EQ(PlivonTest::pixelAt(PlivonTest::renderWidget(widget, 2.0), {2, 5}), QColor(0, 0, 255));
}

} // namespace
