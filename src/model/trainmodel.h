#pragma once
// A train as its files describe it: the cars of train.dat with their lengths, and what
// extensions.cfg adds (each car's exterior object, bogies, couplers), laid out one car after
// another as the simulator lays them out. Plain C++: no Qt.

#include "model/objectmodel.h"

#include <string>
#include <vector>

namespace morvel {

// A file a train names (a car's, a bogie's or a coupler's object), with the line that names it.
struct TrainObjectReference {
    std::string name;  // as written; empty when none is given
    std::string path;  // found on disk; empty when not found
    int line = 0;
};

struct TrainCar {
    double length = 20;
    bool motorCar = false;
    double frontAxle = 8;   // from the car's centre, forward positive
    double rearAxle = -8;
    bool reversed = false;  // the object is turned round (x and z negated)
    double centre = 0;      // z of the car's centre: the front car's is 0, the others lie behind
    TrainObjectReference object;
    // Each car's bogies: the front one at the front axle, the rear one at the rear axle.
    TrainObjectReference frontBogie, rearBogie;
    bool frontBogieReversed = false, rearBogieReversed = false;
};

struct TrainCoupler {
    double minimum = 0.27;  // distance between the cars, metres
    double maximum = 0.33;
    TrainObjectReference object;
};

struct TrainFile {
    std::vector<TrainCar> cars;
    std::vector<TrainCoupler> couplers;  // between car i and i + 1
    int driverCar = 0;
    std::vector<ObjectProblem> trainDatProblems;
    std::vector<ObjectProblem> extensionsProblems;
    std::vector<ObjectProblem> trainXmlProblems;
};

}  // namespace morvel
