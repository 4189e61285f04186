#include "core/textfile.h"

#include "core/error.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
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

unsigned defaultFileMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666u & ~static_cast<unsigned>(mask);
}

}  // namespace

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

    struct stat st {};
    if (::lstat(target_.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        // Replace the file a link points at, not the link itself.
        if (char* real = ::realpath(target_.c_str(), nullptr)) {
            target_ = real;
            std::free(real);
        }
    }

    mode_ = defaultFileMode();
    if (::stat(target_.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            throwFileError(FileErrorCode::AccessDenied);
        // A file without any write bit is read-only, even for a user (root) whom the
        // system would let write it anyway.
        if ((st.st_mode & 0222) == 0 || ::access(target_.c_str(), W_OK) != 0)
            throwFileError(FileErrorCode::AccessDenied);
        if (!S_ISREG(st.st_mode)) {
            // A device or a pipe (/dev/null, say) is written into, never replaced by a file.
            file_ = std::fopen(target_.c_str(), "wb");
            if (file_ == nullptr)
                throwOpenError(errno, target_);
            return;
        }
        mode_ = st.st_mode & 07777;
    } else if (errno != ENOENT) {
        throwOpenError(errno, target_);
    }

    const std::string folder = folderOf(target_);
    const auto slash = target_.find_last_of('/');
    const std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    std::string pattern = folder + "/." + base + ".XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        const int err = errno;
        if (err == ENAMETOOLONG) {
            // The temporary name is longer than the target's; retry with a short one.
            pattern = folder + "/.morvel.XXXXXX";
            const int fd2 = ::mkstemp(pattern.data());
            if (fd2 < 0)
                throwOpenError(errno, target_);
            temp_ = pattern;
            file_ = ::fdopen(fd2, "wb");
        } else {
            throwOpenError(err, target_);
        }
    } else {
        temp_ = pattern;
        file_ = ::fdopen(fd, "wb");
    }
    if (file_ == nullptr) {
        const int err = errno;
        discard();
        throwErrno(err);
    }
}

ReplaceFileOutput::~ReplaceFileOutput()
{
    if (!committed_)
        discard();
}

void ReplaceFileOutput::discard() noexcept
{
    if (file_ != nullptr) {
        std::fclose(file_);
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

void ReplaceFileOutput::commit()
{
    if (file_ == nullptr)
        throwFileError(FileErrorCode::FileNotAssigned);
    const bool replacing = !temp_.empty();  // not when writing straight into a device
    int err = 0;
    if (std::fflush(file_) != 0 ||
        (replacing && (::fchmod(::fileno(file_), mode_) != 0 || ::fsync(::fileno(file_)) != 0)))
        err = errno;
    if (std::fclose(file_) != 0 && err == 0)
        err = errno;
    file_ = nullptr;
    if (err == 0 && replacing && ::rename(temp_.c_str(), target_.c_str()) != 0)
        err = errno;
    if (err != 0) {
        discard();
        throwErrno(err);
    }
    temp_.clear();
    committed_ = true;
}

TextInput TextInput::fromFile(const std::string& fileName)
{
    if (fileName.empty())
        throwFileError(FileErrorCode::FileNotFound);
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throwOpenError(errno, fileName);
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int err = errno;
            ::close(fd);
            throwErrno(err);
        }
        if (n == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return TextInput(std::move(text));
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

}  // namespace morvel
