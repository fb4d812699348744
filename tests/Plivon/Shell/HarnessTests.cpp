// The application test harness itself: an offscreen application whose settings live in a folder of the test run.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QPainter>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QWidget>

#include <cstdlib>

#include "tests/support/app/AppTestSupport.h"

namespace {

void* volatile leakedBlock = nullptr;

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

// The leak suppressions for system libraries must not hide a leak of ours whose stack passes through Qt's event loop,
// as a slot or paint code of ours would lose memory. The test runs itself again as a child that leaks that way.
TEST(AppHarness, LeakSanitizerReportsLeaksReachedThroughQt)
{
    if (qEnvironmentVariableIsSet("PLIVON_LEAK_PROBE")) {
        QObject context;
        QMetaObject::invokeMethod(
            &context, [] { leakedBlock = std::malloc(4321); leakedBlock = nullptr; }, Qt::QueuedConnection);
        QCoreApplication::processEvents();
        return;
    }
#if defined(__SANITIZE_ADDRESS__)
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("ASAN_OPTIONS", "detect_leaks=1:abort_on_error=0");
    environment.insert("PLIVON_LEAK_PROBE", "1");
    // The child runs this one test whatever shard of the program this process is.
    environment.remove("GTEST_TOTAL_SHARDS");
    environment.remove("GTEST_SHARD_INDEX");
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=AppHarness.LeakSanitizerReportsLeaksReachedThroughQt"});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString output = QString::fromLocal8Bit(child.readAllStandardError());
    EXPECT_NE(child.exitCode(), 0);
    EXPECT_TRUE(output.contains("4321 byte(s) leaked")) << output.toStdString();
#else
    GTEST_SKIP() << "built without AddressSanitizer";
#endif
}

} // namespace
