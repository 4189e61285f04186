#pragma once
// What the test helpers need from the operating system (testsystem_posix.cpp,
// testsystem_windows.cpp), and the name of the system, for tests that make sense on one only.

#include <string>

namespace morvel::test {

// "Linux" or "Windows": the words a skipped test's message names the system by.
extern const char* const kSystemName;
bool onWindows();

// A new empty folder under the system's temporary folder, named after pattern (ending XXXXXX).
std::string makeTemporaryFolder(const std::string& pattern);

// Whether the system has named pipes in its file system (mkfifo); makeFifo throws where not.
bool hasNamedPipes();
void makeNamedPipe(const std::string& path);

// Sets a file's permission bits (on Windows only the owner's write bit counts: read-only).
void setMode(const std::string& path, unsigned mode);

// Ends the whole test program when not disarmed within seconds.
void armWatchdog(unsigned seconds);
void disarmWatchdog();

// Sets or removes an environment variable of the test program.
void setVariable(const std::string& name, const std::string& value);
void unsetVariable(const std::string& name);

// Whether the tests run with the right to write anywhere (root).
bool runningAsRoot();

}  // namespace morvel::test
