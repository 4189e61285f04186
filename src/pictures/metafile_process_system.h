#pragma once
// What running the metafile helper needs from the operating system (metafile_process_posix.cpp,
// metafile_process_windows.cpp): where the running program lies, and one run of the helper in a
// process of its own, limited in memory and processor time, killed when it takes too long or
// when Morvel itself ends.

#include "pictures/metafile_process.h"

#include <QFile>

#include <string>
#include <string_view>
#include <vector>

namespace morvel::picture::detail {

// The helper program's file name on this system.
extern const char* const kHelperFileName;

// The folder holding the running program; empty if the system cannot tell.
std::string runningProgramFolder();

// Whether path names a program this system can start (a file that is there, for the override).
bool isProgramFile(const std::string& path);
bool fileExists(const std::string& path);

enum class HelperEnd {
    Exited,       // exitCode holds its status
    TooSlow,      // out of time: killed by Morvel or by its processor-time limit
    Crashed,      // ended by a crash
    NotStarted,   // the program could not be started
    NoMemory,     // not even the file for its picture could be made
};

struct HelperRun {
    HelperEnd end = HelperEnd::NotStarted;
    int exitCode = 0;
    // NotStarted: the system's reason, when it gave one ("Resource temporarily unavailable").
    std::string why;
    // What the helper's decoders wrote on its standard error (the first few kilobytes), where
    // the system can catch it.
    std::string messages;
};

// Runs the helper with arguments, bytes on its standard input and its standard output going
// into output, which is open for reading afterwards (whatever the ending). A helper still at
// work when helpersAbandoned() turns true is killed (TooSlow).
HelperRun runHelper(const std::string& helper, const std::vector<std::string>& arguments, std::string_view bytes,
                    const MetafileLimits& limits, QFile& output);

}  // namespace morvel::picture::detail
