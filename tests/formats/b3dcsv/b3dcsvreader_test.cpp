/*
 * Checks the reader of B3D and CSV object text: its geometry, materials, picture look-ups, problem
 * messages and limits. Most tests build a text, read it with readObject or, from a scratch folder,
 * readObjectFile, and compare the meshes and the problems flattened into one string. The
 * round-trip tests take their text from WriteBody instead and check that the reader recovers the
 * body's numbers. Pictures and object files must be written to the scratch folder before the
 * reading, because a picture that is not there becomes a problem in the result.
 */
#include "formats/objectfiles.h"
#include "core/bodygenerator.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <optional>
#include <vector>
#include <cstring>
#include <functional>
#include <fstream>

namespace morvel {
namespace {

using test::ScratchDir;

// The worked example body: W 1.8, H 1.4, L 4.2 and the profile heights below.
FieldTexts workedExample()
{
    // The texts use a decimal comma, so "1,8" stands for 1.8. The expected values in the
    // round-trip test are worked out by hand from these, so a change here needs a change there.
    FieldTexts f;
    f[Field::Edit1] = "1,8";  // W
    f[Field::Edit2] = "1,4";  // H
    f[Field::Edit3] = "4,2";  // L
    f[Field::Edit4] = "out.b3d";
    f[Field::Edit5] = "0,9";  // E1
    f[Field::Edit6] = "1,2";  // S1
    f[Field::Edit7] = "2";  // S2
    f[Field::Edit8] = "0,8";  // R1
    f[Field::Edit9] = "1,2";  // R2
    f[Field::Edit10] = "1";  // E2
    f[Field::Edit11] = "0,9";  // B1
    f[Field::Edit12] = "1";  // B2
    f[Field::Edit13] = "0,3";  // G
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
        // An empty file is enough: the reader is expected to report no problem as long as the name
        // can be found, and the picture's size comes from the table.
        test::writeBytes(dir.file(t.PictureName), "");
        t.PictureWidth = 100;
        t.PictureHeight = 200;
        // Each side gets other numbers, so a mesh paired with the wrong side would show. The Y
        // values are all even, which keeps Y / 200 to two decimals: side 3 has Y1 = 6 and so v =
        // 0.03, and X1 = 3 gives u = 0.03.
        const int s = int(side);
        t.X1 = s;       t.Y1 = 2 * s;         // top-left
        t.X2 = 90 - s;  t.Y2 = 4 * s;         // top-right
        t.X3 = 80 - s;  t.Y3 = 200 - 2 * s;   // bottom-right
        t.X4 = 10 + s;  t.Y4 = 180 - 2 * s;   // bottom-left
    }
    StringOutput out;
    WriteBody(out, workedExample(), table);

    const ObjectFile object = readObject(out.text(), dir.path(), ObjectSyntax::B3d);
    // The streamed part is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(object.problems.empty()) << object.problems.front().line << ": " << object.problems.front().message;

    // The origin lies at half the width and half the height, so w = 1.8 / 2 and top = 1.4 / 2, and
    // each profile height loses 0.7: G = 0.3 - 0.7 = -0.4, E1 = 0.9 - 0.7 = 0.2, E2 = 1 - 0.7 =
    // 0.3. Lengths at the far end are measured back from L: LR1 = 4.2 - 0.8 = 3.4 and LR2 = 4.2 -
    // 1.2 = 3.0.
    const double w = 0.9, top = 0.7, G = -0.4, E1 = 0.2, E2 = 0.3, S1 = 1.2, S2 = 2.0, L = 4.2, LR1 = 3.4,
                 LR2 = 3.0, B1 = 0.2, B2 = 0.3;
    struct Expected {
        std::array<Point3, 4> p;
        int side;
    };
    // Listed in the order in which the meshes are written, as they are compared by index. The
    // first four are the two walls at x = -w and x = w, each given twice with its corners in
    // opposite order, so that each wall has a face towards either side. The number at the end
    // picks the entry of the side table.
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
    // A different count ends the test here, before the loop would index past the end of the
    // meshes.
    ASSERT_EQ(object.meshes.size(), expected.size());
    for (std::size_t m = 0; m < expected.size(); ++m) {
        SCOPED_TRACE("mesh " + std::to_string(m));
        const ObjectMesh& mesh = object.meshes[m];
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
        EXPECT_EQ(mesh.transparent, (ObjectColor{0, 0, 255}));
        // Corner 1 belongs to vertex 1, ..., corner 4 to vertex 0.
        const std::array<std::array<int, 2>, 4> corner = {{{t.X4, t.Y4}, {t.X1, t.Y1}, {t.X2, t.Y2}, {t.X3, t.Y3}}};
        ASSERT_EQ(mesh.texCoords.size(), 4u);
        for (std::size_t i = 0; i < 4; ++i) {
            ASSERT_TRUE(mesh.texCoords[i].has_value()) << "vertex " << i;
            // For side 3, vertex 0 takes corner 4 at (13, 174), so u = 13 / 100 = 0.13 and v = 174
            // / 200 = 0.87.
            EXPECT_NEAR(mesh.texCoords[i]->u, corner[i][0] / 100.0, 1e-9) << "vertex " << i;
            EXPECT_NEAR(mesh.texCoords[i]->v, corner[i][1] / 200.0, 1e-9) << "vertex " << i;
        }
    }
}

// With an empty side table the geometry stays at eleven meshes of one face each, and nothing about
// pictures may appear: no name, no transparent colour and no texture coordinates.
TEST(B3dReaderRoundTrip, AnUntexturedBodyHasNoTextures)
{
    StringOutput out;
    WriteBody(out, workedExample(), SideTable{});
    const ObjectFile object = readObject(out.text(), "", ObjectSyntax::B3d);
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

// ---- fixtures ---------------------------------------------------------------------------------

ObjectFile readText(const std::string& text, ObjectSyntax syntax = ObjectSyntax::B3d, const std::string& folder = "")
{
    return readObject(text, folder, syntax);
}

// Leaves out the severity; problemsWithSeverity below includes it. An empty string means that the
// reading gave no problem at all, which is how the tests check for a clean reading.
std::string problemsOf(const ObjectFile& object)
{
    std::string text;
    for (const ObjectProblem& p : object.problems)
        text += std::to_string(p.line) + ": " + p.message + "\n";
    return text;
}

// The tolerance allows for the rounding of sines, square roots and repeated products; what names
// the vertex or line in a failure.
void expectPoint(const Point3& actual, const Point3& expected, const std::string& what = "")
{
    EXPECT_NEAR(actual.x, expected.x, 1e-9) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-9) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-9) << what;
}

// Everything the reader gives, in one text, to compare two readings.
std::string describe(const ObjectFile& object)
{
    std::string text;
    // Rounding to six decimals hides tiny differences between two readings. A tiny negative value
    // still prints as "-0.000000", so the two readings must agree on the sign of a zero as well.
    const auto number = [](double v) { return std::to_string(std::round(v * 1e6) / 1e6); };
    const auto point = [&](const Point3& p) { return "(" + number(p.x) + "," + number(p.y) + "," + number(p.z) + ")"; };
    const auto color = [](const ObjectColor& c) {
        return std::to_string(c.r) + "/" + std::to_string(c.g) + "/" + std::to_string(c.b) + "/" + std::to_string(c.a);
    };
    for (const ObjectMesh& m : object.meshes) {
        text += "mesh line " + std::to_string(m.line) + " texture " + m.textureName + "|" + m.texturePath + " night " +
                m.nightTextureName + "|" + m.nightTexturePath + " additive " +
                std::to_string(m.blendMode == BlendMode::Additive) + " transparent " +
                (m.transparent ? color(*m.transparent) : "-") + "\n";
        // texCoords is indexed along with vertices, so it must hold one entry for each vertex, an
        // empty one where no coordinates were given.
        for (std::size_t i = 0; i < m.vertices.size(); ++i)
            text += " v" + point(m.vertices[i]) +
                    (m.texCoords[i] ? " uv " + number(m.texCoords[i]->u) + "," + number(m.texCoords[i]->v) : "") + "\n";
        for (const ObjectFace& f : m.faces) {
            text += " face line " + std::to_string(f.line) + (f.twoSided ? " two-sided" : "") + " colour " +
                    color(f.color) + " emissive " + color(f.emissive) + ":";
            // normals runs parallel to indices: one normal for each corner of the face, not for
            // each vertex of the mesh.
            for (std::size_t k = 0; k < f.indices.size(); ++k)
                text += " " + std::to_string(f.indices[k]) + point(f.normals[k]);
            text += "\n";
        }
    }
    return text + problemsOf(object);
}

