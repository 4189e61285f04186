// morvel-view [FILE...]: shows B3D or CSV objects in 3D, together in one scene, and follows every
// change made to them.
// morvel-view --check FILE...: reads each object and its pictures exactly as the viewer does,
// prints every problem as "FILE:LINE: message" and one summary line per file, and opens no window
// (it needs no display). Exit code 1 when any file has a problem.
#include "core/error.h"
#include "desktop/guard.h"
#include "desktop/guardedapplication.h"
#include "desktop/programicon.h"
#include "viewer/scene.h"
#include "viewer/viewerwindow.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QGuiApplication>
#include <QTextStream>

#include <cstring>
#include <exception>
#include <memory>

namespace {

bool asksForCheck(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0)
            return false;
        if (std::strcmp(argv[i], "--check") == 0)
            return true;
    }
    return false;
}

// Lints each file; true when none has a problem.
bool checkFiles(const QStringList& files)
{
    QTextStream out(stdout);
    bool clean = true;
    for (const QString& file : files) {
        try {
            const morvel::Scene scene = morvel::loadScene(file);
            for (const morvel::ObjectProblem& p : scene.problems)
                out << file << ':' << p.line << ": " << QString::fromStdString(p.message) << '\n';
            out << file << ": " << scene.meshes << " meshes, " << scene.faces.size() << " faces, "
                << scene.problems.size() << " problems\n";
            clean = clean && scene.problems.empty();
        } catch (const std::exception& e) {
            out << file << ": " << QString::fromStdString(e.what()) << '\n';
            clean = false;
        }
        out.flush();
    }
    return clean;
}

}  // namespace

int main(int argc, char** argv)
{
    // The check draws nothing: pictures are decoded off screen, so it runs without a display.
    const bool checking = asksForCheck(argc, argv);
    if (checking && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QCoreApplication> app;
    if (checking)
        app = std::make_unique<QGuiApplication>(argc, argv);
    else
        app = std::make_unique<morvel::GuardedApplication>(argc, argv);
    QCoreApplication::setApplicationName("Morvel Viewer");
    QCoreApplication::setApplicationVersion(QStringLiteral(MORVEL_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QCoreApplication::translate("main", "Shows a B3D or CSV object in 3D and reloads it when it changes."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption checkOption(
        "check", QCoreApplication::translate("main", "Reads each FILE as the viewer does and lists its problems as "
                                                     "FILE:LINE: message, without a window. Exits with 1 when any "
                                                     "file has a problem."));
    parser.addOption(checkOption);
    parser.addPositionalArgument("file", QCoreApplication::translate("main", "The object files to show together (B3D or CSV)."),
                                 "[FILE...]");
    parser.process(*app);

    if (parser.isSet(checkOption)) {
        if (parser.positionalArguments().isEmpty()) {
            QTextStream(stderr) << "morvel-view: --check needs at least one file\n";
            return 2;
        }
        return checkFiles(parser.positionalArguments()) ? 0 : 1;
    }

    // Dialogs without a parent take the application's icon.
    QApplication::setWindowIcon(morvel::programIcon());
    QGuiApplication::setDesktopFileName(QStringLiteral("morvel-view"));
    morvel::ViewerWindow window;
    window.show();
    if (!parser.positionalArguments().isEmpty())
        morvel::guarded([&] { window.openFiles(parser.positionalArguments()); });
    return app->exec();
}
