// Processes through fork and exec, found through /proc.
#include "pictures/processes.h"

#include "core/utf8path.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace morvel::test {

namespace {

// The state letter and parent of a process from /proc/<pid>/stat; false when it is gone.
bool readStat(ProcessId process, char& state, ProcessId& parent)
{
    std::ifstream in("/proc/" + std::to_string(process) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The name stands in parentheses and may itself hold spaces or ')', so the fields are read
    // from after the last one: "12 (a) b) S 7 1" leaves " S 7 1", giving state S and parent 7. A
    // file that cannot be opened gives an empty text, which has no ')'.
    const auto nameEnd = text.rfind(')');
    if (nameEnd == std::string::npos)
        return false;
    std::istringstream fields(text.substr(nameEnd + 1));
    return static_cast<bool>(fields >> state >> parent);
}

}  // namespace

ProcessId startProgram(const std::string& program, const std::vector<std::string>& arguments,
                       const std::string& folder)
{
    // execv takes non-const pointers but leaves the strings unchanged; they point into program and
    // arguments, which outlive the call. The list is built before fork so that the child need not
    // allocate memory.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        // execv returns only on failure; _exit then ends the child without flushing stdio buffers
        // copied from the test.
        if (::chdir(folder.c_str()) == 0)
            ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    return child > 0 ? child : 0;
}

ProcessId runningChildOf(ProcessId parent)
{
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = morvel::utf8FromPath(entry.path().filename());
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        char state = 0;
        ProcessId itsParent = 0;
        if (readStat(std::stoll(name), state, itsParent) && itsParent == parent && state != 'Z')
            return std::stoll(name);
    }
    return 0;
}

void killProcess(ProcessId process)
{
    ::kill(static_cast<pid_t>(process), SIGKILL);
    ::waitpid(static_cast<pid_t>(process), nullptr, 0);
}

bool processEnded(ProcessId process)
{
    char state = 0;
    ProcessId parent = 0;
    // A zombie has ended; only its parent's wait is missing.
    return !readStat(process, state, parent) || state == 'Z' || state == 'X';
}

}  // namespace morvel::test
