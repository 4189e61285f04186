#pragma once
// How an object reader reaches the files that an object names (its pictures, an X file's
// redirect, an OBJ file's materials): through this seam, so that the caller decides where names
// resolve and tests can hand in files of their own.

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace morvel {

class ReferencedFiles {
public:
    virtual ~ReferencedFiles() = default;
    // The path of the file that `name`, as written in the object, stands for, found as the
    // simulator finds it relative to the object's folder; nothing when no file matches.
    virtual std::optional<std::string> find(std::string_view name) const = 0;
    // The whole content of a file that find() gave. Fails with the file error's message.
    virtual std::string read(const std::string& path) const = 0;
    // The work the look-ups have taken so far (names looked up, folder entries listed), which a
    // reader counts against its own budget; 0 for files that cost nothing to find.
    virtual std::size_t work() const { return 0; }
};

// Whether the name holds a character no file name may hold: "|" or a control character. Such a
// name is never looked up (the simulator refuses it with a message of its own).
inline bool hasIllegalPathCharacters(std::string_view name)
{
    return std::any_of(name.begin(), name.end(), [](char c) { return c == '|' || static_cast<unsigned char>(c) < 0x20; });
}

}  // namespace morvel