// One mesh with a quad, then the lines under test from line 7 on.
std::string quadThen(const std::string& lines)
{
    // The quad uses vertices 0 to 3, so 4 is the first index that does not exist. Tests rely on
    // this, on the six lines in front, and on the quad being the first face of its mesh.
    return "[MeshBuilder]\n"
           "Vertex 0, 0, 0\n"
           "Vertex 0, 1, 0\n"
           "Vertex 1, 1, 0\n"
           "Vertex 1, 0, 0\n"
           "Face 0,1,2,3\n" +
           lines + "\n";
}

std::string csvQuadThen(const std::string& lines)
{
    return "CreateMeshBuilder\n"
           "AddVertex, 0, 0, 0\n"
           "AddVertex, 0, 1, 0\n"
           "AddVertex, 1, 1, 0\n"
           "AddVertex, 1, 0, 0\n"
           "AddFace, 0,1,2,3\n" +
           lines + "\n";
}

// ---- syntaxes ---------------------------------------------------------------------------------

TEST(B3dReaderSyntax, TheSameObjectInBothSyntaxesReadsTheSame)
{
    ScratchDir dir;
    // Both pictures must exist before the texts are read; otherwise each reading would list them
    // as missing.
    test::writeBytes(dir.file("post.png"), "");
    test::writeBytes(dir.file("post_night.png"), "");
    const std::string b3d =
        "; a signal post\n"
        "[MeshBuilder]\n"
        "Vertex 0,0,0, 0,0,-1\n"
        "Vertex 0,1,0,0,0,-2\n"
        "Vertex 1,1,0\n"
        "Vertex 1,0,0,\n"
        "Face 0,1,2,3\n"
        "Face2 0, 1, 2\n"
        "Color 255,0,0,128\n"
        "EmissiveColor 10,20,30\n"
        "BlendMode Additive,0,DivideExponent2\n"
        "[Texture]\n"
        "Load post.png, post_night.png\n"
        "Transparent 0,0,255\n"
        "Coordinates 0,0,1\n"
        "Coordinates 2,1,0.5\n"
        "WrapMode RepeatClamp\n"
        "[MeshBuilder]\n"
        "Cube 1\n"
        "Translate 0,2,0\n"
        "Cylinder 6,0.5,0.5,2\n"
        "Rotate 0,1,0,30\n"
        "Shear 1,0,0,0,1,0,0.5\n"
        "Mirror 0,0,1\n"
        "Scale 1,2,1\n"
        "ColorAll 1,2,3\n"
        "EmissiveColorAll 4,5,6\n"
        "TranslateAll 0,0,1\n";
    const std::string csv =
        "; a signal post\n"
        "CreateMeshBuilder\n"
        "AddVertex,0,0,0, 0,0,-1\n"
        "AddVertex, 0,1,0,0,0,-2\n"
        "AddVertex,1,1,0\n"
        "AddVertex,1,0,0,\n"
        "AddFace,0,1,2,3\n"
        "AddFace2,0, 1, 2\n"
        "SetColor,255,0,0,128\n"
        "SetEmissiveColor,10,20,30\n"
        "SetBlendMode,Additive,0,DivideExponent2\n"
        "GenerateNormals\n"
        "LoadTexture,post.png, post_night.png\n"
        "SetDecalTransparentColor,0,0,255\n"
        "SetTextureCoordinates,0,0,1\n"
        "SetTextureCoordinates,2,1,0.5\n"
        "SetWrapMode,RepeatClamp\n"
        "CreateMeshBuilder\n"
        "Cube,1\n"
        "Translate,0,2,0\n"
        "Cylinder,6,0.5,0.5,2\n"
        "Rotate,0,1,0,30\n"
        "Shear,1,0,0,0,1,0,0.5\n"
        "Mirror,0,0,1\n"
        "Scale,1,2,1\n"
        "SetColorAll,1,2,3\n"
        "SetEmissiveColorAll,4,5,6\n"
        "TranslateAll,0,0,1\n";
    const ObjectFile fromB3d = readText(b3d, ObjectSyntax::B3d, dir.path());
    const ObjectFile fromCsv = readText(csv, ObjectSyntax::Csv, dir.path());
    EXPECT_EQ(problemsOf(fromB3d), "");
    EXPECT_EQ(describe(fromB3d), describe(fromCsv));

    // Two equal readings could still be equally wrong, so the checks from here on compare one of
    // them with values worked out by hand.
    ASSERT_EQ(fromB3d.meshes.size(), 2u);
    const ObjectMesh& post = fromB3d.meshes[0];
    EXPECT_EQ(post.line, 2);
    ASSERT_EQ(post.faces.size(), 2u);
    EXPECT_EQ(post.faces[0].indices, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_FALSE(post.faces[0].twoSided);
    EXPECT_TRUE(post.faces[1].twoSided);
    expectPoint(post.faces[0].normals[1], {0, 0, -1}, "normals are made unit");
    expectPoint(post.faces[0].normals[2], {0, 0, 0}, "no normal given");
    EXPECT_EQ(post.faces[1].color, (ObjectColor{1, 2, 3, 255}));  // ColorAll came later
    EXPECT_EQ(post.faces[1].emissive, (ObjectColor{4, 5, 6, 255}));
    EXPECT_EQ(post.blendMode, BlendMode::Additive);
    EXPECT_EQ(post.texturePath, dir.file("post.png"));
    EXPECT_EQ(post.nightTexturePath, dir.file("post_night.png"));
    EXPECT_EQ(post.textureLine, 13);
    EXPECT_EQ(post.transparent, (ObjectColor{0, 0, 255}));
    ASSERT_TRUE(post.texCoords[2].has_value());
    EXPECT_DOUBLE_EQ(post.texCoords[2]->u, 1);
    EXPECT_DOUBLE_EQ(post.texCoords[2]->v, 0.5);
    // Coordinates were given for vertices 0 and 2 only; the others stay unset rather than becoming
    // (0, 0).
    EXPECT_FALSE(post.texCoords[1].has_value());
    expectPoint(post.vertices[1], {0, 1, 1}, "TranslateAll moves the earlier mesh");
    // The cube has 8 vertices and 6 faces. The cylinder with n = 6 adds 6 pairs, so 12 vertices,
    // and 6 sides plus 2 caps, so 8 faces.
    EXPECT_EQ(fromB3d.meshes[1].vertices.size(), 8u + 12u);
    EXPECT_EQ(fromB3d.meshes[1].faces.size(), 6u + 8u);
}

TEST(B3dReaderSyntax, TheFileNameExtensionChoosesTheSyntax)
{
    ScratchDir dir;
    const std::string csv = "CreateMeshBuilder\nAddVertex,0,0,0\nAddVertex,1,0,0\nAddVertex,0,1,0\nAddFace,0,1,2\n";
    for (const char* name : {"a.csv", "b.CSV", "c.Csv"}) {
        test::writeBytes(dir.file(name), csv);
        const ObjectFile object = readObjectFile(dir.file(name));
        EXPECT_EQ(problemsOf(object), "") << name;
        EXPECT_EQ(object.faceCount(), 1u) << name;
    }
    test::writeBytes(dir.file("d.b3d"), csv);
    EXPECT_EQ(problemsOf(readObjectFile(dir.file("d.b3d"))),
              "1: CreateMeshBuilder is not a supported command - did you mean [MeshBuilder]?\n"
              "2: Invalid syntax\n"
              "2: AddVertex is not a supported command - did you mean Vertex?\n"
              "3: Invalid syntax\n"
              "3: AddVertex is not a supported command - did you mean Vertex?\n"
              "4: Invalid syntax\n"
              "4: AddVertex is not a supported command - did you mean Vertex?\n"
              "5: Invalid syntax\n"
              "5: AddFace is not a supported command - did you mean Face?\n"
              "5: At least 3 arguments are required in AddFace\n");
}

// ---- lines ------------------------------------------------------------------------------------

TEST(B3dReaderLines, CommentsCaseBracketsBlankAndTrailingArguments)
{
    ScratchDir dir;
    test::writeBytes(dir.file("my wall.bmp"), "");
    const std::string text =
        "; header\r\n"                                   // 1
        "\r\n"                                           // 2
        "  [MESHBUILDER]  ; first\r\n"                   // 3
        "vertex -1.5 ,  +2 , .25 ,,,\r\n"                // 4
        "VERTEX 1e1, -0.0, 3. // a comment\r\n"          // 5
        "[Vertex] 0, 0 , 0  /* a block\r\n"              // 6
        "Vertex 9,9,9\r\n"                               // 7
        "that ends here */ Vertex 2,-2.5.,2 /* x */\r\n" // 8
        "face ,2, 1\r\n"                                 // 9
        "[texture]\r\n"                                  // 10
        "load   my wall.bmp  ; the picture\r\n"          // 11
        "coordinates 2, -0.25, 1.5\r\n"                  // 12
        "TRANSPARENT 10, 20 ,30\r\n"                     // 13
        "Translate , ,1\r\n"                             // 14
        "meshbuilder\r\n"                                // 15
        "Load ..//my wall.bmp\r\n";                      // 16: "//" in a picture name is no comment
    const ObjectFile object = readText(text, ObjectSyntax::B3d, dir.path());
    EXPECT_EQ(problemsOf(object), "16: DaytimeTexture ..//my wall.bmp could not be found in Load\n");
    ASSERT_EQ(object.meshes.size(), 2u);
    const ObjectMesh& m = object.meshes[0];
    EXPECT_EQ(m.line, 3);
    ASSERT_EQ(m.vertices.size(), 4u);
    expectPoint(m.vertices[0], {-1.5, 2, 1.25});
    expectPoint(m.vertices[1], {10, 0, 4});
    expectPoint(m.vertices[2], {0, 0, 1});
    // "-2.5." reads as -2.5, the second period being passed over, and the z is 2 + 1 = 3.
    expectPoint(m.vertices[3], {2, -2.5, 3});
    ASSERT_EQ(m.faces.size(), 1u);
    EXPECT_EQ(m.faces[0].indices, (std::vector<int>{0, 2, 1}));  // a blank first index is 0
    EXPECT_EQ(m.faces[0].line, 9);
    EXPECT_EQ(m.textureName, "my wall.bmp");
    EXPECT_EQ(m.texturePath, dir.file("my wall.bmp"));
    ASSERT_TRUE(m.texCoords[2].has_value());
    EXPECT_DOUBLE_EQ(m.texCoords[2]->u, -0.25);
    EXPECT_DOUBLE_EQ(m.texCoords[2]->v, 1.5);
    EXPECT_EQ(m.transparent, (ObjectColor{10, 20, 30}));
    EXPECT_EQ(object.meshes[1].textureName, "..//my wall.bmp");
}

TEST(B3dReaderLines, LineNumbersCountCrLfLfAndLoneCr)
{
    const ObjectFile object = readText("[MeshBuilder]\rBogus1\r\nBogus2\n\nBogus3\r\rBogus4");
    EXPECT_EQ(problemsOf(object), "2: The command Bogus1 is not supported\n"
                                  "3: The command Bogus2 is not supported\n"
                                  "5: The command Bogus3 is not supported\n"
                                  "7: The command Bogus4 is not supported\n");
}

TEST(B3dReaderLines, ACommaRightAfterAB3dCommandLeavesAnEmptyFirstArgument)
{
    // "Vertex,1,2,3" is read as "Vertex ,1,2,3", as the simulator reads it.
    const ObjectFile object = readText("[MeshBuilder]\nVertex,1,2,3\nRotate,,1,90\n");
    EXPECT_EQ(problemsOf(object), "");
    ASSERT_EQ(object.meshes.at(0).vertices.size(), 1u);
    // Vertex 0,1,2 (normal 3,0,0), then a quarter turn about the z axis.
    expectPoint(object.meshes[0].vertices[0], {-1, 0, 2});
}

TEST(B3dReaderLines, EachEncodingReadsTheSameObject)
{
    ScratchDir dir;
    // The literal is split after \x9F because the e that follows is a hexadecimal digit and would
    // otherwise become part of the escape.
    test::writeBytes(dir.file("Stra\xC3\x9F" "e_k\xC5\x91.png"), "");  // Straße_kő.png, named in UTF-8 on disk
    const std::string ascii = "[MeshBuilder]\r\nVertex 0,0,0\r\nVertex 1,0,0\r\nVertex 0,1,0\r\nFace 0,1,2\r\nLoad ";
    const std::string name = "Stra\xC3\x9F" "e_k\xC5\x91.png";
    // Handles characters of one or two UTF-8 bytes, which is enough for the names used here; a
    // three-byte character would come out wrong. For ő the bytes C5 91 give (5 << 6) | 0x11 =
    // 0x151, written as 01 51 in big-endian order and 51 01 in little-endian order.
    const auto utf16 = [](const std::string& utf8Text, bool bigEndian) {
        std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
        for (std::size_t i = 0; i < utf8Text.size(); ++i) {
            unsigned c = static_cast<unsigned char>(utf8Text[i]);
            if (c >= 0xC0)  // the two-byte characters here
                c = ((c & 0x1F) << 6) | (static_cast<unsigned char>(utf8Text[++i]) & 0x3F);
            const char high = static_cast<char>(c >> 8), low = static_cast<char>(c & 0xFF);
            bytes += bigEndian ? std::string{high, low} : std::string{low, high};
        }
        return bytes;
    };
    // Two files carry no mark at their start: in the first the name is valid UTF-8, in the last
    // the byte DF is followed by a plain e, which UTF-8 does not allow, so the name has to be read
    // as Windows-1250, where DF is ß and F5 is ő.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"utf8.b3d", ascii + name + "\r\n"},
        {"bom.b3d", "\xEF\xBB\xBF" + ascii + name + "\r\n"},
        {"le.b3d", utf16(ascii + name + "\r\n", false)},
        {"be.b3d", utf16(ascii + name + "\r\n", true)},
        {"cp1250.b3d", ascii + "Stra\xDF" "e_k\xF5.png\r\n"},
    };
    for (const auto& [file, bytes] : files) {
        SCOPED_TRACE(file);
        test::writeBytes(dir.file(file), bytes);
        const ObjectFile object = readObjectFile(dir.file(file));
        EXPECT_EQ(problemsOf(object), "");
        ASSERT_EQ(object.meshes.size(), 1u);
        EXPECT_EQ(object.meshes[0].vertices.size(), 3u);
        EXPECT_EQ(object.meshes[0].faces.size(), 1u);
        // The path must hold the name as it is on disk, in UTF-8, whatever encoding the object
        // file used.
        EXPECT_EQ(object.meshes[0].texturePath, dir.file(name));
        EXPECT_EQ(object.meshes[0].textureLine, 6);
    }
}

