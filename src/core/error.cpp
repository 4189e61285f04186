#include "core/error.h"

#include "core/messages.h"

#include <cerrno>

namespace morvel {

std::string Error::withVisibleNul(const std::string& message)
{
    if (message.find('\0') == std::string::npos)
        return message;
    std::string shown;
    shown.reserve(message.size() + 8);
    for (const char c : message) {
        if (c == '\0')
            shown += "\xE2\x90\x80";  // U+2400 SYMBOL FOR NULL
        else
            shown.push_back(c);
    }
    return shown;
}

std::string fileErrorMessage(int code)
{
    switch (code) {
    case FileErrorCode::FileNotFound: return msg::FileNotFound;
    case FileErrorCode::PathNotFound: return msg::InvalidFilename;
    case FileErrorCode::TooManyOpenFiles: return msg::TooManyOpenFiles;
    case FileErrorCode::AccessDenied: return msg::FileAccessDenied;
    case FileErrorCode::InvalidNumericInput: return msg::InvalidNumericInput;
    default: return msg::ioError(code);
    }
}

void throwFileError(int code)
{
    throw Error(fileErrorMessage(code));
}

namespace {

// The file error code of a host errno that has a message of its own, 0 for any other.
int mappedErrno(int err)
{
    switch (err) {
    case ENOENT: return FileErrorCode::FileNotFound;
    case ENOTDIR: return FileErrorCode::PathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY: return FileErrorCode::AccessDenied;
    case EMFILE:
    case ENFILE: return FileErrorCode::TooManyOpenFiles;
    default: return 0;
    }
}

// The plain message of a host errno that has one beside the file error codes, nullptr for any
// other.
const char* plainErrnoMessage(int err)
{
    switch (err) {
    case EFBIG:
    case EOVERFLOW: return msg::FileTooLarge;
    case ENOSPC: return msg::DiskFull;
#ifdef EDQUOT
    case EDQUOT: return msg::DiskQuotaExceeded;
#endif
    case ENAMETOOLONG: return msg::FileNameTooLong;
    case ELOOP: return msg::TooManyLinks;
    case ENXIO: return msg::NoReader;
    case EPIPE: return msg::ReaderGone;
    case ENODEV: return msg::NoSuchDevice;
    case EBUSY: return msg::DeviceBusy;
    case ENOMEM: return msg::OutOfMemory;
    default: return nullptr;
    }
}

}  // namespace

void throwErrno(int err)
{
    // An unmapped errno keeps its number even where that number is one of the file error codes
    // above (EIO is 5, EINTR 4): a read error must not read as "File access denied".
    if (const int code = mappedErrno(err))
        throwFileError(code);
    if (const char* plain = plainErrnoMessage(err))
        throw Error(plain);
    throw Error(msg::ioError(err));
}

std::string withPeriod(const std::string& message)
{
    if (!message.empty() && static_cast<unsigned char>(message.back()) > static_cast<unsigned char>('.'))
        return message + ".";
    return message;
}

}  // namespace morvel
