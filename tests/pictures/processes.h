#pragma once
// Other programs run by a test, watched from outside: started, their children found, killed
// (processes_posix.cpp, processes_windows.cpp).

#include <string>
#include <vector>

namespace morvel::test {

using ProcessId = long long;

// Starts program with arguments in folder, its output thrown away; 0 if it cannot be started.
ProcessId startProgram(const std::string& program, const std::vector<std::string>& arguments,
                       const std::string& folder);

// A process that parent started and that is still running; 0 when there is none.
ProcessId runningChildOf(ProcessId parent);

// Kills the process at once and waits until it has gone.
void killProcess(ProcessId process);

// Whether the process has ended (or never was).
bool processEnded(ProcessId process);

}  // namespace morvel::test
