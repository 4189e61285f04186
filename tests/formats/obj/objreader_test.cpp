/*
 * Feeds short OBJ texts to readObjObject and compares the meshes, faces and problems that come
 * back, down to the wording and line number of each message. Material libraries and pictures come
 * from a MemoryFiles, so no test depends on files on disk. Most tests call read, flatten the
 * problems with listed, and follow a face's indices to positions with cornersOf and expectPoint.
 * The tests go from geometry through exporters and materials to input that makes the reader drop
 * everything, then to size limits and to looksLikeObj, which judges a file by its bytes alone.
 */
#include "formats/obj/objreader.h"
#include "formats/obj/memoryfiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace morvel {
namespace {

using test::MemoryFiles;

// Without files the reader sees an empty set, which is enough for texts that name no library.
ObjectFile read(const std::string& text, const MemoryFiles& files = {}) { return readObjObject(text, files); }

// Joins the problems in the order they were reported, one per line as "2 W message", so a single
// string comparison checks line, severity, wording, order and number at once.
std::string listed(const ObjectFile& object)
{
    std::string out;
    for (const ObjectProblem& p : object.problems)
        out += std::to_string(p.line) + (p.severity == ProblemSeverity::Error ? " E " : " W ") + p.message + "\n";
    return out;
}

// The corners of a face as positions.
std::vector<Point3> cornersOf(const ObjectMesh& mesh, const ObjectFace& face)
{
    std::vector<Point3> out;
    // Face indices count from 0 into the mesh's own vertices; they are not the numbers written in
    // the file, which count from 1.
    for (const int i : face.indices)
        out.push_back(mesh.vertices[std::size_t(i)]);
    return out;
}

// EXPECT_DOUBLE_EQ allows a few units of rounding and takes -0 as equal to 0, which matters where
// x has been negated. A failure does not stop the test, so all three coordinates are reported.
void expectPoint(const Point3& p, double x, double y, double z)
{
    EXPECT_DOUBLE_EQ(p.x, x);
    EXPECT_DOUBLE_EQ(p.y, y);
    EXPECT_DOUBLE_EQ(p.z, z);
}

const char* kSquare =
    "v 0 0 0\n"
    "v 1 0 0\n"
    "v 1 1 0\n"
    "v 0 1 0\n"
    "vt 0 0\n"
    "vt 1 0\n"
    "vt 1 1\n"
    "vt 0 1\n"
    "vn 0 0 1\n"
    "vn 0 0 -1\n";

// ---- geometry --------------------------------------------------------------------------------

TEST(ObjGeometry, FacesOverPositionsTexturesAndNormalsInEachCornerForm)
{
    // The four faces cover the corner forms in turn: position only, position/texture,
    // position//normal and position/texture/normal.
    const ObjectFile object = read(std::string(kSquare) +
                                   "f 1 2 3\n"
                                   "f 1/1 2/2 3/3 4/4\n"
                                   "f 1//2 2//2 3//2\n"
                                   "f 1/4/1 2/3/1 3/2/1\n");
    ASSERT_EQ(object.problems.size(), 0u) << listed(object);
    ASSERT_EQ(object.meshes.size(), 1u);
    const ObjectMesh& mesh = object.meshes[0];
    ASSERT_EQ(mesh.faces.size(), 4u);
    EXPECT_EQ(object.faceCount(), 4u);
    // The two lists run in parallel: each vertex has a slot for texture coordinates, left empty
    // when the corner named none.
    EXPECT_EQ(mesh.texCoords.size(), mesh.vertices.size());

    const ObjectFace& plain = mesh.faces[0];
    const auto corners = cornersOf(mesh, plain);
    expectPoint(corners[0], 0, 0, 0);
    expectPoint(corners[2], 1, 1, 0);
    EXPECT_FALSE(mesh.texCoords[std::size_t(plain.indices[1])].has_value());
    // A corner that names no normal gets the zero vector rather than a computed one.
    expectPoint(plain.normals[0], 0, 0, 0);
    EXPECT_FALSE(plain.twoSided);  // the simulator's OBJ faces are one-sided
    EXPECT_EQ(plain.line, 11);

    const ObjectFace& textured = mesh.faces[1];
    // A face of four corners stays one face and is not split into triangles.
    ASSERT_EQ(textured.indices.size(), 4u);
    const auto& coord = mesh.texCoords[std::size_t(textured.indices[2])];
    ASSERT_TRUE(coord.has_value());
    EXPECT_DOUBLE_EQ(coord->u, 1);
    EXPECT_DOUBLE_EQ(coord->v, 1);  // as written: the simulator flips nothing for an unknown exporter

    expectPoint(mesh.faces[2].normals[1], 0, 0, -1);
    const ObjectFace& full = mesh.faces[3];
    expectPoint(full.normals[0], 0, 0, 1);
    EXPECT_DOUBLE_EQ(mesh.texCoords[std::size_t(full.indices[0])]->v, 1);  // vt 4
}

TEST(ObjGeometry, NegativeIndicesCountBackFromTheLastEntryGivenSoFar)
{
    // The count back starts from what has been read when the face is reached. At the first face -3
    // is position 1 of three; after the fourth position, -1 is (5,5,5), -2 is position 3 and -4 is
    // position 1.
    const ObjectFile object = read(
        "v 0 0 0\nv 1 0 0\nv 1 1 0\n"
        "vt 0.25 0.5\n"
        "vn 0 1 0\n"
        "f -3/-1/-1 -2/-1/-1 -1/-1/-1\n"
        "v 5 5 5\n"
        "f -1 -2 -4\n");
    ASSERT_EQ(object.problems.size(), 0u) << listed(object);
    const ObjectMesh& mesh = object.meshes[0];
    const auto first = cornersOf(mesh, mesh.faces[0]);
    expectPoint(first[0], 0, 0, 0);
    expectPoint(first[2], 1, 1, 0);
    EXPECT_DOUBLE_EQ(mesh.texCoords[std::size_t(mesh.faces[0].indices[1])]->u, 0.25);
    expectPoint(mesh.faces[0].normals[2], 0, 1, 0);
    const auto second = cornersOf(mesh, mesh.faces[1]);
    expectPoint(second[0], 5, 5, 5);
    expectPoint(second[1], 1, 1, 0);
    expectPoint(second[2], 0, 0, 0);
}

TEST(ObjGeometry, CornersSharingPositionAndTextureShareAVertex)
{
    const ObjectFile object = read(std::string(kSquare) + "f 1/1 2/2 3/3\nf 1/1 3/3 4/4\nf 1/2 3/3 4/4\n");
    const ObjectMesh& mesh = object.meshes[0];
    // 1/1 2/2 3/3 4/4 and 1/2: five vertices for nine corners.
    EXPECT_EQ(mesh.vertices.size(), 5u);
    // Texture coordinates are stored per vertex, so 1/1 is shared between faces while 1/2, the
    // same position with another coordinate, needs a vertex of its own.
    EXPECT_EQ(mesh.faces[0].indices[0], mesh.faces[1].indices[0]);
    EXPECT_NE(mesh.faces[0].indices[0], mesh.faces[2].indices[0]);
}

// Each "f" is one face, as the simulator counts them, also when its corners could not be read.
TEST(ObjGeometry, AFaceWhoseCornersAreLeftOutStillCounts)
{
    // Only position 1 exists, so corner 7 is out of range and x is no number; both are left out
    // with a warning and one corner remains. "Face 2" and "Face 3" in the messages give the
    // corner's place on the line, not the number of a face.
    const ObjectFile object = read("v 0 0 0\nf 1 7 x\n");
    ASSERT_EQ(object.faceCount(), 1u);
    EXPECT_EQ(object.meshes[0].faces[0].indices.size(), 1u);
    EXPECT_EQ(listed(object),
              "2 W Vertex index 7 was greater than the available number of vertices in Face 2\n"
              "2 W Invalid Vertex index in Face 3\n");
}

// The simulator lists two empty normals for a corner without texture coordinates, so in a face
// that mixes the forms the normals named later move up.
TEST(ObjGeometry, NormalsShiftAsInTheSimulatorWhenCornerFormsAreMixed)
{
    // Corner 1 fills slots 0 and 1 with empty normals, so the normal 1 named by the second corner
    // lands in slot 2. Without the shift, slot 2 would hold normal 2, whose z is -1.
    const ObjectFile object = read(std::string(kSquare) + "f 1 2//1 3//2\n");
    const ObjectFace& face = object.meshes[0].faces[0];
    expectPoint(face.normals[0], 0, 0, 0);
    expectPoint(face.normals[1], 0, 0, 0);
    expectPoint(face.normals[2], 0, 0, 1);
}

TEST(ObjGeometry, CommandsInAnyCaseAndAsEnumerationNumbers)
{
    // .NET's Enum.TryParse takes "1" as the first command (v) and "5" as f.
    const ObjectFile object = read("V 0 0 0\n1 1 0 0\nv 0 1 0\nF 1 2 3\n5 3 2 1\n");
    // An empty list also shows that the line starting with "1" added a position: without it there
    // would be only two, and index 3 would give a warning.
    EXPECT_EQ(object.problems.size(), 0u) << listed(object);
    EXPECT_EQ(object.faceCount(), 2u);
}

TEST(ObjGeometry, SmoothingGroupsAndUnknownCommands)
{
    // Both forms of s pass without a word, while the other commands are named in a warning and
    // skipped. "vertex" is not taken for v: the whole word has to match.
    const ObjectFile object = read("s 1\ns off\nv 0 0 0\nl 1 1\ncstype bezier\nvertex 1 2 3\n");
    EXPECT_EQ(listed(object),
              "4 W Unrecognised command l\n"
              "5 W Unrecognised command cstype\n"
              "6 W Unrecognised command vertex\n");
}

TEST(ObjGeometry, NumbersAreReadAsTheSimulatorReadsThem)
{
    // An unreadable number becomes 0 with a warning of its own, and the vertex is still added, so
    // the indices of later vertices do not move. The comma in 1,000.5 is a thousands separator,
    // and 2e1 is 20.
    const ObjectFile object = read(
        "v 1,000.5 -.5 2e1\n"
        "v 1.5f 0x10 .\n"
        "vt 0.5 nope\n"
        "vn up 0 0\n"
        "f 1 2 1\n");
    const ObjectMesh& mesh = object.meshes[0];
    expectPoint(mesh.vertices[0], 1000.5, -0.5, 20);
    expectPoint(mesh.vertices[1], 0, 0, 0);
    EXPECT_EQ(listed(object),
              "2 W Invalid X co-ordinate in Vertex\n"
              "2 W Invalid Y co-ordinate in Vertex\n"
              "2 W Invalid Z co-ordinate in Vertex\n"
              "3 W Invalid X co-ordinate in Texture Co-Ordinates\n"
              "4 W Invalid X co-ordinate in Vertex Normal\n");
}

TEST(ObjGeometry, IndexProblemsOfTextureCoordinatesAndNormals)
{
    // Four texture coordinates and two normals exist, so 9 and 7 are out of range, and a and b are
    // no numbers.
    const ObjectFile object = read(std::string(kSquare) + "f 1/9/1 2/a/1 3/1/7 4/1/b\n");
    EXPECT_EQ(listed(object),
              "11 W Texture Co-ordinate index 9 was greater than the available number of texture co-ordinates in "
              "Face 1\n"
              "11 W Invalid Texture Co-ordinate index in Face 2\n"
              "11 W Vertex Normal index 7 was greater than the available number of normals in Face 3\n"
              "11 W Invalid Vertex Normal index in Face 4\n");
    // A bad texture or normal index costs the corner only that part; the corner itself stays,
    // unlike one with a bad vertex index.
    EXPECT_EQ(object.meshes[0].faces[0].indices.size(), 4u);
}

// ---- groups and exporters --------------------------------------------------------------------

TEST(ObjGroups, ObjectsAndGroupsStartNewMeshesAndEmptyOnesAreNone)
{
    // Both o and g start a new mesh, but one without faces leaves nothing behind: b and d vanish,
    // and a and c remain with one and two faces.
    const ObjectFile object = read(std::string(kSquare) + "o a\nf 1 2 3\ng b\ng c\nf 1 3 4\nf 2 3 4\no d\n");
    ASSERT_EQ(object.meshes.size(), 2u);
    EXPECT_EQ(object.meshes[0].faces.size(), 1u);
    EXPECT_EQ(object.meshes[1].faces.size(), 2u);
}

// A comment line that may name an exporter, and what the reader should make of the face that
// follows: whether it is mirrored, and the texture coordinates it ends up with.
struct ExporterCase {
    const char* comment;
    bool leftHanded;
    double u, v;  // of "vt 0.25 0.75"
};

class ObjExporter : public ::testing::TestWithParam<ExporterCase> {};

TEST_P(ObjExporter, NegatesXReversesCornersAndFlipsTextureCoordinates)
{
    const ExporterCase& c = GetParam();
    const ObjectFile object =
        read(std::string(c.comment) + "\nv 1 2 3\nv 4 5 6\nv 7 8 9\nvt 0.25 0.75\nf 1/1 2/1 3/1\n");
    ASSERT_EQ(object.problems.size(), 0u) << listed(object);
    const ObjectMesh& mesh = object.meshes[0];
    const auto corners = cornersOf(mesh, mesh.faces[0]);
    // Negating x mirrors the face and so turns its winding round; reversing the corners turns it
    // back, which matters because the faces are one-sided. The file's first corner (1,2,3)
    // therefore comes last, as (-1,2,3).
    if (c.leftHanded) {
        expectPoint(corners[0], -7, 8, 9);
        expectPoint(corners[2], -1, 2, 3);
    } else {
        expectPoint(corners[0], 1, 2, 3);
        expectPoint(corners[2], 7, 8, 9);
    }
    // All three corners name the same texture coordinate, so the reversed order does not affect
    // this check.
    const auto& coord = mesh.texCoords[std::size_t(mesh.faces[0].indices[0])];
    EXPECT_DOUBLE_EQ(coord->u, c.u);
    EXPECT_DOUBLE_EQ(coord->v, c.v);
}

INSTANTIATE_TEST_SUITE_P(
    Comments, ObjExporter,
    ::testing::Values(ExporterCase{"# written by hand", false, 0.25, 0.75},
                      ExporterCase{"# Blender v2.93.1 OBJ File: ''", true, 0.25, -0.75},
                      ExporterCase{"# Made in Blockbench 4.1", true, 0.25, -0.75},
                      ExporterCase{"# Alias OBJ Model File exported by SKETCHUP", true, -0.25, -0.75},
                      // The last exporter the simulator looks for on the line wins: Blender.
                      ExporterCase{"# SketchUp model, Blender plugin", true, 0.25, -0.75},
                      // The whole line counts, also before its "#".
                      ExporterCase{"g blender # part", true, 0.25, -0.75}));

TEST(ObjExporterRules, ApplyToTheFacesAfterTheCommentOnly)
{
    // The positions come before the comment, yet the second face sees them mirrored: the rule is
    // applied when a face is read, not when a position is. Reversal puts the first position at
    // corner 2, as (-1,0,0).
    const ObjectFile object = read("v 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 2 3\n# Blender\nf 1 2 3\n");
    ASSERT_EQ(object.meshes.size(), 1u);
    const ObjectMesh& mesh = object.meshes[0];
    expectPoint(cornersOf(mesh, mesh.faces[0])[0], 1, 0, 0);
    expectPoint(cornersOf(mesh, mesh.faces[1])[2], -1, 0, 0);
}

TEST(ObjExporterRules, FileUnitsScaleThePositionsThatFollow)
{
    // Units work the other way round from exporter rules: the scale is applied as each position is
    // read. The same 1000 stays 1000 before any units line, is 1 after millimeters and 10 after
    // centimeters. Letter case and the space after "#" do not matter.
    const ObjectFile object = read(
        "v 1000 0 0\n"
        "# File units = millimeters\n"
        "v 1000 0 0\n"
        "#File Units = Centimeters\n"
        "v 1000 0 0\n"
        "# File units = inches\n"
        "f 1 2 3\n");
    // All three positions are used by one face, so each scale can be read from one corner. The
    // unknown unit comes after the last position and only shows the warning.
    const ObjectMesh& mesh = object.meshes[0];
    const auto corners = cornersOf(mesh, mesh.faces[0]);
    EXPECT_DOUBLE_EQ(corners[0].x, 1000);
    EXPECT_DOUBLE_EQ(corners[1].x, 1);
    EXPECT_DOUBLE_EQ(corners[2].x, 10);
    EXPECT_EQ(listed(object), "6 W Unrecognised units value inches\n");
}

// ---- materials -------------------------------------------------------------------------------

TEST(ObjMaterials, EachMaterialOfAGroupIsAMeshWithItsColourAndPicture)
{
    const MemoryFiles files{
        {"parts.mtl",
         "# colours\n"
         "newmtl Red\n"
         "Ka 0.1 0.1 0.1\n"
         "Kd 1 0 0\n"
         "Ks 0.5 0.5 0.5\n"
         "Ke 0 0 0\n"
         "Ns 10\n"
         "illum 2\n"
         "newmtl glass\n"
         "Kd 0.2 0.4 0.6\n"
         "d 0.5\n"
         "map_Kd -s 1 1 1 Tex/Glass.PNG\n"},
        {"tex/glass.png", "picture"}};
    // Material names match in any letter case, and going back to a material does not open another
    // mesh: the last face joins the mesh that the first "usemtl red" started.
    const ObjectFile object = read(std::string(kSquare) +
                                       "mtllib parts.mtl\n"
                                       "f 1 2 3\n"
                                       "usemtl red\n"
                                       "f 1 2 3\n"
                                       "usemtl GLASS\n"
                                       "f 1 3 4\n"
                                       "usemtl Red\n"
                                       "f 2 3 4\n",
                                   files);
    ASSERT_EQ(object.problems.size(), 0u) << listed(object);
    ASSERT_EQ(object.meshes.size(), 3u);  // the default material, red and glass
    EXPECT_EQ(object.faceCount(), 4u);
    EXPECT_EQ(object.meshes[0].faces[0].color, (ObjectColor{255, 255, 255, 255}));
    EXPECT_TRUE(object.meshes[0].texturePath.empty());
    ASSERT_EQ(object.meshes[1].faces.size(), 2u);
    EXPECT_EQ(object.meshes[1].faces[1].color, (ObjectColor{255, 0, 0, 255}));
    const ObjectMesh& glass = object.meshes[2];
    // Each channel is 255 times the value with the fraction cut off: 0.2 gives 51, and the alpha
    // from d 0.5 is 127.5, cut to 127.
    EXPECT_EQ(glass.faces[0].color, (ObjectColor{51, 102, 153, 127}));
    EXPECT_EQ(glass.faces[0].emissive, (ObjectColor{0, 0, 0, 255}));  // Ke does nothing, as in the simulator
    // The -s option and its three numbers are skipped to reach the file name. The name keeps the
    // library's spelling, while the path has the spelling under which the file is stored.
    EXPECT_EQ(glass.textureName, "Tex/Glass.PNG");
    EXPECT_EQ(glass.texturePath, "mem:tex/glass.png");
    EXPECT_EQ(glass.textureLine, 11);
}

TEST(ObjMaterials, ColoursGoThroughTheSimulatorsByteCastsAndDefaults)
{
    const MemoryFiles files{{"m.mtl",
                             "newmtl over\nKd 1.2 -0.5 2\n"
                             "newmtl grey\nKd 0.5\n"
                             "newmtl late\nd 0.25\nKd 0 0 0\n"
                             "newmtl bad\nKd x 1 1\nd y\n"}};
    const ObjectFile object = read(
        "mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\n"
        "usemtl over\nf 1 2 3\nusemtl grey\nf 1 2 3\nusemtl late\nf 1 2 3\nusemtl bad\nf 1 2 3\n",
        files);
    ASSERT_EQ(object.meshes.size(), 4u);
    // (byte)(255 * 1.2) is 50; (byte)(-127.5) is 129; (byte)510 is 254.
    EXPECT_EQ(object.meshes[0].faces[0].color, (ObjectColor{50, 129, 254, 255}));
    // Numbers missing from a Kd line count as 1, so only red is 0.5, which is 127.5 cut to 127.
    EXPECT_EQ(object.meshes[1].faces[0].color, (ObjectColor{127, 255, 255, 255}));
    EXPECT_EQ(object.meshes[2].faces[0].color, (ObjectColor{0, 0, 0, 255}));  // Kd after d sets alpha back
    // An unreadable number counts as 0, unlike a missing one: red and alpha are 0 here.
    EXPECT_EQ(object.meshes[3].faces[0].color, (ObjectColor{0, 255, 255, 0}));
    // The leading 1 is the line of the mtllib command in the object; the library and its own line
    // follow in brackets.
    EXPECT_EQ(listed(object),
              "1 W Invalid Ambient Color R in Material Definition for bad (m.mtl, line 9)\n"
              "1 W Invalid Alpha in Material Definition for bad (m.mtl, line 10)\n");
}

TEST(ObjMaterials, AMaterialStandsAsItIsWhenItsGroupEnds)
{
    // The first face is read while paint is still red but comes out blue, so the colour is taken
    // when the group closes and not when the face is read. A second definition replaces the first
    // and gives a warning.
    const MemoryFiles files{{"a.mtl", "newmtl paint\nKd 1 0 0\n"}, {"b.mtl", "newmtl paint\nKd 0 0 1\n"}};
    const ObjectFile object =
        read("mtllib a.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl paint\nf 1 2 3\nmtllib b.mtl\nf 1 2 3\n", files);
    ASSERT_EQ(object.meshes.size(), 1u);
    EXPECT_EQ(object.meshes[0].faces[0].color, (ObjectColor{0, 0, 255, 255}));
    EXPECT_EQ(listed(object), "7 W Material paint has been defined twice. (b.mtl, line 1)\n");
}

TEST(ObjMaterials, PicturesAreFoundBesideTheLibraryAndRootedNamesLoseTheirFolders)
{
    // Both names are looked up from the library's folder, not the object's. MemoryFiles does not
    // resolve "..", so the stored name has to spell "lib/../stone.png" just as the reader joins
    // it.
    const MemoryFiles files{{"lib/m.mtl",
                             "newmtl a\nmap_Kd C:\\Users\\me\\wood.png\n"
                             "newmtl b\nmap_Ka ../stone.png\n"},
                            {"lib/wood.png", "w"},
                            {"lib/../stone.png", "s"}};
    const ObjectFile object =
        read("mtllib lib/m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl a\nf 1 2 3\nusemtl b\nf 1 2 3\n", files);
    ASSERT_EQ(object.meshes.size(), 2u);
    // Only the last part of the rooted name is kept, and that is found beside the library.
    EXPECT_EQ(object.meshes[0].texturePath, "mem:lib/wood.png");
    EXPECT_EQ(object.meshes[1].texturePath, "mem:lib/../stone.png");
    EXPECT_EQ(listed(object), "1 W Encountered rooted path for a (lib/m.mtl, line 2)\n");
}

TEST(ObjMaterials, AMissingLibraryMaterialOrPictureNamesItsFileAndLine)
{
    const MemoryFiles files{{"m.mtl", "newmtl known\n\nmap_Kd missing.png\n"}};
    const ObjectFile object = read(
        "v 0 0 0\nv 1 0 0\nv 0 1 0\n"
        "usemtl early\n"
        "mtllib gone.mtl\n"
        "usemtl lost\n"
        "mtllib m.mtl\n"
        "usemtl other\n"
        "usemtl known\n"
        "f 1 2 3\n",
        files);
    EXPECT_EQ(listed(object),
              "4 E Material early was not found. No material library (mtllib) comes before it.\n"
              "5 E The material library gone.mtl was not found\n"
              "6 E Material lost was not found. Its material library gone.mtl was not found.\n"
              "7 E Material texture file missing.png was not found. (m.mtl, line 3)\n"
              "8 E Material other was not found. It is not defined in gone.mtl, m.mtl.\n");
    // Errors of this kind do not end the reading: the face is kept, only without a picture.
    ASSERT_EQ(object.faceCount(), 1u);
    EXPECT_TRUE(object.meshes[0].texturePath.empty());
}

TEST(ObjMaterials, OnlyTheFirstLibraryOfALineIsRead)
{
    const MemoryFiles files{{"a.mtl", "newmtl a\n"}, {"b.mtl", "newmtl b\n"}};
    const ObjectFile object = read("mtllib a.mtl b.mtl\nusemtl b\n", files);
    EXPECT_EQ(listed(object),
              "1 W Only the first material library on the line is read, as in the simulator: b.mtl is left out (a "
              "name with spaces is cut at the first one)\n"
              "2 E Material b was not found. It is not defined in a.mtl.\n");
}

TEST(ObjMaterials, AFaceAfterAnUnknownMaterialTakesTheDefault)
{
    const MemoryFiles files{{"m.mtl", "newmtl red\nKd 1 0 0\n"}};
    // The failed usemtl must not leave red in force: the face falls back to the white of the
    // default material.
    const ObjectFile object =
        read("mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl red\nusemtl blue\nf 1 2 3\n", files);
    EXPECT_EQ(object.meshes[0].faces[0].color, (ObjectColor{255, 255, 255, 255}));
}

// ---- where the simulator loads nothing -------------------------------------------------------

struct GiveUpCase {
    const char* obj;
    const char* mtl;
    // Counted in the object, even when the cause lies inside the library; then it is the line of
    // the mtllib command.
    int line;
    const char* reason;
};

// Carries no state: each case builds its own files and its own text.
class ObjGivesUp : public ::testing::TestWithParam<GiveUpCase> {};

TEST_P(ObjGivesUp, NamesTheLineAndKeepsNoFaces)
{
    // The good face before the bad line shows that faces already read are thrown away too. The
    // library is added in each case, but matters only where the text names it.
    const GiveUpCase& c = GetParam();
    MemoryFiles files;
    files.add("m.mtl", c.mtl);
    const ObjectFile object = read(std::string("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n") + c.obj, files);
    EXPECT_EQ(object.faceCount(), 0u);
    EXPECT_TRUE(object.meshes.empty());
    ASSERT_FALSE(object.problems.empty());
    // Reading stops at the bad line, so the problem that ended it has to be the last one listed.
    const ObjectProblem& last = object.problems.back();
    EXPECT_EQ(last.line, c.line);
    EXPECT_EQ(last.severity, ProblemSeverity::Error);
    EXPECT_TRUE(last.message.starts_with(c.reason)) << last.message;
    // The simulator's own sentence is matched letter for letter, spelling included, as it has to
    // appear after the reason.
    EXPECT_NE(last.message.find("An unexpected error occured whilst attempting to load the following object"),
              std::string::npos);
}

// An index past the last entry only costs a corner or its texture or normal, but 0, or a negative
// one that reaches before the first entry, ends the load: with three positions, -4 points one
// before the first.
INSTANTIATE_TEST_SUITE_P(
    Cases, ObjGivesUp,
    ::testing::Values(GiveUpCase{"v 1 2\n", "", 5, "A vertex (v) needs three coordinates"},
                      GiveUpCase{"vt 1\n", "", 5, "Texture coordinates (vt) need two numbers"},
                      GiveUpCase{"vn 1 2\n", "", 5, "A normal (vn) needs three coordinates"},
                      GiveUpCase{"\nvp 0.5 0.5\n", "", 6, "Parameter space vertices"},
                      GiveUpCase{"f 0 1 2\n", "", 5, "Vertex index 0 in Face 1 refers to no vertex"},
                      GiveUpCase{"f 1 2 -4\n", "", 5, "Vertex index -4 in Face 3 refers to no vertex"},
                      GiveUpCase{"f 1/0 2 3\n", "", 5, "Texture Co-ordinate index 0 in Face 1"},
                      GiveUpCase{"f 1//0 2 3\n", "", 5, "Vertex Normal index 0 in Face 1"},
                      GiveUpCase{"mtllib\n", "", 5, "mtllib names no material library"},
                      GiveUpCase{"mtllib C:\\obj\\m.mtl\n", "", 5, "The material library C:\\obj\\m.mtl is named"},
                      GiveUpCase{"usemtl\n", "", 5, "usemtl names no material"},
                      GiveUpCase{"mtllib m.mtl\n", "Kd 1 1 1\n", 5, "Kd comes before any newmtl (m.mtl, line 1)"},
                      GiveUpCase{"mtllib m.mtl\n", "\nd 1\n", 5, "d comes before any newmtl (m.mtl, line 2)"},
                      GiveUpCase{"mtllib m.mtl\n", "newmtl\n", 5, "newmtl names no material (m.mtl, line 1)"}));

TEST(ObjGivesUpOrder, ABadNumberIsListedBeforeTheMissingOneThatEndsTheFile)
{
    // Two unreadable numbers each give a warning before the missing third ends the load, so the
    // list holds three problems in that order.
    const ObjectFile object = read("v a b\n");
    ASSERT_EQ(object.problems.size(), 3u) << listed(object);
    EXPECT_EQ(object.problems[0].message, "Invalid X co-ordinate in Vertex");
    EXPECT_EQ(object.problems[1].message, "Invalid Y co-ordinate in Vertex");
    EXPECT_TRUE(object.problems[2].message.starts_with("A vertex (v) needs three coordinates;"));
}

// Where the simulator carries on, so does the reader: a missing picture before any newmtl only
// says so, and Ka/Ks before it mean nothing.
TEST(ObjGivesUpNot, OnWhatTheSimulatorPassesOver)
{
    // Unlike Kd and d, which end the load when no newmtl has come yet, these three commands let
    // the face through.
    MemoryFiles files;
    files.add("m.mtl", "Ka 1 1 1\nKs 1 1 1\nmap_Kd nothing.png\n");
    const ObjectFile object = read("mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", files);
    EXPECT_EQ(object.faceCount(), 1u);
    EXPECT_EQ(listed(object), "1 E Material texture file nothing.png was not found. (m.mtl, line 3)\n");
}

// ---- hostile files ---------------------------------------------------------------------------

TEST(ObjLimits, ProblemsAreListedUpToTheLimitAndCounted)
{
    std::string text;
    for (int i = 0; i < 12000; ++i)
        text += "bogus\n";
    // Of 12000 warnings the first 10000 are listed and one closing entry counts the other 2000.
    // The expected text fixes that figure, so a change to kMaxListedProblems needs a change here
    // too.
    const ObjectFile object = read(text);
    ASSERT_EQ(object.problems.size(), kMaxListedProblems + 1);
    EXPECT_EQ(object.problems.back().message, "0 more errors and 2000 more warnings are not listed");
}

TEST(ObjLimits, ALibraryReadOverAndOverStopsWithinTheBudget)
{
    MemoryFiles files;
    // Slightly more than 1 MB, so the thousand mtllib lines would add up to about 1000 MB, far
    // beyond the budget.
    files.add("big.mtl", "newmtl a\n" + std::string(1 << 20, ' ') + "\n");
    std::string text;
    for (int i = 0; i < 1000; ++i)
        text += "mtllib big.mtl\n";
    const ObjectFile object = read(text, files);
    // The budget still charges for each mtllib line although the file is fetched once; otherwise
    // the limit would not be reached.
    EXPECT_EQ(files.reads, 1);  // read once, taken again from memory
    ASSERT_FALSE(object.problems.empty());
    EXPECT_TRUE(object.problems.back().message.starts_with("The object reads more than 128 MB of material libraries"))
        << object.problems.back().message;
}

TEST(ObjLimits, FacesOnVerticesOutOfReachAreLeftOut)
{
    // NaN, Infinity and 1e300 all parse as numbers, so the reader has to judge the range itself,
    // and 1e300 shows that being finite is not enough. The first three faces are dropped whole and
    // not counted, and the last two remain.
    const ObjectFile object = read("v NaN 0 0\nv Infinity 0 0\nv 1e300 0 0\nv 0 0 0\nv 1 0 0\nv 0 1 0\n"
                                   "f 1 5 6\nf 2 5 6\nf 3 5 6\nf 4 5 6\nvn NaN 0 0\nf 4//1 5//1 6//1\n");
    EXPECT_EQ(object.faceCount(), 2u);
    EXPECT_EQ(object.problems.size(), 3u) << listed(object);
    // Only x was NaN in the normal, so x is the part to check: it must have been replaced by a
    // finite number.
    for (const ObjectFace& f : object.meshes[0].faces)
        for (const Point3& n : f.normals)
            EXPECT_TRUE(std::isfinite(n.x));
}

TEST(ObjLimits, CornersBeyondTheSimulatorsSixteenBitNumbersAreAnError)
{
    std::string text = "v 0 0 0\nv 1 0 0\nv 0 1 0\ng a\n";
    for (int i = 0; i < 21845; ++i)  // 65535 corners
        text += "f 1 2 3\n";
    text += "g b\nf 1\nf 1 2 3\nf 1 2 3\n";  // the 65536th corner still fits
    const ObjectFile object = read(text);
    EXPECT_EQ(object.faceCount(), 21848u);
    ASSERT_EQ(object.problems.size(), 1u) << listed(object);
    // Counting the four opening lines, the 21845 faces, "g b" and "f 1", the next face is the
    // first to go over. The count runs on across groups, and the error is given once although
    // another face follows.
    EXPECT_EQ(object.problems[0].line, 4 + 21845 + 3);
    EXPECT_TRUE(object.problems[0].message.starts_with("The object has more than 65536 face corners"));
}

TEST(ObjLimits, TooManyGroupsStopAtTheMeshLimit)
{
    std::string text = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    // Runs up to and including the limit, which makes one group too many. A bare g without a name
    // is enough to start a mesh.
    for (std::size_t i = 0; i <= kMaxObjectMeshes; ++i)
        text += "g\nf 1 2 3\n";
    const ObjectFile object = read(text);
    // The meshes made before the limit are kept, unlike the cases where the simulator gives up.
    EXPECT_EQ(object.meshes.size(), kMaxObjectMeshes);
    EXPECT_TRUE(object.problems.back().message.starts_with("The object has more than")) << listed(object);
}

// ---- the sniff ---------------------------------------------------------------------------------

TEST(ObjSniff, TellsObjFilesFromOthersAndSaysWhenItCannot)
{
    // The answer has three values: an empty optional means that the bytes do not settle the
    // question.
    struct Case {
        std::string bytes;
        std::optional<bool> expected;
    };
    // The bytes may be only the start of a file, so a last word without an end may be cut off; in
    // "g\n" and "v 0" the newline and the space show that the command is complete. The length 11
    // keeps the three NULs, at which a plain literal would end.
    const std::vector<Case> cases = {
        {"# Blender v2.93 OBJ File\nmtllib a.mtl\no Cube\nv 1 1 1\n", true},
        {"\xEF\xBB\xBFv 0 0 0\n", true},
        {"\n\n  f 1 2 3\n", true},
        {"g\n", true},
        {"xof 0302txt 0032\n", false},
        {"[MeshBuilder]\nVertex 0, 0, 0\n", false},
        {"CreateMeshBuilder,\n", false},
        {"\x89PNG\r\n\x1A\n", false},
        {std::string("v 0 0 0\n\0\0\0", 11), false},
        {"", std::nullopt},
        {"# only a comment\n", std::nullopt},
        {"hello world\n", std::nullopt},
        {"vert", std::nullopt},  // cut off: "vertex"?
        {"v 0", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        // Compares the optionals themselves, so an undecided answer does not pass for false.
        EXPECT_EQ(looksLikeObj(c.bytes), c.expected);
    }
}

}  // namespace
}  // namespace morvel
