#include "tests/Plivon/EndToEnd/EndToEndHarness.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <initializer_list>
#include <optional>

#include <signal.h>
#include <sys/types.h>

namespace PlivonTest {

namespace {

bool installed(std::initializer_list<const char*> tools)
{
    for (const char* tool : tools) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            return false;
        }
    }
    return true;
}

} // namespace

bool endToEndToolsAvailable()
{
    return installed({"xvfb-run", "xauth", "xdotool", "import", "timeout"});
}

bool windowManagerAvailable()
{
    return installed({"openbox", "xprop", "xwininfo"});
}

void expectCleanLog(const QString& log)
{
    for (const char* sign : {"fault", "AddressSanitizer", "LeakSanitizer", "runtime error"}) {
        EXPECT_FALSE(log.contains(QLatin1String(sign))) << sign << "\n" << log.toStdString();
    }
}

std::string contentsOf(const std::filesystem::path& path)
{
    QFile file(QString::fromStdString(path.string()));
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

// MARK: - XvfbDisplay

XvfbDisplay::XvfbDisplay(QSize screen) : screen_(screen) { startWithRetries(); }

XvfbDisplay::~XvfbDisplay() { stop(); }

void XvfbDisplay::startWithRetries()
{
    // Two programs starting servers at once may pick the same display number; the loser tries again.
    for (int attempt = 0; attempt < 5 && !start(); ++attempt) {
        QThread::msleep(200 + 300 * attempt);
    }
}

void XvfbDisplay::stop()
{
    if (server_ && server_->state() != QProcess::NotRunning) {
        // The helper inside xvfb-run reads its input until it ends; then xvfb-run stops the server and cleans up.
        server_->closeWriteChannel();
        if (!server_->waitForFinished(30000)) {
            server_->kill();
            server_->waitForFinished(5000);
        }
    }
    display_.clear();
    authority_.clear();
}

bool XvfbDisplay::endServer()
{
    // xvfb-run keeps the server's process id to itself; the server writes it in its lock file, which it removes as it
    // ends.
    const QString lockPath = "/tmp/.X" + display_.mid(1).section('.', 0, 0) + "-lock";
    QFile lock(lockPath);
    if (display_.isEmpty() || !lock.open(QIODevice::ReadOnly)) {
        return false;
    }
    bool isNumber = false;
    const pid_t server = lock.readAll().trimmed().toInt(&isNumber);
    if (!isNumber || server <= 0 || ::kill(server, SIGTERM) != 0) {
        return false;
    }
    QElapsedTimer timer;
    timer.start();
    while (QFile::exists(lockPath)) {
        if (timer.elapsed() > 20000) {
            return false;
        }
        QThread::msleep(20);
    }
    return true;
}

void XvfbDisplay::restart()
{
    stop();
    startWithRetries();
}

bool XvfbDisplay::start()
{
    const QString info = QString::fromStdString((dir_ / "display").string());
    QFile::remove(info);
    server_ = std::make_unique<QProcess>();
    server_->setProgram("xvfb-run");
    const QString screen = QString("-screen 0 %1x%2x24").arg(screen_.width()).arg(screen_.height());
    // -noreset: by default the server starts afresh whenever its last client leaves (the program between two
    // launches, or xdotool between two calls), and drops a client that connects meanwhile, whose XOpenDisplay fails.
    server_->setArguments({"-a", "-s", screen + " -nolisten tcp -noreset", "sh", "-c",
                           "printf '%s\\n%s\\n' \"$DISPLAY\" \"$XAUTHORITY\" > \"$0.part\" && mv \"$0.part\" \"$0\"; "
                           "exec cat",
                           info});
    server_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server_->start();
    if (!server_->waitForStarted(10000)) {
        return false;
    }
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 60000) {
        QFile file(info);
        if (file.open(QIODevice::ReadOnly)) {
            const QStringList lines = QString::fromLocal8Bit(file.readAll()).split('\n');
            if (lines.size() >= 2 && !lines[0].isEmpty()) {
                display_ = lines[0];
                authority_ = lines[1];
                return true;
            }
        }
        // A server that could not start ends xvfb-run, which only a wait shows (see WindowManager).
        if (server_->waitForFinished(50) || server_->state() == QProcess::NotRunning) {
            break;
        }
    }
    server_->kill();
    server_->waitForFinished(5000);
    return false;
}

