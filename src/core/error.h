#pragma once
// Every failure in Morvel is an Error carrying the one message text the user sees.
// The core throws it; the Qt edge (guard.h) catches it and shows the error box.

#include <stdexcept>
#include <string>

namespace morvel {

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// File error codes as the user sees them in messages. Each of these has a message of its own;
// any other code is shown as "I/O error %d".
namespace FileErrorCode {
inline constexpr int FileNotFound = 2;
inline constexpr int PathNotFound = 3;
inline constexpr int TooManyOpenFiles = 4;
inline constexpr int AccessDenied = 5;
inline constexpr int FileNotAssigned = 105;  // an output file with an empty name
inline constexpr int InvalidNumericInput = 106;
}  // namespace FileErrorCode

// "File not found", "Invalid filename", ... or "I/O error %d".
std::string fileErrorMessage(int code);

[[noreturn]] void throwFileError(int code);

// Throws the file error of a host errno: those with a message of their own (ENOENT, EACCES ...)
// map onto the codes above; any other is shown as "I/O error %d" with its own number, even
// where that number equals one of the codes above.
[[noreturn]] void throwErrno(int err);

// The error box's period rule: append "." when the message is not empty and its last byte
// (unsigned) is above '.'. For UTF-8 text the last byte of a non-ASCII character is >= 0x80.
std::string withPeriod(const std::string& message);

}  // namespace morvel
