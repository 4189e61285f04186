#pragma once
// The project file: 112 lines, everything the user can set.

#include "core/fieldtexts.h"
#include "core/sidetextures.h"
#include "core/textfile.h"

#include <string>

namespace morvel {

struct Project {
    FieldTexts fields;  // Edit1..Edit13
    SideTable sides;
    bool operator==(const Project&) const = default;
};

// Lines 1-13: the field texts; then for each side 0..8 its PictureName and ten integers.
void writeProject(TextOutput& out, const Project& project);
// Reads all 112 values; a short file gives empty texts and zeros. Fails with
// "Invalid numeric input" on a bad number line.
Project readProject(TextInput& in);

// Empty name: returns at once. Replaces the file only once it was written whole.
void SaveProject(const std::string& fileName, const Project& project);
// Reads and converts the whole file before returning; on failure nothing is returned.
Project LoadProject(const std::string& fileName);

}  // namespace morvel
