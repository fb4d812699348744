// The plivon program: the player window over the shared disc player.

#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QPalette>

#include <memory>

#include "Plivon/Graphics/Color.h"
#include "Plivon/Platform/ApplicationIdentity.h"
#include "Plivon/Platform/OpenTarget.h"
#include "Plivon/Platform/QtMainExecutor.h"
#include "Plivon/Platform/SingleInstance.h"
#include "PlivonKit/Platform/Logger.h"
#include "PlivonKit/Playback/AudioDiscPlayer.h"

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName("Plivon");
    QApplication::setOrganizationName("Plivon");
    QApplication::setApplicationVersion(PLIVON_VERSION);
    QApplication::setDesktopFileName(Plivon::applicationId);

    // A second launch hands its files to the running player and ends.
    const QStringList paths = Plivon::absoluteCommandLinePaths(QApplication::arguments().mid(1), QDir::currentPath());
    Plivon::SingleInstance instance(Plivon::SingleInstance::defaultSocketPath());
    if (instance.start(paths) == Plivon::SingleInstance::Role::handedOff) {
        return 0;
    }

    const PlivonKit::Logger logger("com.zobrant.Plivon", "Application");
    // The player posts its events to the GUI thread: it must know the executor before anything touches it.
    PlivonKit::AudioDiscPlayer::Environment environment;
    environment.mainExecutor = std::make_shared<Plivon::QtMainExecutor>();
    if (!PlivonKit::AudioDiscPlayer::configureShared(std::move(environment))) {
        logger.fault("The shared player was in use before the application configured it");
        return 1;
    }

    QMainWindow window;
    window.setWindowTitle("Plivon");
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, Plivon::Color::Platform::windowBackground.toQColor());
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    window.resize(960, 640);
    QObject::connect(&instance, &Plivon::SingleInstance::activationRequested, &window, [&window] {
        window.raise();
        window.activateWindow();
    });
    window.show();
    return QApplication::exec();
}
