#include "model/objectmodel.h"

namespace morvel {

std::size_t ObjectFile::faceCount() const
{
    std::size_t count = 0;
    for (const auto& mesh : meshes)
        count += mesh.faces.size();
    return count;
}

}  // namespace morvel
