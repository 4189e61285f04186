#pragma once
// The system's part of the test helpers (testsupport.h), Linux and other POSIX systems. CMake
// puts this folder or system_windows/ on the tests' include path.

#include <filesystem>
#include <stdexcept>
#include <string>

#include <csignal>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace morvel::test {

// For tests that only hold on one system: its name for the skip message, and what it has.
inline constexpr const char* kSystemName = "Linux";
inline constexpr bool kHasFileModes = true;  // POSIX permission bits that a file keeps
inline constexpr bool kHasFifos = true;      // named pipes in the file system (mkfifo)

// A new, empty folder under the system's temporary folder.
inline std::string makeTempFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "morvel-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    return pattern;
}

// Root may write anywhere, so a folder without write bits protects nothing from it.
inline bool runningAsRoot() { return ::geteuid() == 0; }

// A named pipe in a test's folder.
inline std::string makeFifo(const std::string& path)
{
    if (::mkfifo(path.c_str(), 0600) != 0)
        throw std::runtime_error("mkfifo failed for " + path);
    return path;
}

// A write into a pipe whose reader has gone fails (EPIPE) instead of ending the test program.
inline void ignoreBrokenPipes() { std::signal(SIGPIPE, SIG_IGN); }

// Ends the whole test program (SIGALRM) when a block takes longer than the given seconds, so a
// call that waits forever fails the run instead of hanging it.
class FailIfStuck {
public:
    explicit FailIfStuck(unsigned seconds) { ::alarm(seconds); }
    ~FailIfStuck() { ::alarm(0); }
    FailIfStuck(const FailIfStuck&) = delete;
    FailIfStuck& operator=(const FailIfStuck&) = delete;
};

inline bool onWindows() { return false; }
inline bool hasNamedPipes() { return kHasFifos; }
inline void makeNamedPipe(const std::string& path) { makeFifo(path); }

// Sets a file's permission bits.
inline void setMode(const std::string& path, unsigned mode)
{
    if (::chmod(path.c_str(), mode) != 0)
        throw std::runtime_error("chmod failed for " + path);
}

// Sets or removes an environment variable of the test program.
inline void setVariable(const std::string& name, const std::string& value) { ::setenv(name.c_str(), value.c_str(), 1); }
inline void unsetVariable(const std::string& name) { ::unsetenv(name.c_str()); }

}  // namespace morvel::test
