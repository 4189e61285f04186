#pragma once
// The state of the train and the route that animated objects read through their function
// scripts, as the viewer's panel sets it: everything starts at rest (0), the time at midnight.

#include "functionscript/functionscript.h"

#include <map>

namespace morvel {

struct TrainState {
    double time = 0;            // seconds since midnight
    double speed = 0;           // m/s, positive forward
    double acceleration = 0;    // m/s²
    double leftDoors = 0;       // 0 closed .. 1 open
    double rightDoors = 0;
    bool leftDoorsTarget = false;   // the doors are opening (or open)
    bool rightDoorsTarget = false;
    int reverser = 0;           // -1 backward, 0 neutral, 1 forward
    int powerNotch = 0;
    int powerNotches = 4;
    int brakeNotch = 0;
    int brakeNotches = 7;
    bool emergencyBrake = false;
    double section = 0;         // the signal aspect shown
    double trackDistance = 0;   // metres from the object to the train
    int cars = 1;
    int carNumber = 0;          // the car that the object belongs to, 0 the front one
    std::map<int, double> pluginState;
    double cameraDistance = 0;
};

// A train state seen from one car, as the function scripts read it.
class TrainStateInputs : public FunctionInputs {
public:
    explicit TrainStateInputs(const TrainState& state) : state_(state) {}
    double read(FunctionVariable variable) const override;
    double readIndexed(FunctionVariable variable, double index) const override;

private:
    const TrainState& state_;
};

}  // namespace morvel
