/*
 * Checks the body reader from two directions: text just produced by WriteBody is read back and
 * compared with hand-computed quads and texture corners, and hand-written text shows how lines,
 * numbers, problems and picture names are treated. The round trips pass workedExample and a
 * SideTable to WriteBody, whose text goes to readB3d together with the folder where pictures are
 * looked up. The problem tests build on quadThen, whose seven fixed lines decide the expected line
 * numbers. A bad line does not stop the reading but is listed in problems, while a file that
 * cannot be opened raises an error.
 */
#include "core/b3dreader.h"
#include "core/bodygenerator.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace morvel {
namespace {

using test::ScratchDir;

// The worked example body: W 1.8, H 1.4, L 4.2 and the profile heights below.
FieldTexts workedExample()
{
    // Slot n holds the text of Edit n+1, so slot 3 is the file name of Edit4 and not a measure.
    // The measures use a decimal comma, because WriteBody rejects a decimal point.
    FieldTexts f;
    f[0] = "1,8";   // Edit1 W
    f[1] = "1,4";   // Edit2 H
    f[2] = "4,2";   // Edit3 L
    f[3] = "out.b3d";
    f[4] = "0,9";   // Edit5 E1
    f[5] = "1,2";   // Edit6 S1
    f[6] = "2";     // Edit7 S2
    f[7] = "0,8";   // Edit8 R1
    f[8] = "1,2";   // Edit9 R2
    f[9] = "1";     // Edit10 E2
    f[10] = "0,9";  // Edit11 B1
    f[11] = "1";    // Edit12 B2
    f[12] = "0,3";  // Edit13 G
    return f;
}

TEST(B3dReaderRoundTrip, ReadsBackTheWholeBodyTheWriterWrote)
{
    ScratchDir dir;
    SideTable table;
    // A 100 x 200 picture per side, each with its own region, all exact at two decimals.
    for (std::size_t side = 0; side < SideCount; ++side) {
        tkep& t = table[side];
        t.PictureName = "side" + std::to_string(side) + ".bmp";
        // An empty file is enough: the reader has to find the picture by name, and the size used
        // for the coordinates comes from the table.
        test::writeBytes(dir.file(t.PictureName), "");
        t.PictureWidth = 100;
        t.PictureHeight = 200;
        const int s = int(side);
        // Dividing by 100 and 200 must leave no more than two decimals, since the writer cuts the
        // rest. The Y values are even for that reason: side 3 has Y3 = 200 - 6 = 194, and 194 /
        // 200 = 0.97.
        t.X1 = s;       t.Y1 = 2 * s;         // top-left
        t.X2 = 90 - s;  t.Y2 = 4 * s;         // top-right
        t.X3 = 80 - s;  t.Y3 = 200 - 2 * s;   // bottom-right
        t.X4 = 10 + s;  t.Y4 = 180 - 2 * s;   // bottom-left
    }
    StringOutput out;
    WriteBody(out, workedExample(), table);

    const B3dObject object = readB3d(out.text(), dir.path());
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(object.problems.empty()) << object.problems.front().line << ": " << object.problems.front().message;

    // Heights are taken from the middle of the body, so half of 1.4 comes off: G = 0.3 - 0.7 =
    // -0.4 and E1 = 0.9 - 0.7 = 0.2. The rear distances count back from the full length: LR1 = 4.2
    // - 0.8 = 3.4 and LR2 = 4.2 - 1.2 = 3.0.
    const double w = 0.9, top = 0.7, G = -0.4, E1 = 0.2, E2 = 0.3, S1 = 1.2, S2 = 2.0, L = 4.2, LR1 = 3.4,
                 LR2 = 3.0, B1 = 0.2, B2 = 0.3;
    struct Expected {
        std::array<Point3, 4> p;
        int side;
    };
    // The quads stand in the order WriteBody writes them. Each side wall appears twice, the second
    // time with its vertices reversed, and the picture numbers swap between the walls: at x = -w
    // side 1 comes first, at x = w side 0. The last four quads take sides 8, 6, 5 and 7, so a side
    // number cannot be derived from the mesh position.
    const std::vector<Expected> expected = {
        {{{{-w, -top, L}, {-w, top, L}, {-w, top, 0}, {-w, -top, 0}}}, 1},
        {{{{-w, -top, 0}, {-w, top, 0}, {-w, top, L}, {-w, -top, L}}}, 0},
        {{{{w, -top, 0}, {w, top, 0}, {w, top, L}, {w, -top, L}}}, 0},
        {{{{w, -top, L}, {w, top, L}, {w, top, 0}, {w, -top, 0}}}, 1},
        {{{{-w, G, 0}, {-w, E1, 0}, {w, E1, 0}, {w, G, 0}}}, 2},
        {{{{-w, E1, 0}, {-w, E2, S1}, {w, E2, S1}, {w, E1, 0}}}, 3},
        {{{{-w, E2, S1}, {-w, top, S2}, {w, top, S2}, {w, E2, S1}}}, 4},
        {{{{w, G, L}, {w, B1, L}, {-w, B1, L}, {-w, G, L}}}, 8},
        {{{{w, B1, L}, {w, B2, LR1}, {-w, B2, LR1}, {-w, B1, L}}}, 6},
        {{{{w, B2, LR1}, {w, top, LR2}, {-w, top, LR2}, {-w, B2, LR1}}}, 5},
        {{{{w, top, LR2}, {w, top, S2}, {-w, top, S2}, {-w, top, LR2}}}, 7},
    };
    // Ends the test on a mismatch, because the loop below indexes meshes by the positions in
    // expected.
    ASSERT_EQ(object.meshes.size(), expected.size());
    for (std::size_t m = 0; m < expected.size(); ++m) {
        SCOPED_TRACE("mesh " + std::to_string(m));
        const B3dMesh& mesh = object.meshes[m];
        const tkep& t = table[std::size_t(expected[m].side)];
        ASSERT_EQ(mesh.vertices.size(), 4u);
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_NEAR(mesh.vertices[i].x, expected[m].p[i].x, 1e-9);
            EXPECT_NEAR(mesh.vertices[i].y, expected[m].p[i].y, 1e-9);
            EXPECT_NEAR(mesh.vertices[i].z, expected[m].p[i].z, 1e-9);
        }
        ASSERT_EQ(mesh.faces.size(), 1u);
        EXPECT_EQ(mesh.faces[0].indices, (std::vector<int>{0, 1, 2, 3}));

        EXPECT_EQ(mesh.textureName, t.PictureName);
        EXPECT_EQ(mesh.texturePath, dir.file(t.PictureName));
        EXPECT_EQ(mesh.transparent, (B3dColor{0, 0, 255}));
        // Corner 1 belongs to vertex 1, ..., corner 4 to vertex 0.
        const std::array<std::array<int, 2>, 4> corner = {{{t.X4, t.Y4}, {t.X1, t.Y1}, {t.X2, t.Y2}, {t.X3, t.Y3}}};
        ASSERT_EQ(mesh.texCoords.size(), 4u);
        for (std::size_t i = 0; i < 4; ++i) {
            ASSERT_TRUE(mesh.texCoords[i].has_value()) << "vertex " << i;
            // Texture coordinates are fractions of the picture size: side 2 has X2 = 90 - 2 = 88,
            // so vertex 2 gets u = 0.88.
            EXPECT_NEAR(mesh.texCoords[i]->u, corner[i][0] / 100.0, 1e-9) << "vertex " << i;
            EXPECT_NEAR(mesh.texCoords[i]->v, corner[i][1] / 200.0, 1e-9) << "vertex " << i;
        }
    }
}