void XvfbDisplay::addTo(QProcessEnvironment& environment) const
{
    environment.insert("DISPLAY", display_);
    environment.insert("XAUTHORITY", authority_);
}

QString XvfbDisplay::run(const QString& program, const QStringList& arguments, bool* ok, int timeoutMs) const
{
    QProcess helper;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    addTo(environment);
    helper.setProcessEnvironment(environment);
    helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // `timeout` ends a helper that waits for ever (xdotool --sync on a window that never comes).
    helper.start("timeout", QStringList{QString::number(std::max(1, timeoutMs / 1000)), program} + arguments);
    const bool finished = helper.waitForFinished(timeoutMs + 10000);
    const bool succeeded = finished && helper.exitStatus() == QProcess::NormalExit && helper.exitCode() == 0;
    if (ok != nullptr) {
        *ok = succeeded;
    }
    return succeeded ? QString::fromLocal8Bit(helper.readAllStandardOutput()) : QString();
}

// MARK: - WindowManager

WindowManager::WindowManager(const XvfbDisplay& display, int panelHeight) : display_(display)
{
    // openbox takes its defaults for everything the file leaves out; the margin stands for a panel's strut.
    const auto config = dir_.write("rc.xml", QString("<?xml version=\"1.0\"?>\n"
                                                     "<openbox_config xmlns=\"http://openbox.org/3.4/rc\">\n"
                                                     "  <margins><top>0</top><bottom>%1</bottom><left>0</left>"
                                                     "<right>0</right></margins>\n"
                                                     "</openbox_config>\n")
                                                 .arg(panelHeight)
                                                 .toStdString());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    display_.addTo(environment);
    // Its own configuration and cache folders: nothing of the developer's desktop.
    environment.insert("HOME", QString::fromStdString(dir_.path().string()));
    environment.insert("XDG_CONFIG_HOME", QString::fromStdString((dir_ / "config").string()));
    environment.insert("XDG_CACHE_HOME", QString::fromStdString((dir_ / "cache").string()));
    process_.setProcessEnvironment(environment);
    process_.setProcessChannelMode(QProcess::MergedChannels);
    // Once in a CI run, openbox had not managed the screen after a minute. A try that ends, or has not managed it in
    // 20 s, is followed by another; what each try printed is kept for the failure message.
    for (int attempt = 1; attempt <= 3 && !running_; ++attempt) {
        if (attempt > 1) {
            // The server is never reset (see XvfbDisplay): the try before may have left its name on the root window.
            display_.run("xprop", {"-root", "-remove", "_NET_SUPPORTING_WM_CHECK"}, nullptr, 10000);
        }
        process_.start("openbox", {"--config-file", QString::fromStdString(config.string())});
        running_ = process_.waitForStarted(10000) && awaitManaging(20000);
        if (!running_) {
            const bool ended = process_.state() == QProcess::NotRunning;
            stop();
            const QString how = process_.error() == QProcess::FailedToStart ? QString("it did not start")
                                : ended ? QString("it ended, exit code %1").arg(process_.exitCode())
                                        : QString("not within 20 s");
            log_ += QString("openbox, try %1 of 3, did not manage the screen (%2). It printed:\n%3\n")
                        .arg(attempt)
                        .arg(how, QString::fromLocal8Bit(process_.readAll()));
        }
    }
}

bool WindowManager::awaitManaging(int timeoutMs)
{
    // Managing once it has named itself on the root window. Without an event loop, QProcess sees a program end only
    // in one of its waits: state() alone still says "running" after the program has quit.
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        bool ok = false;
        const QString answer = display_.run("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}, &ok, 10000);
        if (ok && answer.contains("window id")) {
            return true;
        }
        if (process_.waitForFinished(100) || process_.state() == QProcess::NotRunning) {
            return false;
        }
    }
    return false;
}

