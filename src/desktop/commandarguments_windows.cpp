#include "desktop/commandarguments.h"
#include "desktop/console.h"

#include <windows.h>
#include <shellapi.h>

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

namespace morvel {

// argv is in the ANSI code page, which cannot hold every name ("Járművek" in a Greek one, "ő" in
// a Western one): the wide command line can, so it is what counts. (The C run-time hands main a
// copy of its own argv, so argv itself cannot tell whether it is the process's.) argv serves only
// when the wide line cannot be split.
QStringList commandArguments(int argc, char** argv)
{
    int count = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    QStringList arguments;
    if (wide == nullptr) {
        for (int i = 0; i < argc; ++i)
            arguments << QString::fromLocal8Bit(argv[i]);
        return arguments;
    }
    for (int i = 0; i < count; ++i)
        arguments << QString::fromWCharArray(wide[i]);
    ::LocalFree(wide);
    return arguments;
}

std::vector<std::string> commandArgumentNames(int argc, char** argv)
{
    std::vector<std::string> names;
    for (const QString& argument : commandArguments(argc, argv))
        names.push_back(argument.toStdString());
    return names;
}

}  // namespace morvel

namespace morvel {

// Names are UTF-16 here, UTF-8 in the core.
std::string commandLineFileName(const QString& argument) { return argument.toStdString(); }

// On the console, file or pipe the program was given or can take (console.h), a message box
// when there is none.
void showCommandLineText(const QString& text, CommandLineText kind)
{
    if (!reachConsole()) {
        const UINT flags = MB_OK | MB_TOPMOST | MB_SETFOREGROUND |
                           (kind == CommandLineText::Usage ? MB_ICONINFORMATION : MB_ICONERROR);
        const QString title = QCoreApplication::applicationName();
        ::MessageBoxW(nullptr, reinterpret_cast<const wchar_t*>(text.utf16()),
                      reinterpret_cast<const wchar_t*>(title.utf16()), flags);
        return;
    }
    const QByteArray bytes = text.toLocal8Bit();
    std::FILE* stream = kind == CommandLineText::Usage ? stdout : stderr;
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream);
    std::fflush(stream);
}

}  // namespace morvel
