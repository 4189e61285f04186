// File stamps on POSIX systems (filestamp.h).
#include "core/filestamp.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

namespace morvel {

std::optional<std::string> absoluteFileName(const std::string& fileName)
{
    // A leading slash is enough: the name goes back unchanged, with any ".." or symbolic link in
    // it left unresolved.
    if (!fileName.empty() && fileName.front() == '/')
        return fileName;
    char buffer[PATH_MAX];
    if (::getcwd(buffer, sizeof buffer) == nullptr)
        return std::nullopt;
    return std::string(buffer) + '/' + fileName;
}

std::optional<FileStamp> fileStampOf(const std::string& path)
{
    struct stat info {};
    // stat follows symbolic links, so the stamp describes the file a link points to, and pointing
    // the link at another file changes the stamp.
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    FileStamp identity;
    identity.device = info.st_dev;
    identity.file = info.st_ino;
    identity.size = info.st_size;
    identity.modifiedSec = info.st_mtim.tv_sec;
    identity.modifiedNsec = info.st_mtim.tv_nsec;
    identity.changedSec = info.st_ctim.tv_sec;
    identity.changedNsec = info.st_ctim.tv_nsec;
    return identity;
}

}  // namespace morvel