TEST(B3dReaderRoundTrip, AnUntexturedBodyHasNoTextures)
{
    StringOutput out;
    WriteBody(out, workedExample(), SideTable{});
    // The text holds no Load line here, so there is no picture to look up and the folder argument
    // plays no part.
    const B3dObject object = readB3d(out.text(), "");
    EXPECT_TRUE(object.problems.empty());
    ASSERT_EQ(object.meshes.size(), 11u);
    EXPECT_EQ(object.faceCount(), 11u);
    for (const auto& mesh : object.meshes) {
        EXPECT_TRUE(mesh.textureName.empty());
        EXPECT_FALSE(mesh.transparent.has_value());
        for (const auto& coord : mesh.texCoords)
            EXPECT_FALSE(coord.has_value());
    }
}

// One mesh of four vertices, then the line under test at line 8.
std::string quadThen(const std::string& line)
{
    // The text may itself contain line breaks, and the numbering then runs on to 9 and 10. The
    // tested line falls inside the [Texture] section, yet Vertex and Face are still known commands
    // there.
    return "[Meshbuilder]\n"
           "Vertex 0, 0, 0\n"
           "Vertex 0, 1, 0\n"
           "Vertex 1, 1, 0\n"
           "Vertex 1, 0, 0\n"
           "Face 0,1,2,3\n"
           "[Texture]\n" +
           line + "\n";
}

