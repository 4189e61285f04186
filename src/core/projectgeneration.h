#pragma once
// Generation straight from a project file, without the window: `morvel --generate PROJECT`.

#include <optional>
#include <string>

namespace morvel {

// Writes the B3D file that the window writes after loading projectFile and pressing "Generate
// b3d file", with the same file and the same errors. outputFile, when given, is written instead
// of the project's own output name (Edit4). A relative output name from the project is taken
// from the project file's folder, where the window would take it after "Betöltés" made that
// folder the current one; outputFile, typed by the caller, stays relative to the current folder.
// The pictures are not read: only the names and sizes the project holds go into the file.
// A failed run leaves an existing output file as it was.
void GenerateFromProject(const std::string& projectFile, const std::optional<std::string>& outputFile);

}  // namespace morvel
