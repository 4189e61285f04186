// The test helpers' system calls on Windows.
#include "support/testsystem.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <random>
#include <stdexcept>
#include <thread>

#include <windows.h>

namespace morvel::test {

// Gives the tests the same helpers through Win32 and C runtime calls, with fixed answers where
// Windows has no counterpart. Only the watchdog keeps a thread: arming and disarming move a shared
// deadline under a mutex and wake that thread, which ends the program once the deadline has
// passed.
const char* const kSystemName = "Windows";

bool onWindows() { return true; }

std::string makeTemporaryFolder(const std::string& pattern)
{
    static std::mt19937_64 random(std::random_device{}() ^ ::GetCurrentProcessId());
    const std::string letters = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = pattern;
        // Replaces everything from the last XXXXXX to the end: in "t-XXXXXX", positions 2 to 7. A
        // pattern without it is tried unchanged.
        for (auto at = name.rfind("XXXXXX"); at != std::string::npos && at < name.size(); ++at)
            name[at] = letters[random() % letters.size()];
        // Creation fails when the name already exists, so a folder that was there before is not
        // returned; the next attempt draws new letters.
        if (::CreateDirectoryW(std::filesystem::u8path(name).c_str(), nullptr))
            return name;
    }
    throw std::runtime_error("cannot make a folder like " + pattern);
}

bool hasNamedPipes() { return false; }

void makeNamedPipe(const std::string& path)
{
    throw std::runtime_error("Windows has no named pipes in its file system: " + path);
}

void setMode(const std::string& path, unsigned mode)
{
    const std::wstring name = std::filesystem::u8path(path).wstring();
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return;
    // Only 0200 decides: 0555 sets read-only, 0644 clears it. The file's other attributes are
    // kept.
    const DWORD readOnly = (mode & 0200) == 0 ? FILE_ATTRIBUTE_READONLY : 0;
    ::SetFileAttributesW(name.c_str(), (attributes & ~DWORD{FILE_ATTRIBUTE_READONLY}) | readOnly);
}

namespace {

// Far enough: time_point::max() overflows inside the waits.
std::chrono::steady_clock::time_point never() { return std::chrono::steady_clock::now() + std::chrono::hours(24 * 365); }

struct Watchdog {
    std::mutex mutex;
    std::condition_variable changed;
    std::chrono::steady_clock::time_point deadline = never();
    bool started = false;
};

Watchdog& watchdog()
{
    static Watchdog w;
    return w;
}

}  // namespace

// A thread that ends the program, as SIGALRM does on Linux.
void armWatchdog(unsigned seconds)
{
    Watchdog& w = watchdog();
    std::lock_guard lock(w.mutex);
    w.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // One thread serves every later arming, which just moves its deadline.
    if (!w.started) {
        w.started = true;
        std::thread([&w] {
            std::unique_lock lock(w.mutex);
            for (;;) {
                // The wait releases the mutex, so the deadline may move meanwhile. A timeout
                // counts only if the current deadline has passed too; otherwise the loop waits
                // again with the new one.
                if (w.changed.wait_until(lock, w.deadline) == std::cv_status::timeout
                    && std::chrono::steady_clock::now() >= w.deadline) {
                    std::fputs("the test was stuck; ended by its watchdog\n", stderr);
                    // Ends at once, without running destructors or exit handlers that the stuck
                    // test could block.
                    std::_Exit(14);
                }
            }
        }).detach();
    }
    // Without this wake the thread could sleep on towards an older, later deadline.
    w.changed.notify_all();
}

void disarmWatchdog()
{
    Watchdog& w = watchdog();
    std::lock_guard lock(w.mutex);
    // The thread stays, waiting on a deadline 365 days away until the next arming.
    w.deadline = never();
    w.changed.notify_all();
}

void setVariable(const std::string& name, const std::string& value) { ::_putenv_s(name.c_str(), value.c_str()); }

// An empty value removes the variable.
void unsetVariable(const std::string& name) { ::_putenv_s(name.c_str(), ""); }

// An administrator under Windows still cannot write into a read-only file.
bool runningAsRoot() { return false; }

}  // namespace morvel::test
