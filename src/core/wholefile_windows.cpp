// Whole-file reading and the file errors on Windows: names through the wide (UTF-16) API, error
// numbers as GetLastError gives them.
#include "core/wholefile.h"

#include "core/error.h"
#include "core/fileplatform.h"
#include "core/messages.h"
#include "core/textencoding.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include <io.h>
#include <windows.h>

namespace morvel {

const int kDeadlinePassed = ERROR_TIMEOUT;

namespace {

using Clock = std::chrono::steady_clock;

WholeFile failure(WholeFileStatus status, int error = 0)
{
    WholeFile result;
    result.status = status;
    result.error = error;
    return result;
}

std::wstring wideName(const std::string& name)
{
    const std::u16string units = utf16FromUtf8(name);
    return std::wstring(units.begin(), units.end());
}

class ClosedAtEnd {
public:
    explicit ClosedAtEnd(HANDLE handle) : handle_(handle) {}
    ~ClosedAtEnd() { ::CloseHandle(handle_); }
    ClosedAtEnd(const ClosedAtEnd&) = delete;
    ClosedAtEnd& operator=(const ClosedAtEnd&) = delete;

private:
    HANDLE handle_;
};

DWORD millisecondsLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<DWORD>(std::clamp<long long>(left, 0, 1000000));
}

// Reads a handle opened for overlapped reading to its end. A disk file is read at its offsets
// without a time limit; a pipe or device must give everything before the deadline, and a read
// still waiting then is cancelled.
WholeFile readOverlapped(HANDLE handle, std::size_t maxBytes, WholeFile result, bool disk)
{
    const Clock::time_point deadline = Clock::now() + kFileDeadline;
    HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (event == nullptr)
        return failure(WholeFileStatus::ReadFailed, static_cast<int>(::GetLastError()));
    const ClosedAtEnd eventCloser(event);
    std::string buffer(65536, '\0');
    std::uint64_t offset = 0;
    for (;;) {
        if (!disk && Clock::now() >= deadline)
            return failure(WholeFileStatus::ReadFailed, kDeadlinePassed);
        const std::size_t left = maxBytes - result.bytes.size();
        const DWORD room = static_cast<DWORD>(left < buffer.size() ? left + 1 : buffer.size());
        OVERLAPPED overlapped{};
        overlapped.hEvent = event;
        overlapped.Offset = static_cast<DWORD>(offset);
        overlapped.OffsetHigh = static_cast<DWORD>(offset >> 32);
        ::ResetEvent(event);
        DWORD got = 0;
        if (!::ReadFile(handle, buffer.data(), room, nullptr, &overlapped)) {
            const DWORD err = ::GetLastError();
            if (err == ERROR_HANDLE_EOF || err == ERROR_BROKEN_PIPE)
                return result;
            if (err != ERROR_IO_PENDING)
                return failure(WholeFileStatus::ReadFailed, static_cast<int>(err));
            if (::WaitForSingleObject(event, disk ? INFINITE : millisecondsLeft(deadline)) == WAIT_TIMEOUT) {
                ::CancelIoEx(handle, &overlapped);
                ::GetOverlappedResult(handle, &overlapped, &got, TRUE);
                return failure(WholeFileStatus::ReadFailed, kDeadlinePassed);
            }
        }
        if (!::GetOverlappedResult(handle, &overlapped, &got, TRUE)) {
            const DWORD err = ::GetLastError();
            if (err == ERROR_HANDLE_EOF || err == ERROR_BROKEN_PIPE)
                return result;
            return failure(WholeFileStatus::ReadFailed, static_cast<int>(err));
        }
        if (got == 0) {
            if (disk)
                return result;
            continue;  // an empty message on a pipe is no end
        }
        result.bytes.append(buffer.data(), got);
        offset += got;
        if (result.bytes.size() > maxBytes)
            return failure(WholeFileStatus::TooLarge);
    }
}

// Reads a handle that was not opened for overlapped reading (an inherited pipe end, say). A
// pipe is only read when it has something, so no read waits beyond the deadline.
WholeFile readPlain(HANDLE handle, std::size_t maxBytes)
{
    const bool pipe = ::GetFileType(handle) == FILE_TYPE_PIPE;
    const Clock::time_point deadline = Clock::now() + kFileDeadline;
    WholeFile result;
    std::string buffer(65536, '\0');
    for (;;) {
        const std::size_t left = maxBytes - result.bytes.size();
        DWORD room = static_cast<DWORD>(left < buffer.size() ? left + 1 : buffer.size());
        if (pipe) {
            DWORD available = 0;
            if (!::PeekNamedPipe(handle, nullptr, 0, nullptr, &available, nullptr)) {
                const DWORD err = ::GetLastError();
                if (err == ERROR_BROKEN_PIPE)
                    return result;
                return failure(WholeFileStatus::ReadFailed, static_cast<int>(err));
            }
            if (available == 0) {
                if (Clock::now() >= deadline)
                    return failure(WholeFileStatus::ReadFailed, kDeadlinePassed);
                ::Sleep(5);
                continue;
            }
            room = std::min(room, available);
        }
        DWORD got = 0;
        if (!::ReadFile(handle, buffer.data(), room, &got, nullptr)) {
            const DWORD err = ::GetLastError();
            if (err == ERROR_BROKEN_PIPE || err == ERROR_HANDLE_EOF)
                return result;
            return failure(WholeFileStatus::ReadFailed, static_cast<int>(err));
        }
        if (got == 0 && !pipe)
            return result;
        result.bytes.append(buffer.data(), got);
        if (result.bytes.size() > maxBytes)
            return failure(WholeFileStatus::TooLarge);
    }
}

}  // namespace

