#pragma once
// An animated object (.animated): parts that are each one object or a choice between several
// (its states), placed, turned, moved and re-textured by function scripts as the train and the
// route change. Plain C++: no Qt.

#include "core/point3.h"
#include "functionscript/functionscript.h"
#include "model/objectmodel.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace morvel {

struct AnimatedObjectFile;

// A function of a part, with the line of its key.
struct AnimatedFunction {
    FunctionScript script;
    int line = 0;
};

// How a rotation follows its function: a spring of this natural frequency (radians per second)
// and damping ratio, as the simulator damps it.
struct RotationDamping {
    double naturalFrequency = 0;
    double dampingRatio = 0;
};

struct AnimatedState {
    std::string fileName;  // as written
    std::string path;      // found on disk; empty for an empty state or a file not found
    std::shared_ptr<const ObjectFile> object;  // null: the state shows nothing
};

// One [Object] section, or one object of an [Include] section (a single state, no functions).
struct AnimatedPart {
    int line = 0;
    Point3 position;
    std::vector<AnimatedState> states;
    std::optional<AnimatedFunction> stateFunction;
    std::optional<AnimatedFunction> translateX, translateY, translateZ;
    std::optional<AnimatedFunction> rotateX, rotateY, rotateZ;
    std::optional<AnimatedFunction> textureShiftX, textureShiftY;
    std::optional<AnimatedFunction> scaleX, scaleY, scaleZ;
    std::optional<AnimatedFunction> trackFollower;
    Point3 translateXDirection{1, 0, 0}, translateYDirection{0, 1, 0}, translateZDirection{0, 0, 1};
    Point3 rotateXDirection{1, 0, 0}, rotateYDirection{0, 1, 0}, rotateZDirection{0, 0, 1};
    double textureShiftXDirection[2] = {1, 0};
    double textureShiftYDirection[2] = {0, 1};
    std::optional<RotationDamping> rotateXDamping, rotateYDamping, rotateZDamping;
    double refreshRate = 0;      // seconds between evaluations; 0 every frame
    bool showsTimetable = false;  // TextureOverride = Timetable
};

struct AnimatedObjectFile {
    std::vector<AnimatedPart> parts;
    std::vector<ObjectProblem> problems;  // of the .animated file itself, in line order

    // Faces over every state of every part, included objects too.
    std::size_t faceCount() const;
    std::size_t stateCount() const;
};

// What loading a file that an animated object names gave: a plain object, an animated one (an
// [Include] may name one), or nothing and why.
struct LoadedObject {
    std::shared_ptr<const ObjectFile> object;
    std::shared_ptr<const AnimatedObjectFile> animated;
    std::string error;
};

// How the animated reader loads the objects it names, through whichever format reads each; the
// caller decides where names resolve, keeps each file read once and stops include cycles.
class ObjectLoader {
public:
    virtual ~ObjectLoader() = default;
    // The path that a name written in the file stands for, or nothing when no file matches.
    virtual std::optional<std::string> find(std::string_view name) const = 0;
    virtual LoadedObject load(const std::string& path) = 0;
};

}  // namespace morvel
