#include "desktop/commandarguments.h"

#include <windows.h>
#include <shellapi.h>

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
