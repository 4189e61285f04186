/*
 * Writes one textured quad as B3D text, in two parts. WriteQuad opens a mesh and gives it vertices
 * 0 to 3; WriteTexture then ties picture corners to those numbers, so it has to follow the
 * WriteQuad of the same side.
 */
#include "core/b3dwriter.h"
#include "core/messages.h"

#include "core/numbertext.h"
#include "core/error.h"
#include "core/numconv.h"

namespace morvel {

namespace {

void writeVertex(TextOutput& out, const Point3& p)
{
    out.writeLine("Vertex " + numberText(p.x) + ", " + numberText(p.y) + ", " + numberText(p.z));
}

// X quotient first, then Y, both before the line is written.
void writeCoordinates(TextOutput& out, const char* vertex, std::int32_t x, std::int32_t y, const tkep& t)
{
    // Corner positions become shares of the picture's size: x = 64 with a PictureWidth of 256
    // gives 0.25.
    const double u = checkedDivide(x, t.PictureWidth);
    const double v = checkedDivide(y, t.PictureHeight);
    out.writeLine(std::string("Coordinates ") + vertex + "," + numberText(u) + "," + numberText(v));
}

}  // namespace

void WriteQuad(TextOutput& out, Point3 p0, Point3 p1, Point3 p2, Point3 p3)
{
    out.writeLine("[Meshbuilder]");
    out.writeLine("");
    writeVertex(out, p0);
    writeVertex(out, p1);
    writeVertex(out, p2);
    writeVertex(out, p3);
    out.writeLine("");
    out.writeLine("Face 0,1,2,3");
    out.writeLine("");
}

void WriteTexture(TextOutput& out, const SideTable& table, std::uint8_t side)
{
    // side is unsigned, so the upper bound is enough. Checking before the first writeLine means a
    // bad side leaves no partial block in out.
    if (side >= table.size())
        throw Error(msg::RangeCheck);
    const tkep& t = table[side];
    out.writeLine("[Texture]");
    out.writeLine("");
    out.writeLine("Load " + t.PictureName);
    // Corner 1 goes with vertex 1, ..., corner 4 with vertex 0.
    writeCoordinates(out, "1", t.X1, t.Y1, t);
    writeCoordinates(out, "2", t.X2, t.Y2, t);
    writeCoordinates(out, "3", t.X3, t.Y3, t);
    writeCoordinates(out, "0", t.X4, t.Y4, t);
    out.writeLine("Transparent 0,0,255");
    out.writeLine("");
}

}  // namespace morvel
