#include "core/textfile.h"

#include "core/error.h"
#include "core/utf8.h"
#include "core/wholefile.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <random>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvel {

namespace {

std::string folderOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

bool isFolder(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// ENOENT covers both a missing file and a missing folder; only the first is "File not found".
[[noreturn]] void throwOpenError(int err, const std::string& path)
{
    if ((err == ENOENT || err == ENOTDIR) && !isFolder(folderOf(path)))
        throwFileError(FileErrorCode::PathNotFound);
    throwErrno(err);
}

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

// Six letters or digits for a temporary name; a name that is taken is simply tried again.
std::string randomSuffix()
{
    static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::mt19937_64 generator{static_cast<std::uint64_t>(
        std::chrono::steady_clock::now().time_since_epoch().count() ^ (static_cast<long long>(::getpid()) << 32))};
    std::string suffix(6, 'X');
    for (char& c : suffix)
        c = letters[generator() % (sizeof letters - 1)];
    return suffix;
}

// Makes a rename in folder last through a power cut; an errno on failure, 0 on success. A folder
// that cannot be opened for reading, or a file system that does not sync folders, is left as it is.
int syncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    int err = 0;
    if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS && errno != ENOTSUP)
        err = errno;
    ::close(fd);
    return err;
}

unsigned defaultFileMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666u & ~static_cast<unsigned>(mask);
}

}  // namespace

