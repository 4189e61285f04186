// morvel-view [FILE...]: shows B3D or CSV objects in 3D, together in one scene, and follows every
// change made to them.
// morvel-view --check PATH...: reads each object file (and each one in a folder) with its
// pictures exactly as the viewer does, prints every problem as "FILE:LINE: error: message" or
// "FILE:LINE: warning: message", a summary line per file and one for all; it creates no GUI
// application and needs no display (objectcheck.h). Exit code 1 when any error was found, 2 on
// wrong use.
#include "core/error.h"
#include "desktop/commandarguments.h"
#include "desktop/console.h"
#include "desktop/guard.h"
#include "desktop/guardedapplication.h"
#include "desktop/programicon.h"
#include "pictures/metafile_process_system.h"
#include "pictures/picturefile.h"
#include "viewer/objectcheck.h"
#include "viewer/scene.h"
#include "viewer/viewerwindow.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <thread>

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

constexpr const char* kCheckUsage = "usage: morvel-view --check PATH...\n"
                                    "Checks each B3D or CSV object file, and those in each folder.\n";

// The check, without any application object: toolkit start-up and exit cost more than reading a
// file, and nothing of the toolkit's may show in the output.
int check(int argc, char** argv)
{
    morvel::reachConsole();
    morvel::dropToolkitMessages();
    // Without an application object Qt knows no program folder, where an installed Windows build
    // keeps its picture readers (imageformats/).
    QCoreApplication::addLibraryPath(QString::fromStdString(morvel::picture::detail::runningProgramFolder()));
    const QStringList arguments = morvel::commandArguments(argc, argv);
    QStringList paths;
    bool options = true;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        if (options && arg == QLatin1String("--")) {
            options = false;
        } else if (options && arg == QLatin1String("--check")) {
        } else if (options && arg.size() > 1 && arg.startsWith('-')) {
            std::fprintf(stderr, "morvel-view: unknown option %s with --check\n%s", arg.toUtf8().constData(), kCheckUsage);
            return 2;
        } else {
            paths.append(arg);
        }
    }
    if (paths.isEmpty()) {
        std::fprintf(stderr, "morvel-view: --check needs at least one file or folder\n%s", kCheckUsage);
        return 2;
    }
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    return morvel::runObjectCheck(paths, threads, [](const QString& text) {
        const QByteArray bytes = text.toUtf8();
        std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout);
        std::fflush(stdout);
    });
}

}  // namespace

int main(int argc, char** argv)
{
    if (asksForCheck(argc, argv))
        return check(argc, argv);
    auto app = std::make_unique<morvel::GuardedApplication>(argc, argv);
    QCoreApplication::setApplicationName("Morvel Viewer");
    QCoreApplication::setApplicationVersion(QStringLiteral(MORVEL_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QCoreApplication::translate("main", "Shows a B3D or CSV object in 3D and reloads it when it changes."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption checkOption(
        "check", QCoreApplication::translate("main", "Reads each FILE, and each object file in each folder, as the "
                                                     "viewer does and lists its problems as FILE:LINE: error: message "
                                                     "or FILE:LINE: warning: message, without a window. Exits with 1 "
                                                     "when any error was found."));
    parser.addOption(checkOption);
    parser.addPositionalArgument("file", QCoreApplication::translate("main", "The object files to show together (B3D or CSV)."),
                                 "[FILE...]");
    // What the parser prints (help, version, wrong use) goes to a console where there is one.
    if (!parser.parse(app->arguments()) || parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("version"))
        || parser.isSet(QStringLiteral("help-all")))
        morvel::reachConsole();
    parser.process(*app);
    // Pictures are decoded on other threads; the readers are found here, once (picturefile.h).
    morvel::findPictureReaders();

    // Dialogs without a parent take the application's icon.
    QApplication::setWindowIcon(morvel::programIcon());
    QGuiApplication::setDesktopFileName(QStringLiteral("morvel-view"));
    morvel::ViewerWindow window;
    window.show();
    if (!parser.positionalArguments().isEmpty())
        morvel::guarded([&] { window.openFiles(parser.positionalArguments()); });
    return app->exec();
}
