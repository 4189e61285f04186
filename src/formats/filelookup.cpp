#include "formats/filelookup.h"

#include "core/fileplatform.h"
#include "core/utf8.h"
#include "core/utf8path.h"
#include "core/textfile.h"
#include "core/wholefile.h"
#include "model/loosenumber.h"

#include <algorithm>
#include <filesystem>
#include <unordered_map>
#include <system_error>
#include <vector>

namespace morvel {

namespace fs = std::filesystem;

namespace {

// The capital of a letter, for the scripts that object files use: Latin (with Latin-1 and
// Latin Extended-A), Greek, Cyrillic and the full-width Latin letters.
char32_t capital(char32_t c)
{
    if (c >= 'a' && c <= 'z')
        return c - 0x20;
    if (c < 0x80)
        return c;
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7))
        return c - 0x20;
    if (c == 0xFF)
        return 0x178;
    if (c >= 0x100 && c <= 0x17F) {
        // Pairs of capital and small letter; the odd ones out of the pattern first.
        if (c == 0x131)
            return 'I';
        if (c == 0x138 || c == 0x149 || c == 0x17F || c == 0x130)
            return c;
        const bool oddPairs = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        if (oddPairs)
            return (c % 2 == 0) ? c - 1 : c;
        return (c % 2 == 1) ? c - 1 : c;
    }
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2)
        return c - 0x20;
    if (c == 0x3C2)
        return 0x3A3;
    if (c >= 0x430 && c <= 0x44F)
        return c - 0x20;
    if (c >= 0x450 && c <= 0x45F)
        return c - 0x50;
    if (c >= 0xFF41 && c <= 0xFF5A)
        return c - 0x20;
    return c;
}

bool isAllPeriods(std::string_view part) { return std::all_of(part.begin(), part.end(), [](char c) { return c == '.'; }); }

