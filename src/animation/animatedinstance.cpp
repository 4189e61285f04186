/*
 * Turns an object file's function scripts and a train state into one pose per part. A reset copies
 * the scripts out of the shared file, evaluates them at rest and so leaves valid poses before the
 * first update. Each update then handles the parts in turn: evaluate() stores script results and
 * damped angles in the part, and pose() turns those stored values into a matrix, a translation and
 * a texture shift. Parts, poses and the file's parts share one index, so the three lists must keep
 * the same length and order.
 */
#include "animation/animatedinstance.h"

#include <algorithm>
#include <cmath>

namespace morvel {

namespace {

using Matrix = double[3][3];

void multiply(const Matrix a, const Matrix b, Matrix out)
{
    // The product is built in a local matrix because out may be one of the factors, as in pose();
    // writing straight to out would overwrite entries still to be read.
    Matrix r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
    std::copy(&r[0][0], &r[0][0] + 9, &out[0][0]);
}

// The rotation by angle about the direction (normalised here; a zero direction turns nothing).
void rotation(const Point3& direction, double angle, Matrix out)
{
    const double length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    Matrix identity = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    if (length == 0 || angle == 0) {
        std::copy(&identity[0][0], &identity[0][0] + 9, &out[0][0]);
        return;
    }
    const double x = direction.x / length, y = direction.y / length, z = direction.z / length;
    const double c = std::cos(angle), s = std::sin(angle), t = 1 - c;
    // Axis-angle matrix for column vectors. With direction (0, 0, 2) and a quarter turn, z = 1, c
    // = 0, s = 1 and t = 1, so (1, 0, 0) goes to (0, 1, 0).
    Matrix r = {{t * x * x + c, t * x * y - s * z, t * x * z + s * y},
                {t * x * y + s * z, t * y * y + c, t * y * z - s * x},
                {t * x * z - s * y, t * y * z + s * x, t * z * z + c}};
    std::copy(&r[0][0], &r[0][0] + 9, &out[0][0]);
}

std::optional<FunctionScript> copyOf(const std::optional<AnimatedFunction>& f)
{
    if (!f)
        return std::nullopt;
    return f->script;
}

// A missing or constant function cannot change a pose, so neither makes the object count as
// animated.
bool reads(const std::optional<FunctionScript>& f)
{
    return f && !f->isConstant();
}

// Runs a spring and damper towards the target for the elapsed time, in steps short enough to
// stay stable for any frequency a file gives.
void damp(double target, double elapsed, const RotationDamping& d, double& angle, double& velocity)
{
    // Zero elapsed time puts the angle on its target with no velocity, which is how reset() gives
    // damped rotations their starting point.
    if (d.naturalFrequency <= 0 || elapsed <= 0) {
        angle = target;
        velocity = 0;
        return;
    }
    const double w = d.naturalFrequency;
    // The step is 1/240 s up to a frequency of 24 and shrinks above it. At 100 it is 0.001 s, so
    // 0.0155 s elapsed becomes 16 equal steps.
    const double step = std::min(1.0 / 240, 0.1 / w);
    int steps = static_cast<int>(std::ceil(elapsed / step));
    steps = std::clamp(steps, 1, 100000);
    const double h = elapsed / steps;
    for (int i = 0; i < steps; ++i) {
        const double accel = -w * w * (angle - target) - 2 * d.dampingRatio * w * velocity;
        // The angle moves with the velocity just updated; using the old one would feed energy into
        // a lightly damped spring and make its swing grow.
        velocity += accel * h;
        angle += velocity * h;
    }
    // Angle and velocity carry over to the next call, so an infinity or NaN left here would spoil
    // every later step.
    if (!std::isfinite(angle) || !std::isfinite(velocity)) {
        angle = target;
        velocity = 0;
    }
}

}  // namespace

Point3 PartPose::apply(const Point3& p) const
{
    const double x = p.x * scale.x, y = p.y * scale.y, z = p.z * scale.z;
    return {rotation[0][0] * x + rotation[0][1] * y + rotation[0][2] * z + translation.x,
            rotation[1][0] * x + rotation[1][1] * y + rotation[1][2] * z + translation.y,
            rotation[2][0] * x + rotation[2][1] * y + rotation[2][2] * z + translation.z};
}

// The file must not be null, since reset() reads its parts at once.
AnimatedInstance::AnimatedInstance(std::shared_ptr<const AnimatedObjectFile> file) : file_(std::move(file))
{
    reset();
}

void AnimatedInstance::reset()
{
    parts_.clear();
    poses_.assign(file_->parts.size(), PartPose{});
    animated_ = false;
    for (const AnimatedPart& p : file_->parts) {
        Part part;
        part.state = copyOf(p.stateFunction);
        part.translate[0] = copyOf(p.translateX);
        part.translate[1] = copyOf(p.translateY);
        part.translate[2] = copyOf(p.translateZ);
        part.rotate[0] = copyOf(p.rotateX);
        part.rotate[1] = copyOf(p.rotateY);
        part.rotate[2] = copyOf(p.rotateZ);
        part.shift[0] = copyOf(p.textureShiftX);
        part.shift[1] = copyOf(p.textureShiftY);
        part.scale[0] = copyOf(p.scaleX);
        part.scale[1] = copyOf(p.scaleY);
        part.scale[2] = copyOf(p.scaleZ);
        const std::optional<RotationDamping>* dampings[3] = {&p.rotateXDamping, &p.rotateYDamping, &p.rotateZDamping};
        for (int i = 0; i < 3; ++i) {
            if (*dampings[i])
                part.damped[i] = Damped{**dampings[i], 0, 0};
        }
        for (const auto* f : {&part.state, &part.translate[0], &part.translate[1], &part.translate[2], &part.rotate[0],
                              &part.rotate[1], &part.rotate[2], &part.shift[0], &part.shift[1], &part.scale[0],
                              &part.scale[1], &part.scale[2]})
            animated_ = animated_ || reads(*f);
        parts_.push_back(std::move(part));
    }
    // Evaluated stays false until a part's first evaluation, so this pass runs the scripts
    // whatever the refresh rate, even with no time elapsed.
    const TrainState rest;
    for (std::size_t i = 0; i < parts_.size(); ++i) {
        evaluate(i, rest, 0);
        pose(i);
    }
}

// A negative elapsed time counts as zero.
void AnimatedInstance::update(const TrainState& state, double elapsed)
{
    for (std::size_t i = 0; i < parts_.size(); ++i) {
        evaluate(i, state, std::max(0.0, elapsed));
        pose(i);
    }
}

void AnimatedInstance::evaluate(std::size_t index, const TrainState& state, double elapsed)
{
    Part& part = parts_[index];
    const AnimatedPart& source = file_->parts[index];
    part.sinceRefresh += elapsed;
    // A refresh rate holds the results until that much time has passed; delta is then all of it.
    if (part.evaluated && part.sinceRefresh < source.refreshRate) {
        // Damping goes on towards the held angle, so a damped rotation stays smooth between
        // refreshes.
        for (int i = 0; i < 3; ++i)
            if (part.damped[i])
                damp(part.angle[i], elapsed, part.damped[i]->damping, part.damped[i]->angle, part.damped[i]->velocity);
        return;
    }
    // With a refresh rate of 0.5 and updates of 0.2 s, two updates hold and the third evaluates
    // with a delta of about 0.6. The excess over 0.5 is not carried over.
    const double delta = part.sinceRefresh;
    part.sinceRefresh = 0;
    part.evaluated = true;
    TrainStateInputs inputs(state);
    // The state comes first because the functions below are passed the newly shown state.
    if (part.state) {
        const double s = part.state->evaluate(inputs, delta, part.shown);
        const double rounded = std::nearbyint(s);
        // The range is tested before the cast, as converting an out-of-range double to int is
        // undefined; NaN fails the test too. With three states, 2.4 shows state 2 and 2.6 shows
        // none.
        part.shown = rounded >= 0 && rounded < static_cast<double>(source.states.size()) ? static_cast<int>(rounded) : -1;
    } else {
        part.shown = source.states.empty() ? -1 : 0;
    }
    for (int i = 0; i < 3; ++i) {
        if (part.translate[i])
            part.translation[i] = part.translate[i]->evaluate(inputs, delta, part.shown);
        if (part.rotate[i])
            part.angle[i] = part.rotate[i]->evaluate(inputs, delta, part.shown);
        if (part.scale[i])
            part.scaleBy[i] = part.scale[i]->evaluate(inputs, delta, part.shown);
        // Uses elapsed, not delta: the held updates have already damped their own share of the
        // time.
        if (part.damped[i])
            damp(part.angle[i], elapsed, part.damped[i]->damping, part.damped[i]->angle, part.damped[i]->velocity);
    }
    for (int i = 0; i < 2; ++i) {
        if (part.shift[i])
            part.shifted[i] = part.shift[i]->evaluate(inputs, delta, part.shown);
    }
}

void AnimatedInstance::pose(std::size_t index)
{
    const Part& part = parts_[index];
    const AnimatedPart& source = file_->parts[index];
    PartPose& pose = poses_[index];
    pose.state = part.shown;
    pose.scale = {part.scaleBy[0], part.scaleBy[1], part.scaleBy[2]};
    const Point3 axes[3] = {source.rotateXDirection, source.rotateYDirection, source.rotateZDirection};
    Matrix total = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int i = 0; i < 3; ++i) {
        const double angle = part.damped[i] ? part.damped[i]->angle : part.angle[i];
        Matrix r;
        rotation(axes[i], angle, r);
        multiply(r, total, total);  // X first, then Y, then Z
    }
    std::copy(&total[0][0], &total[0][0] + 9, &pose.rotation[0][0]);
    // Unlike the rotation axes, these directions are not normalised, so their length scales the
    // movement: a result of 1.5 along (0, 2, 0) moves the part by 3.
    const Point3 directions[3] = {source.translateXDirection, source.translateYDirection, source.translateZDirection};
    Point3 t = source.position;
    for (int i = 0; i < 3; ++i) {
        t.x += part.translation[i] * directions[i].x;
        t.y += part.translation[i] * directions[i].y;
        t.z += part.translation[i] * directions[i].z;
    }
    pose.translation = t;
    // Only the fraction of a texture shift counts.
    const double sx = part.shifted[0] - std::floor(part.shifted[0]);
    // Rounding down keeps the fraction non-negative: a shift of -0.25 becomes 0.75.
    const double sy = part.shifted[1] - std::floor(part.shifted[1]);
    pose.textureShift[0] = sx * source.textureShiftXDirection[0] + sy * source.textureShiftYDirection[0];
    pose.textureShift[1] = sx * source.textureShiftXDirection[1] + sy * source.textureShiftYDirection[1];
}

}  // namespace morvel
