#include "model/objectmodel.h"

#include "model/animatedmodel.h"

namespace morvel {

std::size_t ObjectFile::faceCount() const
{
    std::size_t count = 0;
    for (const auto& mesh : meshes)
        count += mesh.faces.size();
    return count;
}

std::size_t AnimatedObjectFile::faceCount() const
{
    std::size_t count = 0;
    for (const AnimatedPart& part : parts)
        for (const AnimatedState& state : part.states)
            count += state.object ? state.object->faceCount() : 0;
    return count;
}

std::size_t AnimatedObjectFile::stateCount() const
{
    std::size_t count = 0;
    for (const AnimatedPart& part : parts)
        count += part.states.size();
    return count;
}

}  // namespace morvel
