// Arbitrary bytes as an OBJ object and its material library: the bytes after the first "\n~~\n"
// are every ".mtl" file the object names, and every ".png" it names exists. The reader never
// throws on content; whatever it keeps can be drawn: corners on vertices of their own mesh at a
// finite, bounded distance, a normal each, finite texture coordinates, the object within its
// limits, problems in line order. (A face may have fewer than three corners, as the simulator
// keeps such faces; they draw nothing.)
#include "core/error.h"
#include "formats/obj/objreader.h"
#include "fuzz_object.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

bool endsWithIgnoringCase(std::string_view name, std::string_view end)
{
    if (name.size() < end.size())
        return false;
    for (std::size_t i = 0; i < end.size(); ++i) {
        char c = name[name.size() - end.size() + i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != end[i])
            return false;
    }
    return true;
}

class FuzzFiles : public morvel::ReferencedFiles {
public:
    explicit FuzzFiles(std::string_view library) : library_(library) {}
    std::optional<std::string> find(std::string_view name) const override
    {
        if (endsWithIgnoringCase(name, ".mtl"))
            return "library";
        if (endsWithIgnoringCase(name, ".png"))
            return "picture";
        return std::nullopt;
    }
    std::string read(const std::string& path) const override
    {
        if (path != "library")
            throw morvel::Error("File not found");
        return std::string(library_);
    }

private:
    std::string_view library_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto cut = bytes.find("\n~~\n");
    const FuzzFiles files(cut == std::string_view::npos ? std::string_view{} : bytes.substr(cut + 4));
    const morvel::ObjectFile object = morvel::readObjObject(bytes.substr(0, cut), files);
    std::size_t vertices = 0;
    for (const morvel::ObjectMesh& mesh : object.meshes) {
        vertices += mesh.vertices.size();
        if (mesh.texCoords.size() != mesh.vertices.size())
            __builtin_trap();
        for (const auto& coord : mesh.texCoords)
            if (coord && (!std::isfinite(coord->u) || !std::isfinite(coord->v)))
                __builtin_trap();
        for (const morvel::ObjectFace& face : mesh.faces) {
            if (face.normals.size() != face.indices.size())
                __builtin_trap();
            checkCorners(mesh, face);
        }
    }
    if (vertices > morvel::kMaxObjectVertices || object.meshes.size() > morvel::kMaxObjectMeshes)
        __builtin_trap();
    checkProblems(object);
    return 0;
}
