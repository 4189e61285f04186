// morvel.com and morvel-view.com: the console twins of the window programs morvel.exe and
// morvel-view.exe. cmd and PowerShell take NAME.com before NAME.exe, so typing `morvel ...` runs
// this: it starts NAME.exe beside it with the same command line and this console's standard
// handles, waits for it, and ends with its exit code. The window program then prints into the
// console, and %ERRORLEVEL% or $LASTEXITCODE is its own, as for a console program; started from
// the Start menu or Explorer, NAME.exe opens no console at all.
#include <windows.h>

namespace {

// The longest path Windows knows, in UTF-16 units.
constexpr DWORD kLongestPath = 32768;
wchar_t twin[kLongestPath];

HANDLE twinProcess = nullptr;

// Ctrl+C and Ctrl+Break end the twin too: it has no console of its own to hear them.
BOOL WINAPI onBreak(DWORD event)
{
    if ((event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) && twinProcess != nullptr)
        ::TerminateProcess(twinProcess, STATUS_CONTROL_C_EXIT);
    return FALSE;
}

void write(HANDLE to, const wchar_t* text)
{
    DWORD written = 0;
    const int length = ::lstrlenW(text);
    if (::WriteConsoleW(to, text, static_cast<DWORD>(length), &written, nullptr))
        return;
    // A file or a pipe: UTF-8.
    char bytes[3 * kLongestPath];
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, length, bytes, sizeof bytes, nullptr, nullptr);
    ::WriteFile(to, bytes, static_cast<DWORD>(size), &written, nullptr);
}

int cannotStart(const wchar_t* program)
{
    wchar_t error[16];
    ::wsprintfW(error, L"%lu", ::GetLastError());
    HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
    write(err, L"cannot start ");
    write(err, program);
    write(err, L" (Windows error ");
    write(err, error);
    write(err, L")\r\n");
    return 1;
}

}  // namespace

int main()
{
    // NAME.exe beside NAME.com.
    const DWORD length = ::GetModuleFileNameW(nullptr, twin, kLongestPath - 4);
    if (length == 0 || length >= kLongestPath - 4 || length < 4 || twin[length - 4] != L'.')
        return cannotStart(L"the program beside this one");
    ::lstrcpyW(twin + length - 4, L".exe");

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
    // The command line as typed, the program's name included: the twin reads its arguments from
    // it. CreateProcessW may write into it, so it is handed a copy.
    static wchar_t commandLine[kLongestPath];
    ::lstrcpynW(commandLine, ::GetCommandLineW(), kLongestPath);
    PROCESS_INFORMATION started{};
    ::SetConsoleCtrlHandler(onBreak, TRUE);
    if (!::CreateProcessW(twin, commandLine, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &started))
        return cannotStart(twin);
    twinProcess = started.hProcess;
    ::CloseHandle(started.hThread);
    ::WaitForSingleObject(started.hProcess, INFINITE);
    DWORD status = 1;
    ::GetExitCodeProcess(started.hProcess, &status);
    return static_cast<int>(status);
}