std::vector<std::string_view> partsOf(std::string_view name)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || name[i] == '/' || name[i] == '\\') {
            if (i > start)
                parts.push_back(name.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

// The name with every letter as its capital: two names are the same apart from letter case when
// their keys are equal. Bytes that are not UTF-8 stay as they are, matching only themselves.
std::string caseKey(std::string_view name)
{
    std::string key;
    key.reserve(name.size());
    for (std::size_t i = 0; i < name.size();) {
        const auto [c, length] = utf8::codePointAt(name, i);
        if (c == 0xFFFD)
            key.append(name.substr(i, length));
        else
            utf8::append(key, capital(c));
        i += length;
    }
    return key;
}

}  // namespace

// What one read has learnt of the disk: each folder listed once, each name's answer and each
// path's kind kept, so that a file naming the same missing picture on every line, or beside
// 20,000 other files, costs one listing. Lookups count their work: one for each name, path and
// listed entry.
class NameCache {
public:
    std::optional<std::string> find(const std::string& folder, std::string_view name)
    {
        // "a ?? b ?? c": the first that is found, tried in order (never by recursion: a line may
        // hold any number of them).
        for (;;) {
            const auto alternative = name.find("??");
            const std::string_view first = alternative == std::string_view::npos ? name : trimSpace(name.substr(0, alternative));
            if (auto found = findCached(folder, first))
                return found;
            if (alternative == std::string_view::npos)
                return std::nullopt;
            name = trimSpace(name.substr(alternative + 2));
        }
    }

    std::size_t work() const { return work_; }

private:
    enum class Kind { None, File, Folder };

    struct Matches {
        std::optional<fs::path> file;    // the first regular file in byte order
        std::optional<fs::path> folder;  // the first folder
    };

    std::optional<std::string> findCached(const std::string& folder, std::string_view name)
    {
        ++work_;
        std::string key = folder;
        key += '\0';
        key += name;
        if (const auto it = answers_.find(key); it != answers_.end())
            return it->second;
        std::optional<std::string> found = findOne(folder, name);
        answers_.emplace(std::move(key), found);
        return found;
    }

    Kind kindOf(const fs::path& path)
    {
        ++work_;
        const auto [it, added] = kinds_.try_emplace(path.native(), Kind::None);
        if (added) {
            std::error_code ec;
            const fs::file_status status = fs::status(path, ec);
            it->second = fs::is_regular_file(status) ? Kind::File : fs::is_directory(status) ? Kind::Folder : Kind::None;
        }
        return it->second;
    }

    // The entry of folder whose name equals part apart from letter case, of the wanted kind; the
    // first such name in byte order, so the answer does not depend on the order of the listing.
    std::optional<fs::path> entryIgnoringCase(const fs::path& folder, std::string_view part, bool wantFolder)
    {
        // Where the system ignores case it names the entry itself: listing a route's folder of
        // thousands of files for each object read costs memory taken and given back on every
        // worker thread at once, which a shared heap (Windows') serialises.
        if (ignoreCase() && part.find_first_of("*?") == std::string_view::npos) {
            ++work_;
            const std::optional<StoredName> stored = storedNameOf(utf8FromPath(folder / pathFromUtf8(part)));
            if (!stored)
                return std::nullopt;
            if (stored->folder == wantFolder && sameIgnoringCase(stored->name, part))
                return folder / pathFromUtf8(stored->name);
            // Another entry of the other kind, or one the system matched by its own rules: the
            // listing decides.
        }
        const auto [it, added] = listings_.try_emplace(folder.native());
        if (added)
            list(folder, it->second);
        const auto match = it->second.find(caseKey(part));
        if (match == it->second.end())
            return std::nullopt;
        return wantFolder ? match->second.folder : match->second.file;
    }

    void list(const fs::path& folder, std::unordered_map<std::string, Matches>& byKey)
    {
        std::error_code ec;
        fs::directory_iterator it(folder, ec);
        if (ec)
            return;
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            if (ec)
                break;
            ++work_;
            const std::string name = utf8FromPath(it->path().filename());
            std::error_code kindError;
            const bool isFolder = it->is_directory(kindError);
            const bool isFile = !isFolder && it->is_regular_file(kindError);
            if (!isFolder && !isFile)
                continue;
            std::optional<fs::path>& best = isFolder ? byKey[caseKey(name)].folder : byKey[caseKey(name)].file;
            if (!best || name < utf8FromPath(best->filename()))
                best = it->path();
        }
    }

    std::optional<std::string> findOne(const std::string& folder, std::string_view name)
    {
        if (name.empty() || hasIllegalPathCharacters(name))
            return std::nullopt;
        if (name.size() >= 2 && name[1] == ':' &&
            ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
            return std::nullopt;  // a drive letter: never relative to the object
        const std::vector<std::string_view> parts = partsOf(name);
        if (parts.empty())
            return std::nullopt;

        std::error_code ec;
        fs::path current = fs::absolute(folder.empty() ? fs::path(".") : pathFromUtf8(folder), ec);
        if (ec)
            return std::nullopt;
        current = current.lexically_normal();
        if (current.has_filename() == false && current != current.root_path())
            current = current.parent_path();  // "a/b/" -> "a/b"

        // Where the file system ignores case, the name as written opens the file under any
        // spelling; the folder's listing gives the file's own, so that one file has one name.
        const bool listingFirst = ignoreCase();
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const std::string_view part = parts[i];
            const bool last = i + 1 == parts.size();
            if (isAllPeriods(part)) {
                if (last)
                    return std::nullopt;  // names a folder, not a file
                for (std::size_t up = 1; up < part.size(); ++up) {
                    if (current == current.root_path())
                        return std::nullopt;  // above the root
                    current = current.parent_path();
                }
                continue;
            }
            work_ += part.size() / 64;  // long parts cost their length
            const fs::path exact = current / pathFromUtf8(part);
            if (last) {
                if (!listingFirst && kindOf(exact) == Kind::File)
                    return utf8FromPath(exact);
                if (const auto other = entryIgnoringCase(current, part, false))
                    return utf8FromPath(*other);
                if (listingFirst && kindOf(exact) == Kind::File)
                    return utf8FromPath(exact);
                return std::nullopt;
            }
            if (!listingFirst && kindOf(exact) == Kind::Folder)
                current = exact;
            else if (const auto other = entryIgnoringCase(current, part, true))
                current = *other;
            else if (listingFirst && kindOf(exact) == Kind::Folder)
                current = exact;
            else
                return std::nullopt;  // nothing below a folder that is not there
        }
        return std::nullopt;
    }

    bool ignoreCase()
    {
        if (!ignoreCase_)
            ignoreCase_ = fileNamesIgnoreCase();
        return *ignoreCase_;
    }

    std::unordered_map<std::string, std::optional<std::string>> answers_;
    std::unordered_map<fs::path::string_type, Kind> kinds_;
    std::unordered_map<fs::path::string_type, std::unordered_map<std::string, Matches>> listings_;
    std::optional<bool> ignoreCase_;
    std::size_t work_ = 0;
};


bool sameIgnoringCase(std::string_view a, std::string_view b)
{
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const auto [ca, la] = utf8::codePointAt(a, i);
        const auto [cb, lb] = utf8::codePointAt(b, j);
        if (ca == 0xFFFD || cb == 0xFFFD) {
            // Bytes that are not UTF-8 only match themselves.
            if (a.substr(i, la) != b.substr(j, lb))
                return false;
        } else if (capital(ca) != capital(cb)) {
            return false;
        }
        i += la;
        j += lb;
    }
    return i == a.size() && j == b.size();
}

std::optional<std::string> findNamedFile(const std::string& folder, std::string_view name)
{
    NameCache cache;
    return cache.find(folder, name);
}

FolderFiles::FolderFiles(std::string folder) : folder_(std::move(folder)), cache_(std::make_unique<NameCache>()) {}

FolderFiles::~FolderFiles() = default;

std::optional<std::string> FolderFiles::find(std::string_view name) const { return cache_->find(folder_, name); }

std::size_t FolderFiles::work() const { return cache_->work(); }

std::string FolderFiles::read(const std::string& path) const
{
    WholeFile file = readWholeFile(path, TextInput::kMaxTextFileBytes, FileKinds::Any);
    if (!file.ok())
        throwWholeFileError(file, path);
    return std::move(file.bytes);
}

}  // namespace morvel
