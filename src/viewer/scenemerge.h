#pragma once
// Several files shown together as one scene: their faces, pictures and moving parts side by side,
// each file's indices moved past the files before it, and each file's problems kept under its name.

#include "viewer/scene.h"

#include <QString>

#include <memory>
#include <vector>

namespace morvel {

// One file's scene, with the name its problems are listed under.
struct NamedScene {
    QString name;
    std::shared_ptr<const Scene> scene;  // null when the file has nothing to show (unreadable, still being read)
};

// The one scene the view draws for these files, in their order; null when none has a scene. A
// single file's scene is that scene itself, its problems as they are. Of several, the faces,
// pictures, animated objects and cars follow one another; the problems of each file, its own and
// those of the files it names, are named problems under its name, file by file; the bounds hold
// the files with faces. What is watched on disk stays with each file and is not merged.
std::shared_ptr<const Scene> mergeScenes(const std::vector<NamedScene>& scenes);

}  // namespace morvel
