#pragma once
// Every failure in Morvel is an Error carrying the one message text the user sees.
// The core throws it; the Qt edge (guard.h) catches it and shows the error box.

#include <stdexcept>
#include <string>

namespace morvel {

// A NUL byte in the message (a field's text that holds one, say) is shown as "␀" (U+2400):
// what() is read as a C string everywhere, and would end at the NUL.
class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(withVisibleNul(message)) {}
    explicit Error(const char* message) : std::runtime_error(message) {}

    // message with each NUL byte written as U+2400 in UTF-8.
    static std::string withVisibleNul(const std::string& message);
};

// File error codes as the user sees them in messages. Each of these has a message of its own;
// any other code is shown as "I/O error %d" (on POSIX, system errors with a plain meaning, such
// as a full disk, are shown with it instead: throwErrno).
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
// map onto the codes above; those with a plain meaning (ENOSPC "Disk full", EFBIG "File too
// large", ...) get it; any other is shown as "I/O error %d" with its own number, even where that
// number equals one of the codes above.
[[noreturn]] void throwErrno(int err);

// The error box's period rule: append "." when the message is not empty and its last byte
// (unsigned) is above '.'. For UTF-8 text the last byte of a non-ASCII character is >= 0x80.
std::string withPeriod(const std::string& message);

}  // namespace morvel
