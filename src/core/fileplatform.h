#pragma once
// The small interface between the file layer and the system it runs on: one implementation in
// textfile_posix.cpp and wholefile_posix.cpp, one in textfile_windows.cpp and
// wholefile_windows.cpp; CMake builds the one of the target system. Names are UTF-8 everywhere
// in the program; the Windows side hands them to the wide (UTF-16) API.

#include "core/textfile.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace morvel {

// Where ReplaceFileOutput's bytes go: a temporary file that commit() puts in the target's place,
// or a device or pipe written into directly. Failures throw morvel::Error and throw away the
// temporary file; destroying it without commit() throws it away too.
class ReplaceFileOutput::Target {
public:
    virtual ~Target() = default;
    virtual void write(std::string_view bytes) = 0;
    virtual void commit() = 0;
};

// Checks that fileName can be written and opens its Target (see ReplaceFileOutput).
std::unique_ptr<ReplaceFileOutput::Target> openReplaceTarget(const std::string& fileName);

// The file error of one of the system's error numbers (errno, or GetLastError on Windows).
[[noreturn]] void throwSystemError(int err);

// The file error of a failed open of fileName; a missing folder is "Invalid filename" where
// the system does not say so itself.
[[noreturn]] void throwOpenError(int err, const std::string& fileName);

// The folder part of a file name as this system writes it ("." when there is none).
std::string folderOf(const std::string& path);

// Whether the system's file names ignore letter case (A.png and a.png name one file).
bool fileNamesIgnoreCase();

// Where names ignore case: the name of the folder entry that path opens, as the folder spells it,
// and whether that entry is a folder. One question to the system instead of reading the whole
// folder; nothing when no entry answers to path, or when names do not ignore case.
struct StoredName {
    std::string name;
    bool folder = false;
};
std::optional<StoredName> storedNameOf(const std::string& path);

}  // namespace morvel
