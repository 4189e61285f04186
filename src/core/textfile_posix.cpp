// ReplaceFileOutput's target on Linux (and other POSIX systems).
#include "core/fileplatform.h"

#include "core/error.h"
#include "core/messages.h"
#include "core/wholefile.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <random>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvel {

namespace {

using Clock = std::chrono::steady_clock;

std::string baseOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The name that a chain of symbolic links ends at, whether or not a file of that name exists.
// A name that is not a link is its own end.
std::string finalTarget(std::string path)
{
    for (int hops = 0;; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        if (hops == 40)  // the system's own limit on links in a row
            throwErrno(ELOOP);
        std::string link(PATH_MAX, '\0');
        const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
        if (n < 0)
            throwOpenError(errno, path);
        link.resize(static_cast<std::size_t>(n));
        path = link.starts_with('/') ? link : folderOf(path) + "/" + link;
    }
}

// The name under which an open descriptor can be linked back into a folder.
std::string procFdPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kSuffixLength = 6;

// Six letters or digits for a temporary name; a name that is taken is simply tried again.
std::string randomSuffix()
{
    thread_local std::mt19937_64 generator{static_cast<std::uint64_t>(
        std::chrono::steady_clock::now().time_since_epoch().count() ^ (static_cast<long long>(::getpid()) << 32))};
    std::string suffix(kSuffixLength, 'X');
    for (char& c : suffix)
        c = kLetters[generator() % (sizeof kLetters - 1)];
    return suffix;
}

// A check sum of a whole name, as eight hex digits: FNV-1a.
std::string nameSum(std::string_view name)
{
    std::uint32_t sum = 2166136261u;
    for (const char c : name)
        sum = (sum ^ static_cast<unsigned char>(c)) * 16777619u;
    constexpr char kHex[] = "0123456789abcdef";
    std::string text(8, '0');
    for (int i = 7; i >= 0; --i, sum >>= 4)
        text[static_cast<std::size_t>(i)] = kHex[sum & 0xF];
    return text;
}

// The hidden temporary names of a target: ".<name>.XXXXXX", or, where that is too long for the
// file system, as many of the name's first bytes as fit, "~" and the whole name's check sum
// (".<start of name>~1a2b3c4d.XXXXXX"): still a name of this target, which its next save finds
// and removes when a killed save left it behind.
class TemporaryNames {
public:
    explicit TemporaryNames(const std::string& target)
        : folder_(folderOf(target)), base_(baseOf(target)), keep_(base_.size())
    {
        // Not every file system says ENAMETOOLONG for a name above its limit (a FUSE one says
        // EPERM): a name longer than the system's longest is not tried.
        const std::size_t longest = longestName();
        if (1 + base_.size() + 1 + kSuffixLength > longest)
            keep_ = longest > kAdded ? longest - kAdded : 0;
    }

    std::string next() const
    {
        const std::string stem = keep_ >= base_.size() ? base_ : base_.substr(0, keep_) + "~" + nameSum(base_);
        return folder_ + "/." + stem + "." + randomSuffix();
    }

    // After ENAMETOOLONG: a shorter name, false when there is none.
    bool shorten()
    {
        if (keep_ == 0)
            return false;
        const std::size_t longest = longestName();
        const std::size_t fits = longest > kAdded ? longest - kAdded : 0;
        keep_ = fits < keep_ ? fits : keep_ / 2;
        return true;
    }

    // Whether a name in the target's folder is one of these names (any shortening of them), or
    // the ".morvel.XXXXXX" that earlier versions gave the temporaries of long names.
    static bool isOneOf(std::string_view name, std::string_view base)
    {
        if (name.size() < 2 + kSuffixLength || name[0] != '.' || name[name.size() - kSuffixLength - 1] != '.')
            return false;
        const std::string_view suffix = name.substr(name.size() - kSuffixLength);
        if (suffix.find_first_not_of(kLetters) != std::string_view::npos)
            return false;
        const std::string_view stem = name.substr(1, name.size() - kSuffixLength - 2);
        if (stem == base || stem == "morvel")
            return true;
        const std::string tail = "~" + nameSum(base);
        return stem.ends_with(tail) && stem.size() - tail.size() < base.size() &&
               base.starts_with(stem.substr(0, stem.size() - tail.size()));
    }

private:
    static constexpr std::size_t kAdded = 1 + 1 + 8 + 1 + kSuffixLength;  // ".", "~", the sum, ".", the suffix

