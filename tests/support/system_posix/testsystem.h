#pragma once
// The system's part of the test helpers (testsupport.h), Linux and other POSIX systems. CMake
// puts this folder or system_windows/ on the tests' include path.

#include "core/utf8path.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace morvel::test {

// For tests that only hold on one system: its name for the skip message, and what it has.
inline constexpr const char* kSystemName = "Linux";
inline constexpr bool kHasFileModes = true;  // POSIX permission bits that a file keeps
inline constexpr bool kNamesIgnoreCase = false;  // A.png and a.png name one file
inline constexpr bool kHasFifos = true;      // named pipes in the file system (mkfifo)

// A new, empty folder under the system's temporary folder.
inline std::string makeTempFolder()
{
    std::string pattern = morvel::utf8FromPath(std::filesystem::temp_directory_path() / "morvel-test-XXXXXX");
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

// Gives a file another modification time, to the nanosecond, leaving its access time.
inline void setModifiedTime(const std::string& path, std::int64_t seconds, long nanoseconds)
{
    const timespec times[2] = {{0, UTIME_OMIT}, {time_t(seconds), nanoseconds}};
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0)
        throw std::runtime_error("utimensat failed for " + path);
}

// The process's resident memory and its address space, in bytes.
inline std::size_t residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    std::size_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * std::size_t(::sysconf(_SC_PAGESIZE));
}
inline std::size_t addressSpaceBytes()
{
    std::ifstream statm("/proc/self/statm");
    std::size_t size = 0;
    statm >> size;
    return size * std::size_t(::sysconf(_SC_PAGESIZE));
}

// Whether runWithAddressLimit can run a test body in a child under an address-space limit.
inline constexpr bool kCanLimitChildAddressSpace = true;

// What a child process left: its exit code (-1 when a signal ended it) and what it reported.
struct ChildRun {
    int exitCode = -1;
    std::string report;
};

namespace detail {

// Runs body in a child process, limited by limit() in the child before body runs: what it
// reported, and its exit code. limit() returns false (with why) when the limit could not be set.
inline ChildRun runLimitedChild(const std::function<bool(std::string& why)>& limit,
                                const std::function<int(std::string&)>& body)
{
    int fds[2];
    if (::pipe(fds) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t child = ::fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0) {
        ::close(fds[0]);
        std::string report;
        int code = 3;
        if (!limit(report)) {
            code = 4;
        } else {
            try {
                code = body(report);
            } catch (const std::exception& e) {
                report = std::string("failed: ") + e.what();
                code = 2;
            }
        }
        for (std::size_t done = 0; done < report.size();) {
            const ssize_t n = ::write(fds[1], report.data() + done, report.size() - done);
            if (n <= 0)
                break;
            done += std::size_t(n);
        }
        ::_exit(code);
    }
    ::close(fds[1]);
    ChildRun run;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        run.report.append(buffer, std::size_t(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Threads and processes running under the user id uid, all of them.
inline int tasksOfUser(uid_t uid)
{
    int tasks = 0;
    std::error_code ec;
    for (const auto& process : std::filesystem::directory_iterator("/proc", ec)) {
        struct stat info {};
        if (::stat(process.path().c_str(), &info) != 0 || info.st_uid != uid)
            continue;
        for (const auto& task : std::filesystem::directory_iterator(process.path() / "task", ec)) {
            (void)task;
            ++tasks;
        }
    }
    return tasks;
}

}  // namespace detail

// Runs body in a child process whose address space is limited to limitBytes; body fills in the
// report and returns the child's exit code. Empty where a system cannot do this.
inline std::optional<ChildRun> runWithAddressLimit(std::size_t limitBytes, const std::function<int(std::string&)>& body)
{
    return detail::runLimitedChild(
        [limitBytes](std::string&) {
            const rlimit limit{limitBytes, limitBytes};
            ::setrlimit(RLIMIT_AS, &limit);
            return true;
        },
        body);
}

// Runs body in a child process that may start at most extraThreads more threads or processes
// (RLIMIT_NPROC), as under "ulimit -u" or a pids cgroup: exit code 4 and the reason in the
// report when the limit could not be set. The limit counts every task of the user and does not
// bind root, so root's child first becomes the user nobody (whose tasks are counted), and any
// other user gets no more threads at all (extraThreads is then taken as 0). The files body
// reads must be readable by others.
inline ChildRun runWithThreadsRefused(int extraThreads, const std::function<int(std::string&)>& body)
{
    return detail::runLimitedChild(
        [extraThreads](std::string& why) {
            rlim_t allowed = 0;
            if (::geteuid() == 0) {
                constexpr uid_t nobody = 65534;
                const int running = detail::tasksOfUser(nobody);
                if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0) {
                    why = "root could not become the user nobody";
                    return false;
                }
                allowed = rlim_t(running + 1 + extraThreads);
            }
            const rlimit limit{allowed, allowed};
            if (::setrlimit(RLIMIT_NPROC, &limit) != 0) {
                why = "RLIMIT_NPROC could not be set";
                return false;
            }
            return true;
        },
        body);
}

// Runs a program through the shell in folder with no display and no platform chosen: its exit
// code, and what it wrote on standard output and standard error. arguments are plain words.
inline int runProgram(const std::string& folder, const std::string& program, const std::string& arguments,
                      std::string& out, std::string& err)
{
    const std::string errFile = folder + "/.stderr";
    const std::string command = "cd '" + folder + "' && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '" +
                                program + "' " + arguments + " 2>'" + errFile + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        throw std::runtime_error("popen failed");
    std::array<char, 4096> buffer{};
    while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
        out.append(buffer.data(), n);
    const int status = ::pclose(pipe);
    std::ifstream errors(errFile, std::ios::binary);
    err.assign(std::istreambuf_iterator<char>(errors), std::istreambuf_iterator<char>());
    std::remove(errFile.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace morvel::test
