/*
 * Pins the exact text of the two block writers, down to the CR LF line ends and blank lines.
 * WriteQuad gets four points directly, while WriteTexture picks an entry from a SideTable by side
 * number, and both append to a StringOutput whose text is compared. A zero picture size raises an
 * error partway through a texture block and leaves the lines already written in the output.
 */
#include "core/b3dwriter.h"

#include "support/testsupport.h"

#include <gtest/gtest.h>

namespace morvel {
namespace {

using test::errorOf;

tkep entry(const char* name, int width, int height, int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4)
{
    tkep t;
    t.PictureName = name;
    t.PictureWidth = width;
    t.PictureHeight = height;
    t.X1 = x1, t.Y1 = y1, t.X2 = x2, t.Y2 = y2, t.X3 = x3, t.Y3 = y3, t.X4 = x4, t.Y4 = y4;
    return t;
}

TEST(WriteQuad, NineLinesVerticesInOrder)
{
    StringOutput out;
    // 12345678 comes out as 12345680.00, so seven significant digits are kept, and 1234.5678 is
    // cut to 1234.56 instead of rounded to 1234.57. Negative zero prints as 0.00, but -0.004 keeps
    // its sign.
    WriteQuad(out, {-0.9, -0.7, 4.2}, {0, 0.7, -0.0}, {1.5, 12345678, 0.00001}, {-0.004, 2, 1234.5678});
    EXPECT_EQ(out.text(),
              "[Meshbuilder]\r\n"
              "\r\n"
              "Vertex -0.90, -0.70, 4.20\r\n"
              "Vertex 0.00, 0.70, 0.00\r\n"
              "Vertex 1.50, 12345680.00, 0.00\r\n"
              "Vertex -0.00, 2.00, 1234.56\r\n"
              "\r\n"
              "Face 0,1,2,3\r\n"
              "\r\n");
}

TEST(WriteTexture, CornersOneTwoThreeThenZero)
{
    SideTable table{};
    // X is divided by the width and Y by the height: 220 / 640 = 0.34375 gives 0.34, and 150 / 480
    // = 0.3125 gives 0.31.
    table[4] = entry("szelvedo kep.bmp", 640, 480, 10, 10, 220, 10, 220, 150, 10, 150);
    StringOutput out;
    WriteTexture(out, table, 4);
    EXPECT_EQ(out.text(),
              "[Texture]\r\n"
              "\r\n"
              "Load szelvedo kep.bmp\r\n"
              "Coordinates 1,0.01,0.02\r\n"
              "Coordinates 2,0.34,0.02\r\n"
              "Coordinates 3,0.34,0.31\r\n"
              "Coordinates 0,0.01,0.31\r\n"
              "Transparent 0,0,255\r\n"
              "\r\n");
}

TEST(WriteTexture, UsesTheEntryAtTheGivenSide)
{
    SideTable table{};
    for (std::size_t s = 0; s < SideCount; ++s)
        table[s] = entry(("side" + std::to_string(s) + ".bmp").c_str(), 100, 100, 1, 2, 3, 4, 5, 6, 7, 8);
    StringOutput out;
    WriteTexture(out, table, 7);
    // The entries differ only in their names, so the Load line shows which one was taken.
    EXPECT_EQ(test::crlfLines(out.text()).at(2), "Load side7.bmp");
    EXPECT_EQ(test::crlfLines(out.text()).at(6), "Coordinates 0,0.07,0.08");
}

TEST(WriteTexture, CoordinatesAreCutNotRoundedAndMayLieOutside)
{
    SideTable table{};
    // Cutting goes toward zero: 479 / 480 gives 0.99, and -5 / 640 gives -0.00.
    table[0] = entry("p.bmp", 640, 480, 700, 479, -5, -480, 639, 0, -700, 1);
    StringOutput out;
    WriteTexture(out, table, 0);
    const auto lines = test::crlfLines(out.text());
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[3], "Coordinates 1,1.09,0.99");
    EXPECT_EQ(lines[4], "Coordinates 2,-0.00,-1.00");
    EXPECT_EQ(lines[5], "Coordinates 3,0.99,0.00");
    EXPECT_EQ(lines[6], "Coordinates 0,-1.09,0.00");
}

TEST(WriteTexture, ZeroSizeFailsAfterTheLoadLine)
{
    const struct {
        int width, height, x1, y1;
        const char* message;
    } cases[] = {
        {0, 0, 10, 10, "Floating point division by zero"},
        {0, 0, 0, 0, "Invalid floating point operation"},
        {0, 0, 0, 10, "Invalid floating point operation"},  // the X quotient comes first
        {0, 0, 10, 0, "Floating point division by zero"},
        {640, 0, 10, 10, "Floating point division by zero"},
        {640, 0, 10, 0, "Invalid floating point operation"},
        {0, 480, -3, 10, "Floating point division by zero"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " (" << c.x1 << "," << c.y1 << ")");
        SideTable table{};
        table[2] = entry("front.bmp", c.width, c.height, c.x1, c.y1, 20, 20, 30, 30, 40, 40);
        StringOutput out;
        EXPECT_EQ(errorOf([&] { WriteTexture(out, table, 2); }), c.message);
        // No part of the Coordinates line is written, even when X divides well and only Y fails,
        // as with 640 x 0.
        EXPECT_EQ(out.text(), "[Texture]\r\n\r\nLoad front.bmp\r\n");
    }
}

}  // namespace
}  // namespace morvel