    // The longest name the folder's file system takes, in bytes, at most the system's NAME_MAX.
    std::size_t longestName() const
    {
        const long nameMax = ::pathconf(folder_.c_str(), _PC_NAME_MAX);
        return nameMax > 0 && nameMax < NAME_MAX ? std::size_t(nameMax) : std::size_t{NAME_MAX};
    }

    std::string folder_;
    std::string base_;
    std::size_t keep_;  // bytes of the name that the temporary name keeps
};

// Whether name is still the file open as fd.
bool namesFile(const std::string& name, int fd)
{
    struct stat byName {}, byFd {};
    return ::lstat(name.c_str(), &byName) == 0 && ::fstat(fd, &byFd) == 0 && byName.st_dev == byFd.st_dev &&
           byName.st_ino == byFd.st_ino;
}

// Takes the lock that marks a temporary file as being written. A file system without locks
// (some network ones) leaves the file unmarked; the clean-up then never removes it.
void lockWhileWriting(int fd)
{
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
}

// Removes the temporary files of target that earlier saves left behind: only names of this
// program's pattern for this target, only regular files, and only those that no process holds
// locked (a save that is still writing holds its lock until it ends, however it ends).
void removeStaleTemporaries(const std::string& target)
{
    const std::string folder = folderOf(target);
    const std::string base = baseOf(target);
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (!TemporaryNames::isOneOf(name, base))
            continue;
        const std::string path = folder + "/" + std::string(name);
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {};
        // Checked under the lock: the name must still be this file, or another save has just
        // made a new one of that name.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && namesFile(path, fd))
            ::unlink(path.c_str());
        ::close(fd);
    }
    ::closedir(dir);
}

// Makes a rename in folder last through a power cut, where the folder can be opened and its file
// system syncs folders.
void syncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

unsigned defaultFileMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666u & ~static_cast<unsigned>(mask);
}

// Keeps SIGPIPE from ending the program while it writes into a pipe: the signal is blocked, and
// one that the writes raised is taken back before the old mask returns, so that the write fails
// with EPIPE instead. A SIGPIPE that was pending before is left alone.
class HeldSigpipe {
public:
    HeldSigpipe()
    {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        sigset_t pending;
        sigemptyset(&pending);
        wasPending_ = ::sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
        ::pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
    }
    ~HeldSigpipe()
    {
        sigset_t pending;
        sigemptyset(&pending);
        if (!wasPending_ && ::sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1) {
            const timespec none{};
            while (::sigtimedwait(&pipe_, nullptr, &none) < 0 && errno == EINTR) {
            }
        }
        ::pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    HeldSigpipe(const HeldSigpipe&) = delete;
    HeldSigpipe& operator=(const HeldSigpipe&) = delete;

private:
    sigset_t pipe_;
    sigset_t old_;
    bool wasPending_ = false;
};

class PosixTarget final : public ReplaceFileOutput::Target {
public:
    explicit PosixTarget(const std::string& fileName);
    ~PosixTarget() override;
    PosixTarget(const PosixTarget&) = delete;
    PosixTarget& operator=(const PosixTarget&) = delete;

    void write(std::string_view bytes) override;
    void commit() override;

private:
    void openDevice();
    void openNamedTemporary();
    int linkIntoPlace();
    [[noreturn]] void fail(int err);
    void discard() noexcept;

