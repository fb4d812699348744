// The real program starts: under Xvfb, on the null audio device, with folders of its own, it configures the shared
// player and shows its main window titled "Plivon".

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

TEST(Startup, ShowsTheMainWindowUnderXvfb)
{
    if (QStandardPaths::findExecutable("xvfb-run").isEmpty() || QStandardPaths::findExecutable("xdotool").isEmpty()) {
        GTEST_SKIP() << "xvfb-run and xdotool are needed (scripts/install-deps)";
    }
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"config", "data", "cache", "runtime"}) {
        ASSERT_TRUE(QDir(home.path()).mkdir(name));
    }
    QFile::setPermissions(home.filePath("runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                       QFileDevice::ExeOwner);
    environment.insert("XDG_CONFIG_HOME", home.filePath("config"));
    environment.insert("XDG_DATA_HOME", home.filePath("data"));
    environment.insert("XDG_CACHE_HOME", home.filePath("cache"));
    environment.insert("XDG_RUNTIME_DIR", home.filePath("runtime"));
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("PLIVON_LOG", "info");
    environment.insert("PLIVON_AUDIO_DEVICE", "null");
    environment.insert("PLIVON_PROGRAM", PLIVON_PROGRAM);

    // The window is looked for while the program runs; the program is then ended (it has no quit command yet).
    const QString script = R"(
"$PLIVON_PROGRAM" 2>"$XDG_RUNTIME_DIR/stderr" &
program=$!
timeout 90 xdotool search --sync --onlyvisible --name '^Plivon$' >/dev/null
found=$?
kill -0 $program 2>/dev/null
alive=$?
kill $program 2>/dev/null
wait $program 2>/dev/null
cat "$XDG_RUNTIME_DIR/stderr" >&2
[ $found -eq 0 ] && [ $alive -eq 0 ]
)";
    QProcess run;
    run.setProcessEnvironment(environment);
    run.start("xvfb-run", {"-a", "sh", "-c", script});
    ASSERT_TRUE(run.waitForFinished(180000));
    const QString errors = QString::fromLocal8Bit(run.readAllStandardError());
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.exitCode(), 0) << errors.toStdString();
    EXPECT_FALSE(errors.contains("fault")) << errors.toStdString();
}

} // namespace
