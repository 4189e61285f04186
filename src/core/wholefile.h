#pragma once
// A whole file into memory, for every reader in Morvel (project files, B3D files, pictures, the
// picture decoder's input). Nothing here waits for another program: the file is opened
// non-blocking, so a pipe without a writer or a device opens at once; a pipe or device that has
// nothing to give for kQuietWaitMs fails instead of blocking. A file is never read beyond the
// caller's limit, so /dev/zero ends too. Failures come back as a status, and each caller turns
// them into its own message.

#include <cstddef>
#include <string>

namespace morvel {

enum class WholeFileStatus {
    Read,        // bytes holds the whole content
    OpenFailed,  // error holds the open's errno
    NotRegular,  // FileKinds::RegularOnly and the name is a folder, a device or a pipe
    TooLarge,    // more than maxBytes
    ReadFailed,  // error holds the read's errno (EAGAIN: a pipe or device stayed silent)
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

// How long a pipe or device may stay silent before the read gives up with EAGAIN.
inline constexpr int kQuietWaitMs = 1000;

// Reads the file named fileName whole. A regular file whose size is above maxBytes is not read
// at all; anything else is read up to maxBytes + 1 bytes.
WholeFile readWholeFile(const std::string& fileName, std::size_t maxBytes, FileKinds kinds);

// Reads an open descriptor (a pipe, say) to its end, at most maxBytes; never OpenFailed or
// NotRegular. The descriptor stays open.
WholeFile readWholeDescriptor(int fd, std::size_t maxBytes);

}  // namespace morvel
