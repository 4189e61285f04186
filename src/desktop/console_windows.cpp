#include "desktop/console.h"

#include <cstdio>

#include <windows.h>

namespace morvel {

namespace {

bool leadsSomewhere(DWORD which)
{
    HANDLE handle = ::GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

}  // namespace

bool reachConsole()
{
    static const bool reached = [] {
        if (leadsSomewhere(STD_OUTPUT_HANDLE) || leadsSomewhere(STD_ERROR_HANDLE))
            return true;
        // A window program started from a command prompt without its twin: the prompt has come
        // back already, but the text still lands in its console rather than in a box.
        if (!::AttachConsole(ATTACH_PARENT_PROCESS))
            return false;
        std::FILE* ignored = nullptr;
        ignored = std::freopen("CONOUT$", "w", stdout);
        ignored = std::freopen("CONOUT$", "w", stderr);
        (void)ignored;
        return true;
    }();
    return reached;
}

}  // namespace morvel