// ---- geometry ---------------------------------------------------------------------------------

TEST(B3dReaderGeometry, CubeAndCylinderAreTheDocumentedVerticesAndFaces)
{
    // The vertex 9,9,9 in front of the first cube and the first cylinder takes index 0, so the
    // indices of the generated faces must be shifted by the vertices already in the mesh.
    const ObjectFile object = readText("[MeshBuilder]\nVertex 9,9,9\nCube 1,2,3\n"
                                      "[MeshBuilder]\nVertex 9,9,9\nCylinder 4,1,2,3\n"
                                      "[MeshBuilder]\nCylinder 6,-1,1,2\n"
                                      "[MeshBuilder]\nCylinder 6,1,-1,-2\n"
                                      "[MeshBuilder]\nCube 0.5\n");
    EXPECT_EQ(problemsOf(object), "");
    ASSERT_EQ(object.meshes.size(), 5u);

    const ObjectMesh& cube = object.meshes[0];
    // The arguments are half sizes: Cube 1,2,3 reaches from -1 to 1, from -2 to 2 and from -3 to
    // 3.
    const std::vector<Point3> cubeVertices = {{1, 2, -3}, {1, -2, -3}, {-1, -2, -3}, {-1, 2, -3},
                                              {1, 2, 3},  {1, -2, 3},  {-1, -2, 3},  {-1, 2, 3}};
    ASSERT_EQ(cube.vertices.size(), 9u);
    for (std::size_t i = 0; i < 8; ++i)
        expectPoint(cube.vertices[i + 1], cubeVertices[i], "cube vertex " + std::to_string(i));
    const std::vector<std::vector<int>> cubeFaces = {{1, 2, 3, 4}, {1, 5, 6, 2}, {1, 4, 8, 5},
                                                     {7, 6, 5, 8}, {7, 8, 4, 3}, {7, 3, 2, 6}};
    ASSERT_EQ(cube.faces.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(cube.faces[i].indices, cubeFaces[i]);

    // Cylinder 4,1,2,3 means 4 pairs, upper radius 1, lower radius 2 and height 3, so y runs from
    // -1.5 to 1.5. Counting pairs from 0, pair k lies at the indices 2k + 1 and 2k + 2 here,
    // because of the extra vertex in front.
    const ObjectMesh& cylinder = object.meshes[1];
    ASSERT_EQ(cylinder.vertices.size(), 9u);
    // Pairs of an upper (radius 1, y = 1.5) and a lower (radius 2, y = -1.5) vertex, a quarter turn apart.
    expectPoint(cylinder.vertices[1], {1, 1.5, 0});
    expectPoint(cylinder.vertices[2], {2, -1.5, 0});
    expectPoint(cylinder.vertices[3], {0, 1.5, 1});
    expectPoint(cylinder.vertices[8], {0, -1.5, -2});
    // Four sides come first, the last of which joins pair 4 back to pair 1. The lower cap follows
    // with the even indices, then the upper cap with the odd ones in falling order, so that the
    // caps face opposite ways.
    const std::vector<std::vector<int>> cylinderFaces = {{3, 4, 2, 1}, {5, 6, 4, 3}, {7, 8, 6, 5},
                                                         {1, 2, 8, 7}, {2, 4, 6, 8}, {7, 5, 3, 1}};
    ASSERT_EQ(cylinder.faces.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(cylinder.faces[i].indices, cylinderFaces[i]) << "face " << i;
    // The sides are smooth: outwards, leaning up as the cylinder narrows upwards.
    const double l = std::sqrt(10.0);
    // The radius grows by 1 over a height of 3, so the outward normal is (3, 1) / sqrt(10) in the
    // plane of the axis. Corner 3 of the face is vertex 1 at angle 0, where outwards is x; corner
    // 0 is vertex 3 a quarter turn on, where outwards is z.
    expectPoint(cylinder.faces[0].normals[3], {3 / l, 1 / l, 0});
    expectPoint(cylinder.faces[0].normals[0], {0, 1 / l, 3 / l});
    expectPoint(cylinder.faces[4].normals[0], {0, 0, 0});  // caps take the face normal

    // A negative upper radius is used for its size, and its sign drops the upper cap: 6 sides + 1
    // lower cap = 7. The lower ring has the odd indices in this mesh, as no vertex stands in
    // front.
    EXPECT_EQ(object.meshes[2].faces.size(), 7u);  // no upper cap
    EXPECT_EQ(object.meshes[2].faces.back().indices, (std::vector<int>{1, 3, 5, 7, 9, 11}));
    // The mirror case: the sign of the lower radius drops the lower cap, and the upper ring with
    // the even indices remains.
    EXPECT_EQ(object.meshes[3].faces.size(), 7u);  // no lower cap
    EXPECT_EQ(object.meshes[3].faces.back().indices, (std::vector<int>{10, 8, 6, 4, 2, 0}));
    expectPoint(object.meshes[3].vertices[0], {1, -1, 0}, "a negative height turns it upside down");
    expectPoint(object.meshes[3].faces[0].normals[3], {-1, 0, 0}, "and its sides face inwards");
    // A single argument sets all three half sizes.
    expectPoint(object.meshes[4].vertices[0], {0.5, 0.5, -0.5});
}

TEST(B3dReaderGeometry, EachTransformationMovesTheVertex)
{
    struct Case {
        std::string line;
        Point3 expected;  // of the vertex 1, 2, 3
    };
    // Each line acts on the point (1, 2, 3). A left-out angle leaves it in place, as does a Mirror
    // without arguments. In the first Shear, y grows by 0.5 times x: 2 + 0.5 = 2.5. In the second,
    // the directions of length 2 and 3 count as length 1, so z becomes 3 + 1 = 4 and not 9.
    const std::vector<Case> cases = {
        {"Translate 1,-1,0.5", {2, 1, 3.5}},
        {"Translate ,,1", {1, 2, 4}},
        {"Scale 2,3,-1", {2, 6, -3}},
        {"Scale 2,1,1", {2, 2, 3}},
        {"Rotate 0,0,1,90", {-2, 1, 3}},
        {"Rotate 0,1,0,90", {3, 2, -1}},
        {"Rotate 0,0,0,90", {1, -3, 2}},  // no axis: the x axis
        {"Rotate 0,0,0.5,180", {-1, -2, 3}},
        {"Rotate 1,0,0", {1, 2, 3}},
        {"Shear 1,0,0, 0,1,0, 0.5", {1, 2.5, 3}},
        {"Shear 2,0,0, 0,0,3, 1", {1, 2, 4}},  // directions are made unit
        {"Mirror 1,0,0", {-1, 2, 3}},
        {"Mirror 0,1,1", {1, -2, -3}},
        {"Mirror", {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Each case runs twice, as the plain command and as its All form. With one mesh in the
        // object both must give the same point.
        for (const std::string all : {"", "All"}) {
            std::string line = c.line;
            // Puts the suffix behind the command word, before the first blank or at the end when
            // there is none: "Translate ,,1" becomes "TranslateAll ,,1" and "Mirror" becomes
            // "MirrorAll".
            line.insert(line.find_first_of(" ") == std::string::npos ? line.size() : line.find(' '), all);
            const ObjectFile object = readText("[MeshBuilder]\nVertex 1,2,3\n" + line + "\n");
            EXPECT_EQ(problemsOf(object), "") << line;
            expectPoint(object.meshes.at(0).vertices.at(0), c.expected, line);
        }
    }
}

TEST(B3dReaderGeometry, TransformationsMoveOnlyWhatIsAlreadyThere)
{
    const ObjectFile object = readText("[MeshBuilder]\n"
                                      "Vertex 1,0,0\n"
                                      "[MeshBuilder]\n"
                                      "Vertex 1,0,0\n"
                                      "Translate 1,0,0\n"  // this mesh only
                                      "Vertex 1,0,0\n"     // after it: not moved
                                      "TranslateAll 0,1,0\n"
                                      "ScaleAll 2,2,2\n"
                                      "Vertex 0,0,0\n"
                                      "MirrorAll 1,0,0\n");
    EXPECT_EQ(problemsOf(object), "");
    // Followed step by step: (1, 0, 0), TranslateAll gives (1, 1, 0), ScaleAll (2, 2, 0),
    // MirrorAll (-2, 2, 0).
    expectPoint(object.meshes[0].vertices[0], {-2, 2, 0});
    // This vertex also gets the plain Translate: (2, 0, 0), then (2, 1, 0), (4, 2, 0) and (-4, 2,
    // 0). The next one was added after that Translate and so ends at the same place as the vertex
    // of mesh 0.
    expectPoint(object.meshes[1].vertices[0], {-4, 2, 0});
    expectPoint(object.meshes[1].vertices[1], {-2, 2, 0});
    expectPoint(object.meshes[1].vertices[2], {0, 0, 0});
}

// Turning over an odd number of axes reverses the order of the corners, which would otherwise make
// the face look the other way; turning over two keeps the order. Negative scale factors follow the
// same rule.
TEST(B3dReaderGeometry, MirroringTurnsFacesOverAndNormalsFollow)
{
    const std::string mesh = "[MeshBuilder]\nVertex 0,0,0,1,1,0\nVertex 1,0,0,1,0,0\nVertex 0,1,0\nFace 0,1,2\n";
    struct Case {
        std::string line;
        std::vector<int> indices;
        Point3 firstNormal;  // of the corner on vertex 0
    };
    const double h = std::sqrt(0.5);
    // The normal of vertex 0 starts as (1, 1, 0) made unit. Under Scale 2,1,1 it changes by the
    // inverse factors, (1/2, 1), which is (1, 2) / sqrt(5) as a unit vector. The Shear adds y to
    // x, which turns the normal into (1, 1 - 1, 0) = (1, 0, 0), so that it stays at right angles
    // to the moved surface.
    const std::vector<Case> cases = {
        {"Mirror 1,0,0", {2, 1, 0}, {-h, h, 0}},
        {"Mirror 1,1,0", {0, 1, 2}, {-h, -h, 0}},
        {"Mirror 1,1,0,0,0,0", {0, 1, 2}, {h, h, 0}},  // normals kept as they are
        {"Scale -1,1,1", {2, 1, 0}, {-h, h, 0}},
        {"Scale -1,-1,1", {0, 1, 2}, {-h, -h, 0}},
        {"Scale 2,1,1", {0, 1, 2}, {1 / std::sqrt(5.0), 2 / std::sqrt(5.0), 0}},
        {"Rotate 0,0,1,90", {0, 1, 2}, {-h, h, 0}},
        {"Shear 0,1,0,1,0,0,1", {0, 1, 2}, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const ObjectFile object = readText(mesh + c.line + "\n");
        EXPECT_EQ(problemsOf(object), "");
        const ObjectFace& face = object.meshes.at(0).faces.at(0);
        EXPECT_EQ(face.indices, c.indices);
        // Normals belong to corners, so the corner has to be looked up: in the reversed face {2,
        // 1, 0} vertex 0 is corner 2. Every case keeps vertex 0 in the face, so the search ends
        // before end().
        const auto corner = std::find(face.indices.begin(), face.indices.end(), 0) - face.indices.begin();
        expectPoint(face.normals[std::size_t(corner)], c.firstNormal);
    }
}

TEST(B3dReaderGeometry, FaceIndicesAsTheSimulatorTakesThem)
{
    // The lines given are 7 to 12. In "Face 3,2,x,1" the bad argument turns itself and everything
    // behind it into 0, hence {3, 2, 0, 0} with one problem for v2. In "Face 1.4,2.6,3" the
    // indices round to 1, 3 and 3, and the repeated corner is kept.
    const ObjectFile object = readText(quadThen("Face2 0,1,2\n"
                                               "Face2 2,1,0\n"   // the same two-sided face again: left out
                                               "Face2 0,1,3\n"
                                               "Face 2,1,0\n"    // one-sided: kept
                                               "Face 1.4,2.6,3\n"  // indices are rounded
                                               "Face 3,2,x,1\n")); // read as 3,2,0,0
    EXPECT_EQ(problemsOf(object), "12: v2 is invalid in Face\n");
    std::vector<std::vector<int>> indices;
    for (const ObjectFace& f : object.meshes.at(0).faces)
        indices.push_back(f.indices);
    // Six faces remain of seven: the quad, and the lines under test except the second Face2, which
    // has the corners of the first in reverse.
    EXPECT_EQ(indices, (std::vector<std::vector<int>>{{0, 1, 2, 3}, {0, 1, 2}, {0, 1, 3}, {2, 1, 0}, {1, 3, 3}, {3, 2, 0, 0}}));
}

// ---- materials --------------------------------------------------------------------------------

TEST(B3dReaderMaterials, ColoursGoToTheFacesMadeSoFar)
{
    const std::string triangle = "Vertex 0,0,0\nVertex 1,0,0\nVertex 0,1,0\n";
    const ObjectFile object = readText("[MeshBuilder]\n" + triangle +
                                      "Face 0,1,2\n"          // m0 f0
                                      "Color 255,0,0\n"       // m0 f0 red
                                      "Face 0,2,1\n"          // m0 f1 white
                                      "EmissiveColor 0,0,9\n" // m0 f0, f1
                                      "[MeshBuilder]\n" + triangle +
                                      "Face 0,1,2\n"          // m1 f0
                                      "SetColorAll 1,2,3,4\n" // every face so far, and the new ones here
                                      "Face 0,2,1\n"          // m1 f1
                                      "Color ,,,99\n"         // m1 f0, f1: blank is 0, alpha 99
                                      "Face 1,2,0\n"          // m1 f2: the colour of ColorAll
                                      "[MeshBuilder]\n" + triangle +
                                      "Face 0,1,2\n"          // m2 f0 white
                                      "EmissiveColorAll 5,6,7\n");
    // The CSV spelling in a B3D text is reported but still carried out, as the colour 1,2,3,4
    // below shows.
    EXPECT_EQ(problemsOf(object), "14: SetColorAll is not a supported command - did you mean ColorAll?\n");
    const auto face = [&](std::size_t m, std::size_t f) { return object.meshes.at(m).faces.at(f); };
    EXPECT_EQ(face(0, 0).color, (ObjectColor{1, 2, 3, 4}));
    EXPECT_EQ(face(0, 1).color, (ObjectColor{1, 2, 3, 4}));
    // "Color ,,,99" replaced the colour of the two faces that existed at that moment. The face
    // made afterwards has 1,2,3,4, because the All form also sets the colour for later faces of
    // its own mesh.
    EXPECT_EQ(face(1, 0).color, (ObjectColor{0, 0, 0, 99}));
    EXPECT_EQ(face(1, 1).color, (ObjectColor{0, 0, 0, 99}));
    EXPECT_EQ(face(1, 2).color, (ObjectColor{1, 2, 3, 4}));
    // A mesh started after the All command begins with white again, so that colour does not carry
    // over to new meshes.
    EXPECT_EQ(face(2, 0).color, (ObjectColor{255, 255, 255, 255}));
    // EmissiveColorAll is the last line, so it reaches every face of all three meshes and replaces
    // the 0,0,9 given earlier.
    for (const auto& [m, f] : std::vector<std::pair<std::size_t, std::size_t>>{{0, 0}, {0, 1}, {1, 0}, {1, 1}, {1, 2}, {2, 0}})
        EXPECT_EQ(face(m, f).emissive, (ObjectColor{5, 6, 7, 255}));

    // Without an All command the split is plain to see: the quad made before the two colour lines
    // has them, the triangle made after them has opaque white and a black glow.
    const ObjectFile before = readText(quadThen("Color 255,0,0\nEmissiveColor 0,0,9\nFace 0,1,2\n"));
    EXPECT_EQ(before.meshes[0].faces[0].color, (ObjectColor{255, 0, 0, 255}));
    EXPECT_EQ(before.meshes[0].faces[0].emissive, (ObjectColor{0, 0, 9, 255}));
    EXPECT_EQ(before.meshes[0].faces[1].color, (ObjectColor{255, 255, 255, 255}));
    EXPECT_EQ(before.meshes[0].faces[1].emissive, (ObjectColor{0, 0, 0, 255}));
}

TEST(B3dReaderMaterials, BlendModeTransparencyAndPicturesHoldForTheWholeMesh)
{
    ScratchDir dir;
    test::writeBytes(dir.file("day.bmp"), "");
    const ObjectFile object = readText(quadThen("BlendMode Glow\n"
                                               "Transparent 1,2,3\n"
                                               "Load day.bmp\n"
                                               "Face 0,2,1\n"
                                               "[MeshBuilder]\n"
                                               "BlendMode normal\n"
                                               "Transparent\n"        // the last colour given
                                               "Load day.bmp,.\n"     // a stray period is no night picture
                                               "[MeshBuilder]\n"
                                               "Load missing.bmp, day.bmp\n"),
                                      ObjectSyntax::B3d, dir.path());
    EXPECT_EQ(problemsOf(object), "13: No color was specified in Transparent - This may produce unexpected results.\n"
                                  "16: DaytimeTexture missing.bmp could not be found in Load\n");
    ASSERT_EQ(object.meshes.size(), 3u);
    EXPECT_EQ(object.meshes[0].blendMode, BlendMode::Additive);
    EXPECT_EQ(object.meshes[0].transparent, (ObjectColor{1, 2, 3}));
    EXPECT_EQ(object.meshes[0].texturePath, dir.file("day.bmp"));
    EXPECT_EQ(object.meshes[1].blendMode, BlendMode::Normal);
    // The colour was given in the mesh before, so the last colour is remembered across meshes.
    EXPECT_EQ(object.meshes[1].transparent, (ObjectColor{1, 2, 3}));
    EXPECT_EQ(object.meshes[1].nightTexturePath, "");
    EXPECT_EQ(object.meshes[2].texturePath, "");
    // A missing day picture is reported, but the night picture on the same line is still looked up
    // and kept.
    EXPECT_EQ(object.meshes[2].nightTexturePath, dir.file("day.bmp"));
}

// ---- problems ---------------------------------------------------------------------------------

TEST(B3dReaderProblems, EachProblemNamesItsLineAndReadingGoesOn)
{
    struct Case {
        std::string text;
        std::string problems;
        // The default of 1 is the quad alone; a case names a higher number when its line adds
        // faces in spite of the problem.
        std::size_t faces = 1;
        ObjectSyntax syntax = ObjectSyntax::B3d;
    };
    // The face counts tell what happens to a bad line. "Cube x" still adds a cube: 1 + 6 = 7.
    // "Cylinder 1,1,1,1" is reported and then built with n = 8: 1 + 8 sides + 2 caps = 11. The one
    // with n = 1000000000 is left out, so 1 remains. "Face 0,1,x,3" is kept with the bad index
    // read as 0, giving 2.
    const std::vector<Case> cases = {
        {quadThen("Colour 255,0,0"), "7: The command Colour is not supported\n"},
        {quadThen("Face 0,1,4"), "7: v2 references a non-existing vertex in Face\n"},
        {quadThen("Face 0,-1,2"), "7: v1 references a non-existing vertex in Face\n"},
        {quadThen("Face 0,1"), "7: At least 3 arguments are required in Face\n"},
        {quadThen("Face 0,1,x,3"), "7: v2 is invalid in Face\n", 2},
        {quadThen("Vertex 1,2,3,4,5,6,7"), "7: At most 6 arguments are expected in Vertex\n"},
        {quadThen("Vertex 1,x,3"), "7: Invalid argument vY in Vertex\n"},
        {quadThen("Vertex 1,2,3,0,up"), "7: Invalid argument nY in Vertex\n"},
        {quadThen("Color 300,0,0"), "7: Invalid value for Red in Color\n"},
        {quadThen("Color 1,2,3,4,5"), "7: At most 4 arguments are expected in Color\n"},
        {quadThen("EmissiveColor 0,0,-5"), "7: Invalid value for Blue in EmissiveColor\n"},
        {quadThen("AddVertex 1,2,3"), "7: AddVertex is not a supported command - did you mean Vertex?\n"},
        {quadThen("CreateMeshBuilder"), "7: CreateMeshBuilder is not a supported command - did you mean [MeshBuilder]?\n"},
        {quadThen("GenerateNormals"), "7: GenerateNormals is not a supported command - did you mean [Texture]?\n"},
        {quadThen("AddVertex,1,2,3"),
         "7: Invalid syntax\n7: AddVertex is not a supported command - did you mean Vertex?\n"},
        {quadThen("[MeshBuilder] 1"), "7: 0 arguments are expected in MeshBuilder\n"},
        {quadThen("Scale 0,1,1"), "7: X is required to be different to zero in Scale\n"},
        {quadThen("Rotate 0,1,0,x"), "7: Invalid argument Angle in Rotate\n"},
        {quadThen("Shear 1,0,0,0,1,0,r"), "7: Invalid argument Ratio in Shear\n"},
        {quadThen("Cube x"), "7: Invalid argument HalfWidth in Cube\n", 7},
        {quadThen("Cylinder 1,1,1,1"), "7: n is expected to be at least 2 in Cylinder\n", 11},
        {quadThen("Cylinder 1000000000,1,1,1"),
         "7: n is expected to be at most 4096 in Cylinder; the cylinder is left out\n"},
        {quadThen("Cylinder 8,1,1,1,1"), "7: At most 4 arguments are expected in Cylinder\n", 11},
        {quadThen("Coordinates 4,0.5,0.5"), "7: VertexIndex references a non-existing vertex in Coordinates\n"},
        {quadThen("Coordinates 1,half,0"), "7: Invalid argument X in Coordinates\n"},
        {quadThen("Coordinates 1,0,0,1"), "7: At most 3 arguments are expected in Coordinates\n"},
        {quadThen("BlendMode Shiny"), "7: The given BlendMode is not supported in BlendMode\n"},
        {quadThen("BlendMode Additive,0,Linear"), "7: The given GlowAttenuationMode is not supported in BlendMode\n"},
        {quadThen("BlendMode Additive,far"), "7: Invalid argument GlowHalfDistance in BlendMode\n"},
        {quadThen("WrapMode Mirror"), "7: The given WrapMode is not supported in WrapMode\n"},
        {quadThen("Load missing.bmp"), "7: DaytimeTexture missing.bmp could not be found in Load\n"},
        {quadThen("Load ,night.bmp"), "7: DaytimeTexture is required to be specified in Load\n"},
        {quadThen("Load a|b.bmp"), "7: DaytimeTexture contains illegal characters in Load\n"},
        {quadThen("Load a.bmp,b.bmp,c.bmp"),
         "7: At most 2 arguments are expected in Load\n7: DaytimeTexture a.bmp could not be found in Load\n"
         "7: The NighttimeTexture b.bmp could not be found in Load\n"},
        {quadThen("Transparent"), "7: No color was specified in Transparent - This may produce unexpected results.\n"},
        {quadThen("Transparent 0,0,255,0"), "7: At most 3 arguments are expected in Transparent\n"},
        {quadThen("TextColor 1,2"), "7: 3 arguments are expected in TextColor\n"},
        {quadThen("BackgroundColor 1,2,blue"), "7: Invalid argument B in BackgroundColor\n"},
        {quadThen("TextPadding 1"), "7: Invalid TextPadding\n"},
        {quadThen("CrossFading maybe"), "7: Invalid argument Value in CrossFading\n"},
        {quadThen("Font Arial,Bold"), "7: 1 argument is expected in Font\n"},
        {quadThen("Text Hello\nLightMap\nDisableShadowCasting true\nCrossFading False"), ""},
        {quadThen("Face 9,9,9\nBogus\nCoordinates 0,1e,0"),  // "1e" reads as 1
         "7: v0 references a non-existing vertex in Face\n8: The command Bogus is not supported\n"},
        {"Vertex 1,2,3\n" + quadThen(""),
         "1: Attempted to add a vertex without first creating a MeshBuilder - This may produce unexpected results\n"},
        {csvQuadThen("AddFace,0,1,9"), "7: v2 references a non-existing vertex in AddFace\n", 1, ObjectSyntax::Csv},
        {csvQuadThen("Face,0,1,2"), "7: Face is not a supported command - did you mean AddFace?\n", 2,
         ObjectSyntax::Csv},
        {csvQuadThen("[MeshBuilder]"),
         "7: [MeshBuilder] is not a supported command - did you mean CreateMeshBuilder?\n", 1, ObjectSyntax::Csv},
        {csvQuadThen("AddVertex 1,2,3"),
         "7: The command AddVertex 1 is not supported - in a CSV file a comma follows AddVertex, and the line is "
         "passed over\n",
         1, ObjectSyntax::Csv},
        {csvQuadThen("SetColor,1,2,3,4,5"), "7: At most 4 arguments are expected in SetColor\n", 1,
         ObjectSyntax::Csv},
    };
    // The folder stays empty, so every picture named in the cases is missing.
    ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const ObjectFile object = readText(c.text, c.syntax, dir.path());
        EXPECT_EQ(problemsOf(object), c.problems);
        // The good quad around the bad line is still there.
        EXPECT_EQ(object.faceCount(), c.faces);
        // Looks for the quad in every mesh, so the check does not depend on its mesh being the
        // first. The test for an empty face list must come before faces[0].
        EXPECT_TRUE(std::any_of(object.meshes.begin(), object.meshes.end(), [](const ObjectMesh& m) {
            return !m.faces.empty() && m.faces[0].indices == std::vector<int>{0, 1, 2, 3};
        }));
    }
}

std::string severityOf(const ObjectProblem& p) { return p.severity == ProblemSeverity::Error ? "error" : "warning"; }

std::string problemsWithSeverity(const ObjectFile& object)
{
    std::string text;
    for (const ObjectProblem& p : object.problems)
        text += std::to_string(p.line) + ": " + severityOf(p) + ": " + p.message + "\n";
    return text;
}

// Errors where the simulator cannot take a line as written, warnings where it takes or passes
// over something that may not be meant; a repaired value still counts.
TEST(ObjectReaderSeverity, ProblemsAreErrorsOrWarningsAsInTheSimulator)
{
    struct Case {
        std::string line;
        std::string problems;
        ObjectSyntax syntax = ObjectSyntax::Csv;
    };
    // The severity differs with the reason. A file name that was left out is a warning, one that
    // cannot be found an error; a command with no arguments at all is a warning, a blank scale
    // factor an error. Blank factors are reported one by one, so "Scale,0.75," gives two errors
    // and "ScaleAll,1,,2" gives one.
    const std::vector<Case> cases = {
        {"Scale,0.75,", "7: error: Y is required to be different to zero in Scale\n"
                        "7: error: Z is required to be different to zero in Scale\n"},
        {"ScaleAll,1,,2", "7: error: Y is required to be different to zero in ScaleAll\n"},
        {"Scale", "7: warning: No arguments were supplied for Scale\n"},
        {"Translate", "7: warning: No arguments were supplied for Translate\n"},
        {"Cube", "7: warning: No arguments were supplied for Cube\n"},
        {"LoadTexture,", "7: warning: No DaytimeTexture File was specified for LoadTexture\n"},
        {"LoadTexture,gone.png", "7: error: DaytimeTexture gone.png could not be found in LoadTexture\n"},
        {"Rotate,0,90,0", "7: warning: Potentially incorrect rotational direction vector in Rotate - Angle should "
                          "be the last argument\n"},
        {"UVMirrorAll,1", "7: warning: The command UVMirrorAll is not supported\n"},
        {"SetBillboard,true", "7: warning: The command SetBillboard is not supported\n"},
        {"SetRenderType", "7: warning: The command SetRenderType is not supported\n"},
        {"Vertex 0,2,0", "7: warning: The command Vertex 0 is not supported - in a CSV file a comma follows "
                         "AddVertex, and the line is passed over\n"},
        {"Vertex,0,2,0", "7: warning: Vertex is not a supported command - did you mean AddVertex?\n"},
        {"AddVertex,1,2,3,4,5,6,7", "7: warning: At most 6 arguments are expected in AddVertex\n"},
        {"SetDecalTransparentColor", "7: warning: No color was specified in SetDecalTransparentColor - This may "
                                     "produce unexpected results.\n"},
        {"CreateMeshBuilder,1", "7: warning: 0 arguments are expected in CreateMeshBuilder\n"},
        {"AddFace,0,1", "7: error: At least 3 arguments are required in AddFace\n"},
        {"AddVertex,1,x", "7: error: Invalid argument vY in AddVertex\n"},
        {"SetColor,256", "7: error: Invalid value for Red in SetColor\n"},
        {"SetBlendMode,Shiny", "7: error: The given BlendMode is not supported in SetBlendMode\n"},
        {"SetTextColor,1", "7: warning: 3 arguments are expected in SetTextColor\n"},
        {"Colour,1,2,3", "7: error: Invalid syntax\n7: warning: The command Colour is not supported\n",
         ObjectSyntax::B3d},
        {"Rotate,,1,30", "", ObjectSyntax::B3d},  // the command's place stands for an empty first argument
        {"Colour 1,2,3", "7: warning: The command Colour is not supported\n", ObjectSyntax::B3d},
        {"SetColor 1,2,3", "7: warning: SetColor is not a supported command - did you mean Color?\n",
         ObjectSyntax::B3d},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string text = c.syntax == ObjectSyntax::Csv ? csvQuadThen(c.line) : quadThen(c.line);
        EXPECT_EQ(problemsWithSeverity(readText(text, c.syntax, dir.path())), c.problems);
    }
    // Geometry before any mesh builder: the simulator warns for vertices, cubes and cylinders.
    for (const std::string first : {"AddVertex,1,2,3", "Cube,1", "Cylinder,6,1,1,1"}) {
        SCOPED_TRACE(first);
        // The message appears once for each text, even though a cube or a cylinder brings many
        // vertices.
        EXPECT_EQ(problemsWithSeverity(readText(first + "\n", ObjectSyntax::Csv)),
                  "1: warning: Attempted to add a vertex without first creating a MeshBuilder - This may produce "
                  "unexpected results\n");
    }
}

// The blank factors for y and z are reported, one problem each, and then taken as 1. Read as 0
// they would flatten the object: the vertex would end at (0.5, 0, 0) instead of (0.5, 2, 3).
TEST(ObjectReaderSeverity, ScaleMendsALeftOutFactorToOne)
{
    const ObjectFile object = readText("CreateMeshBuilder\nAddVertex,1,2,3\nScale,0.5,\n", ObjectSyntax::Csv);
    expectPoint(object.meshes.at(0).vertices.at(0), {0.5, 2, 3});
    EXPECT_EQ(object.problems.size(), 2u);
}

TEST(ObjectReaderLines, ACommandIsReadTheSameInAnyLetterCaseWithOrWithoutBrackets)
{
    for (const std::string line : {"[meshbuilder]", "MESHBUILDER", "[MeshBuilder]", " [[MeshBuilder]] "}) {
        SCOPED_TRACE(line);
        // The vertex behind the command is the check: if the spelling were not recognised, there
        // would be a problem for the command or for a vertex without a mesh builder.
        const ObjectFile object = readText(line + "\nvertex 1,2,3\n");
        EXPECT_EQ(problemsOf(object), "");
        ASSERT_EQ(object.meshes.size(), 1u);
        EXPECT_EQ(object.meshes[0].vertices.size(), 1u);
    }
}

// Each block feeds one kind of excessive input and expects the reader to stop growing or stop
// reading, with a fixed small number of problems instead of one for each line.
TEST(B3dReaderProblems, HostileFilesStayBounded)
{
    {
        // Vertices by the hundred thousand in cylinders: the object stops growing at the limit,
        // with one problem.
        std::string text = "[MeshBuilder]\n";
        for (int i = 0; i < 40; ++i)
            text += "Cylinder 4096,1,1,1\n";
        text += "TranslateAll 1,0,0\n";
        const ObjectFile object = readText(text);
        std::size_t vertices = 0;
        for (const ObjectMesh& m : object.meshes)
            vertices += m.vertices.size();
        EXPECT_LE(vertices, kMaxObjectVertices);
        // The cylinder that goes over is left out as a whole, so the total may stay below the
        // limit by up to one cylinder, which is less than 10000.
        EXPECT_GT(vertices, kMaxObjectVertices - 10000);
        ASSERT_EQ(object.problems.size(), 1u);
        EXPECT_EQ(object.problems[0].line, 34);  // 32 cylinders of 8192 vertices fit
        EXPECT_EQ(object.problems[0].message, "The object is too large (more than " + std::to_string(kMaxObjectVertices) +
                                                  " vertices or " + std::to_string(kMaxObjectFaceCorners) +
                                                  " face corners); the rest of its geometry is left out");
    }
    {
        // Moving a big object again and again: reading stops when the work runs out.
        std::string text = "[MeshBuilder]\n";
        for (int i = 0; i < 30; ++i)
            text += "Cylinder 4096,1,1,1\n";
        for (int i = 0; i < 100; ++i)
            text += "TranslateAll 1,0,0\n";
        text += "Bogus\n";
        const ObjectFile object = readText(text);
        // The Bogus line at the end would add a second problem if it were read, so a single
        // problem shows that reading really stopped.
        ASSERT_EQ(object.problems.size(), 1u) << problemsOf(object);
        EXPECT_EQ(object.problems[0].message, "The object needs too much work to read; the rest of it is left out");
        EXPECT_GT(object.problems[0].line, 31);
        EXPECT_LT(object.problems[0].line, 131);
    }
    {
        // Coordinates beyond any sensible distance: those faces are left out.
        const ObjectFile object = readText(quadThen("[MeshBuilder]\nVertex 0,0,0\nVertex 1,0,0\nVertex 0,1,0\n"
                                                   "Face 0,1,2\nScale 1e300,1,1\nScale 1e300,1,1"));
        EXPECT_EQ(problemsOf(object), "11: v1 lies too far away (beyond 1000000000 m) in a face\n");
        EXPECT_EQ(object.faceCount(), 1u);
    }
    {
        // Endless problems: the first ten thousand are listed.
        std::string text;
        for (int i = 0; i < 10050; ++i)
            text += "Bogus\x01\n";
        const ObjectFile object = readText(text);
        // The extra entry is the summary. Of 10050 problems 10000 are listed, and the summary
        // counts the other 50 by severity and takes the line of the last listed one.
        ASSERT_EQ(object.problems.size(), kMaxListedProblems + 1);
        // The control character from the file shows as a question mark in the message.
        EXPECT_EQ(object.problems[0], (ObjectProblem{1, "The command Bogus? is not supported", ProblemSeverity::Warning}));
        EXPECT_EQ(object.problems.back(),
                  (ObjectProblem{10000, "0 more errors and 50 more warnings are not listed", ProblemSeverity::Warning}));
    }
    {
        // A line of nothing but commas, and one with too many arguments.
        std::string text = "[MeshBuilder]\nVertex 0,0,0" + std::string(2000000, ',') + "\nFace 0,0,0";
        // With the three indices in front the line has eight arguments more than
        // kMaxObjectFaceCorners. It is cut to that limit plus one, which is still one corner too
        // many for the object, so the same line gives both problems.
        for (std::size_t i = 0; i < kMaxObjectFaceCorners + 5; ++i)
            text += ",0";
        const ObjectFile object = readText(text);
        EXPECT_EQ(problemsOf(object), "3: More than " + std::to_string(kMaxObjectFaceCorners + 1) +
                                          " arguments; the rest of the line is left out\n"
                                          "3: The object is too large (more than " + std::to_string(kMaxObjectVertices) +
                                          " vertices or " + std::to_string(kMaxObjectFaceCorners) +
                                          " face corners); the rest of its geometry is left out\n");
        // The two million trailing commas are blank arguments and add neither a vertex nor a
        // problem.
        EXPECT_EQ(object.meshes.at(0).vertices.size(), 1u);
    }
    {
        // Meshes without end: reading stops at the limit.
        std::string text;
        for (std::size_t i = 0; i < kMaxObjectMeshes + 100; ++i)
            text += "[MeshBuilder]\n";
        const ObjectFile object = readText(text);
        // Reading ends at the first builder over the limit, so the other 99 give no further
        // problems.
        EXPECT_EQ(object.meshes.size(), kMaxObjectMeshes);
        EXPECT_EQ(problemsOf(object), std::to_string(kMaxObjectMeshes + 1) + ": The object has more than " +
                                          std::to_string(kMaxObjectMeshes) + " meshes; the rest of it is left out\n");
    }
    {
        // Long text from the file is cut short in messages.
        const ObjectFile object = readText(std::string(5000, 'x'));
        ASSERT_EQ(object.problems.size(), 1u);
        // 60 of the 5000 characters are kept, followed by three periods, so the size of a message
        // does not follow the size of the file.
        EXPECT_EQ(object.problems[0].message, "The command " + std::string(60, 'x') + "... is not supported");
    }
}

// ---- budget -----------------------------------------------------------------------------------

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The nested #if is needed because a preprocessor without __has_feature could not parse its call,
// not even behind a defined() test on the same line.
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// Makes text in a child process whose address space is limited to limitBytes and reads it; the
// child's exit code: 0 when the object read with the expected first problem (none when it is
// empty), 1 when not (the first problem reported), 2 when reading threw. Empty where the system
// cannot limit a child so.
std::optional<int> readUnderLimit(const std::function<std::string()>& makeText, ObjectSyntax syntax,
                                  std::size_t limitBytes, const std::string& expectedProblem, std::string& failure)
{
    // The text is made inside the child, so its memory counts against the limit too. Only the exit
    // code and the report string come back to the parent; the object itself does not.
    const std::optional<test::ChildRun> run = test::runWithAddressLimit(limitBytes, [&](std::string& report) {
        const ObjectFile object = readObject(makeText(), "", syntax);
        // Only the first problem is compared, and an empty expectation means that there may be no
        // problem at all.
        const bool expected = expectedProblem.empty()
                                  ? object.problems.empty()
                                  : !object.problems.empty() && object.problems[0].message == expectedProblem;
        if (!expected && !object.problems.empty())
            report = object.problems[0].message;
        return expected ? 0 : 1;
    });
    if (!run)
        return std::nullopt;
    // Appends, so one string can collect the reports of several runs in a test.
    failure += run->report;
    return run->exitCode;
}

// Memory in proportion to the text: 200 MB of "[MeshBuilder]" lines, or one line of 250 MB of
// commas, read within a 2 GB address space (the text itself and its decoded copy included).
TEST(ObjectReaderBudget, LargeHostileTextReadsWithinTwoGigabytes)
{
    // GTEST_SKIP leaves the test at once. Both conditions must be checked before the first child
    // is started, because an empty result from readUnderLimit compares unequal to 0 and would fail
    // the test.
    if (kAddressSanitizer)
        GTEST_SKIP() << "the address sanitizer reserves more address space than the limit";
    if (!test::kCanLimitChildAddressSpace)
        GTEST_SKIP() << "a child process under an address-space limit is not made on " << test::kSystemName;
    std::string failure;
    const auto meshes = [] {
        std::string text;
        // Reserving first avoids the copies of a growing string, which for a moment need the old
        // and the new buffer together. The line has 14 bytes, so the loop stops before the text
        // would outgrow the buffer, after nearly 15 million lines.
        text.reserve(std::size_t{200} << 20);
        while (text.size() + 14 <= text.capacity())
            text += "[MeshBuilder]\n";
        return text;
    };
    EXPECT_EQ(readUnderLimit(meshes, ObjectSyntax::B3d, std::size_t{2} << 30,
                             "The object has more than " + std::to_string(kMaxObjectMeshes) +
                                 " meshes; the rest of it is left out",
                             failure),
              0)
        << failure;
    // One AddVertex with some 262 million blank arguments. They are expected to give no problem,
    // so the expected message is empty.
    const auto commas = [] { return "CreateMeshBuilder\nAddVertex" + std::string(std::size_t{250} << 20, ',') + "\n"; };
    EXPECT_EQ(readUnderLimit(commas, ObjectSyntax::Csv, std::size_t{2} << 30, "", failure), 0) << failure;
}

// ---- files ------------------------------------------------------------------------------------

TEST(B3dReaderFile, LoadNamesResolveAgainstTheObjectFilesFolder)
{
    ScratchDir objectDir;
    ScratchDir elsewhere;
    std::filesystem::create_directories(objectDir.file("Tex"));
    test::writeBytes(objectDir.file("Tex/Roof.BMP"), "");
    test::writeBytes(elsewhere.file("side.bmp"), "");
    test::writeBytes(objectDir.file("body.b3d"),
                     quadThen("Load tex\\roof.bmp\r\n[MeshBuilder]\r\nLoad side.bmp\r\n[MeshBuilder]\r\nLoad " +
                              elsewhere.file("side.bmp")));
    // The current folder holds side.bmp, but names are looked up beside the object file, and a
    // name that starts with a separator is no exception.
    test::CurrentFolder current(elsewhere.path());
    const ObjectFile object = readObjectFile(objectDir.file("body.b3d"));
    ASSERT_EQ(object.meshes.size(), 3u);
    EXPECT_EQ(object.meshes[0].texturePath, objectDir.file("Tex/Roof.BMP"));
    EXPECT_EQ(object.meshes[1].textureName, "side.bmp");
    // The name is kept as written while the path stays empty, which is how a missing picture shows
    // in the mesh.
    EXPECT_EQ(object.meshes[1].texturePath, "");
    EXPECT_EQ(object.meshes[2].texturePath, "");
    // The full path of the scratch folder differs from machine to machine, so the expected text is
    // built with the same cut at 60 characters that the reader applies to names in messages.
    EXPECT_EQ(problemsOf(object), "9: DaytimeTexture side.bmp could not be found in Load\n"
                                  "11: DaytimeTexture " + elsewhere.file("side.bmp").substr(0, 60) +
                                      (elsewhere.file("side.bmp").size() > 60 ? "..." : "") +
                                      " could not be found in Load\n");
}

// A name missing from an existing folder and an empty name both give "File not found"; a path
// through a folder that does not exist gives "Invalid filename".
TEST(B3dReaderFile, AFileThatCannotBeReadFailsWithTheFileError)
{
    ScratchDir dir;
    EXPECT_EQ(test::errorOf([&] { readObjectFile(dir.file("none.b3d")); }), "File not found");
    EXPECT_EQ(test::errorOf([&] { readObjectFile(dir.file("no/such/folder.csv")); }), "Invalid filename");
    EXPECT_EQ(test::errorOf([&] { readObjectFile(""); }), "File not found");
}

// Hostile picture names cost bounded work: a Load line of 90,000 alternatives, and 2,000 Load
// lines of one missing picture beside thousands of files, each read once per folder.
TEST(B3dReaderFile, PictureLookUpsOfHostileFilesStayBounded)
{
    ScratchDir dir;
    for (int i = 0; i < 2000; ++i)
        test::writeBytes(dir.file("p" + std::to_string(i) + ".png"), "");
    std::string alternatives;
    for (int i = 0; i < 90000; ++i)
        alternatives += "x.png??";
    // The double question marks part the alternatives of one name. None of the 90,000 in front
    // exists, so the reader has to go through to the last one, which matches p7.png in another
    // letter case.
    std::string text = "[MeshBuilder]\nLoad " + alternatives + "P7.PNG\n";
    for (int i = 0; i < 2000; ++i)
        text += "Load Missing.png\n";
    const ObjectFile object = readText(text, ObjectSyntax::B3d, dir.path());
    ASSERT_EQ(object.meshes.size(), 1u);
    EXPECT_EQ(object.problems.size(), 2000u);
    EXPECT_EQ(object.problems.front().message, "DaytimeTexture Missing.png could not be found in Load");
    EXPECT_EQ(object.problems.front().line, 3) << "the last alternative is found";
    EXPECT_EQ(object.problems.back().line, 2002);
}

TEST(B3dReaderFile, WhatIsNotAnObjectIsRefusedWithOneMessage)
{
    ScratchDir dir;
    std::filesystem::create_directories(dir.file("route.b3d"));
    // The length is given because the bytes include NULs; built from the bare literal, the string
    // would end at the first of them.
    const std::string bmpHeader("BM\x46\x00\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00\x28\x00", 16);
    // The content is tested under a .b3d name, so the extension must not decide. Where a letter
    // that is also a hexadecimal digit follows an escape, as the E behind \x7F, the literal is
    // split to keep it out of the escape.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16), "This is a PNG picture, not an object file"},
        {bmpHeader, "This is a BMP picture, not an object file"},
        {std::string("\xFF\xD8\xFF\xE0\0\x10JFIF", 10), "This is a JPEG picture, not an object file"},
        {"GIF89a\x01\x00\x01\x00", "This is a GIF picture, not an object file"},
        {std::string("\x7F" "ELF\x02\x01\x01\0\0\0", 10), "This is a binary file (it holds NUL bytes), not an object file"},
    };
    for (const auto& [bytes, message] : cases) {
        SCOPED_TRACE(message);
        test::writeBytes(dir.file("thing.b3d"), bytes);
        EXPECT_EQ(test::errorOf([&] { readObjectFile(dir.file("thing.b3d")); }), message);
    }
    // A folder can have a name that ends in .b3d, and it gets its own message instead of a failed
    // read.
    EXPECT_EQ(test::errorOf([&] { readObjectFile(dir.file("route.b3d")); }), "This is a folder, not an object file");

    // Text that only starts like a picture's mark, and UTF-16 text (which holds NUL bytes), are read.
    test::writeBytes(dir.file("bm.b3d"), "BMW sign\n[MeshBuilder]\nCube 1\n");
    // "BMW sign" begins with the same two letters as a BMP file, so those letters alone must not
    // cause a refusal. The six faces are the cube's, read after that line.
    EXPECT_EQ(readObjectFile(dir.file("bm.b3d")).faceCount(), 6u);
    std::string utf16 = "\xFF\xFE";
    for (const char c : std::string("[MeshBuilder]\nCube 1\n")) {
        // Each ASCII character becomes its own byte and a zero byte, the little-endian order that
        // the mark FF FE announces. Half of the text is therefore NUL bytes, so the mark has to be
        // recognised before the check for binary files.
        utf16 += c;
        utf16 += '\0';
    }
    test::writeBytes(dir.file("wide.b3d"), utf16);
    EXPECT_EQ(readObjectFile(dir.file("wide.b3d")).faceCount(), 6u);
}

}  // namespace
}  // namespace morvel
