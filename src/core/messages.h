#pragma once
// Every message that can reach the error box, in one place. Texts are the user's, word for word;
// the box adds the closing period (withPeriod in error.h).

#include <string>

namespace morvel::msg {

// Conversions of field texts.
inline std::string notAnInteger(const std::string& text) { return "'" + text + "' is not a valid integer value"; }
inline std::string notAFloat(const std::string& text) { return "'" + text + "' is not a valid floating point value"; }

// File errors (see FileErrorCode in error.h).
inline constexpr const char* FileNotFound = "File not found";
inline constexpr const char* InvalidFilename = "Invalid filename";
inline constexpr const char* TooManyOpenFiles = "Too many open files";
inline constexpr const char* FileAccessDenied = "File access denied";
inline constexpr const char* InvalidNumericInput = "Invalid numeric input";
inline std::string ioError(int code) { return "I/O error " + std::to_string(code); }
// System errors that have a plain meaning of their own; any other keeps its number (ioError).
inline constexpr const char* FileTooLarge = "File too large";
inline constexpr const char* DiskFull = "Disk full";
inline constexpr const char* DiskQuotaExceeded = "Disk quota exceeded";
inline constexpr const char* FileNameTooLong = "File name too long";
inline constexpr const char* TooManyLinks = "Too many symbolic links in the file name";
inline constexpr const char* NoReader = "No program reads from the pipe or device";
inline constexpr const char* ReaderGone = "The program reading from the pipe has stopped";
inline constexpr const char* NoSuchDevice = "No such device";
inline constexpr const char* DeviceBusy = "File or device is busy";
inline constexpr const char* OutOfMemory = "Out of memory";
// A pipe or device that did not give, or take, all of a file within the deadline (wholefile.h).
inline constexpr const char* ReadTooSlow = "File took too long to read";
inline constexpr const char* WriteTooSlow = "File took too long to write";

// Arithmetic and range checks.
inline constexpr const char* RangeCheck = "Range check error";
inline constexpr const char* DivisionByZero = "Floating point division by zero";
inline constexpr const char* InvalidOperation = "Invalid floating point operation";
inline constexpr const char* FloatOverflow = "Floating point overflow";

// Pictures.
inline constexpr const char* BitmapNotValid = "Bitmap image is not valid";
inline constexpr const char* IconNotValid = "Icon image is not valid";
inline constexpr const char* MetafileNotValid = "Metafile is not valid";
inline constexpr const char* StreamReadError = "Stream read error";
inline constexpr const char* CannotModifyImage = "Can only modify an image if it contains a bitmap";
inline std::string cannotOpenFile(const std::string& fileName) { return "Cannot open file " + fileName; }
inline std::string unknownPictureExtension(const std::string& extension)
{
    return "Unknown picture file extension (." + extension + ")";
}
// A metafile that was not drawn for a reason other than its content: the installation or the
// helper program's limits (metafile_process.h).
inline std::string metafileSupportMissing(const std::string& why)
{
    return "Metafile support is not installed (" + why + ")";
}
inline constexpr const char* MetafileTooSlow = "Metafile took too long to draw";
inline constexpr const char* MetafileTooLarge = "Metafile needs too much memory to draw";
inline constexpr const char* MetafileDecoderCrashed = "Metafile could not be drawn (its decoder crashed)";

// A project file larger than any the program writes (kMaxProjectFileBytes in projectfile.h).
inline constexpr const char* ProjectFileTooLarge = "Project file is too large";

// A failure that carries no message of its own (not a standard exception).
inline constexpr const char* UnknownError = "Unknown error";

}  // namespace morvel::msg
