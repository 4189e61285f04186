#include "platform/error.h"

#include <cerrno>

namespace morvel {

std::string fileErrorMessage(int code)
{
    switch (code) {
    case FileErrorCode::FileNotFound: return "File not found";
    case FileErrorCode::PathNotFound: return "Invalid filename";
    case FileErrorCode::TooManyOpenFiles: return "Too many open files";
    case FileErrorCode::AccessDenied: return "File access denied";
    case FileErrorCode::InvalidNumericInput: return "Invalid numeric input";
    default: return "I/O error " + std::to_string(code);
    }
}

void throwFileError(int code)
{
    throw Error(fileErrorMessage(code));
}

int fileErrorCodeFromErrno(int err)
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
    default: return err;
    }
}

void throwErrno(int err)
{
    throwFileError(fileErrorCodeFromErrno(err));
}

std::string withPeriod(const std::string& message)
{
    if (!message.empty() && static_cast<unsigned char>(message.back()) > static_cast<unsigned char>('.'))
        return message + ".";
    return message;
}

}  // namespace morvel
