// Processes through CreateProcessW, found through a Tool Help snapshot.
#include "pictures/processes.h"

#include "core/utf8path.h"

#include <filesystem>
#include <string>

#include <windows.h>
#include <tlhelp32.h>

namespace morvel::test {

namespace {

// Quotes keep an argument with spaces together, so that a b arrives as one argument, not two.
std::wstring quoted(const std::wstring& argument) { return L"\"" + argument + L"\""; }

}  // namespace

ProcessId startProgram(const std::string& program, const std::vector<std::string>& arguments,
                       const std::string& folder)
{
    const std::wstring path = morvel::pathFromUtf8(program).wstring();
    std::wstring commandLine = quoted(path);
    for (const auto& argument : arguments)
        commandLine += L" " + quoted(morvel::pathFromUtf8(argument).wstring());
    const std::wstring workingFolder = morvel::pathFromUtf8(folder).wstring();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!::CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                          workingFolder.c_str(), &startup, &started))
        return 0;
    ::CloseHandle(started.hThread);
    ::CloseHandle(started.hProcess);
    return started.dwProcessId;
}

ProcessId runningChildOf(ProcessId parent)
{
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return 0;
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless dwSize is set beforehand.
    entry.dwSize = sizeof entry;
    ProcessId found = 0;
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more && found == 0; more = ::Process32NextW(snapshot, &entry)) {
        // The snapshot is not updated, so a matching process may have ended since it was taken.
        if (entry.th32ParentProcessID == parent && !processEnded(entry.th32ProcessID))
            found = entry.th32ProcessID;
    }
    ::CloseHandle(snapshot);
    return found;
}

void killProcess(ProcessId process)
{
    // Both rights are needed: TerminateProcess only starts the ending, and the wait lasts until it
    // is complete.
    HANDLE handle = ::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, static_cast<DWORD>(process));
    if (handle == nullptr)
        return;
    ::TerminateProcess(handle, 1);
    ::WaitForSingleObject(handle, INFINITE);
    ::CloseHandle(handle);
}

bool processEnded(ProcessId process)
{
    HANDLE handle = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(process));
    if (handle == nullptr)
        return true;
    // A process handle becomes signalled when its process ends. The timeout of 0 only polls, so a
    // running process gives WAIT_TIMEOUT and thus false.
    const bool ended = ::WaitForSingleObject(handle, 0) == WAIT_OBJECT_0;
    ::CloseHandle(handle);
    return ended;
}

}  // namespace morvel::test
