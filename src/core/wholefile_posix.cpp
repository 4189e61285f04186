// Whole-file reading and the file errors on Linux (and other POSIX systems).
#include "core/wholefile.h"

#include "core/error.h"
#include "core/fileplatform.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <vector>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvel {

const int kDeadlinePassed = ETIMEDOUT;

namespace {

using Clock = std::chrono::steady_clock;

WholeFile failure(WholeFileStatus status, int error = 0)
{
    WholeFile result;
    result.status = status;
    result.error = error;
    return result;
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

// Milliseconds until deadline, for poll, rounded up so that poll never wakes before it: 0 once
// it has passed.
int millisecondsLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 1000000));
}

// What has been read of a pipe or device, in blocks of a fixed size: growing one string would
// copy it at each doubling and, one byte past a limit of 256 MiB, hold 768 MiB for a moment.
// /dev/zero costs no more than the limit, and then only until it is found too large.
class Blocks {
public:
    static constexpr std::size_t kBlockBytes = std::size_t{1} << 20;

    std::size_t size() const { return size_; }

    // Room for at most wanted bytes at the end, which append then takes.
    std::pair<char*, std::size_t> room(std::size_t wanted)
    {
        if (blocks_.empty() || size_ == blocks_.size() * kBlockBytes)
            blocks_.emplace_back(new char[kBlockBytes]);
        const std::size_t used = size_ % kBlockBytes;
        return {blocks_.back().get() + used, std::min(wanted, kBlockBytes - used)};
    }
    void append(std::size_t n) { size_ += n; }

    std::string joined() &&
    {
        std::string bytes;
        bytes.reserve(size_);
        for (std::size_t i = 0; i < blocks_.size(); ++i) {
            bytes.append(blocks_[i].get(), std::min(kBlockBytes, size_ - i * kBlockBytes));
            blocks_[i].reset();
        }
        return bytes;
    }

private:
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::size_t size_ = 0;
};

// Reads fd to its end into result.bytes, which may hold reserved room. A regular file is read
// straight on; anything else only when poll says that it has something (or has ended), and all
// of it before the deadline. A pipe whose writer has not come yet does not count as ended
// (Linux reports its end only once a writer has been there), so it runs into the deadline too.
WholeFile readToEnd(int fd, std::size_t maxBytes, WholeFile result, bool regular)
{
    const Clock::time_point deadline = Clock::now() + kFileDeadline;
    char buffer[65536];
    Blocks blocks;  // what a pipe or device gave
    for (;;) {
        if (!regular) {
            if (Clock::now() >= deadline)
                return failure(WholeFileStatus::ReadFailed, kDeadlinePassed);
            pollfd p{fd, POLLIN, 0};
            const int ready = ::poll(&p, 1, millisecondsLeft(deadline));
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready < 0)
                return failure(WholeFileStatus::ReadFailed, errno);
            if (ready == 0)
                continue;  // the clock above decides whether the deadline has passed
        }
        // One byte beyond the limit is enough to know that the file is too large.
        const std::size_t size = regular ? result.bytes.size() : blocks.size();
        const std::size_t left = maxBytes - size;
        const std::size_t wanted = left < sizeof buffer ? left + 1 : sizeof buffer;
        const auto [into, room] = regular ? std::pair<char*, std::size_t>{buffer, wanted} : blocks.room(wanted);
        const ssize_t n = ::read(fd, into, room);
        if (n > 0) {
            if (regular)
                result.bytes.append(buffer, static_cast<std::size_t>(n));
            else
                blocks.append(static_cast<std::size_t>(n));
            if (size + static_cast<std::size_t>(n) > maxBytes)
                return failure(WholeFileStatus::TooLarge);
            continue;
        }
        if (n == 0) {
            if (!regular)
                result.bytes = std::move(blocks).joined();
            return result;
        }
        if (errno == EINTR || (!regular && (errno == EAGAIN || errno == EWOULDBLOCK)))
            continue;
        return failure(WholeFileStatus::ReadFailed, errno);
    }
}

bool isFolder(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string folderOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}


WholeFile readWholeDescriptor(int fd, std::size_t maxBytes)
{
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    return readToEnd(fd, maxBytes, WholeFile{}, regular);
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
    const bool regular = S_ISREG(st.st_mode);
    if (regular) {
        if (static_cast<std::uint64_t>(st.st_size) > maxBytes)
            return failure(WholeFileStatus::TooLarge);
        // A regular file never blocks; reading it in the ordinary mode keeps network file
        // systems from answering EAGAIN.
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0)
            ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    } else if (kinds == FileKinds::RegularOnly) {
        return failure(WholeFileStatus::NotRegular);
    } else if (S_ISDIR(st.st_mode)) {
        return failure(WholeFileStatus::ReadFailed, EISDIR);
    }

    WholeFile result;
    if (regular)
        result.bytes.reserve(static_cast<std::size_t>(st.st_size));
    return readToEnd(fd, maxBytes, std::move(result), regular);
}

void throwSystemError(int err) { throwErrno(err); }

// ENOENT covers both a missing file and a missing folder; only the first is "File not found".
void throwOpenError(int err, const std::string& fileName)
{
    if ((err == ENOENT || err == ENOTDIR) && !isFolder(folderOf(fileName)))
        throwFileError(FileErrorCode::PathNotFound);
    throwErrno(err);
}

}  // namespace morvel
