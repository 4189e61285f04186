// What both systems' metafile renderers share (see metafile_render.h).
#include "pictures/decoder/metafile_render.h"

#include <algorithm>
#include <cmath>

namespace morvel::picture {

// Shrinks a size in place by one factor taken from its longer side, and never enlarges it.
void fitWithin(int maxSide, int& width, int& height)
{
    const int larger = std::max(width, height);
    if (larger <= maxSide)
        return;
    const double scale = static_cast<double>(maxSide) / larger;
    width = std::max(1, static_cast<int>(std::lround(width * scale)));
    // With 4000 x 1 and maxSide 1000, the height 0.25 rounds to 0 and is raised to 1.
    height = std::max(1, static_cast<int>(std::lround(height * scale)));
}

}  // namespace morvel::picture