TEST(B3dReaderProblems, EachProblemNamesItsLineAndReadingGoesOn)
{
    struct Case {
        std::string text;
        std::vector<B3dProblem> problems;
    };
    // Four vertices allow the indices 0 to 3, so 4 is the first value past the end. A decimal
    // comma splits a value in two, which is why 1,0,5,0,5 counts as 5 values and 1.0, 2,5, 3.0 as
    // 4. In the case with two lines in front, neither may start a mesh. The last case has three
    // bad lines in a row, to show that one problem does not hide the next.
    const std::vector<Case> cases = {
        {quadThen("Colour 255,0,0"), {{8, "Unknown command \"Colour\""}}},
        {quadThen("[Cube]"), {{8, "Unknown command \"[Cube]\""}}},
        {quadThen("Face 0,1,4"), {{8, "Face index 4 has no vertex (the mesh has 4)"}}},
        {quadThen("Face 0,-1,2"), {{8, "Face index -1 has no vertex (the mesh has 4)"}}},
        {quadThen("Face 0,1,x"), {{8, "Cannot read the number \"x\""}}},
        {quadThen("Face 0,1"), {{8, "\"Face\" needs at least 3 vertex indices, not 2"}}},
        {quadThen("Coordinates 4,0.5,0.5"), {{8, "Coordinates index 4 is out of range (the mesh has 4 vertices)"}}},
        {quadThen("Coordinates 1,0,5,0,5"), {{8, "\"Coordinates\" needs 3 values, not 5"}}},
        {quadThen("Coordinates 1,0.5,half"), {{8, "Cannot read the number \"half\""}}},
        {quadThen("Load missing.bmp"), {{8, "Texture file not found: \"missing.bmp\""}}},
        {quadThen("Vertex 1.0, 2,5, 3.0"), {{8, "\"Vertex\" needs 3 values, not 4"}}},
        {quadThen("Vertex 1.0, 2.5x, 3.0"), {{8, "Cannot read the number \"2.5x\""}}},
        {quadThen("Transparent 0,0,256"), {{8, "Cannot read the colour value \"256\""}}},
        {"Vertex 1, 2, 3\n[Texture]\n" + quadThen("; fine"),
         {{1, "\"Vertex\" comes before any [Meshbuilder]"}, {2, "[Texture] comes before any [Meshbuilder]"}}},
        {quadThen("Face 9,9,9\nBogus\nCoordinates 0,1e,0"),
         {{8, "Face index 9 has no vertex (the mesh has 4)"},
          {9, "Unknown command \"Bogus\""},
          {10, "Cannot read the number \"1e\""}}},
    };
    // Nothing is put into this folder, so missing.bmp cannot be found.
    ScratchDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const B3dObject object = readB3d(c.text, dir.path());
        // Whole lists are compared, so an extra or missing problem fails as well as a wrong line
        // number or text.
        EXPECT_EQ(object.problems, c.problems);
        // The good quad around the bad line is still there, unchanged by the rejected line.
        ASSERT_EQ(object.meshes.size(), 1u);
        // A rejected Vertex must not leave a fifth vertex behind, nor a rejected Face a second
        // face.
        EXPECT_EQ(object.meshes[0].vertices.size(), 4u);
        EXPECT_EQ(object.faceCount(), 1u);
        for (const auto& coord : object.meshes[0].texCoords)
            EXPECT_FALSE(coord.has_value());
    }
}

