#pragma once
// Runs the real plivon program in a display of its own and drives it as a person would.
//
// An XvfbDisplay is one X server started through `xvfb-run -a` (a free display number, so test programs run in
// parallel) that lives until the object goes away, or until the test ends it under the programs on it (as a session
// that ends or a lost remote display does) and starts another in its place. A PlivonSession is one run of the program on that display, with
// folders of its own (runtime, config, data, cache), the null audio device and the log at info level; it collects
// the program's log, finds its windows with xdotool, sends keys to them (the window is given the input focus with
// `xdotool windowfocus`: there is no window manager to activate it), takes screenshots of the whole screen with
// ImageMagick's `import`, and waits for the program to end. A test about how the window sits on a screen starts a
// WindowManager (openbox) on its display, which frames and places the window as a desktop would.
//
// A typical test:
//
//     XvfbDisplay display;
//     PlivonSession plivon(display, "name");
//     plivon.start({"disc.cue"});
//     ASSERT_TRUE(plivon.waitForLog("Inserted the disc"));
//     const QString window = plivon.findWindow("Plivon");
//     plivon.sendKeys(window, {"space"});
//     plivon.screenshot("playing");
//     EXPECT_EQ(plivon.quit(window), 0);

#include <QImage>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "tests/support/TempDir.h"

namespace PlivonTest {

/// Whether the programs the harness runs are installed (xvfb-run, xauth, xdotool, import).
bool endToEndToolsAvailable();
/// Whether the window manager and the programs that read window properties are installed (openbox, xprop, xwininfo).
bool windowManagerAvailable();
/// Expects that nothing in the program's log says it went wrong: no fault, no sanitizer report.
void expectCleanLog(const QString& log);
/// The bytes of a file (a settings file, the recent documents); empty when it cannot be read.
std::string contentsOf(const std::filesystem::path& path);

class XvfbDisplay {
public:
    /// Starts the server (a screen of `screen` pixels at 24 bits); check isRunning().
    explicit XvfbDisplay(QSize screen = QSize(1600, 1200));
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    bool isRunning() const { return !display_.isEmpty(); }
    /// DISPLAY and XAUTHORITY of the server, added to `environment`.
    void addTo(QProcessEnvironment& environment) const;
    /// Runs a helper program on the display (xdotool, import); answers its standard output, or empty with `ok`
    /// false when it failed or ran longer than `timeoutMs`.
    QString run(const QString& program, const QStringList& arguments, bool* ok = nullptr, int timeoutMs = 60000) const;

    /// Ends the X server at once (SIGTERM), under the programs on it, which lose their connection; answers whether it
    /// ended.
    bool endServer();
    /// Starts another server in place of this one (at another display number, maybe); check isRunning(). Programs
    /// started after it get the new display.
    void restart();

private:
    /// Starts the server, trying again when another one took the display number meanwhile.
    void startWithRetries();
    bool start();
    void stop();

    QSize screen_;
    TempDir dir_;
    std::unique_ptr<QProcess> server_;
    QString display_;
    QString authority_;
};

/// openbox on a display, keeping the bottom `panelHeight` pixels of the screen free as a desktop's panel does: the
/// work area it places and maximises windows in ends above them. Stopped when the object goes.
class WindowManager {
public:
    WindowManager(const XvfbDisplay& display, int panelHeight);
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    /// Whether it runs and manages the screen.
    bool isRunning() const { return running_; }
    /// What the tries that did not manage the screen printed.
    const QString& log() const { return log_; }

private:
    bool awaitManaging(int timeoutMs);
    void stop();

    const XvfbDisplay& display_;
    TempDir dir_;
    QProcess process_;
    bool running_ = false;
    QString log_;
};

class PlivonSession {
public:
    /// `name` names the session's screenshots.
    PlivonSession(const XvfbDisplay& display, QString name);
    ~PlivonSession();
    PlivonSession(const PlivonSession&) = delete;
    PlivonSession& operator=(const PlivonSession&) = delete;

    /// The folder the program runs in (relative arguments are taken from it); discs can be written here.
    const TempDir& folder() const { return dir_; }
    /// The environment of the program (and of later launches of it).
    QProcessEnvironment environment() const;
    /// Sets a variable of that environment for the next starts (QT_SCALE_FACTOR for a screen of pixel ratio 2).
    void setEnvironmentVariable(const QString& name, const QString& value);

    /// Starts the program with these arguments: the one this build made, or `program`.
    bool start(const QStringList& arguments = {}, const QString& program = PLIVON_PROGRAM);
    /// Runs another launch of the program to its end (the single-instance hand-off); answers its exit code, -1 when
    /// it did not end in time. Its log is appended to log().
    int launchAgain(const QStringList& arguments);

    /// Waits until the log holds `text` (`count` times); the log is read as it comes.
    bool waitForLog(const QString& text, int count = 1, int timeoutMs = 60000);
    /// Everything the program wrote to stderr and stdout so far.
    QString log();

    /// The id of the visible window titled exactly `title`, waiting for it to appear; empty when none appears.
    QString findWindow(const QString& title, int timeoutMs = 60000) const;
    /// Gives the window the input focus and, a short pause later, types these xdotool key names ("ctrl+q", "Return").
    bool sendKeys(const QString& window, const QStringList& keys) const;
    /// Gives the window the input focus and types the text.
    bool typeText(const QString& window, const QString& text) const;
    /// Moves the pointer to `at` (window coordinates) and clicks the left button `count` times (2: a double click).
    bool click(const QString& window, QPoint at, int count = 1) const;
    /// Where the window's content lies on the screen; empty when it cannot be read.
    QRect windowRect(const QString& window) const;
    /// The frame a window manager draws around the window (title bar, borders); none without one.
    QMargins frameExtents(const QString& window) const;
    /// A picture of the whole screen, also saved as "<name>-<label>.png" in the test output folder. With `ready`,
    /// pictures are taken again until it holds for one (a window is drawn a moment after it appears), for at most
    /// `timeoutMs`; the last one is answered either way.
    QImage screenshot(const QString& label, const std::function<bool(const QImage&)>& ready = {},
                      int timeoutMs = 20000) const;

    /// Presses Ctrl+Q in the window and waits for the program to end; answers its exit code, -1 when it did not end
    /// normally in time.
    int quit(const QString& window, int timeoutMs = 60000);
    /// Waits for the program to end by itself; the exit code as quit() answers it.
    int waitForExit(int timeoutMs = 60000);

    /// The folder screenshots are saved in.
    static std::filesystem::path outputFolder();

private:
    void readOutput();
    /// After windowfocus --sync: a short pause, for the program to take the focus in before a key comes.
    static void settleFocus();

    const XvfbDisplay& display_;
    QString name_;
    TempDir dir_;
    QProcess process_;
    QString log_;
    QProcessEnvironment extraEnvironment_;
};

} // namespace PlivonTest
