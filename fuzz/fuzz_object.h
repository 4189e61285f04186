#pragma once
// Arbitrary bytes as an object file, in one syntax. The reader never throws on content:
// everything it cannot take becomes a listed problem. Whatever it keeps can be drawn: every face
// has at least three corners on vertices of its own mesh, a normal for each corner, and corners
// at a finite, bounded distance; the object stays within its size limits.
// Its checks of corners and problems serve the OBJ and X targets too.
#include "formats/objectfiles.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

// Every corner of the face on a vertex of its mesh at a finite, bounded distance, and every
// normal finite.
inline void checkCorners(const morvel::ObjectMesh& mesh, const morvel::ObjectFace& face)
{
    for (int index : face.indices) {
        if (index < 0 || static_cast<std::size_t>(index) >= mesh.vertices.size())
            __builtin_trap();
        const morvel::Point3& p = mesh.vertices[static_cast<std::size_t>(index)];
        if (!(std::fabs(p.x) <= 1e9 && std::fabs(p.y) <= 1e9 && std::fabs(p.z) <= 1e9))
            __builtin_trap();
    }
    for (const morvel::Point3& n : face.normals)
        if (!std::isfinite(n.x) || !std::isfinite(n.y) || !std::isfinite(n.z))
            __builtin_trap();
}

// The problems within the list's limit (one more line counts the rest), in line order.
inline void checkProblems(const morvel::ObjectFile& object)
{
    if (object.problems.size() > morvel::kMaxListedProblems + 1)
        __builtin_trap();
    for (std::size_t i = 1; i < object.problems.size(); ++i)
        if (object.problems[i].line < object.problems[i - 1].line)
            __builtin_trap();
}

inline void checkObject(const std::uint8_t* data, std::size_t size, morvel::ObjectSyntax syntax)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // A folder that does not exist: look-ups only ask whether names exist, and find nothing
    // below it.
    const morvel::ObjectFile object = morvel::readObject(bytes, "/nonexistent-morvel-fuzz", syntax);
    std::size_t vertices = 0;
    for (const morvel::ObjectMesh& mesh : object.meshes) {
        vertices += mesh.vertices.size();
        if (mesh.texCoords.size() != mesh.vertices.size())
            __builtin_trap();
        for (const morvel::ObjectFace& face : mesh.faces) {
            if (face.indices.size() < 3 || face.normals.size() != face.indices.size())
                __builtin_trap();
            checkCorners(mesh, face);
        }
    }
    if (vertices > morvel::kMaxObjectVertices)
        __builtin_trap();
    checkProblems(object);
}
