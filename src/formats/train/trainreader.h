#pragma once
// Reading a train's train.dat (its #CAR and #CAB sections: how many motor and trailer cars, how
// long, which one the driver sits in) and its extensions.cfg (each car's exterior object, length,
// axles and whether it is reversed; the bogies' and couplers' objects), as the simulator reads
// them, with each problem at its line (from 1).
//
// train.dat: the first line names the format ("BVE1200000" ... "BVE2000000", "OPENBVE");
// "#SECTION" opens a section whose lines are its entries in order (an empty line is an entry
// that keeps its default); ";" starts a comment; numbers are read loosely.
//   #CAR  motor car mass, motor cars, trailer car mass, trailer cars, length of a car (20),
//         front car is a motor car (0/1), width, height, centre of mass, frontal areas
//   #CAB  driver's x, y, z (mm), driver car
// extensions.cfg: "[CarN]" Object, Length, Axles = rear, front, Reversed, VisibleFromInterior,
// LoadingSway; "[BogieN]" (2N the front bogie of car N, 2N + 1 its rear one, as the simulator draws them) Object, Axles,
// Reversed; "[CouplerN]" Distances = minimum, maximum, Object; "[Exterior]" N = object.
// Cars are laid out from the front: each behind the one before at the mean of its coupler's
// distances.

#include "model/referencedfiles.h"
#include "model/trainmodel.h"

#include <string_view>

namespace morvel {

TrainFile readTrainDat(std::string_view bytes);

// Adds what extensions.cfg says to a train read from its train.dat; names are found through the
// files seam, relative to the train's folder.
void readExtensionsCfg(std::string_view bytes, const ReferencedFiles& files, TrainFile& train);

// Adds what train.xml says (<openBVE><Train> with <DriverCar>, and <Car> and <Coupler> elements
// in train order: Length, FrontAxle, RearAxle, Object, Reversed, MotorCar, FrontBogie and
// RearBogie with their Object and Reversed; Minimum, Maximum and Object; a <Car> whose text names
// another file takes that file's <openBVE><Car>). Whether it held cars: the simulator then reads
// it instead of extensions.cfg.
bool readTrainXml(std::string_view bytes, const ReferencedFiles& files, TrainFile& train);

// Sets each car's centre from the lengths and the couplers.
void layOutTrain(TrainFile& train);

}  // namespace morvel