// Keeps SIGPIPE from ending the program while it writes into a pipe: the signal is blocked, and
// one that the writes raised is taken back before the old mask returns, so that the write fails
// with EPIPE instead. A SIGPIPE that was pending before is left alone.
class ReplaceFileOutput::HeldSigpipe {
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

void TextOutput::writeLine(std::string_view text)
{
    write(text);
    write("\r\n");
}

ReplaceFileOutput::ReplaceFileOutput(const std::string& fileName)
    : target_(fileName)
{
    if (fileName.empty())
        throwFileError(FileErrorCode::FileNotAssigned);

    // Write the file a link names, not the link itself, also when that file does not exist yet.
    target_ = finalTarget(target_);

    mode_ = defaultFileMode();
    struct stat st {};
    if (::stat(target_.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            throwFileError(FileErrorCode::AccessDenied);
        // A file without any write bit is read-only, even for a user (root) whom the
        // system would let write it anyway.
        if ((st.st_mode & 0222) == 0 || ::access(target_.c_str(), W_OK) != 0)
            throwFileError(FileErrorCode::AccessDenied);
        if (!S_ISREG(st.st_mode)) {
            // A device or a pipe (/dev/null, say) is written into, never replaced by a file.
            // O_NONBLOCK keeps the open from waiting for a pipe's reader (ENXIO without one);
            // the writes then go at the reader's pace.
            heldSigpipe_ = std::make_unique<HeldSigpipe>();
            const int fd = ::open(target_.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
            if (fd < 0)
                throwOpenError(errno, target_);
            const int flags = ::fcntl(fd, F_GETFL);
            if (flags >= 0)
                ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
            file_ = ::fdopen(fd, "wb");
            if (file_ == nullptr) {
                const int err = errno;
                ::close(fd);
                throwErrno(err);
            }
            device_ = true;
            return;
        }
        mode_ = st.st_mode & 07777;
    } else if (errno != ENOENT) {
        throwOpenError(errno, target_);
    }

    // An unnamed file vanishes by itself when the process ends before commit(). It needs a file
    // system that has them and a way to name it later (/proc/self/fd); failing either, and on
    // any error (which the named file then reports as usual), the named temporary file is used.
    const int fd = ::open(folderOf(target_).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
        struct stat linkable {};
        if (::stat(procFdPath(fd).c_str(), &linkable) == 0) {
            file_ = ::fdopen(fd, "wb");
            if (file_ != nullptr) {
                unnamed_ = true;
                return;
            }
        }
        ::close(fd);
    }
    openNamedTemporary();
}

void ReplaceFileOutput::openNamedTemporary()
{
    const std::string folder = folderOf(target_);
    std::string pattern = folder + "/." + baseOf(target_) + ".XXXXXX";
    int fd = ::mkstemp(pattern.data());
    if (fd < 0 && errno == ENAMETOOLONG) {
        // The temporary name is longer than the target's; retry with a short one.
        pattern = folder + "/.morvel.XXXXXX";
        fd = ::mkstemp(pattern.data());
    }
    if (fd < 0)
        throwOpenError(errno, target_);
    temp_ = pattern;
    file_ = ::fdopen(fd, "wb");
    if (file_ == nullptr) {
        const int err = errno;
        ::close(fd);
        discard();
        throwErrno(err);
    }
}

ReplaceFileOutput::~ReplaceFileOutput()
{
    if (!committed_)
        discard();
    heldSigpipe_.reset();  // after the last write, which discard's close may be
}

void ReplaceFileOutput::discard() noexcept
{
    if (file_ != nullptr) {
        std::fclose(file_);  // an unnamed file is gone with it
        file_ = nullptr;
    }
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
}

void ReplaceFileOutput::write(std::string_view bytes)
{
    if (file_ == nullptr)
        throwFileError(FileErrorCode::FileNotAssigned);
    errno = 0;
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
        const int err = errno != 0 ? errno : EIO;
        discard();
        throwErrno(err);
    }
}

// Gives the complete unnamed file its name; an errno on failure, 0 on success. A new target
// gets its name at once. An existing one cannot be replaced by a link, so the file is linked
// under a hidden temporary name and renamed over the target: a kill between the two steps is
// the one moment a named temporary file can be left behind.
int ReplaceFileOutput::linkIntoPlace()
{
    const int fd = ::fileno(file_);
    const auto link = [fd](const std::string& name) {
        if (::linkat(AT_FDCWD, procFdPath(fd).c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return 0;
        return errno;
    };
    int err = link(target_);
    if (err != EEXIST)
        return err;

    const std::string folder = folderOf(target_);
    std::string prefix = folder + "/." + baseOf(target_) + ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = prefix + randomSuffix();
        err = link(name);
        if (err == ENAMETOOLONG && prefix != folder + "/.morvel.") {
            prefix = folder + "/.morvel.";
            continue;
        }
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

void ReplaceFileOutput::commit()
{
    if (file_ == nullptr)
        throwFileError(FileErrorCode::FileNotAssigned);
    int err = 0;
    if (std::fflush(file_) != 0 ||
        (!device_ && (::fchmod(::fileno(file_), mode_) != 0 || ::fsync(::fileno(file_)) != 0)))
        err = errno;
    if (err == 0 && unnamed_)
        err = linkIntoPlace();
    // Closing an unnamed file that has no name yet throws it away.
    if (std::fclose(file_) != 0 && err == 0)
        err = errno;
    file_ = nullptr;
    if (err == 0 && !device_ && !unnamed_ && ::rename(temp_.c_str(), target_.c_str()) != 0)
        err = errno;
    if (err == 0 && !device_)
        err = syncFolder(folderOf(target_));
    if (err != 0) {
        discard();
        throwErrno(err);
    }
    temp_.clear();
    committed_ = true;
}

TextInput TextInput::fromFile(const std::string& fileName, std::size_t maxBytes, const std::string& tooLargeMessage)
{
    if (fileName.empty())
        throwFileError(FileErrorCode::FileNotFound);
    WholeFile file = readWholeFile(fileName, maxBytes, FileKinds::Any);
    switch (file.status) {
    case WholeFileStatus::Read: break;
    case WholeFileStatus::OpenFailed: throwOpenError(file.error, fileName);
    case WholeFileStatus::TooLarge:
        if (tooLargeMessage.empty())
            throwErrno(EFBIG);
        throw Error(tooLargeMessage);
    case WholeFileStatus::NotRegular:  // FileKinds::Any reads every kind
    case WholeFileStatus::ReadFailed: throwErrno(file.error);
    }
    return TextInput(std::move(file.bytes));
}

std::string TextInput::readLine()
{
    std::string line;
    while (pos_ < text_.size()) {
        const char c = text_[pos_++];
        if (c == '\n')
            break;
        if (c != '\r')
            line.push_back(c);
    }
    return line;
}

std::int32_t TextInput::readInteger()
{
    const auto isBlank = [](char c) { return static_cast<unsigned char>(c) < 33; };
    while (pos_ < text_.size() && isBlank(text_[pos_]))
        ++pos_;
    if (pos_ >= text_.size())
        return 0;

    std::string run;
    while (pos_ < text_.size() && run.size() < 32 && !isBlank(text_[pos_]))
        run.push_back(text_[pos_++]);

    // The rest of the line is not part of the number.
    while (pos_ < text_.size() && text_[pos_++] != '\n') {
    }

    std::size_t i = 0;
    bool negative = false;
    if (run[i] == '+' || run[i] == '-')
        negative = run[i++] == '-';
    if (i >= run.size())
        throwFileError(FileErrorCode::InvalidNumericInput);
    std::int64_t value = 0;
    for (; i < run.size(); ++i) {
        if (run[i] < '0' || run[i] > '9')
            throwFileError(FileErrorCode::InvalidNumericInput);
        value = value * 10 + (run[i] - '0');
        if (value > static_cast<std::int64_t>(INT32_MAX) + 1)
            throwFileError(FileErrorCode::InvalidNumericInput);
    }
    if (negative)
        value = -value;
    if (value > INT32_MAX || value < INT32_MIN)
        throwFileError(FileErrorCode::InvalidNumericInput);
    return static_cast<std::int32_t>(value);
}

bool isValidUtf8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = utf8::validSequenceAt(text, i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

std::string utf8FromWindows1250(std::string_view text)
{
    // Code points of the bytes 80..FF.
    static constexpr std::uint16_t upper[128] = {
    0x20AC, 0x0081, 0x201A, 0x0083, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x0088, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,  // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0098, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,  // 98
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7,  // A0
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,  // A8
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,  // B8
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,  // C0
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,  // C8
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,  // D0
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,  // D8
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,  // E0
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,  // E8
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,  // F0
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,  // F8
    };
    std::string result;
    result.reserve(text.size() * 2);
    for (const char byte : text) {
        const auto b = static_cast<unsigned char>(byte);
        if (b < 0x80) {
            result.push_back(byte);
            continue;
        }
        utf8::append(result, upper[b - 0x80]);
    }
    return result;
}

std::string utf8Line(std::string_view line)
{
    return isValidUtf8(line) ? std::string(line) : utf8FromWindows1250(line);
}

}  // namespace morvel
