#pragma once
// Animated objects and whole trains in the viewer's scene. Every state object's faces are built
// into the scene once, each tagged with its instance, part and state and keeping where it rests;
// moving them on rewrites only those faces' world corners from their rest corners by the part's
// pose, and hides the faces of the states not shown.
//
// A train is read from its folder: train.dat's cars, each with its exterior object from
// train.xml where that holds cars, else from extensions.cfg, laid out one behind the other from
// the front car at z = 0, each car's object at its centre (turned round when reversed), its
// bogies at its axles and the couplers' objects midway between the cars' ends.

#include "animation/animatedinstance.h"
#include "animation/trainstate.h"
#include "viewer/scene.h"

#include <QString>

#include <memory>
#include <vector>

namespace morvel {

// Whether the viewer reads the file as an animated object or a train rather than a plain
// object: a ".animated" file, a train.dat, extensions.cfg or train.xml, or a folder holding a
// train.dat.
bool isAnimatedOrTrain(const QString& path);

// Step one of reading such a file for the window (as startScene): the merged faces of every
// state of every object, posed at rest. Fails (morvel::Error) when the file, or a train's
// train.dat, cannot be read.
PendingScene startAnimatedScene(const QString& path, PictureCache& cache, const PictureBudget& budget = {});

// The animated faces of scene placed by the instances' poses (hidden where their state is not
// the one shown), their normals, centres and texture coordinates with them.
void poseAnimatedFaces(Scene& scene, const std::vector<AnimatedInstance>& instances);

// The instances of a scene in motion: each update moves every instance on and rewrites the
// animated faces. Starts at rest.
class SceneAnimator {
public:
    explicit SceneAnimator(std::shared_ptr<Scene> scene);

    // Moves every instance on by elapsed seconds in state, each reading it as its own car.
    void update(TrainState state, double elapsed);
    // Every instance back to rest, then placed as state says.
    void reset(const TrainState& state);

    const std::shared_ptr<Scene>& scene() const { return scene_; }
    const std::vector<AnimatedInstance>& instances() const { return instances_; }

private:
    std::shared_ptr<Scene> scene_;
    std::vector<AnimatedInstance> instances_;
};

}  // namespace morvel
