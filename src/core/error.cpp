#include "core/error.h"

#include "core/messages.h"

#include <cerrno>

namespace morvel {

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

}  // namespace

void throwErrno(int err)
{
    // An unmapped errno keeps its number even where that number is one of the file error codes
    // above (EIO is 5, EINTR 4): a read error must not read as "File access denied".
    if (const int code = mappedErrno(err))
        throwFileError(code);
    throw Error(msg::ioError(err));
}

std::string withPeriod(const std::string& message)
{
    if (!message.empty() && static_cast<unsigned char>(message.back()) > static_cast<unsigned char>('.'))
        return message + ".";
    return message;
}

}  // namespace morvel