    std::string target_;
    std::string temp_;  // a named temporary file that must go if the run fails
    std::unique_ptr<HeldSigpipe> heldSigpipe_;  // while writing into a device or a pipe
    int fd_ = -1;
    unsigned mode_ = 0666;
    bool unnamed_ = false;  // fd_ is an O_TMPFILE file, still without a name
    bool device_ = false;   // fd_ is the target itself (a device or a pipe)
    bool committed_ = false;
    Clock::time_point deadline_;  // for a device or a pipe
};

PosixTarget::PosixTarget(const std::string& fileName)
{
    failWritesBeyondFileSizeLimit();
    mode_ = defaultFileMode();
    struct stat st {};
    // The file a link names, not the link, also when it does not exist yet; but a pipe, a terminal
    // or another device reached through a link that the system resolves itself (/dev/stdout,
    // /proc/self/fd/1, whose "pipe:[...]" names no file) is written into under the name given.
    const bool device = ::stat(fileName.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
    target_ = device ? fileName : finalTarget(fileName);
    if (::stat(target_.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            throwFileError(FileErrorCode::AccessDenied);
        // A file without any write bit is read-only, even for a user (root) whom the
        // system would let write it anyway.
        if ((st.st_mode & 0222) == 0 || ::access(target_.c_str(), W_OK) != 0)
            throwFileError(FileErrorCode::AccessDenied);
        if (!S_ISREG(st.st_mode)) {
            openDevice();
            return;
        }
        mode_ = st.st_mode & 07777;
    } else if (errno != ENOENT) {
        throwOpenError(errno, target_);
    }

    removeStaleTemporaries(target_);

    // An unnamed file vanishes by itself when the process ends before commit(). It needs a file
    // system that has them and a way to name it later (/proc/self/fd); failing either, and on
    // any error (which the named file then reports as usual), the named temporary file is used.
    const int fd = ::open(folderOf(target_).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
        struct stat linkable {};
        if (::stat(procFdPath(fd).c_str(), &linkable) == 0) {
            fd_ = fd;
            lockWhileWriting(fd_);  // before it can get a name
            unnamed_ = true;
            return;
        }
        ::close(fd);
    }
    openNamedTemporary();
}

// A device or a pipe (/dev/null, say) is written into, never replaced by a file. O_NONBLOCK
// keeps the open from waiting for a pipe's reader (ENXIO without one) and stays on, so that no
// write waits beyond the deadline for a reader that does not read.
void PosixTarget::openDevice()
{
    heldSigpipe_ = std::make_unique<HeldSigpipe>();
    fd_ = ::open(target_.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0)
        throwOpenError(errno, target_);
    device_ = true;
    deadline_ = Clock::now() + kFileDeadline;
}

// A new hidden file beside the target, locked before anything is written into it. The name is
// checked once the lock is held: a clean-up by another save may have taken the file away in
// between, as it could not yet tell it from a stale one.
void PosixTarget::openNamedTemporary()
{
    TemporaryNames names(target_);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = names.next();
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            if (errno == ENAMETOOLONG && names.shorten())
                continue;
            if (errno == EEXIST)
                continue;
            throwOpenError(errno, target_);
        }
        lockWhileWriting(fd);
        if (!namesFile(name, fd)) {
            ::close(fd);
            continue;
        }
        fd_ = fd;
        temp_ = name;
        return;
    }
    throwErrno(EEXIST);
}

PosixTarget::~PosixTarget()
{
    if (!committed_)
        discard();
    heldSigpipe_.reset();  // after the last write, which discard's close may be
}

void PosixTarget::discard() noexcept
{
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());  // while it is still locked: nobody else touches it
        temp_.clear();
    }
    if (fd_ >= 0) {
        ::close(fd_);  // an unnamed file is gone with it
        fd_ = -1;
    }
}

void PosixTarget::fail(int err)
{
    discard();
    if (err == kDeadlinePassed)
        throw Error(msg::WriteTooSlow);
    throwErrno(err);
}

