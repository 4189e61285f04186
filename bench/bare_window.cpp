// The yardstick of startup.sh: the least a Qt Widgets program does to show a main window, at the
// size of Morvel's (its designed outer size, which is the client size with no window manager).
#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.resize(314, 575);
    window.show();
    return app.exec();
}
