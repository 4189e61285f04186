#pragma once

namespace morvel {

// A point of the body in metres: x across the body (right is positive), y up, z along it
// (forward from the rear face).
struct Point3 {
    double x = 0;
    double y = 0;
    double z = 0;
};

}  // namespace morvel
