#pragma once
// The two blocks a B3D object file is made of. The writer only appends lines; which blocks
// are written, and in which order, is the generator's business.

#include "core/point3.h"
#include "core/sidetextures.h"
#include "core/textfile.h"

#include <cstdint>

namespace morvel {

// "[Meshbuilder]", "", four "Vertex x, y, z" lines (p0..p3), "", "Face 0,1,2,3", "".
void WriteQuad(TextOutput& out, Point3 p0, Point3 p1, Point3 p2, Point3 p3);

// "[Texture]", "", "Load <PictureName>", "Coordinates 1,U1,V1", "Coordinates 2,U2,V2",
// "Coordinates 3,U3,V3", "Coordinates 0,U4,V4", "Transparent 0,0,255", "".
// U = X / PictureWidth, V = Y / PictureHeight; a zero size fails before the first
// "Coordinates" line with "Floating point division by zero" (or "Invalid floating point
// operation" for 0/0).
void WriteTexture(TextOutput& out, const SideTable& table, std::uint8_t side);

}  // namespace morvel