WholeFile readWholeDescriptor(int fd, std::size_t maxBytes)
{
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    if (handle == INVALID_HANDLE_VALUE)
        return failure(WholeFileStatus::ReadFailed, ERROR_INVALID_HANDLE);
    return readPlain(handle, maxBytes);
}

WholeFile readWholeFile(const std::string& fileName, std::size_t maxBytes, FileKinds kinds)
{
    // Others may go on reading, writing, renaming or deleting the file meanwhile, as on Linux.
    const HANDLE handle = ::CreateFileW(wideName(fileName).c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return failure(WholeFileStatus::OpenFailed, static_cast<int>(::GetLastError()));
    const ClosedAtEnd closer(handle);

    const bool disk = ::GetFileType(handle) == FILE_TYPE_DISK;
    WholeFile result;
    if (disk) {
        LARGE_INTEGER size{};
        if (!::GetFileSizeEx(handle, &size))
            return failure(WholeFileStatus::ReadFailed, static_cast<int>(::GetLastError()));
        if (static_cast<std::uint64_t>(size.QuadPart) > maxBytes)
            return failure(WholeFileStatus::TooLarge);
        result.bytes.reserve(static_cast<std::size_t>(size.QuadPart));
    } else if (kinds == FileKinds::RegularOnly) {
        return failure(WholeFileStatus::NotRegular);
    }
    return readOverlapped(handle, maxBytes, std::move(result), disk);
}

namespace {

// The plain message of a Windows error that has one beside the file error codes, nullptr for
// any other.
const char* plainSystemMessage(int err)
{
    switch (err) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return msg::DiskFull;
    case ERROR_FILE_TOO_LARGE: return msg::FileTooLarge;
    case ERROR_FILENAME_EXCED_RANGE: return msg::FileNameTooLong;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return msg::OutOfMemory;
    default: return nullptr;
    }
}

}  // namespace

// Windows' own numbers are the file error codes: 2 "File not found", 3 "Invalid filename",
// 4 "Too many open files", 5 "File access denied", those with a plain meaning (a full disk, ...)
// that meaning, any other "I/O error %d".
void throwSystemError(int err)
{
    if (const char* plain = plainSystemMessage(err))
        throw Error(plain);
    throwFileError(err);
}

// Windows tells a missing folder (3) from a missing file (2) itself.
void throwOpenError(int err, const std::string&) { throwSystemError(err); }

}  // namespace morvel
