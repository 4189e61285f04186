#pragma once
// One animated object as it moves: its parts' function scripts evaluated against a train state,
// giving each part the state it shows and where it stands. The order is the simulator's: scale,
// then the rotations about their directions (X first, then Y, then Z, each by its function's
// angle in radians, damped where the file says so), then the translations along their
// directions, then the part's position. Texture shifts move the texture coordinates; a state
// function's result is rounded to the nearest state, and one outside the states shows nothing.

#include "animation/trainstate.h"
#include "core/point3.h"
#include "model/animatedmodel.h"

#include <memory>
#include <optional>
#include <vector>

namespace morvel {

// Where a part's vertices go: p' = rotation * (p scaled) + translation.
struct PartPose {
    int state = 0;  // the state shown, -1 none
    double rotation[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    Point3 scale{1, 1, 1};
    Point3 translation;
    double textureShift[2] = {0, 0};  // added to every texture coordinate (u, v)

    Point3 apply(const Point3& p) const;
};

class AnimatedInstance {
public:
    // At rest: every variable 0, the time at midnight.
    explicit AnimatedInstance(std::shared_ptr<const AnimatedObjectFile> file);

    // Moves on by elapsed seconds in the given state.
    void update(const TrainState& state, double elapsed);
    // Back to rest, as when first shown.
    void reset();

    const AnimatedObjectFile& file() const { return *file_; }
    const std::vector<PartPose>& poses() const { return poses_; }
    // Whether anything can move: a part has a function that reads anything at all.
    bool isAnimated() const { return animated_; }

private:
    struct Damped {
        RotationDamping damping;
        double angle = 0;
        double velocity = 0;
    };
    struct Part {
        std::optional<FunctionScript> state, translate[3], rotate[3], shift[2], scale[3];
        std::optional<Damped> damped[3];
        double sinceRefresh = 0;
        bool evaluated = false;
        // The last results, kept between refreshes.
        double translation[3] = {0, 0, 0};
        double angle[3] = {0, 0, 0};
        double shifted[2] = {0, 0};
        double scaleBy[3] = {1, 1, 1};
        int shown = 0;
    };

    void evaluate(std::size_t index, const TrainState& state, double elapsed);
    void pose(std::size_t index);

    std::shared_ptr<const AnimatedObjectFile> file_;
    std::vector<Part> parts_;
    std::vector<PartPose> poses_;
    bool animated_ = false;
};

}  // namespace morvel
