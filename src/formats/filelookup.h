#pragma once
// Finding a file that an object file names (its textures), the way the train simulator finds it,
// so that objects written on Windows work here:
//   - the name is relative to the object's folder; "/" and "\" both separate folders, and a
//     separator at the start does not make it absolute ("\tex\a.png" is <folder>/tex/a.png);
//   - a part made only of periods goes up one folder for each period after the first ("." stays,
//     ".." goes up one, "..." two); the last part may not be one;
//   - each part is taken as written when that exists, else the first entry of the folder whose
//     name is the same apart from letter case (Latin, Greek and Cyrillic letters);
//   - "a.png ?? b.png" names a.png, or b.png when a.png is not found (any number of them);
//   - a name with a drive letter ("C:\...") is never found.
// Text is UTF-8; names on disk are compared as UTF-8.

#include "model/referencedfiles.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace morvel {

// The path of the file, or nothing when no regular file matches. folder "" is the current folder.
std::optional<std::string> findNamedFile(const std::string& folder, std::string_view name);

// Whether two names are the same apart from letter case.
bool sameIgnoringCase(std::string_view a, std::string_view b);

class NameCache;

// The files an object in `folder` names, found on disk as above and read whole: the seam handed
// to every format's reader. For as long as it lives (one read) each folder is listed once and
// each name looked up once; one reader on one thread.
class FolderFiles final : public ReferencedFiles {
public:
    explicit FolderFiles(std::string folder);
    ~FolderFiles() override;
    std::optional<std::string> find(std::string_view name) const override;
    std::string read(const std::string& path) const override;
    std::size_t work() const override;

private:
    std::string folder_;
    std::unique_ptr<NameCache> cache_;
};

}  // namespace morvel
