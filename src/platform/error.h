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

// File error codes of the old platform's text-file layer. Host errno values are mapped onto
// these where a message of its own exists; any other code is shown as "I/O error %d".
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

// Maps a host errno onto the file error code above (unmapped values pass through unchanged).
// throwErrno shows an unmapped errno as "I/O error %d" even where its number equals one of the
// codes above.
int fileErrorCodeFromErrno(int err);

[[noreturn]] void throwErrno(int err);

// Run-time error messages of arithmetic and range checks.
namespace Msg {
inline constexpr const char* IntegerOverflow = "Integer overflow";
inline constexpr const char* RangeCheck = "Range check error";
inline constexpr const char* DivisionByZero = "Floating point division by zero";
inline constexpr const char* InvalidOperation = "Invalid floating point operation";
inline constexpr const char* FloatOverflow = "Floating point overflow";
}  // namespace Msg

// The error box's period rule: append "." when the message is not empty and its last byte
// (unsigned) is above '.'. For UTF-8 text the last byte of a non-ASCII character is >= 0x80.
std::string withPeriod(const std::string& message);

}  // namespace morvel
