#include "desktop/commandarguments.h"

#include <windows.h>
#include <shellapi.h>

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

}  // namespace morvel
