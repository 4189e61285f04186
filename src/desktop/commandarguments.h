#pragma once
// The program's arguments as the user typed them, the program's name first, before any
// application object exists (the command-line modes run without one), and how the texts of the
// command line (help, version, wrong use) reach the user. On Windows they come from the
// process's wide command line, whatever argv holds.

#include <QStringList>

#include <optional>
#include <string>
#include <vector>

class QCommandLineParser;

namespace morvel {

QStringList commandArguments(int argc, char** argv);

// A file name from commandArguments as the core takes it (UTF-8), the bytes the user typed
// unchanged: on POSIX a name that is not UTF-8 stays as it was.
std::string commandLineFileName(const QString& argument);

// arguments without the options that the toolkit's application object takes for itself
// (-platform NAME, -style NAME, -reverse, ...), as it removes them: so that the command line can
// be judged, and help or wrong use answered, before an application object is made, which would
// connect to the display.
QStringList withoutToolkitOptions(const QStringList& arguments);

enum class CommandLineText {
    Usage,  // asked for: help, version (the standard output)
    Error,  // wrong use (the error output)
};

// Shows a text of the command line: on the standard or the error output, or, on Windows where
// the program has no console to write to, in a message box. Needs no application object.
void showCommandLineText(const QString& text, CommandLineText kind);

// The exit code of a wrong use of either program.
inline constexpr int kWrongUseExitCode = 2;

// Answers what parser, which has parsed the command line (parsed: without an error), holds for
// the standard options it was given (addHelpOption, addVersionOption): a wrong use, --version,
// --help or --help-all. The exit code when the run ends there (2 for a wrong use), nothing when
// it goes on. Needs an application object without a display (QCoreApplication) for the
// program's name in the help.
std::optional<int> answerStandardOptions(QCommandLineParser& parser, bool parsed);
// The same as file names for the plain C++ parts: UTF-8 on Windows, and on other systems the
// bytes as given, so that a name that is not UTF-8 still opens its file.
std::vector<std::string> commandArgumentNames(int argc, char** argv);

}  // namespace morvel