void PosixTarget::write(std::string_view bytes)
{
    if (fd_ < 0)
        throwFileError(FileErrorCode::FileNotAssigned);
    while (!bytes.empty()) {
        if (device_) {
            // Everything must go before the deadline; a reader that does not read stops it.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
            if (left <= 0)
                fail(kDeadlinePassed);
            pollfd p{fd_, POLLOUT, 0};
            const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 1000000)));
            if (ready < 0 && errno != EINTR)
                fail(errno);
            if (ready <= 0)
                continue;
        }
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && (errno == EINTR || (device_ && (errno == EAGAIN || errno == EWOULDBLOCK))))
            continue;
        fail(n < 0 ? errno : EIO);
    }
}

// Gives the complete unnamed file its name; an errno on failure, 0 on success. A new target
// gets its name at once. An existing one cannot be replaced by a link, so the file is linked
// under a hidden temporary name and renamed over the target: a kill between the two steps
// leaves that name behind, and the next save of the target removes it.
int PosixTarget::linkIntoPlace()
{
    const auto link = [this](const std::string& name) {
        if (::linkat(AT_FDCWD, procFdPath(fd_).c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return 0;
        return errno;
    };
    int err = link(target_);
    if (err != EEXIST)
        return err;

    TemporaryNames names(target_);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = names.next();
        err = link(name);
        if (err == ENAMETOOLONG && names.shorten())
            continue;
        if (err == EEXIST)
            continue;
        if (err != 0)
            return err;
        temp_ = name;
        if (::rename(temp_.c_str(), target_.c_str()) != 0)
            return errno;
        temp_.clear();
        return 0;
    }
    return EEXIST;
}

void PosixTarget::commit()
{
    if (fd_ < 0)
        throwFileError(FileErrorCode::FileNotAssigned);
    int err = 0;
    // A file system without modes of its own (FAT, some FUSE ones) may refuse the change; the
    // file then has the modes that file system gives every file.
    if (!device_ && ::fchmod(fd_, mode_) != 0 && errno != EPERM && errno != ENOSYS && errno != ENOTSUP &&
        errno != EOPNOTSUPP)
        err = errno;
    if (err == 0 && !device_ && ::fsync(fd_) != 0)
        err = errno;
    if (err == 0 && unnamed_)
        err = linkIntoPlace();
    if (err == 0 && !device_ && !unnamed_ && ::rename(temp_.c_str(), target_.c_str()) != 0)
        err = errno;
    if (err == 0)
        temp_.clear();  // it is the target now
    // Closing an unnamed file that has no name yet throws it away; closing ends the lock.
    if (::close(fd_) != 0 && err == 0 && device_ && errno != EINTR)
        err = errno;
    fd_ = -1;
    if (err != 0)
        fail(err);
    // The new file is in place, its content on the disk (the fsync above): the save is done. What
    // is left only makes the rename itself last through a power cut, and a failure there is not
    // reported, as the folder then holds the earlier file or the new one, whole either way. A
    // failed close of the file (its content already synced) is passed over for the same reason.
    if (!device_)
        syncFolder(folderOf(target_));
    committed_ = true;
}

}  // namespace

std::unique_ptr<ReplaceFileOutput::Target> openReplaceTarget(const std::string& fileName)
{
    return std::make_unique<PosixTarget>(fileName);
}

bool fileNamesIgnoreCase() { return false; }

// A write beyond the file-size limit (ulimit -f) fails with EFBIG, "File too large", instead of
// ending the program with SIGXFSZ. A handler the program set itself stays.
void failWritesBeyondFileSizeLimit()
{
    static const bool ignored = [] {
        struct sigaction current {};
        if (::sigaction(SIGXFSZ, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
            struct sigaction ignore {};
            ignore.sa_handler = SIG_IGN;
            sigemptyset(&ignore.sa_mask);
            ::sigaction(SIGXFSZ, &ignore, nullptr);
        }
        return true;
    }();
    (void)ignored;
}
std::optional<StoredName> storedNameOf(const std::string&) { return std::nullopt; }

}  // namespace morvel
