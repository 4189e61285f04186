/*
 * Joins several loaded scenes into one. mergeScenes walks them in order and passes each to append,
 * which copies its lists onto the end of the combined scene and shifts the indices that point into
 * them, while the bounds grow alongside. The source scenes are only read.
 */
#include "viewer/scenemerge.h"

#include <algorithm>

namespace morvel {

namespace {

QVector3D lowest(const QVector3D& a, const QVector3D& b)
{
    return {std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::min(a.z(), b.z())};
}

QVector3D highest(const QVector3D& a, const QVector3D& b)
{
    return {std::max(a.x(), b.x()), std::max(a.y(), b.y()), std::max(a.z(), b.z())};
}

void append(Scene& all, const Scene& scene, const QString& name)
{
    // Taken before anything is added: with 5 textures already there, this scene's texture 2
    // becomes 7.
    const int textureOffset = int(all.textures.size());
    const std::size_t faceOffset = all.faces.size();
    const int instanceOffset = int(all.instances.size());
    all.instances.insert(all.instances.end(), scene.instances.begin(), scene.instances.end());
    for (AnimatedSceneFace animated : scene.animatedFaces) {
        animated.face += faceOffset;
        animated.instance += instanceOffset;
        all.animatedFaces.push_back(std::move(animated));
    }
    all.cars.insert(all.cars.end(), scene.cars.begin(), scene.cars.end());
    for (SceneFace face : scene.faces) {
        // -1 has to stay -1; shifted, it would point at another scene's picture.
        face.texture = face.texture >= 0 ? face.texture + textureOffset : -1;
        face.nightTexture = face.nightTexture >= 0 ? face.nightTexture + textureOffset : -1;
        all.faces.push_back(std::move(face));
    }
    all.textures.insert(all.textures.end(), scene.textures.begin(), scene.textures.end());
    // A scene may hold fewer levels than pictures: each file's levels start at its first picture.
    all.levels.resize(std::size_t(textureOffset));
    all.levels.insert(all.levels.end(), scene.levels.begin(), scene.levels.end());
    // Pads with null, so that levels and textures share one index: 3 pictures with 1 level gain
    // two empty entries.
    all.levels.resize(all.textures.size());
    all.texturePaths.insert(all.texturePaths.end(), scene.texturePaths.begin(), scene.texturePaths.end());
    all.meshes += scene.meshes;
    for (const ObjectProblem& problem : scene.problems)
        all.namedProblems.push_back({name, problem});
    all.namedProblems.insert(all.namedProblems.end(), scene.namedProblems.begin(), scene.namedProblems.end());
}

}  // namespace

std::shared_ptr<const Scene> mergeScenes(const std::vector<NamedScene>& scenes)
{
    // A single scene is shared, not copied, so its problems stay in problems without a file name.
    if (scenes.size() == 1)
        return scenes.front().scene;
    if (std::none_of(scenes.begin(), scenes.end(), [](const NamedScene& s) { return s.scene != nullptr; }))
        return nullptr;
    auto all = std::make_shared<Scene>();
    bool bounded = false;
    for (const NamedScene& named : scenes) {
        if (!named.scene)
            continue;
        const Scene& scene = *named.scene;
        append(*all, scene, named.name);
        if (scene.faces.empty())
            continue;
        // The first box is taken whole: compared with the initial zeros, x from 10 to 20 would
        // become 0 to 20.
        all->boundsMin = bounded ? lowest(all->boundsMin, scene.boundsMin) : scene.boundsMin;
        all->boundsMax = bounded ? highest(all->boundsMax, scene.boundsMax) : scene.boundsMax;
        bounded = true;
    }
    return all;
}

}  // namespace morvel
