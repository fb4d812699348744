// The plivon program: the player window over the shared disc player.

#include <QApplication>
#include <QMainWindow>
#include <QPalette>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName("Plivon");
    QApplication::setOrganizationName("Plivon");
    QApplication::setApplicationVersion(PLIVON_VERSION);

    QMainWindow window;
    window.setWindowTitle("Plivon");
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(30, 30, 30));
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    window.resize(960, 640);
    window.show();
    return QApplication::exec();
}
