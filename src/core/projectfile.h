#pragma once
// The project file: 112 lines, everything the user can set.

#include "core/fieldtexts.h"
#include "core/sidetextures.h"
#include "core/textfile.h"

#include <cstddef>
#include <string>

namespace morvel {

struct Project {
    FieldTexts fields;  // Edit1..Edit13
    SideTable sides;
    bool operator==(const Project&) const = default;
};

// The most text an edit field of the windows takes: the edit control's default maximum length,
// in UTF-16 units. No such unit takes more than 4 bytes of UTF-8, so no text line the program
// writes is longer than 4 x 32767 bytes plus its CR LF.
inline constexpr std::size_t kMaxFieldCharacters = 32767;
// The largest project file that is read: 112 such lines, 14,679,840 bytes. A larger file can only
// be something else (/dev/zero, say), and is refused before anything changes.
inline constexpr std::size_t kMaxProjectFileBytes = 112 * (4 * kMaxFieldCharacters + 2);

// Lines 1-13: the field texts; then for each side 0..8 its PictureName and ten integers.
void writeProject(TextOutput& out, const Project& project);
// Reads all 112 values; a short file gives empty texts and zeros. Fails with
// "Invalid numeric input" on a bad number line. A text line that is not UTF-8 comes from the
// program's earlier Windows build and is read as Windows-1250, so every text read is UTF-8.
Project readProject(TextInput& in);

// Empty name: returns at once. Replaces the file only once it was written whole.
void SaveProject(const std::string& fileName, const Project& project);
// Reads and converts the whole file before returning; on failure nothing is returned. A file
// above kMaxProjectFileBytes fails with "Project file is too large"; a pipe or device that has
// not given all of its content within kFileDeadline fails with "File took too long to read"
// (wholefile.h).
Project LoadProject(const std::string& fileName);

}  // namespace morvel
