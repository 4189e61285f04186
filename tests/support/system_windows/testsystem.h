#pragma once
// The system's part of the test helpers (testsupport.h), Windows. CMake puts this folder or
// system_posix/ on the tests' include path.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include "core/utf8path.h"

#include <windows.h>
#include <process.h>
#include <psapi.h>
// Old 16-bit pointer words that windows.h still defines; tests use them as names.
#undef near
#undef far

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <optional>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>

namespace morvel::test {

// For tests that only hold on one system: its name for the skip message, and what it has.
inline constexpr const char* kSystemName = "Windows";
inline constexpr bool kHasFileModes = false;  // POSIX permission bits that a file keeps
inline constexpr bool kNamesIgnoreCase = true;  // A.png and a.png name one file
inline constexpr bool kHasFifos = false;      // named pipes in the file system (mkfifo)

// A new, empty folder under the system's temporary folder.
inline std::string makeTempFolder()
{
    std::random_device seed;
    std::mt19937 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto path = std::filesystem::temp_directory_path() / ("morvel-test-" + std::to_string(random()));
        if (std::filesystem::create_directory(path))
            return morvel::utf8FromPath(path);
    }
    throw std::runtime_error("no temporary folder could be made");
}

// Nobody on Windows writes past a read-only attribute the way root does on Linux.
inline bool runningAsRoot() { return false; }

// Named pipes of the file system (mkfifo) are a POSIX thing; tests that use them are not built here.
inline std::string makeFifo(const std::string& path)
{
    throw std::runtime_error("no named pipes in the file system on Windows: " + path);
}

// A write into a pipe whose reader has gone fails there already.
inline void ignoreBrokenPipes() {}

// Ends the whole test program when a block takes longer than the given seconds, so a call that
// waits forever fails the run instead of hanging it.
class FailIfStuck {
public:
    explicit FailIfStuck(unsigned seconds)
        : watchdog_([this, seconds] {
              std::unique_lock lock(mutex_);
              if (!done_.wait_for(lock, std::chrono::seconds(seconds), [this] { return finished_; })) {
                  std::fputs("a test took too long; stopping\n", stderr);
                  std::_Exit(14);
              }
          })
    {
    }
    ~FailIfStuck()
    {
        {
            std::lock_guard lock(mutex_);
            finished_ = true;
        }
        done_.notify_one();
        watchdog_.join();
    }
    FailIfStuck(const FailIfStuck&) = delete;
    FailIfStuck& operator=(const FailIfStuck&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    std::thread watchdog_;
};

inline bool onWindows() { return true; }
inline bool hasNamedPipes() { return kHasFifos; }
inline void makeNamedPipe(const std::string& path) { makeFifo(path); }

// Sets a file's permission bits; Windows keeps only the owner's write bit (read-only).
inline void setMode(const std::string& path, unsigned mode)
{
    std::filesystem::permissions(path, std::filesystem::perms(mode & 0777), std::filesystem::perm_options::replace);
}

// Sets or removes an environment variable of the test program.
inline void setVariable(const std::string& name, const std::string& value) { ::_putenv_s(name.c_str(), value.c_str()); }
inline void unsetVariable(const std::string& name) { ::_putenv_s(name.c_str(), ""); }

// Gives a file another modification time; Windows keeps it in steps of 100 ns.
inline void setModifiedTime(const std::string& path, std::int64_t seconds, long nanoseconds)
{
    const std::wstring wide = morvel::pathFromUtf8(path).wstring();
    HANDLE file = ::CreateFileW(wide.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot open " + path);
    // 100 ns steps since 1601; the Unix epoch is 11644473600 s later.
    const std::uint64_t ticks = std::uint64_t(seconds + 11'644'473'600LL) * 10'000'000u + std::uint64_t(nanoseconds / 100);
    FILETIME written{DWORD(ticks & 0xffffffffu), DWORD(ticks >> 32)};
    const bool set = ::SetFileTime(file, nullptr, nullptr, &written);
    ::CloseHandle(file);
    if (!set)
        throw std::runtime_error("cannot set the time of " + path);
}

// The process's resident memory (its working set) and its address space (committed), in bytes.
inline std::size_t residentBytes()
{
    PROCESS_MEMORY_COUNTERS counters{};
    ::K32GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters);
    return counters.WorkingSetSize;
}
inline std::size_t addressSpaceBytes()
{
    PROCESS_MEMORY_COUNTERS counters{};
    ::K32GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters);
    return counters.PagefileUsage;
}

// Whether runWithAddressLimit can run a test body in a child under an address-space limit.
inline constexpr bool kCanLimitChildAddressSpace = false;

// What a child process left: its exit code and what it reported.
struct ChildRun {
    int exitCode = -1;
    std::string report;
};

// A test body cannot be run in a forked child here (there is no fork); tests that need an
// address-space limit skip on Windows.
inline std::optional<ChildRun> runWithAddressLimit(std::size_t, const std::function<int(std::string&)>&)
{
    return std::nullopt;
}

// Runs body where threads are refused: no such limit is made on Windows (exit code 4, and why).
inline ChildRun runWithThreadsRefused(int, const std::function<int(std::string&)>&)
{
    return ChildRun{4, "a limit on threads is not set on Windows"};
}

// Runs a program through cmd in folder: its exit code, and what it wrote on standard output and
// standard error. arguments are plain words.
inline int runProgram(const std::string& folder, const std::string& program, const std::string& arguments,
                      std::string& out, std::string& err)
{
    // A name of its own each run: Wine may still hold the last run's file open for a moment, and
    // the shell then refuses to write it ("Sharing violation.") and never starts the program.
    static std::atomic<int> runs{0};
    const std::string errFile = folder + "\\.stderr-" + std::to_string(::_getpid()) + "-" + std::to_string(++runs);
    // The program's name may be a path from the build's side (/work/...): made whole here, before
    // the command changes folder, it names the drive too.
    const std::string whole = morvel::utf8FromPath(std::filesystem::absolute(morvel::pathFromUtf8(program)));
    const std::string command = "cd /d \"" + folder + "\" && \"" + whole + "\" " + arguments + " 2>\"" + errFile + "\"";
    FILE* pipe = ::_popen(command.c_str(), "rb");
    if (!pipe)
        throw std::runtime_error("_popen failed");
    std::array<char, 4096> buffer{};
    while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
        out.append(buffer.data(), n);
    const int status = ::_pclose(pipe);
    std::ifstream errors(errFile, std::ios::binary);
    err.assign(std::istreambuf_iterator<char>(errors), std::istreambuf_iterator<char>());
    errors.close();
    std::remove(errFile.c_str());
    // The console's line ends are CR LF; the tests compare plain lines.
    for (std::string* text : {&out, &err})
        std::erase(*text, '\r');
    return status;
}

}  // namespace morvel::test
