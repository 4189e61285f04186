// morvel-view [FILE...]: shows B3D or CSV objects in 3D, together in one scene, and follows every
// change made to them.
// morvel-view --check [--verbose] PATH...: reads each object file (and each one in a folder) with
// its pictures as the viewer does, prints every problem as "FILE:LINE: error: message" or
// "FILE:LINE: warning: message", each file not read and why, with --verbose a summary line per
// file, and one line for all; it creates no GUI application and needs no display
// (lint/objectcheck.h). Exit code 1 when any error was found, 2 on wrong use.
#include "core/error.h"
#include "core/textfile.h"
#include "desktop/commandarguments.h"
#include "desktop/console.h"
#include "desktop/guard.h"
#include "desktop/guardedapplication.h"
#include "desktop/programicon.h"
#include "formats/registry.h"
#include "lint/objectcheck.h"
#include "pictures/metafile_process_system.h"
#include "pictures/picturefile.h"
#include "viewer/scene.h"
#include "viewer/viewerwindow.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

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

// The format names come from the one list of formats (formats/registry.h).
std::string checkUsage()
{
    return "usage: morvel-view --check [--verbose] PATH...\nChecks each " + morvel::objectFormatNames() +
           " object file, and those in each folder; --verbose also prints a line for each file.\n";
}

QString formatNames() { return QString::fromStdString(morvel::objectFormatNames()); }

// The check, without any application object: toolkit start-up and exit cost more than reading a
// file, and nothing of the toolkit's may show in the output.
int check(int argc, char** argv)
{
    morvel::reachConsole();
    morvel::dropToolkitMessages();
    // A report written into a file past the file-size limit is a failure to report, not a kill.
    morvel::failWritesBeyondFileSizeLimit();
    // Without an application object Qt knows no program folder, where an installed Windows build
    // keeps its picture readers (imageformats/).
    QCoreApplication::addLibraryPath(QString::fromStdString(morvel::picture::detail::runningProgramFolder()));
    const std::vector<std::string> arguments = morvel::commandArgumentNames(argc, argv);
    std::vector<std::string> paths;
    bool verbose = false;
    bool options = true;
    // The arguments as the system gives them (on Windows from the wide command line).
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& arg = arguments[i];
        if (options && arg == "--") {
            options = false;
        } else if (options && arg == "--check") {
        } else if (options && arg == "--verbose") {
            verbose = true;
        } else if (options && arg.size() > 1 && arg[0] == '-') {
            std::fprintf(stderr, "morvel-view: unknown option %s with --check\n%s", arg.c_str(), checkUsage().c_str());
            return 2;
        } else {
            paths.push_back(arg);
        }
    }
    if (paths.empty()) {
        std::fprintf(stderr, "morvel-view: --check needs at least one file or folder\n%s", checkUsage().c_str());
        return 2;
    }
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    // A report that cannot be written (a full disk) fails the check: nobody saw it pass.
    int writeError = 0;
    const int code = morvel::runObjectCheck(
        paths, threads,
        [&](std::string_view text) {
            if ((std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) &&
                writeError == 0)
                writeError = errno != 0 ? errno : EIO;
        },
        verbose);
    if (writeError != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "morvel-view: the report could not be written (%s)\n",
                     std::strerror(writeError != 0 ? writeError : EIO));
        return 1;
    }
    return code;
}

// Answers --help, --version and a wrong use of the command line; an exit code when the run ends
// here.
std::optional<int> answerWithoutWindow(QCommandLineParser& parser, const QCommandLineOption& help,
                                       const QCommandLineOption& version, int& argc, char** argv)
{
    const bool parsed = parser.parse(morvel::withoutToolkitOptions(morvel::commandArguments(argc, argv)));
    if (parsed && !parser.isSet(help) && !parser.isSet(version) && !parser.isSet(QStringLiteral("help-all")))
        return std::nullopt;
    QCoreApplication app(argc, argv);  // names the program in the help's usage line
    return morvel::answerStandardOptions(parser, parsed);
}

}  // namespace

int main(int argc, char** argv)
{
    if (asksForCheck(argc, argv))
        return check(argc, argv);
    QCoreApplication::setApplicationName("Morvel Viewer");
    QCoreApplication::setApplicationVersion(QStringLiteral(MORVEL_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QCoreApplication::translate("main", "Shows a %1 object in 3D and reloads it when it changes.").arg(formatNames()));
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    const QCommandLineOption checkOption(
        "check", QCoreApplication::translate("main", "Reads each FILE, and each object file in each folder, as the "
                                                     "viewer does and lists its problems as FILE:LINE: error: message "
                                                     "or FILE:LINE: warning: message, and each file it did not read "
                                                     "and why, without a window; with --verbose also a line for each "
                                                     "file. Exits with 1 when any error was found."));
    parser.addOption(checkOption);
    parser.addPositionalArgument(
        "file", QCoreApplication::translate("main", "The object files to show together (%1, or "
                                                   "animated objects), or a train: its folder, train.dat, "
                                                   "extensions.cfg or train.xml.")
                    .arg(formatNames()),
        "[FILE...]");
    // Help, version and wrong use are answered before the window's application object exists,
    // which would connect to the display; the toolkit's own options are set aside for it.
    if (const std::optional<int> exitCode = answerWithoutWindow(parser, helpOption, versionOption, argc, argv))
        return *exitCode;

    auto app = std::make_unique<morvel::GuardedApplication>(argc, argv);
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