TEST(B3dReaderLines, CommentsCaseSpacesAndLineEnds)
{
    ScratchDir dir;
    test::writeBytes(dir.file("my wall.bmp"), "");
    // Comments and blank lines count as lines, and CR LF counts as one line end: the mesh starts
    // at 3, the face is at 7 and Load at 9. The last line has no line end and must still be read.
    const std::string text =
        "; header\r\n"
        "\r\n"
        "  [MESHBUILDER]  ; first\r\n"
        "vertex -1.5 ,  +2 , .25\r\n"
        "VERTEX 1e1, -0.0, 3.\r\n"
        "Vertex 0, 0, 0\r\n"
        "face 2, 1 ,0\r\n"
        "[texture]\r\n"
        "load   my wall.bmp  ; the picture\r\n"
        "coordinates 2, -0.25, 1.5\r\n"
        "TRANSPARENT 10, 20 ,30";
    const B3dObject object = readB3d(text, dir.path());
    EXPECT_TRUE(object.problems.empty());
    ASSERT_EQ(object.meshes.size(), 1u);
    const B3dMesh& m = object.meshes[0];
    EXPECT_EQ(m.line, 3);
    ASSERT_EQ(m.vertices.size(), 3u);
    EXPECT_DOUBLE_EQ(m.vertices[0].x, -1.5);
    EXPECT_DOUBLE_EQ(m.vertices[0].y, 2);
    EXPECT_DOUBLE_EQ(m.vertices[0].z, 0.25);
    EXPECT_DOUBLE_EQ(m.vertices[1].x, 10);
    EXPECT_DOUBLE_EQ(m.vertices[1].z, 3);
    ASSERT_EQ(m.faces.size(), 1u);
    // The indices stay in the written order and are not sorted.
    EXPECT_EQ(m.faces[0].indices, (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(m.faces[0].line, 7);
    // Spaces inside the name belong to it, while the spaces and the comment after it are dropped.
    EXPECT_EQ(m.textureName, "my wall.bmp");
    EXPECT_EQ(m.textureLine, 9);
    ASSERT_TRUE(m.texCoords[2].has_value());
    // Values outside 0 to 1 are accepted as they are.
    EXPECT_DOUBLE_EQ(m.texCoords[2]->u, -0.25);
    EXPECT_DOUBLE_EQ(m.texCoords[2]->v, 1.5);
    EXPECT_EQ(m.transparent, (B3dColor{10, 20, 30}));
}

TEST(B3dReaderNumbers, OnlyPlainDecimalsWithAPoint)
{
    // One sign, an exponent and surrounding spaces are allowed, and digits are needed on just one
    // side of the point.
    const std::vector<std::pair<std::string, double>> accepted = {
        {"0.90", 0.9}, {"-0.70", -0.7}, {" 4.20 ", 4.2}, {"+2", 2}, {".5", 0.5}, {"5.", 5}, {"1e3", 1000},
        {"-2.5E-1", -0.25}, {"-0.00", 0}};
    for (const auto& [text, value] : accepted) {
        SCOPED_TRACE(text);
        const auto parsed = parseB3dNumber(text);
        ASSERT_TRUE(parsed.has_value());
        EXPECT_DOUBLE_EQ(*parsed, value);
    }
    // A comma must fail instead of ending the number early, so that 1,5 is not taken as 1. An
    // exponent needs digits on both sides of the e, and 1e999 lies beyond the largest double,
    // about 1.8e308.
    for (const std::string text : {"", " ", "+", "-", ".", "1,5", "0x10", "inf", "nan", "1.2.3", "1e", "e5", "1 2",
                                   "--1", "+-1", "1e999"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parseB3dNumber(text).has_value());
    }
}

TEST(B3dReaderFile, LoadNamesResolveAgainstTheObjectFilesFolder)
{
    ScratchDir objectDir;
    ScratchDir elsewhere;
    test::writeBytes(objectDir.file("roof.bmp"), "");
    test::writeBytes(elsewhere.file("side.bmp"), "");
    test::writeBytes(objectDir.file("body.b3d"),
                     quadThen("Load roof.bmp\r\n[Meshbuilder]\r\nLoad side.bmp\r\n[Meshbuilder]\r\nLoad " +
                              elsewhere.file("side.bmp")));
    // The current folder holds side.bmp, but names are looked up beside the object file.
    test::CurrentFolder current(elsewhere.path());
    const B3dObject object = readB3dFile(objectDir.file("body.b3d"));
    ASSERT_EQ(object.meshes.size(), 3u);
    EXPECT_EQ(object.meshes[0].texturePath, objectDir.file("roof.bmp"));
    EXPECT_EQ(object.meshes[1].textureName, "side.bmp");
    // The name is kept as written even when no file is found; the empty path marks the failed
    // lookup.
    EXPECT_EQ(object.meshes[1].texturePath, "");
    EXPECT_EQ(object.meshes[2].texturePath, elsewhere.file("side.bmp"));
    EXPECT_EQ(object.problems, (std::vector<B3dProblem>{{10, "Texture file not found: \"side.bmp\""}}));
}

TEST(B3dReaderFile, AFileThatCannotBeReadFailsWithTheFileError)
{
    ScratchDir dir;
    // A missing file in an existing folder and a missing folder give different messages.
    EXPECT_EQ(test::errorOf([&] { readB3dFile(dir.file("none.b3d")); }), "File not found");
    EXPECT_EQ(test::errorOf([&] { readB3dFile(dir.file("no/such/folder.b3d")); }), "Invalid filename");
}

}  // namespace
}  // namespace morvel
