// Arbitrary bytes as an X object. The reader never throws on content; whatever it keeps can be
// drawn: every face with a corner, every corner on a vertex of its own mesh, a normal for each corner, finite corners and
// normals, texture coordinates for every vertex; the object stays within its size limits.
// Redirects are followed into one small X file, so that path is fuzzed too.
#include "formats/x/xreader.h"
#include "fuzz_object.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

class OneFile final : public morvel::ReferencedFiles {
public:
    std::optional<std::string> find(std::string_view name) const override
    {
        if (name.size() >= 2 && name.substr(name.size() - 2) == ".x")
            return std::string(name);
        return std::nullopt;
    }
    std::string read(const std::string&) const override
    {
        return "xof 0303txt 0032\nMesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }\n";
    }
};

bool finite(const morvel::Point3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const morvel::ObjectFile object = morvel::readXObject(bytes, OneFile{});
    (void)morvel::looksLikeX(bytes.substr(0, 16));
    std::size_t vertices = 0;
    for (const morvel::ObjectMesh& mesh : object.meshes) {
        vertices += mesh.vertices.size();
        if (mesh.texCoords.size() != mesh.vertices.size())
            __builtin_trap();
        for (const morvel::Point3& p : mesh.vertices)
            if (!finite(p))
                __builtin_trap();
        for (const morvel::ObjectFace& face : mesh.faces) {
            if (face.indices.empty() || face.normals.size() != face.indices.size())
                __builtin_trap();
            for (int index : face.indices)
                if (index < 0 || static_cast<std::size_t>(index) >= mesh.vertices.size())
                    __builtin_trap();
            for (const morvel::Point3& n : face.normals)
                if (!finite(n))
                    __builtin_trap();
        }
    }
    if (vertices > morvel::kMaxObjectFaceCorners || object.meshes.size() > morvel::kMaxObjectMeshes)
        __builtin_trap();
    checkProblems(object);
    return 0;
}
