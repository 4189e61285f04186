#pragma once
// Whether a file is still the one read before: which file a name stands for (device and file
// number) and its size and times, as finely as the system keeps them (1 ns on Linux, 100 ns on
// Windows). One implementation per system, filestamp_posix.cpp and filestamp_windows.cpp.

#include <cstdint>
#include <optional>
#include <string>

namespace morvel {

struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t file = 0;
    std::int64_t size = 0;
    std::int64_t modifiedSec = 0;
    std::int64_t modifiedNsec = 0;
    std::int64_t changedSec = 0;
    std::int64_t changedNsec = 0;
    bool operator==(const FileStamp&) const = default;
};

// The stamp of a regular file named in UTF-8; empty for anything else or nothing.
std::optional<FileStamp> fileStampOf(const std::string& path);

// fileName made whole against the current folder; empty when the folder cannot be known.
std::optional<std::string> absoluteFileName(const std::string& fileName);

}  // namespace morvel
