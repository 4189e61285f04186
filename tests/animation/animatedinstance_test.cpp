/*
 * Checks how the functions of an animated part become a pose: which state shows, where a point
 * lands and how far the texture shifts. The instance tests compile function texts with f, wrap a
 * single part with onePart and read poses()[0]. Construction already evaluates the functions once
 * with the train at rest, so a pose can be read before the first update; later poses come from
 * update, given a TrainState and the seconds passed. The last test reads TrainStateInputs
 * directly, without an instance.
 */
#include "animation/animatedinstance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace morvel {
namespace {

AnimatedFunction f(const char* text)
{
    return {FunctionScript::compile(text, FunctionNotation::Infix), 1};
}

std::shared_ptr<AnimatedObjectFile> onePart(AnimatedPart part, int states = 1)
{
    auto file = std::make_shared<AnimatedObjectFile>();
    // The states stay default-constructed; the tests need only their number, which limits what a
    // state function can select.
    part.states.resize(static_cast<std::size_t>(states));
    file->parts.push_back(std::move(part));
    return file;
}

void expectPoint(const Point3& p, double x, double y, double z)
{
    EXPECT_NEAR(p.x, x, 1e-9);
    EXPECT_NEAR(p.y, y, 1e-9);
    EXPECT_NEAR(p.z, z, 1e-9);
}

TEST(AnimatedInstance, AtRestEveryVariableIsZero)
{
    AnimatedPart part;
    part.stateFunction = f("if[speed > 0, 1, 0]");
    part.translateX = f("leftDoors * 0.6");
    part.position = {1, 2, 3};
    AnimatedInstance instance(onePart(part, 2));
    EXPECT_TRUE(instance.isAnimated());
    EXPECT_EQ(instance.poses()[0].state, 0);
    expectPoint(instance.poses()[0].apply({0, 0, 0}), 1, 2, 3);

    TrainState moving;
    moving.speed = 10;
    moving.leftDoors = 1;
    instance.update(moving, 0.1);
    EXPECT_EQ(instance.poses()[0].state, 1);
    // The door value 1 times 0.6 is added to the position: 1 + 0.6 = 1.6.
    expectPoint(instance.poses()[0].apply({0, 0, 0}), 1.6, 2, 3);
    instance.reset();
    EXPECT_EQ(instance.poses()[0].state, 0);
}

TEST(AnimatedInstance, AStateOutsideTheStatesShowsNothing)
{
    AnimatedPart part;
    part.stateFunction = f("section / 2");
    AnimatedInstance instance(onePart(part, 3));
    // Three states allow the indices 0 to 2. Section 5 gives 2.5, which rounds to 2 and still
    // shows; 6 gives 3 and -2 gives -1, both out of range, so the pose holds -1.
    const struct {
        double section;
        int shown;
    } cases[] = {{0, 0}, {2, 1}, {3, 2}, {4, 2}, {5, 2}, {6, -1}, {-2, -1}, {1, 0}};  // halves round to even
    for (const auto& c : cases) {
        TrainState s;
        s.section = c.section;
        instance.update(s, 0.1);
        EXPECT_EQ(instance.poses()[0].state, c.shown) << c.section;
    }
}

TEST(AnimatedInstance, RotationsTurnInOrderAboutTheirDirectionsThenMoveAndPlace)
{
    AnimatedPart part;
    part.rotateX = f("pi / 2");
    part.rotateY = f("pi / 2");
    part.translateZ = f("2");
    // The direction's length counts: if it were normalised, the point would end at z = 2 instead
    // of 1.
    part.translateZDirection = {0, 0, 0.5};
    part.position = {0, 1, 0};
    const AnimatedInstance instance(onePart(part));
    // (0, 1, 0) turned a quarter about x gives (0, 0, 1), then a quarter about y gives (1, 0, 0);
    // moved 2 * 0.5 along z and up 1.
    expectPoint(instance.poses()[0].apply({0, 1, 0}), 1, 1, 1);
    // Constant functions do not make a part animated, yet construction has applied them.
    EXPECT_FALSE(instance.isAnimated());
}

TEST(AnimatedInstance, AWheelTurnsWithTheDistanceRun)
{
    AnimatedPart part;
    // value is the function's own last result, so the angle adds up over the updates: each adds
    // 0.1 * (pi / 4) / 0.5 = pi / 20, and ten make pi / 2. Construction adds nothing, as the speed
    // is then 0.
    part.rotateX = f("value + delta * speed / 0.5");
    AnimatedInstance instance(onePart(part));
    TrainState s;
    s.speed = std::numbers::pi / 4;  // a quarter turn of a 0.5 m wheel per second... in radians: pi/2
    for (int i = 0; i < 10; ++i)
        instance.update(s, 0.1);
    const Point3 p = instance.poses()[0].apply({0, 0, 1});
    EXPECT_NEAR(p.y, -1, 1e-9);  // a quarter turn about x takes +z to -y
    EXPECT_NEAR(p.z, 0, 1e-9);
}

TEST(AnimatedInstance, TextureShiftsKeepOnlyTheirFraction)
{
    AnimatedPart part;
    part.textureShiftX = f("time * 0.25");
    part.textureShiftY = f("1.5");
    AnimatedInstance instance(onePart(part));
    TrainState s;
    s.time = 5;  // 1.25 -> 0.25
    instance.update(s, 1);
    EXPECT_NEAR(instance.poses()[0].textureShift[0], 0.25, 1e-12);
    EXPECT_NEAR(instance.poses()[0].textureShift[1], 0.5, 1e-12);
}

TEST(AnimatedInstance, ARefreshRateHoldsTheResultUntilItsTimeHasPassed)
{
    AnimatedPart part;
    // The result flips between 1 and 0 at each evaluation, so the state shows whether one took
    // place. Construction gives 1; after 0.4 and 0.8 seconds it is held, and at 1.2 the rate of 1
    // has passed and it becomes 0.
    part.stateFunction = f("mod[value + 1, 2]");
    part.refreshRate = 1;
    AnimatedInstance instance(onePart(part, 2));
    const TrainState s;
    EXPECT_EQ(instance.poses()[0].state, 1);
    instance.update(s, 0.4);
    instance.update(s, 0.4);
    EXPECT_EQ(instance.poses()[0].state, 1);
    instance.update(s, 0.4);
    EXPECT_EQ(instance.poses()[0].state, 0);
}

TEST(AnimatedInstance, ADampedRotationSwingsTowardsItsTarget)
{
    AnimatedPart part;
    part.rotateZ = f("if[speed > 0, 1, 0]");
    part.rotateZDamping = RotationDamping{4, 0.3};
    AnimatedInstance instance(onePart(part));
    TrainState s;
    s.speed = 1;
    // Turning (1, 0, 0) about z by an angle gives its cosine and sine, so atan2 reads the angle
    // back, unambiguous only between -pi and pi.
    const auto angle = [&] {
        const Point3 p = instance.poses()[0].apply({1, 0, 0});
        return std::atan2(p.y, p.x);
    };
    instance.update(s, 0.05);
    EXPECT_GT(angle(), 0);
    EXPECT_LT(angle(), 0.5);
    double highest = 0;
    for (int i = 0; i < 100; ++i) {
        instance.update(s, 0.05);
        highest = std::max(highest, angle());
    }
    EXPECT_GT(highest, 1.1);  // under-damped: it overshoots
    EXPECT_NEAR(angle(), 1, 0.05);
}

TEST(TrainStateInputs, CarIndicesOutsideTheTrainReadAsAbsent)
{
    TrainState s;
    s.cars = 3;
    s.leftDoors = 0.5;
    s.pluginState[271] = 4;
    s.time = 3 * 3600 + 25 * 60 + 7;
    const TrainStateInputs inputs(s);
    EXPECT_DOUBLE_EQ(inputs.readIndexed(FunctionVariable::LeftDoors, 2), 0.5);
    // With three cars, 0 to 2 and also -3 reach a car, while 3 is past the end and gives -1, which
    // differs from any door value set here.
    EXPECT_DOUBLE_EQ(inputs.readIndexed(FunctionVariable::LeftDoors, -3), 0.5);
    EXPECT_DOUBLE_EQ(inputs.readIndexed(FunctionVariable::LeftDoors, 3), -1);
    EXPECT_DOUBLE_EQ(inputs.readIndexed(FunctionVariable::PluginState, 271), 4);
    // A plugin index is no car index: an entry that was not set reads 0, not -1.
    EXPECT_DOUBLE_EQ(inputs.readIndexed(FunctionVariable::PluginState, 5), 0);
    EXPECT_DOUBLE_EQ(inputs.read(FunctionVariable::Hour), 3);
    EXPECT_DOUBLE_EQ(inputs.read(FunctionVariable::Minute), 25);
    EXPECT_DOUBLE_EQ(inputs.read(FunctionVariable::Second), 7);
}

}  // namespace
}  // namespace morvel
