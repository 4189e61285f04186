#pragma once
// Reading B3D object text back, for the viewer. It reads everything the writer writes and
// keeps going past anything it does not understand, listing each problem with its line.
//
// Accepted lines (command names in any case; ";" starts a comment; blank lines are skipped):
//   [Meshbuilder]            starts a new mesh
//   [Texture]                marks the texture part of the current mesh
//   Vertex x, y, z           a vertex of the current mesh (numbers with a decimal point)
//   Face i, j, k, ...        a face over vertex indices of the current mesh, at least three
//   Load name                the picture, resolved against the object file's folder
//   Coordinates i, u, v      texture coordinates of vertex i of the current mesh
//   Transparent r, g, b      the colour drawn as see-through, 0..255 each
// Arguments are separated by commas; spaces around them do not count.

#include "core/point3.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvel {

struct B3dFace {
    std::vector<int> indices;  // into the mesh's vertices, all valid
    int line = 0;
};

struct TextureCoord {
    double u = 0;  // 0 at the picture's left edge, 1 at its right edge
    double v = 0;  // 0 at the top, 1 at the bottom
};

struct B3dColor {
    int r = 0;
    int g = 0;
    int b = 0;
    bool operator==(const B3dColor&) const = default;
};

struct B3dMesh {
    int line = 0;  // of its "[Meshbuilder]"
    std::vector<Point3> vertices;
    std::vector<B3dFace> faces;
    // One entry per vertex; empty when no "Coordinates" line named that vertex.
    std::vector<std::optional<TextureCoord>> texCoords;
    std::string textureName;  // as written after "Load"; empty when the mesh has none
    std::string texturePath;  // the name resolved against the folder; empty when not found
    int textureLine = 0;      // of its "Load"
    std::optional<B3dColor> transparent;
};

struct B3dProblem {
    int line = 0;
    std::string message;
    bool operator==(const B3dProblem&) const = default;
};

struct B3dObject {
    std::vector<B3dMesh> meshes;
    std::vector<B3dProblem> problems;  // in line order

    std::size_t faceCount() const;
};

// Reads object text. Relative "Load" names are resolved against folder ("" is the current
// folder) and looked up there. Never fails: what cannot be read becomes a problem.
B3dObject readB3d(std::string_view text, const std::string& folder);

// Reads the file fileName, resolving "Load" names against its folder. A file that cannot be
// read fails with the message of the file error ("File not found", ...).
B3dObject readB3dFile(const std::string& fileName);

// A number as the object file writes it: [+|-] digits [. digits] [e|E [+|-] digits], spaces
// around it allowed, at least one digit before or after the point. nullopt when the text is
// anything else, or the value lies beyond the range of double.
//   "0.90" -> 0.9   "-0.70"   " 4.20 "   ".5"   "1e3"   rejected: "", "1,5", "0x10", "inf", "1.2.3"
std::optional<double> parseB3dNumber(std::string_view text);

}  // namespace morvel
