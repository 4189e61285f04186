#pragma once

#include <array>
#include <string>

namespace morvel {

// The texts of the main window's edit fields Edit1..Edit13, at index 0..12: the generator reads
// them and the project file stores them. Edit4 (index 3) is the output file name; the others are
// the twelve measures.
using FieldTexts = std::array<std::string, 13>;

}  // namespace morvel