void WindowManager::stop()
{
    if (process_.state() != QProcess::NotRunning) {
        process_.terminate();
        if (!process_.waitForFinished(10000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
}

WindowManager::~WindowManager() { stop(); }

// MARK: - PlivonSession

PlivonSession::PlivonSession(const XvfbDisplay& display, QString name) : display_(display), name_(std::move(name))
{
    for (const char* folder : {"runtime", "config", "data", "cache"}) {
        std::filesystem::create_directories(dir_ / folder);
    }
    std::filesystem::permissions(dir_ / "runtime", std::filesystem::perms::owner_all);
}

PlivonSession::~PlivonSession()
{
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(10000);
    }
}

QProcessEnvironment PlivonSession::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_RUNTIME_DIR", QString::fromStdString((dir_ / "runtime").string()));
    environment.insert("XDG_CONFIG_HOME", QString::fromStdString((dir_ / "config").string()));
    environment.insert("XDG_DATA_HOME", QString::fromStdString((dir_ / "data").string()));
    environment.insert("XDG_CACHE_HOME", QString::fromStdString((dir_ / "cache").string()));
    // The suite runs offscreen; the program gets the real X display.
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("PLIVON_LOG", "info");
    environment.insert("PLIVON_AUDIO_DEVICE", "null");
    environment.remove("QT_SCALE_FACTOR");
    environment.remove("APP_SANDBOX_CONTAINER_ID");
    display_.addTo(environment);
    environment.insert(extraEnvironment_);
    return environment;
}

void PlivonSession::setEnvironmentVariable(const QString& name, const QString& value)
{
    extraEnvironment_.insert(name, value);
}

bool PlivonSession::start(const QStringList& arguments, const QString& program)
{
    process_.setProcessEnvironment(environment());
    process_.setWorkingDirectory(QString::fromStdString(dir_.path().string()));
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start(program, arguments);
    return process_.waitForStarted(20000);
}

int PlivonSession::launchAgain(const QStringList& arguments)
{
    QProcess again;
    again.setProcessEnvironment(environment());
    again.setWorkingDirectory(QString::fromStdString(dir_.path().string()));
    again.setProcessChannelMode(QProcess::MergedChannels);
    again.start(PLIVON_PROGRAM, arguments);
    const bool finished = again.waitForFinished(60000);
    readOutput();
    log_ += "[second launch] " + QString::fromUtf8(again.readAll());
    if (!finished) {
        again.kill();
        again.waitForFinished(5000);
        return -1;
    }
    return again.exitStatus() == QProcess::NormalExit ? again.exitCode() : -1;
}

void PlivonSession::readOutput()
{
    log_ += QString::fromUtf8(process_.readAll());
}

QString PlivonSession::log()
{
    readOutput();
    return log_;
}

bool PlivonSession::waitForLog(const QString& text, int count, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (true) {
        readOutput();
        if (log_.count(text) >= count) {
            return true;
        }
        if (timer.elapsed() > timeoutMs) {
            return false;
        }
        if (process_.state() == QProcess::NotRunning) {
            readOutput();
            return log_.count(text) >= count;
        }
        process_.waitForReadyRead(100);
    }
}

QString PlivonSession::findWindow(const QString& title, int timeoutMs) const
{
    const QString pattern = "^" + QRegularExpression::escape(title) + "$";
    // xdotool walks the whole window tree and ends with BadWindow when a window it met is destroyed before it asks
    // for that window's name (a starting program makes and drops windows of its own), so a failed search is tried
    // again until the time is up.
    QElapsedTimer timer;
    timer.start();
    while (true) {
        const int left = timeoutMs - static_cast<int>(timer.elapsed());
        const QString found =
            display_.run("xdotool", {"search", "--sync", "--onlyvisible", "--name", pattern}, nullptr, left);
        if (!found.isEmpty() || left <= 1000) {
            return found.section('\n', 0, 0).trimmed();
        }
        QThread::msleep(50);
    }
}

void PlivonSession::settleFocus()
{
    // The X server has moved the focus once windowfocus --sync returns, but the program takes it in from its event
    // queue, and Qt makes the window active a moment after that: a key typed at once can reach a window that is not
    // active yet, whose shortcuts do not answer it, when the program or the machine is busy.
    QThread::msleep(200);
}

bool PlivonSession::sendKeys(const QString& window, const QStringList& keys) const
{
    bool focused = false;
    display_.run("xdotool", {"windowfocus", "--sync", window}, &focused, 20000);
    settleFocus();
    bool sent = false;
    display_.run("xdotool", QStringList{"key", "--clearmodifiers"} + keys, &sent, 20000);
    return focused && sent;
}

bool PlivonSession::typeText(const QString& window, const QString& text) const
{
    bool focused = false;
    display_.run("xdotool", {"windowfocus", "--sync", window}, &focused, 20000);
    settleFocus();
    bool typed = false;
    display_.run("xdotool", {"type", "--clearmodifiers", "--delay", "20", text}, &typed, 60000);
    return focused && typed;
}

bool PlivonSession::click(const QString& window, QPoint at, int count) const
{
    bool moved = false;
    const QStringList move{"mousemove", "--window", window, "--sync", QString::number(at.x()), QString::number(at.y())};
    display_.run("xdotool", move, &moved, 20000);
    bool clicked = false;
    display_.run("xdotool", {"click", "--repeat", QString::number(count), "--delay", "80", "1"}, &clicked, 20000);
    return moved && clicked;
}

QRect PlivonSession::windowRect(const QString& window) const
{
    bool ok = false;
    const QString info = display_.run("xwininfo", {"-id", window}, &ok, 20000);
    const auto value = [&](const char* name) {
        const QRegularExpressionMatch match =
            QRegularExpression(QString::fromLatin1(name) + ":\\s+(-?\\d+)").match(info);
        return match.hasMatch() ? std::optional<int>(match.captured(1).toInt()) : std::nullopt;
    };
    const auto x = value("Absolute upper-left X");
    const auto y = value("Absolute upper-left Y");
    const auto width = value("Width");
    const auto height = value("Height");
    if (!ok || !x || !y || !width || !height) {
        return {};
    }
    return QRect(*x, *y, *width, *height);
}

QMargins PlivonSession::frameExtents(const QString& window) const
{
    bool ok = false;
    const QString answer = display_.run("xprop", {"-id", window, "_NET_FRAME_EXTENTS"}, &ok, 20000);
    // "_NET_FRAME_EXTENTS(CARDINAL) = left, right, top, bottom"
    const QRegularExpressionMatch match =
        QRegularExpression("=\\s*(\\d+),\\s*(\\d+),\\s*(\\d+),\\s*(\\d+)").match(answer);
    if (!ok || !match.hasMatch()) {
        return {};
    }
    return QMargins(match.captured(1).toInt(), match.captured(3).toInt(), match.captured(2).toInt(),
                    match.captured(4).toInt());
}

QImage PlivonSession::screenshot(const QString& label, const std::function<bool(const QImage&)>& ready,
                                 int timeoutMs) const
{
    const std::filesystem::path file = outputFolder() / (name_ + "-" + label + ".png").toStdString();
    const QString path = QString::fromStdString(file.string());
    QElapsedTimer timer;
    timer.start();
    while (true) {
        bool ok = false;
        display_.run("import", {"-window", "root", path}, &ok, 30000);
        const QImage image = ok ? QImage(path) : QImage();
        if (!ready || (!image.isNull() && ready(image)) || timer.elapsed() > timeoutMs) {
            return image;
        }
        QThread::msleep(200);
    }
}

int PlivonSession::quit(const QString& window, int timeoutMs)
{
    if (!sendKeys(window, {"ctrl+q"})) {
        return -1;
    }
    return waitForExit(timeoutMs);
}

int PlivonSession::waitForExit(int timeoutMs)
{
    const bool finished = process_.waitForFinished(timeoutMs);
    readOutput();
    if (!finished || process_.exitStatus() != QProcess::NormalExit) {
        return -1;
    }
    return process_.exitCode();
}

std::filesystem::path PlivonSession::outputFolder()
{
    std::filesystem::path folder = PLIVON_E2E_OUTPUT;
    std::filesystem::create_directories(folder);
    return folder;
}

} // namespace PlivonTest
