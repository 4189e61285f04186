// The test helpers' system calls on Linux.
#include "support/testsystem.h"

#include <stdexcept>
#include <vector>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvel::test {

// Thin wrappers over single POSIX calls, beside a few fixed answers. The watchdog is the process's
// one pending alarm, so arming it again replaces the earlier time limit.
const char* const kSystemName = "Linux";

bool onWindows() { return false; }

std::string makeTemporaryFolder(const std::string& pattern)
{
    // mkdtemp writes the chosen name over the trailing XXXXXX, so it needs a writable,
    // null-terminated copy.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed for " + pattern);
    return name.data();
}

bool hasNamedPipes() { return true; }

void makeNamedPipe(const std::string& path)
{
    if (::mkfifo(path.c_str(), 0600) != 0)
        throw std::runtime_error("mkfifo failed for " + path);
}

void setMode(const std::string& path, unsigned mode) { ::chmod(path.c_str(), static_cast<mode_t>(mode)); }

// SIGALRM's default action ends the program.
void armWatchdog(unsigned seconds) { ::alarm(seconds); }

// Zero seconds cancels a pending alarm without setting another, and does nothing when none is
// pending.
void disarmWatchdog() { ::alarm(0); }

void setVariable(const std::string& name, const std::string& value) { ::setenv(name.c_str(), value.c_str(), 1); }

void unsetVariable(const std::string& name) { ::unsetenv(name.c_str()); }

bool runningAsRoot() { return ::geteuid() == 0; }

}  // namespace morvel::test
