// morvel.com and morvel-view.com: the console twins of the window programs morvel.exe and
// morvel-view.exe. cmd and PowerShell take NAME.com before NAME.exe, so typing `morvel ...` runs
// this: it starts NAME.exe beside it with the same command line and this console's standard
// handles, waits for it, and ends with its exit code. The window program then prints into the
// console, and %ERRORLEVEL% or $LASTEXITCODE is its own, as for a console program; started from
// the Start menu or Explorer, NAME.exe opens no console at all.
#include <windows.h>

#include <string>

namespace {

HANDLE twinProcess = nullptr;

// Ctrl+C and Ctrl+Break end the twin too: it has no console of its own to hear them.
BOOL WINAPI onBreak(DWORD event)
{
    if ((event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) && twinProcess != nullptr)
        ::TerminateProcess(twinProcess, STATUS_CONTROL_C_EXIT);
    return FALSE;
}

std::wstring ownPath()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return {};
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

void complain(const std::wstring& twin)
{
    const std::wstring text = L"cannot start " + twin + L" (Windows error " + std::to_wstring(::GetLastError()) + L")\r\n";
    HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
    DWORD written = 0;
    if (!::WriteConsoleW(err, text.data(), static_cast<DWORD>(text.size()), &written, nullptr)) {
        const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
        std::string utf8(static_cast<std::size_t>(bytes), '\0');
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), bytes, nullptr, nullptr);
        ::WriteFile(err, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
    }
}

}  // namespace

int main()
{
    std::wstring twin = ownPath();
    const std::size_t dot = twin.find_last_of(L".\\/");
    if (twin.empty() || dot == std::wstring::npos || twin[dot] != L'.') {
        complain(L"the program beside this one");
        return 1;
    }
    twin.replace(dot, std::wstring::npos, L".exe");

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    HANDLE* handles[] = {&startup.hStdInput, &startup.hStdOutput, &startup.hStdError};
    const DWORD which[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    for (int i = 0; i < 3; ++i) {
        HANDLE handle = ::GetStdHandle(which[i]);
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE)
            ::SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
        *handles[i] = handle;
    }
    // The command line as typed, the program's name included: the twin reads its arguments from it.
    std::wstring commandLine = ::GetCommandLineW();
    PROCESS_INFORMATION started{};
    ::SetConsoleCtrlHandler(onBreak, TRUE);
    if (!::CreateProcessW(twin.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                          &started)) {
        complain(twin);
        return 1;
    }
    twinProcess = started.hProcess;
    ::CloseHandle(started.hThread);
    ::WaitForSingleObject(started.hProcess, INFINITE);
    DWORD status = 1;
    ::GetExitCodeProcess(started.hProcess, &status);
    return static_cast<int>(status);
}
