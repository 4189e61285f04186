// morvel-view [FILE.b3d]: shows a B3D object in 3D and follows every change Morvel makes to it.
#include "desktop/guard.h"
#include "viewer/viewerwindow.h"

#include <QApplication>
#include <QCommandLineParser>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Morvel Viewer");
    QApplication::setApplicationVersion(QStringLiteral(MORVEL_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QApplication::translate("main", "Shows a B3D object in 3D and reloads it when it changes."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument("file", QApplication::translate("main", "The B3D object file to show."), "[FILE.b3d]");
    parser.process(app);

    morvel::ViewerWindow window;
    window.show();
    if (!parser.positionalArguments().isEmpty())
        morvel::guarded([&] { window.openFile(parser.positionalArguments().constFirst()); });
    return app.exec();
}
