// Arbitrary bytes as a B3D object. The reader never throws on content: everything it cannot
// take becomes a listed problem, and every face it keeps points at vertices its mesh has.
#include "core/b3dreader.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // A folder that does not exist, so texture look-ups never touch real files.
    const morvel::B3dObject object = morvel::readB3d(text, "/nonexistent-morvel-fuzz");
    for (const morvel::B3dMesh& mesh : object.meshes) {
        if (mesh.texCoords.size() > mesh.vertices.size())
            __builtin_trap();
        for (const morvel::B3dFace& face : mesh.faces)
            for (int index : face.indices)
                if (index < 0 || static_cast<std::size_t>(index) >= mesh.vertices.size())
                    __builtin_trap();
    }
    return 0;
}
