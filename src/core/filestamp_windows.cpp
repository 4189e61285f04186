// File stamps on Windows (filestamp.h): the volume and file index name the file; the write and
// change times come in 100 ns steps.
#include "core/filestamp.h"

#include "core/utf8path.h"

#include <windows.h>

#include <filesystem>
#include <string>

namespace morvel {

std::optional<std::string> absoluteFileName(const std::string& fileName)
{
    const std::wstring wide = pathFromUtf8(fileName).wstring();
    // With no buffer the call returns the size including the closing NUL, but on success the
    // second call returns the length without it. So written >= needed means the path outgrew the
    // buffer in between, as when the current folder changed.
    const DWORD needed = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (needed == 0)
        return std::nullopt;
    std::wstring full(needed, L'\0');
    const DWORD written = ::GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
    if (written == 0 || written >= needed)
        return std::nullopt;
    full.resize(written);
    return utf8FromPath(full);
}

std::optional<FileStamp> fileStampOf(const std::string& path)
{
    const std::wstring wide = pathFromUtf8(path).wstring();
    // Asks for attributes only and shares everything, so a file that others are reading, writing
    // or deleting can still be stamped.
    HANDLE file = ::CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    FILE_BASIC_INFO basic{};
    // The second query is needed for ChangeTime, which BY_HANDLE_FILE_INFORMATION lacks; the type
    // test turns away pipes and devices.
    const bool known = ::GetFileInformationByHandle(file, &info)
        && ::GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic)
        && ::GetFileType(file) == FILE_TYPE_DISK && !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    ::CloseHandle(file);
    if (!known)
        return std::nullopt;
    FileStamp identity;
    identity.device = info.dwVolumeSerialNumber;
    identity.file = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    identity.size = std::int64_t((std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow);
    // QuadPart counts 100 ns steps since 1601, not 1970: 25,000,003 gives 2 s and 500,000,300 ns.
    identity.modifiedSec = basic.LastWriteTime.QuadPart / 10'000'000;
    identity.modifiedNsec = basic.LastWriteTime.QuadPart % 10'000'000 * 100;
    identity.changedSec = basic.ChangeTime.QuadPart / 10'000'000;
    identity.changedNsec = basic.ChangeTime.QuadPart % 10'000'000 * 100;
    return identity;
}

}  // namespace morvel
