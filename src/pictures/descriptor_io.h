#pragma once
// File descriptors for Morvel and its picture decoder helper alike: an owner that closes one, and
// whole buffers in and out of one (interrupted calls are repeated, short counts continued).

#include <cerrno>
#include <cstddef>

#include <sys/types.h>
#include <unistd.h>

namespace morvel {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

namespace detail {

// Calls step(p, length) until all length bytes have gone through; false on an error or when
// the file ends first.
template <typename Byte, typename Step>
bool transferAll(Byte* p, std::size_t length, Step step)
{
    while (length > 0) {
        const ssize_t n = step(p, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace detail

inline bool writeAll(int fd, const void* data, std::size_t length)
{
    return detail::transferAll(static_cast<const char*>(data), length,
                               [fd](const char* p, std::size_t n) { return ::write(fd, p, n); });
}

// Reads from offset on, leaving the descriptor's file position alone.
inline bool readAllAt(int fd, void* data, std::size_t length, off_t offset)
{
    return detail::transferAll(static_cast<char*>(data), length, [fd, &offset](char* p, std::size_t n) {
        const ssize_t got = ::pread(fd, p, n, offset);
        if (got > 0)
            offset += got;
        return got;
    });
}

}  // namespace morvel
