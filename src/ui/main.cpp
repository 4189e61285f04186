// morvel [PROJECT]: the window, with PROJECT loaded as "Betöltés" loads it.
// morvel --generate PROJECT [--output FILE]: writes the project's B3D file without a window (no
// display needed); a failure prints the error box's text on stderr and exits with 1.
#include "core/error.h"
#include "core/messages.h"
#include "core/projectgeneration.h"
#include "desktop/commandarguments.h"
#include "desktop/console.h"
#include "desktop/designedfont.h"
#include "desktop/guardedapplication.h"
#include "ui/application.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <exception>
#include <optional>
#include <string>

namespace {

struct CommandLine {
    QCommandLineParser parser;
    QCommandLineOption help = parser.addHelpOption();
    QCommandLineOption version = parser.addVersionOption();
    QCommandLineOption generate{
        QStringLiteral("generate"),
        QStringLiteral("Writes the B3D file of PROJECT without opening a window (no display needed): the file the "
                       "window writes after loading PROJECT and pressing \"Generate b3d file\". Relative names in "
                       "PROJECT are taken from PROJECT's folder: the output file's, and the pictures', which are "
                       "not read (the file names them with the sizes PROJECT holds). Prints nothing on success; "
                       "on failure prints the error on stderr and exits with 1, leaving an earlier output file "
                       "as it was.")};
    QCommandLineOption output{QStringLiteral("output"),
                              QStringLiteral("With --generate: writes FILE (relative to the current folder) "
                                             "instead of the output file named in PROJECT."),
                              QStringLiteral("FILE")};

    CommandLine()
    {
        parser.setApplicationDescription(
            QStringLiteral("Builds a car body from twelve measures and writes it as a B3D object file."));
        parser.addOption(generate);
        parser.addOption(output);
        parser.addPositionalArgument(QStringLiteral("PROJECT"),
                                     QStringLiteral("A project file to start with, loaded as \"Betöltés\" loads it."),
                                     QStringLiteral("[PROJECT]"));
    }
};

int generate(const CommandLine& commandLine)
{
    const QStringList projects = commandLine.parser.positionalArguments();
    if (projects.size() != 1) {
        std::fputs("morvel: --generate needs one PROJECT\n", stderr);
        return 1;
    }
    std::optional<std::string> output;
    if (commandLine.parser.isSet(commandLine.output))
        output = commandLine.parser.value(commandLine.output).toStdString();
    std::string failure;
    try {
        morvel::GenerateFromProject(projects.constFirst().toStdString(), output);
        return 0;
    } catch (const std::exception& e) {
        failure = e.what();
    } catch (...) {
        failure = morvel::msg::UnknownError;
    }
    // The error box's text.
    std::fputs((morvel::withPeriod(failure) + '\n').c_str(), stderr);
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication::setApplicationName(QStringLiteral("Morvel"));
    QCoreApplication::setApplicationVersion(morvel::morvelVersion());
    CommandLine commandLine;
    // A first look, before any application object exists, decides whether a window is needed;
    // options of Qt's own (-style, -platform) are not known here and are left for the second.
    commandLine.parser.parse(morvel::commandArguments(argc, argv));
    const bool windowless = commandLine.parser.isSet(commandLine.generate) || commandLine.parser.isSet(commandLine.help)
                            || commandLine.parser.isSet(QStringLiteral("help-all"))
                            || commandLine.parser.isSet(commandLine.version);
    if (windowless) {
        morvel::reachConsole();  // else --help and --version show a box
        QCoreApplication app(argc, argv);
        commandLine.parser.process(app);  // --help and --version print and exit here
        return generate(commandLine);
    }

    morvel::FontSystemStart fonts;  // read while the application object starts
    morvel::GuardedApplication app(argc, argv);
    commandLine.parser.process(app);
    const QStringList projects = commandLine.parser.positionalArguments();
    if (projects.size() > 1 || commandLine.parser.isSet(commandLine.output)) {
        std::fputs("morvel: one PROJECT at most, and --output only with --generate\n", stderr);
        return 1;
    }
    fonts.wait();
    return morvel::runMorvel(projects.value(0));
}
