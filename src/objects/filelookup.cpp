#include "objects/filelookup.h"

#include "core/fileplatform.h"
#include "core/utf8.h"
#include "core/utf8path.h"
#include "objects/loosenumber.h"

#include <algorithm>
#include <filesystem>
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

// The entry of folder whose name equals part apart from letter case, of the wanted kind; the first
// such name in byte order, so the answer does not depend on the order of the folder's listing.
std::optional<fs::path> entryIgnoringCase(const fs::path& folder, std::string_view part, bool wantFolder)
{
    // Where the system ignores case it names the entry itself: reading the whole folder for each
    // name of a route's thousands of objects costs time proportional to the folder's size each
    // time, in memory taken and given back on every worker thread at once.
    if (fileNamesIgnoreCase() && part.find_first_of("*?") == std::string_view::npos) {
        const std::optional<StoredName> stored = storedNameOf(utf8FromPath(folder / pathFromUtf8(part)));
        if (!stored)
            return std::nullopt;
        if (stored->folder == wantFolder && sameIgnoringCase(stored->name, part))
            return folder / pathFromUtf8(stored->name);
        // Another entry of the other kind, or one the system matched by its own rules: the listing decides.
    }
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec)
        return std::nullopt;
    std::optional<fs::path> best;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        const std::string name = utf8FromPath(it->path().filename());
        if (!sameIgnoringCase(name, part))
            continue;
        std::error_code kindError;
        const bool matches = wantFolder ? it->is_directory(kindError) : it->is_regular_file(kindError);
        if (matches && (!best || name < utf8FromPath(best->filename())))
            best = it->path();
    }
    return best;
}

std::optional<std::string> findOne(const std::string& folder, std::string_view name)
{
    if (name.empty() || hasIllegalPathCharacters(name))
        return std::nullopt;
    if (name.size() >= 2 && name[1] == ':' && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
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

    // Where the file system ignores case, the name as written opens the file under any spelling;
    // the folder's listing gives the file's own, so that one file has one name.
    const bool listingFirst = fileNamesIgnoreCase();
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
        const fs::path exact = current / pathFromUtf8(part);
        if (last) {
            if (!listingFirst && fs::is_regular_file(exact, ec))
                return utf8FromPath(exact);
            if (const auto other = entryIgnoringCase(current, part, false))
                return utf8FromPath(*other);
            if (listingFirst && fs::is_regular_file(exact, ec))
                return utf8FromPath(exact);
            return std::nullopt;
        }
        if (!listingFirst && fs::is_directory(exact, ec))
            current = exact;
        else if (const auto other = entryIgnoringCase(current, part, true))
            current = *other;
        else if (listingFirst && fs::is_directory(exact, ec))
            current = exact;
        else
            return std::nullopt;  // nothing below a folder that is not there
    }
    return std::nullopt;
}

}  // namespace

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

bool hasIllegalPathCharacters(std::string_view name)
{
    return std::any_of(name.begin(), name.end(), [](char c) { return c == '|' || static_cast<unsigned char>(c) < 0x20; });
}

std::optional<std::string> findNamedFile(const std::string& folder, std::string_view name)
{
    const auto alternative = name.find("??");
    if (alternative != std::string_view::npos) {
        if (auto first = findNamedFile(folder, trimSpace(name.substr(0, alternative))))
            return first;
        return findNamedFile(folder, trimSpace(name.substr(alternative + 2)));
    }
    return findOne(folder, name);
}

}  // namespace morvel
