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

// Answers --help, --version and a wrong use of the command line, which need no window; an
// exit code when the run ends here.
std::optional<int> answerWithoutWindow(CommandLine& commandLine, bool parsed)
{
    QCommandLineParser& parser = commandLine.parser;
    if (const std::optional<int> exitCode = morvel::answerStandardOptions(parser, parsed))
        return exitCode;
    const QStringList projects = parser.positionalArguments();
    if (parser.isSet(commandLine.generate)) {
        if (projects.size() != 1) {
            morvel::showCommandLineText(QStringLiteral("morvel: --generate needs one PROJECT\n"),
                                        morvel::CommandLineText::Error);
            return morvel::kWrongUseExitCode;
        }
        return std::nullopt;
    }
    if (projects.size() > 1 || parser.isSet(commandLine.output)) {
        morvel::showCommandLineText(QStringLiteral("morvel: one PROJECT at most, and --output only with --generate\n"),
                                    morvel::CommandLineText::Error);
        return morvel::kWrongUseExitCode;
    }
    return std::nullopt;
}

int generate(const CommandLine& commandLine)
{
    const QStringList projects = commandLine.parser.positionalArguments();
    std::optional<std::string> output;
    if (commandLine.parser.isSet(commandLine.output))
        output = morvel::commandLineFileName(commandLine.parser.value(commandLine.output));
    std::string failure;
    try {
        morvel::GenerateFromProject(morvel::commandLineFileName(projects.constFirst()), output);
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
    // The command line is judged before any application object exists: help, version, wrong use
    // and --generate need no display, and the window's application object would connect to one.
    // The toolkit's own options (-style, -platform) are set aside for it.
    const bool parsed =
        commandLine.parser.parse(morvel::withoutToolkitOptions(morvel::commandArguments(argc, argv)));
    const bool windowless = !parsed || commandLine.parser.isSet(commandLine.generate) ||
                            commandLine.parser.isSet(commandLine.help) ||
                            commandLine.parser.isSet(QStringLiteral("help-all")) ||
                            commandLine.parser.isSet(commandLine.version) ||
                            commandLine.parser.positionalArguments().size() > 1 ||
                            commandLine.parser.isSet(commandLine.output);
    if (windowless) {
        QCoreApplication app(argc, argv);  // names the program in the help's usage line
        if (const std::optional<int> exitCode = answerWithoutWindow(commandLine, parsed))
            return *exitCode;
        morvel::reachConsole();  // --generate's failure is printed where it was typed
        return generate(commandLine);
    }

    morvel::FontSystemStart fonts;  // read while the application object starts
    morvel::GuardedApplication app(argc, argv);
    commandLine.parser.process(app);
    fonts.wait();
    return morvel::runMorvel(commandLine.parser.positionalArguments().value(0));
}
