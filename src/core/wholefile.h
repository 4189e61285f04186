#pragma once
// A whole file into memory, for every reader in Morvel (project files, B3D files, pictures, the
// picture decoder's input). Nothing here waits for another program for long: opening a pipe
// without a writer or a device never waits, and anything that is not a regular file must give
// its whole content within kFileDeadline, or the read fails: a pipe fed a byte now and then,
// or one whose writer has not written yet, is a file that could not be read, never a short or
// empty one. A file is never read beyond the caller's limit, so /dev/zero ends too. Failures
// come back as a status; throwWholeFileError turns them into the file error. How each system
// does it is in wholefile_posix.cpp and wholefile_windows.cpp.

#include <chrono>
#include <cstddef>
#include <string>

namespace morvel {

enum class WholeFileStatus {
    Read,        // bytes holds the whole content
    OpenFailed,  // error holds the system's error number (errno, or GetLastError on Windows)
    NotRegular,  // FileKinds::RegularOnly and the name is a folder, a device or a pipe
    TooLarge,    // more than maxBytes
    ReadFailed,  // error holds the system's error number (kDeadlinePassed: not done in time)
};

struct WholeFile {
    WholeFileStatus status = WholeFileStatus::Read;
    int error = 0;
    std::string bytes;  // empty unless status is Read

    bool ok() const { return status == WholeFileStatus::Read; }
};

enum class FileKinds {
    RegularOnly,  // anything but a regular file is NotRegular, before a byte is read
    Any,          // pipes and devices are read too (a folder fails its read with EISDIR)
};

// The time a pipe or device gets to give all of its content (or, written into, to take it).
inline constexpr std::chrono::milliseconds kFileDeadline{3000};

// The error number of a ReadFailed whose deadline passed (ETIMEDOUT, or ERROR_TIMEOUT on Windows).
extern const int kDeadlinePassed;

// Reads the file named fileName whole. A regular file whose size is above maxBytes is not read
// at all; anything else is read up to maxBytes + 1 bytes.
WholeFile readWholeFile(const std::string& fileName, std::size_t maxBytes, FileKinds kinds);

// Reads an open descriptor (a pipe, say) to its end, at most maxBytes, within the same
// deadline; never OpenFailed or NotRegular. The descriptor stays open.
WholeFile readWholeDescriptor(int fd, std::size_t maxBytes);

// Throws the file error of a failed read of fileName: a missing file -> "File not found", a
// missing folder -> "Invalid filename", no permission -> "File access denied", a passed
// deadline -> "File took too long to read", a file above the limit -> tooLargeMessage (or
// "File too large" when that is empty), anything else the system error's message (throwErrno).
[[noreturn]] void throwWholeFileError(const WholeFile& file, const std::string& fileName,
                                      const std::string& tooLargeMessage = {});

}  // namespace morvel
