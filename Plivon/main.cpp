// The plivon program: the player window over the shared disc player. `plivon [CUE-OR-FOLDER]...` opens what it is
// given; a second launch hands its paths to the player already running.

#include <QApplication>
#include <QByteArrayList>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "Plivon/Platform/ApplicationIdentity.h"
#include "Plivon/Platform/OpenTarget.h"
#include "Plivon/Platform/QtMainExecutor.h"
#include "Plivon/Platform/SingleInstance.h"
#include "Plivon/Platform/SystemDesktopServices.h"
#include "Plivon/Shell/AppDelegate.h"
#include "Plivon/Shell/MainWindow.h"
#include "PlivonKit/Platform/Logger.h"
#include "PlivonKit/Playback/AudioDiscPlayer.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
/// The status LeakSanitizer ends a process with when it finds a leak.
constexpr int leakExitStatus = 23;
#endif

/// Ends the process once everything that must outlast it is on disk, without destructors: a later launch can start
/// (the single-instance socket is gone) and the log is out.
[[noreturn]] void endProcess(Plivon::SingleInstance& instance, int status)
{
    instance.stopListening();
#if defined(__SANITIZE_ADDRESS__)
    // LeakSanitizer would have looked at exit; it looks here instead, with the program's objects all still reachable.
    if (__lsan_do_recoverable_leak_check() != 0) {
        std::fflush(nullptr);
        std::_Exit(leakExitStatus);
    }
#endif
    std::fflush(nullptr);
    std::_Exit(status);
}

/// What the GUI thread does when exit() is called on it while the event loop runs, set just before the loop starts.
/// Qt calls exit(1) when it loses its display (the X server went away: a session that ended under the player, a lost
/// remote display). The exit handlers would then destroy the program's statics and Qt's under threads that still run,
/// one of which may be held in a read for good; but std::exit destroys the calling thread's thread_local objects
/// before anything else, so this one ends the process there, as Quit does, with Qt still whole.
struct EndInsideTheLoop {
    std::function<void()> end;
    ~EndInsideTheLoop()
    {
        if (end) {
            end();
        }
    }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName("Plivon");
    QApplication::setOrganizationName("Plivon");
    QApplication::setApplicationVersion(PLIVON_VERSION);
    QApplication::setDesktopFileName(Plivon::applicationId);

    // A second launch hands its files to the running player and ends. The paths stay the bytes they were given
    // (what QApplication left of them): a name that is not UTF-8 would not survive a trip through text. They are made
    // absolute by text alone: nothing here looks them up (a share that lost its server would hold the launch), the
    // player checks them on a worker.
    QByteArrayList arguments;
    for (int index = 1; index < argc; ++index) {
        arguments.append(QByteArray(argv[index]));
    }
    const QByteArrayList paths = Plivon::commandLinePaths(arguments, Plivon::workingDirectory());
    Plivon::SingleInstance instance(Plivon::SingleInstance::defaultSocketPath());
    switch (instance.start(paths)) {
    case Plivon::SingleInstance::Role::handedOff:
        return 0;
    case Plivon::SingleInstance::Role::unanswered:
        // A player runs but does not answer: a second one beside it would only fight it for the sound device.
        return 1;
    case Plivon::SingleInstance::Role::primary:
    case Plivon::SingleInstance::Role::standalone:
        break;
    }

    const PlivonKit::Logger logger = Plivon::appLogger("Application");
    // The player posts its events to the GUI thread: it must know the executor before anything touches it.
    const auto mainExecutor = std::make_shared<Plivon::QtMainExecutor>();
    PlivonKit::AudioDiscPlayer::Environment environment;
    environment.mainExecutor = mainExecutor;
    if (!PlivonKit::AudioDiscPlayer::configureShared(std::move(environment))) {
        logger.fault("The shared player was in use before the application configured it");
        return 1;
    }

    Plivon::SystemDesktopServices desktop;
    Plivon::AppDelegate delegate(PlivonKit::AudioDiscPlayer::shared(), mainExecutor, desktop);
    QObject::connect(&delegate, &Plivon::AppDelegate::terminationRequested, &application, &QApplication::quit);
    QObject::connect(&application, &QApplication::aboutToQuit, &delegate,
                     &Plivon::AppDelegate::applicationWillTerminate);

    // Before the window is built: a folder's files are read on a worker meanwhile. The paths are opened from the
    // event loop, once the window is there.
    delegate.openPaths(paths);
    delegate.applicationDidFinishLaunching();
    desktop.setParentWindow(delegate.discPlayerWindow());
    QObject::connect(&instance, &Plivon::SingleInstance::activationRequested, &delegate,
                     &Plivon::AppDelegate::activate);
    thread_local EndInsideTheLoop endInsideTheLoop;
    endInsideTheLoop.end = [&] {
        logger.error("The program was ended from inside its event loop (as Qt does when the display goes away): "
                     "quitting as Quit does");
        delegate.applicationWillTerminate();
        endProcess(instance, 1);
    };
    const int status = QApplication::exec();

    // Everything that must outlast the process is on disk by now: the settings and the recent documents are written
    // as they change, the window's frame as it closed, and the disc is ejected (applicationWillTerminate). Taking the
    // rest apart could wait for good: a thread held inside a read of a network share that lost its server cannot be
    // joined, and Qt's global thread pool (artwork) and the verifier join their threads. So the process ends here,
    // without destructors.
    endProcess(instance, status);
}
