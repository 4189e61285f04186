#include "desktop/parallelstart.h"

namespace morvel {

// Windows' font list is there when the program starts, and its accessibility needs no bus.
ParallelStart::ParallelStart() = default;

ParallelStart::~ParallelStart() = default;

}  // namespace morvel
