// ReplaceFileOutput's target on Windows: names through the wide (UTF-16) API, error numbers as
// GetLastError gives them.
#include "core/fileplatform.h"

#include "core/error.h"
#include "core/messages.h"
#include "core/textencoding.h"
#include "core/utf8path.h"
#include "core/wholefile.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>

#include <windows.h>

namespace morvel {

namespace {

using Clock = std::chrono::steady_clock;

std::wstring wideName(const std::string& name)
{
    const std::u16string units = utf16FromUtf8(name);
    return std::wstring(units.begin(), units.end());
}

std::wstring folderOf(const std::wstring& path)
{
    const auto slash = path.find_last_of(L"/\\");
    if (slash == std::wstring::npos)
        return L".";
    if (slash == 0 || (slash == 2 && path[1] == L':'))
        return path.substr(0, slash + 1);
    return path.substr(0, slash);
}

std::wstring baseOf(const std::wstring& path)
{
    const auto slash = path.find_last_of(L"/\\");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring joined(const std::wstring& folder, const std::wstring& name)
{
    if (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/'))
        return folder + name;
    return folder + L"\\" + name;
}

constexpr wchar_t kLetters[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kSuffixLength = 6;

// Six letters or digits for a temporary name; a name that is taken is simply tried again.
std::wstring randomSuffix()
{
    thread_local std::mt19937_64 generator{static_cast<std::uint64_t>(
        Clock::now().time_since_epoch().count() ^ (static_cast<long long>(::GetCurrentProcessId()) << 32))};
    std::wstring suffix(kSuffixLength, L'X');
    for (wchar_t& c : suffix)
        c = kLetters[generator() % (sizeof kLetters / sizeof kLetters[0] - 1)];
    return suffix;
}

// A device or pipe name (\\.\pipe\name, \\.\COM1 ...), never a file on a disk.
bool isDeviceName(const std::wstring& name)
{
    return name.size() > 4 && (name[0] == L'\\' || name[0] == L'/') && (name[1] == L'\\' || name[1] == L'/') &&
           name[2] == L'.' && (name[3] == L'\\' || name[3] == L'/');
}

// Removes the temporary files of target that earlier saves left behind: only names of this
// program's pattern for this target, and only those that no process has open (a save keeps its
// temporary file open, shared with nobody, until it is in the target's place).
void removeStaleTemporaries(const std::wstring& target)
{
    const std::wstring folder = folderOf(target);
    const std::wstring prefix = L"." + baseOf(target) + L".";
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW(joined(folder, prefix + L"??????").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::wstring name = found.cFileName;
        if (name.size() != prefix.size() + kSuffixLength || name.compare(0, prefix.size(), prefix) != 0 ||
            (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            continue;
        if (!std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                         [](wchar_t c) { return std::wstring_view(kLetters).find(c) != std::wstring_view::npos; }))
            continue;
        // Shared with nobody: this open fails while any save still has the file open.
        const HANDLE stale = ::CreateFileW(joined(folder, name).c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                                           FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (stale != INVALID_HANDLE_VALUE)
            ::CloseHandle(stale);
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
}

class WindowsTarget final : public ReplaceFileOutput::Target {
public:
    explicit WindowsTarget(const std::string& fileName);
    ~WindowsTarget() override;
    WindowsTarget(const WindowsTarget&) = delete;
    WindowsTarget& operator=(const WindowsTarget&) = delete;

    void write(std::string_view bytes) override;
    void commit() override;

private:
    bool openDevice();
    void openTemporary();
    void writeDevice(std::string_view bytes);
    [[noreturn]] void fail(DWORD err);
    void discard() noexcept;

    std::wstring target_;
    std::wstring temp_;  // the temporary file, until it is the target
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    HANDLE event_ = nullptr;  // for the overlapped writes into a device or pipe
    bool device_ = false;
    bool committed_ = false;
    Clock::time_point deadline_;
};

WindowsTarget::WindowsTarget(const std::string& fileName)
    : target_(wideName(fileName))
{
    if (isDeviceName(target_)) {
        if (!openDevice())
            throwOpenError(static_cast<int>(::GetLastError()), fileName);
        return;
    }
    const DWORD attributes = ::GetFileAttributesW(target_.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0)
            throwFileError(FileErrorCode::AccessDenied);
        // NUL, CON and their like are written into, never replaced by a file.
        const HANDLE probe = ::CreateFileW(target_.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                           nullptr, OPEN_EXISTING, 0, nullptr);
        if (probe != INVALID_HANDLE_VALUE) {
            const bool disk = ::GetFileType(probe) == FILE_TYPE_DISK;
            ::CloseHandle(probe);
            if (!disk) {
                if (!openDevice())
                    throwOpenError(static_cast<int>(::GetLastError()), fileName);
                return;
            }
        }
    } else if (const DWORD err = ::GetLastError(); err != ERROR_FILE_NOT_FOUND) {
        throwOpenError(static_cast<int>(err), fileName);
    }
    removeStaleTemporaries(target_);
    openTemporary();
}

// Opened for overlapped writing, so that no write waits beyond the deadline for a pipe whose
// reader does not read; false with the error in GetLastError.
bool WindowsTarget::openDevice()
{
    handle_ = ::CreateFileW(target_.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (handle_ == INVALID_HANDLE_VALUE)
        return false;
    event_ = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (event_ == nullptr) {
        const DWORD err = ::GetLastError();
        ::CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
        ::SetLastError(err);
        return false;
    }
    device_ = true;
    deadline_ = Clock::now() + kFileDeadline;
    return true;
}

// A new file beside the target, shared with nobody but a rename (FILE_SHARE_DELETE), so that
// another save's clean-up cannot open it while it is written.
void WindowsTarget::openTemporary()
{
    const std::wstring folder = folderOf(target_);
    const std::wstring prefix = L"." + baseOf(target_) + L".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::wstring name = joined(folder, prefix + randomSuffix());
        handle_ = ::CreateFileW(name.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle_ != INVALID_HANDLE_VALUE) {
            temp_ = name;
            return;
        }
        const DWORD err = ::GetLastError();
        if (err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS)
            throwSystemError(static_cast<int>(err));
    }
    throwSystemError(ERROR_FILE_EXISTS);
}

WindowsTarget::~WindowsTarget()
{
    if (!committed_)
        discard();
}

void WindowsTarget::discard() noexcept
{
    if (handle_ != INVALID_HANDLE_VALUE) {
        ::CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }
    if (event_ != nullptr) {
        ::CloseHandle(event_);
        event_ = nullptr;
    }
    if (!temp_.empty()) {
        ::DeleteFileW(temp_.c_str());
        temp_.clear();
    }
}

void WindowsTarget::fail(DWORD err)
{
    discard();
    if (static_cast<int>(err) == kDeadlinePassed)
        throw Error(msg::WriteTooSlow);
    throwSystemError(static_cast<int>(err));
}

void WindowsTarget::writeDevice(std::string_view bytes)
{
    while (!bytes.empty()) {
        if (Clock::now() >= deadline_)
            fail(kDeadlinePassed);
        OVERLAPPED overlapped{};
        overlapped.hEvent = event_;
        ::ResetEvent(event_);
        const DWORD size = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
        DWORD written = 0;
        if (!::WriteFile(handle_, bytes.data(), size, nullptr, &overlapped)) {
            const DWORD err = ::GetLastError();
            if (err != ERROR_IO_PENDING)
                fail(err);
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
            if (::WaitForSingleObject(event_, static_cast<DWORD>(std::clamp<long long>(left, 0, 1000000))) ==
                WAIT_TIMEOUT) {
                ::CancelIoEx(handle_, &overlapped);
                ::GetOverlappedResult(handle_, &overlapped, &written, TRUE);
                fail(kDeadlinePassed);
            }
        }
        if (!::GetOverlappedResult(handle_, &overlapped, &written, TRUE))
            fail(::GetLastError());
        bytes.remove_prefix(written);
    }
}

void WindowsTarget::write(std::string_view bytes)
{
    if (handle_ == INVALID_HANDLE_VALUE)
        throwFileError(FileErrorCode::FileNotAssigned);
    if (device_) {
        writeDevice(bytes);
        return;
    }
    while (!bytes.empty()) {
        DWORD written = 0;
        const DWORD size = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
        if (!::WriteFile(handle_, bytes.data(), size, &written, nullptr))
            fail(::GetLastError());
        bytes.remove_prefix(written);
    }
}

// The temporary file, flushed to the disk, takes the target's place: ReplaceFileW keeps an
// existing target's attributes and security; a new target, or one that ReplaceFileW cannot
// replace, gets MoveFileExW, written through before it returns. The temporary file stays open
// through the rename, so that no other save's clean-up can take it.
void WindowsTarget::commit()
{
    if (handle_ == INVALID_HANDLE_VALUE)
        throwFileError(FileErrorCode::FileNotAssigned);
    if (device_) {
        discard();
        committed_ = true;
        return;
    }
    if (!::FlushFileBuffers(handle_))
        fail(::GetLastError());
    bool replaced = ::GetFileAttributesW(target_.c_str()) != INVALID_FILE_ATTRIBUTES &&
                    ::ReplaceFileW(target_.c_str(), temp_.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                                   nullptr);
    if (!replaced &&
        !::MoveFileExW(temp_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        fail(::GetLastError());
    temp_.clear();  // it is the target now
    ::CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    committed_ = true;
}

}  // namespace

std::unique_ptr<ReplaceFileOutput::Target> openReplaceTarget(const std::string& fileName)
{
    return std::make_unique<WindowsTarget>(fileName);
}

bool fileNamesIgnoreCase() { return true; }

void failWritesBeyondFileSizeLimit() {}
std::optional<StoredName> storedNameOf(const std::string& path)
{
    // A name without wildcards finds the one entry it opens, spelled as stored.
    if (path.find_first_of("*?") != std::string::npos)
        return std::nullopt;
    WIN32_FIND_DATAW found{};
    HANDLE search = ::FindFirstFileExW(wideName(path).c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE)
        return std::nullopt;
    ::FindClose(search);
    return StoredName{utf8FromPath(std::wstring(found.cFileName)), (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0};
}

}  // namespace morvel
