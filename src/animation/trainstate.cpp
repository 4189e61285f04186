/*
 * Answers a function script's variable look-ups from the train state. Plain reads map a variable
 * to a field or a value derived from it, and indexed reads first settle which plugin entry or car
 * is meant, then fall back on the plain read. Variables without a case of their own read as 0.
 */
#include "animation/trainstate.h"

#include <cmath>

namespace morvel {

double TrainStateInputs::read(FunctionVariable v) const
{
    const TrainState& s = state_;
    // The second fmod brings times before midnight into the day: -3600 becomes 82800, hour 23, and
    // 90000 becomes 3600, hour 1. Time itself is returned unwrapped.
    const double seconds = std::fmod(std::fmod(s.time, 86400.0) + 86400.0, 86400.0);
    switch (v) {
    case FunctionVariable::Time: return s.time;
    case FunctionVariable::Hour: return std::floor(seconds / 3600);
    case FunctionVariable::Minute: return std::floor(std::fmod(seconds, 3600) / 60);
    case FunctionVariable::Second: return std::fmod(seconds, 60);
    case FunctionVariable::CameraDistance: return s.cameraDistance;
    case FunctionVariable::Cars: return s.cars;
    case FunctionVariable::CarNumber: return s.carNumber;
    case FunctionVariable::Speed:
    case FunctionVariable::Speedometer: return s.speed;
    case FunctionVariable::Acceleration: return s.acceleration;
    case FunctionVariable::TrackDistance: return s.trackDistance;
    case FunctionVariable::Doors: return std::max(s.leftDoors, s.rightDoors);
    case FunctionVariable::LeftDoors: return s.leftDoors;
    case FunctionVariable::RightDoors: return s.rightDoors;
    case FunctionVariable::LeftDoorsTarget: return s.leftDoorsTarget ? 1 : 0;
    case FunctionVariable::RightDoorsTarget: return s.rightDoorsTarget ? 1 : 0;
    case FunctionVariable::ReverserNotch: return s.reverser;
    case FunctionVariable::PowerNotch: return s.powerNotch;
    case FunctionVariable::PowerNotches: return s.powerNotches;
    case FunctionVariable::BrakeNotch: return s.brakeNotch;
    case FunctionVariable::BrakeNotches: return s.brakeNotches;
    // The emergency brake counts as one notch beyond the last, so with 7 notches it reads 8,
    // matching the count returned for BrakeNotchesLinear.
    case FunctionVariable::BrakeNotchLinear: return s.emergencyBrake ? s.brakeNotches + 1 : s.brakeNotch;
    case FunctionVariable::BrakeNotchesLinear: return s.brakeNotches + 1;
    case FunctionVariable::EmergencyBrake: return s.emergencyBrake ? 1 : 0;
    case FunctionVariable::Section: return s.section;
    default: return 0;
    }
}

double TrainStateInputs::readIndexed(FunctionVariable v, double index) const
{
    const TrainState& s = state_;
    if (v == FunctionVariable::PluginState) {
        // Looked up with find, so an index that was never set reads as 0 and adds no entry.
        const auto it = s.pluginState.find(static_cast<int>(std::lround(index)));
        return it == s.pluginState.end() ? 0 : it->second;
    }
    // A car index from the front (0, 1, ...) or from the rear (-1, -2, ...); the panel's
    // state is the same for every car that exists.
    const long car = std::lround(index);
    // With 3 cars the valid indices run from -3 to 2.
    const bool exists = car >= -s.cars && car < s.cars;
    // A door value of -1 tells a car that does not exist from one with closed doors, which reads
    // 0.
    if (!exists)
        return v == FunctionVariable::LeftDoors || v == FunctionVariable::RightDoors ? -1 : 0;
    return read(v);
}

}  // namespace morvel
