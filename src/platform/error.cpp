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

int fileErrorCodeFromErrno(int err)
{
    const int code = mappedErrno(err);
    return code != 0 ? code : err;
}

void throwErrno(int err)
{
    // An unmapped errno keeps its number even where that number is one of the file error codes
    // above (EIO is 5, EINTR 4): a read error must not read as "File access denied".
    if (const int code = mappedErrno(err))
        throwFileError(code);
    throw Error("I/O error " + std::to_string(err));
}

std::string withPeriod(const std::string& message)
{
    if (!message.empty() && static_cast<unsigned char>(message.back()) > static_cast<unsigned char>('.'))
        return message + ".";
    return message;
}

}  // namespace morvel
