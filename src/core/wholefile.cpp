#include "core/wholefile.h"

#include <cerrno>
#include <cstdint>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvel {

namespace {

WholeFile failure(WholeFileStatus status, int error = 0)
{
    WholeFile result;
    result.status = status;
    result.error = error;
    return result;
}

// Waits until fd has something to read (or has ended); false with errno set when it stays silent.
bool waitForData(int fd)
{
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, kQuietWaitMs);
        if (ready > 0)
            return true;
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0)
            errno = EAGAIN;
        return false;
    }
}

class ClosedAtEnd {
public:
    explicit ClosedAtEnd(int fd) : fd_(fd) {}
    ~ClosedAtEnd() { ::close(fd_); }
    ClosedAtEnd(const ClosedAtEnd&) = delete;
    ClosedAtEnd& operator=(const ClosedAtEnd&) = delete;

private:
    int fd_;
};

// Reads fd to its end into result.bytes, which may hold reserved room.
WholeFile readToEnd(int fd, std::size_t maxBytes, WholeFile result)
{
    char buffer[65536];
    for (;;) {
        // One byte beyond the limit is enough to know that the file is too large.
        const std::size_t left = maxBytes - result.bytes.size();
        const std::size_t room = left < sizeof buffer ? left + 1 : sizeof buffer;
        const ssize_t n = ::read(fd, buffer, room);
        if (n > 0) {
            result.bytes.append(buffer, static_cast<std::size_t>(n));
            if (result.bytes.size() > maxBytes)
                return failure(WholeFileStatus::TooLarge);
            continue;
        }
        if (n == 0)
            return result;
        if (errno == EINTR)
            continue;
        if ((errno == EAGAIN || errno == EWOULDBLOCK) && waitForData(fd))
            continue;
        return failure(WholeFileStatus::ReadFailed, errno);
    }
}

}  // namespace

WholeFile readWholeDescriptor(int fd, std::size_t maxBytes)
{
    return readToEnd(fd, maxBytes, WholeFile{});
}

WholeFile readWholeFile(const std::string& fileName, std::size_t maxBytes, FileKinds kinds)
{
    // O_NONBLOCK: opening a pipe that has no writer, or a device, must not wait.
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return failure(WholeFileStatus::OpenFailed, errno);
    const ClosedAtEnd closer(fd);

    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return failure(WholeFileStatus::ReadFailed, errno);
    if (S_ISREG(st.st_mode)) {
        if (static_cast<std::uint64_t>(st.st_size) > maxBytes)
            return failure(WholeFileStatus::TooLarge);
        // A regular file never blocks; reading it in the ordinary mode keeps network file
        // systems from answering EAGAIN.
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0)
            ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    } else if (kinds == FileKinds::RegularOnly) {
        return failure(WholeFileStatus::NotRegular);
    }

    WholeFile result;
    if (S_ISREG(st.st_mode))
        result.bytes.reserve(static_cast<std::size_t>(st.st_size));
    return readToEnd(fd, maxBytes, std::move(result));
}

}  // namespace morvel
