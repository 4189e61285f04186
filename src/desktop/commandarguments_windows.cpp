#include "desktop/commandarguments.h"

#include <windows.h>
#include <shellapi.h>

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

namespace morvel {

// argv is in the ANSI code page, which cannot hold every name ("Járművek" in a Greek one):
// the wide command line can. Arguments handed in by the program itself (not the process's own
// argv) are taken as they are.
QStringList commandArguments(int argc, char** argv)
{
    int count = 0;
    LPWSTR* wide = argv == __argv ? ::CommandLineToArgvW(::GetCommandLineW(), &count) : nullptr;
    QStringList arguments;
    if (wide == nullptr || count != argc) {
        if (wide != nullptr)
            ::LocalFree(wide);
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

// As Qt's own command-line parser decides: the console when the program has one or was started
// with its output handles redirected (a script, QProcess), a message box otherwise.
void showCommandLineText(const QString& text, CommandLineText kind)
{
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    ::GetStartupInfoW(&startup);
    if (::GetConsoleWindow() == nullptr && (startup.dwFlags & STARTF_USESTDHANDLES) == 0) {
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
