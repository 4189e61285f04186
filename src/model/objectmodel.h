#pragma once
// The object model every object format reads into: meshes of faces over vertices, with their
// colours, pictures and texture coordinates, and the problems found on the way, each with its
// line and severity. Plain C++: no Qt.

#include "core/point3.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace morvel {

struct ObjectColor {
    int r = 0;
    int g = 0;
    int b = 0;
    int a = 255;
    bool operator==(const ObjectColor&) const = default;
};

struct ObjectFace {
    std::vector<int> indices;  // into the mesh's vertices, all valid
    // One per corner: the normal its vertex was given (turned with the mesh since the face was
    // made), (0, 0, 0) where the file gave none.
    std::vector<Point3> normals;
    bool twoSided = false;                  // Face2
    ObjectColor color{255, 255, 255, 255};     // with alpha
    ObjectColor emissive{0, 0, 0, 255};        // black adds nothing
    int line = 0;
};

struct TextureCoord {
    double u = 0;  // 0 at the picture's left edge, 1 at its right edge
    double v = 0;  // 0 at the top, 1 at the bottom
};

enum class BlendMode { Normal, Additive };
// How additive glow fades as the camera comes closer (the simulator's GlowAttenuationMode).
enum class GlowAttenuation { DivideExponent2, DivideExponent4 };
// Whether texture coordinates outside 0..1 repeat the picture or hold its edge, across and down;
// Auto when the file does not say (the simulator then chooses by the coordinates).
enum class WrapMode { Auto, ClampClamp, ClampRepeat, RepeatClamp, RepeatRepeat };

struct ObjectMesh {
    int line = 0;  // of its "[MeshBuilder]" (or of its first command, before any)
    std::vector<Point3> vertices;
    std::vector<ObjectFace> faces;
    // One entry per vertex; empty when no "Coordinates" line named that vertex (it then takes
    // (0, 0), as in the simulator).
    std::vector<std::optional<TextureCoord>> texCoords;
    std::string textureName;       // daytime picture as written; empty when the mesh has none
    std::string texturePath;       // found on disk; empty when not found
    std::string nightTextureName;  // nighttime picture as written
    std::string nightTexturePath;
    int textureLine = 0;  // of the "Load" that named them
    std::optional<ObjectColor> transparent;
    BlendMode blendMode = BlendMode::Normal;
    int glowHalfDistance = 0;  // metres; 0 leaves the glow at full strength
    GlowAttenuation glowAttenuation = GlowAttenuation::DivideExponent4;
    WrapMode wrapMode = WrapMode::Auto;
};

// As the simulator tells them apart: an error is something it could not take as written (a
// number it cannot read, a vertex that does not exist, a picture not found); a warning is
// something it takes, or passes over, but that may not be what the author meant.
enum class ProblemSeverity { Error, Warning };

struct ObjectProblem {
    int line = 0;
    std::string message;
    ProblemSeverity severity = ProblemSeverity::Error;
    bool operator==(const ObjectProblem&) const = default;
};

struct ObjectFile {
    std::vector<ObjectMesh> meshes;
    std::vector<ObjectProblem> problems;  // in line order

    std::size_t faceCount() const;
};

// Limits that keep hostile files in bounds; real objects stay far below them.
inline constexpr std::size_t kMaxObjectVertices = std::size_t{1} << 18;
inline constexpr std::size_t kMaxObjectFaceCorners = std::size_t{1} << 20;
inline constexpr int kMaxCylinderSides = 4096;
inline constexpr std::size_t kMaxObjectMeshes = std::size_t{1} << 16;
inline constexpr std::size_t kMaxListedProblems = 10000;
// Vertices farther out than this cannot be drawn sensibly; a face on one is left out.
inline constexpr double kFarAway = 1e9;

// The problems a reader found past the first kMaxListedProblems: counted, not listed.
struct UnlistedProblems {
    std::size_t errors = 0;
    std::size_t warnings = 0;

    // Lists the problem, or counts it when the list is full.
    void list(std::vector<ObjectProblem>& problems, ObjectProblem problem);
    // Puts the problems in line order (those of one line as found) and, when any were counted, ends
    // them with one that says how many of each.
    void close(std::vector<ObjectProblem>& problems) const;
};

// Leaves out the faces on a vertex beyond kFarAway (where transformations sent it, or to
// infinity), each told to problem with its line; normals that are not finite become (0, 0, 0).
void dropFarFaces(std::vector<ObjectMesh>& meshes, const std::function<void(int line, std::string message)>& problem);

}  // namespace morvel
