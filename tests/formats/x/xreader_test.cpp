// The X reader against fixtures written from the format's documentation: each template in text
// and in binary, 32- and 64-bit floats, compressed files made here with deflate, references,
// redirects, and the files the simulator gives up on.
#include "formats/x/xreader.h"
#include "formats/x/memoryfiles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#ifdef MORVEL_TEST_DEFLATE
#include <zlib.h>
#endif

namespace {

using namespace morvel;
using test::MemoryFiles;

// A textured quad and a triangle in two materials, with normals and texture coordinates.
const std::string kBody = R"(
Material Shared {
  0.0;0.0;1.0;1.0;;
  1.0;
  0.0;0.0;0.0;;
  0.0;0.0;0.0;;
}
Mesh panel {
  5;
  0.0;0.0;0.0;,
  1.0;0.0;0.0;,
  1.0;1.0;0.0;,
  0.0;1.0;0.0;,
  2.0;2.0;2.0;;
  2;
  4;0,1,2,3;,
  3;0,2,4;;
  MeshMaterialList {
    2;
    2;
    0,
    1;;
    Material {
      1.0;0.5;0.0;1.0;;
      10.0;
      1.0;1.0;1.0;;
      0.2;0.4;0.0;;
      TextureFilename { "Tex\\PANEL.bmp"; }
    }
    { Shared }
  }
  MeshTextureCoords {
    5;
    0.0;0.0;, 1.0;0.0;, 1.0;1.0;, 0.0;1.0;, 0.5;0.5;;
  }
  MeshNormals {
    1;
    0.0;0.0;-2.0;;
    2;
    4;0,0,0,0;,
    3;0,0,0;;
  }
}
)";

// ---- a small binary X writer ------------------------------------------------------------------

struct Binary {
    std::string out;
    // Width of the values floats() writes; set it before the first call, and give the file header
    // the same size, since the data itself does not name it.
    int floatSize = 32;
    // Low byte first, as the format stores its tokens; the numbers passed here by the methods
    // below are token codes.
    void u16(unsigned v) { out += static_cast<char>(v & 0xFF); out += static_cast<char>(v >> 8); }
    // Copies the integer as the machine holds it, so the written file is right on a little-endian
    // host.
    void i32(std::int32_t v) { char b[4]; std::memcpy(b, &v, 4); out.append(b, 4); }
    void name(const std::string& n) { u16(1); i32(static_cast<std::int32_t>(n.size())); out += n; }
    void open() { u16(10); }
    void close() { u16(11); }
    // One token and a count cover a whole run of integers, so values that the text form parts with
    // separators go out as one flat list; the reader has to cut it up by the counts inside.
    void ints(std::vector<std::int32_t> v)
    {
        u16(6);
        i32(static_cast<std::int32_t>(v.size()));
        for (auto x : v) i32(x);
    }
    void floats(std::vector<double> v)
    {
        u16(7);
        i32(static_cast<std::int32_t>(v.size()));
        for (double x : v) {
            // Narrowed here for 32-bit files; the reader then has a value such as 0.2 as the
            // nearest float, not as the double given.
            if (floatSize == 64) { char b[8]; std::memcpy(b, &x, 8); out.append(b, 8); }
            else { float f = static_cast<float>(x); char b[4]; std::memcpy(b, &f, 4); out.append(b, 4); }
        }
    }
    void string(const std::string& s) { u16(2); i32(static_cast<std::int32_t>(s.size())); out += s; u16(20); }
};

// kBody in binary.
std::string binaryBody(int floatSize)
{
    // Has to describe the same object as kBody, because expectBody checks both; a change to one
    // needs the same change in the other.
    Binary b;
    b.floatSize = floatSize;
    b.name("Material"); b.name("Shared"); b.open();
    // Eleven values in one list: four for the face colour, one for the power, three for the
    // specular and three for the emissive colour.
    b.floats({0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0}); b.close();
    b.name("Mesh"); b.name("panel"); b.open();
    b.ints({5});
    b.floats({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 2, 2, 2});
    // Face count and faces run together: 2 faces, then 4 corners 0 1 2 3, then 3 corners 0 2 4.
    b.ints({2, 4, 0, 1, 2, 3, 3, 0, 2, 4});
    b.name("MeshMaterialList"); b.open();
    b.ints({2, 2, 0, 1});
    b.name("Material"); b.open();
    b.floats({1, 0.5, 0, 1, 10, 1, 1, 1, 0.2, 0.4, 0});
    b.name("TextureFilename"); b.open(); b.string("Tex\\PANEL.bmp"); b.close();
    b.close();
    b.name("Material"); b.open();  // the binary flavour's materials are written out here
    b.floats({0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0}); b.close();
    b.close();
    b.name("MeshTextureCoords"); b.open();
    b.ints({5}); b.floats({0, 0, 1, 0, 1, 1, 0, 1, 0.5, 0.5}); b.close();
    b.name("MeshNormals"); b.open();
    b.ints({1}); b.floats({0, 0, -2}); b.ints({2, 4, 0, 0, 0, 0, 3, 0, 0, 0}); b.close();
    b.close();
    return b.out;
}

// Holds the picture under a spelling that differs in case and slash from the one in the mesh, so
// texturePath shows whether the stored name or the written one comes back.
MemoryFiles withPicture()
{
    MemoryFiles files;
    files.files["tex/panel.BMP"] = "picture";
    return files;
}

#ifdef MORVEL_TEST_DEFLATE
// MSZIP: the header with "tzip"/"bzip", the whole size, then blocks of at most `blockSize`
// bytes, each deflated with the previous block as its dictionary.
std::string msZip(const std::string& header, const std::string& body, std::size_t blockSize, int level = 9,
                  int strategy = Z_DEFAULT_STRATEGY)
{
    std::string out = header;
    // The size covers the uncompressed file with its 16-byte header, not the packed length.
    const std::uint32_t total = static_cast<std::uint32_t>(body.size() + 16);
    out.append(reinterpret_cast<const char*>(&total), 4);
    std::string previous;
    for (std::size_t at = 0; at < body.size(); at += blockSize) {
        const std::string block = body.substr(at, blockSize);
        z_stream z{};
        // Negative window bits make a raw deflate stream without zlib's header and checksum, with
        // a 32 KiB window. Each block is a finished stream of its own, so the state is set up anew
        // every time round.
        deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy);
        // Must come between the set-up and deflate(). The dictionary is the previous block's plain
        // text; the first block has none.
        if (!previous.empty())
            deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(previous.data()), static_cast<uInt>(previous.size()));
        // deflateBound plus some room lets the single Z_FINISH call below complete; there is no
        // loop to give it more space.
        std::string packed(deflateBound(&z, block.size()) + 16, '\0');
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(block.data()));
        z.avail_in = static_cast<uInt>(block.size());
        z.next_out = reinterpret_cast<Bytef*>(packed.data());
        z.avail_out = static_cast<uInt>(packed.size());
        deflate(&z, Z_FINISH);
        packed.resize(packed.size() - z.avail_out);
        deflateEnd(&z);
        // Plain size, then packed size with the 2 bytes of "CK" counted in. Both fields are 16
        // bits wide, which limits blockSize.
        const std::uint16_t sizes[2] = {static_cast<std::uint16_t>(block.size()), static_cast<std::uint16_t>(packed.size() + 2)};
        out.append(reinterpret_cast<const char*>(sizes), 4);
        out += "CK" + packed;
        previous = block;
    }
    return out;
}
#endif

// Problems as "line: message" without the severity, used for comparing and for failure output; a
// test that cares about severity has to check it separately.
std::vector<std::string> messages(const ObjectFile& object)
{
    std::vector<std::string> out;
    for (const auto& p : object.problems)
        out.push_back(std::to_string(p.line) + ": " + p.message);
    return out;
}

// kBody read in any flavour: two meshes (one per material), the quad and the triangle.
void expectBody(const ObjectFile& object)
{
    ASSERT_EQ(object.faceCount(), 2u) << testing::PrintToString(messages(object));
    ASSERT_EQ(object.meshes.size(), 2u);
    const ObjectMesh& textured = object.meshes[0];
    ASSERT_EQ(textured.faces.size(), 1u);
    EXPECT_EQ(textured.faces[0].indices.size(), 4u);
    EXPECT_EQ(textured.vertices.size(), 4u);
    // Colour parts are scaled by 255 and cut, not rounded: 0.5 * 255 = 127.5 gives 127.
    EXPECT_EQ(textured.faces[0].color, (ObjectColor{255, 127, 0, 255}));
    // 0.2 * 255 = 51 and 0.4 * 255 = 102, from 32-bit and 64-bit floats alike; the emissive colour
    // has no alpha in the file and gets 255.
    EXPECT_EQ(textured.faces[0].emissive, (ObjectColor{51, 102, 0, 255}));
    // As written: text files double the backslash, binary ones do not; both name the same file.
    EXPECT_NE(textured.textureName.find("PANEL.bmp"), std::string::npos);
    EXPECT_EQ(textured.texturePath, "tex/panel.BMP");
    ASSERT_TRUE(textured.transparent.has_value());
    ASSERT_EQ(textured.texCoords.size(), 4u);
    ASSERT_TRUE(textured.texCoords[2].has_value());
    EXPECT_DOUBLE_EQ(textured.texCoords[2]->u, 1.0);
    // The normal is written as 0, 0, -2 and has to come back with length 1.
    EXPECT_DOUBLE_EQ(textured.faces[0].normals[0].z, -1.0);
    const ObjectMesh& shared = object.meshes[1];
    ASSERT_EQ(shared.faces.size(), 1u);
    EXPECT_EQ(shared.faces[0].color, (ObjectColor{0, 0, 255, 255}));
    // Each mesh carries just the vertices its faces use: the triangle's 0, 2 and 4 become 0, 1 and
    // 2, so vertex 2 here is the file's vertex 4 at 2, 2, 2.
    EXPECT_EQ(shared.vertices.size(), 3u);
    EXPECT_DOUBLE_EQ(shared.vertices[2].x, 2.0);
    EXPECT_TRUE(shared.textureName.empty());
    EXPECT_TRUE(object.problems.empty()) << testing::PrintToString(messages(object));
}

TEST(XReader, EveryFlavourReadsTheSameObject)
{
    const MemoryFiles files = withPicture();
    {
        SCOPED_TRACE("text");
        expectBody(readXObject("xof 0303txt 0032\n" + kBody, files));
    }
    {
        SCOPED_TRACE("text, 0302, 64-bit header");
        expectBody(readXObject("xof 0302txt 0064\r\n" + kBody, files));
    }
    for (int size : {32, 64}) {
        SCOPED_TRACE("binary " + std::to_string(size));
        // The header is exactly 16 bytes and the tokens start right behind it, with no line end
        // between.
        expectBody(readXObject(std::string("xof 0303bin 00") + (size == 32 ? "32" : "64") + binaryBody(size), files));
    }
#ifdef MORVEL_TEST_DEFLATE
    {
        SCOPED_TRACE("compressed text, several blocks");
        std::string body = kBody;
        for (char& c : body)
            if (c == '\n') c = ' ';
        // At 100 bytes a block, a number or a name can fall across a block end, so the blocks have
        // to be joined before the text is parsed.
        expectBody(readXObject(msZip("xof 0303tzip0032", body, 100), files));
    }
    {
        SCOPED_TRACE("compressed binary");
        expectBody(readXObject(msZip("xof 0303bzip0032", binaryBody(32), 64), files));
    }
    {
        SCOPED_TRACE("a compressed block with a broken signature");
        std::string broken = msZip("xof 0303bzip0032", binaryBody(32), 64);
        // 16 header bytes, 4 for the total size and 4 for the two block sizes put the C of the
        // first "CK" at offset 24.
        broken[24] = 'X';
        const ObjectFile object = readXObject(broken, files);
        EXPECT_EQ(object.faceCount(), 0u);
        ASSERT_EQ(object.problems.size(), 1u);
        EXPECT_NE(object.problems[0].message.find("signature is incorrect"), std::string::npos);
    }
#endif
}

#ifdef MORVEL_TEST_DEFLATE
// A large object in full-size MSZIP blocks, with each kind of deflate block: stored, fixed codes,
// dynamic codes, and matches reaching back into the previous block.
TEST(XReader, LargeCompressedObjects)
{
    // Corners go up to 1999 + 2 = 2001, within the 3000 vertices, and the last entry of each list
    // ends with ";;" instead of ";,". The object is valid, so a problem reported below points at
    // the unpacking.
    std::string body = "Mesh {\n 3000;\n";
    for (int i = 0; i < 3000; ++i)
        body += std::to_string(i % 97) + ".5;" + std::to_string(i % 13) + ";" + std::to_string(i) + ";" + (i == 2999 ? ";" : ",") + "\n";
    body += " 2000;\n";
    for (int i = 0; i < 2000; ++i)
        body += "3;" + std::to_string(i) + "," + std::to_string(i + 1) + "," + std::to_string(i + 2) + (i == 1999 ? ";;" : ";,") + "\n";
    body += "}\n";
    std::string flat = body;
    for (char& c : flat)
        if (c == '\n') c = ' ';
    const struct {
        const char* name;
        int level;
        int strategy;
    } kinds[] = {{"stored", 0, Z_DEFAULT_STRATEGY}, {"fixed", 6, Z_FIXED}, {"dynamic", 9, Z_DEFAULT_STRATEGY}};
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        // The text is longer than two blocks of 32768 bytes, so matches can reach back over a
        // block border.
        const ObjectFile object = readXObject(msZip("xof 0303tzip0032", flat, 32768, kind.level, kind.strategy), MemoryFiles{});
        EXPECT_EQ(object.faceCount(), 2000u) << testing::PrintToString(messages(object));
        EXPECT_TRUE(object.problems.empty());
    }
    // Problems name the line of the decompressed text.
    const ObjectFile unknown = readXObject(msZip("xof 0303tzip0032", "Mesh {\n 3; 0;0;0;, 1;0;0;, 0;1;0;;\n"
                                                                      " 1; 3;0,1,2;;\n Unknown { }\n}\n", 64),
                                           MemoryFiles{});
    ASSERT_EQ(unknown.problems.size(), 1u);
    EXPECT_EQ(unknown.problems[0].line, 4);
    // A block cut short.
    std::string cut = msZip("xof 0303tzip0032", flat, 32768);
    cut.resize(cut.size() - 40);
    const ObjectFile object = readXObject(cut, MemoryFiles{});
    EXPECT_EQ(object.faceCount(), 0u);
    ASSERT_EQ(object.problems.size(), 1u);
    EXPECT_NE(object.problems[0].message.find("compressed data cannot be read"), std::string::npos);
}
#endif

TEST(XReader, CommentsTemplatesAndOneMaterialForAllFaces)
{
    // Both comment signs, a template declaration with its GUID and a Header have to be passed
    // over. The material list gives one index for three faces, which stands for all of them; two
    // indexes for a single face are refused in FilesTheSimulatorDropsNameLineAndReason.
    const std::string text = "xof 0303txt 0032\n"
                             "# a comment\n"
                             "template Mesh { <3D82AB44-62DA-11cf-AB39-0020AF71E433> DWORD nVertices; [...] }\n"
                             "Header { 1; 0; 1; }\n"
                             "Mesh { // three faces\n"
                             " 4; 0;0;0;, 1;0;0;, 1;1;0;, 0;1;0;;\n"
                             " 3; 3;0,1,2;, 3;0,2,3;, 3;1,2,3;;\n"
                             " MeshMaterialList { 1; 1; 0;; Material { 0.5;0.5;0.5;0.5;; 0; 0;0;0;; 0;0;0;; } }\n"
                             " MeshFaceWraps { 3; 0;0;, 0;0;, 0;0;; }\n"
                             " MeshVertexColors { 1; 0; 1.0;0.0;0.0;1.0;;; }\n"
                             "}\n";
    const ObjectFile object = readXObject(text, MemoryFiles{});
    ASSERT_EQ(object.faceCount(), 3u) << testing::PrintToString(messages(object));
    ASSERT_EQ(object.meshes.size(), 1u);
    for (const auto& face : object.meshes[0].faces)
        EXPECT_EQ(face.color, (ObjectColor{127, 127, 127, 127}));
    EXPECT_TRUE(object.problems.empty()) << testing::PrintToString(messages(object));
}

TEST(XReader, BinaryMaterialsByReference)
{
    Binary b;
    b.name("Material"); b.name("Red"); b.open();
    b.floats({1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}); b.close();
    b.name("Mesh"); b.open();
    b.ints({3}); b.floats({0, 0, 0, 1, 0, 0, 0, 1, 0}); b.ints({1, 3, 0, 1, 2});
    b.name("MeshMaterialList"); b.open();
    b.ints({1, 1, 0});
    // A bare name in braces, with no template name before it, refers to the material defined
    // above.
    b.open(); b.name("Red"); b.close();
    b.close();
    b.close();
    const ObjectFile object = readXObject("xof 0303bin 0032" + b.out, MemoryFiles{});
    ASSERT_EQ(object.faceCount(), 1u) << testing::PrintToString(messages(object));
    EXPECT_EQ(object.meshes[0].faces[0].color, (ObjectColor{255, 0, 0, 255}));
}

// A matrix in the outermost frame moves every vertex read after it; one in a frame inside it
// moves that frame's meshes first.
TEST(XReader, NestedFrameMatrices)
{
    const std::string text = "xof 0303txt 0032\n"
                             "Frame Root {\n"
                             " FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 10,0,0,1;; }\n"
                             " Frame Inner {\n"
                             "  FrameTransformMatrix { 2,0,0,0, 0,2,0,0, 0,0,2,0, 0,0,0,1;; }\n"
                             "  Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }\n"
                             " }\n"
                             "}\n";
    const ObjectFile object = readXObject(text, MemoryFiles{});
    ASSERT_EQ(object.faceCount(), 1u) << testing::PrintToString(messages(object));
    // 1 * 2 + 10 = 12; applying the outer matrix first would give (1 + 10) * 2 = 22.
    EXPECT_DOUBLE_EQ(object.meshes[0].vertices[1].x, 12);  // scaled by the inner frame, then moved
    EXPECT_DOUBLE_EQ(object.meshes[0].vertices[2].y, 2);
}

// The simulator reads materials until one cannot be read, and keeps those before it.
TEST(XReader, FewerMaterialsThanTheListSays)
{
    // The list claims 1000 materials, but the Frame after the first ends the reading. The one face
    // uses material 0, so nothing it needs is missing and no problem is reported.
    const ObjectFile object = readXObject(
        "xof 0303txt 0032\nMesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;;\n"
        " MeshMaterialList { 1000; 1; 0;; Material { 0;1;0;1;; 0; 0;0;0;; 0;0;0;; } Frame {} } }\n",
        MemoryFiles{});
    ASSERT_EQ(object.faceCount(), 1u) << testing::PrintToString(messages(object));
    EXPECT_EQ(object.meshes[0].faces[0].color, (ObjectColor{0, 255, 0, 255}));
    EXPECT_TRUE(object.problems.empty());
}

TEST(XReader, FrameMatrixMovesItsMeshes)
{
    const std::string text = "xof 0303txt 0032\n"
                             "Frame Root {\n"
                             " FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 10,20,30,1;; }\n"
                             " Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }\n"
                             "}\n";
    const ObjectFile object = readXObject(text, MemoryFiles{});
    ASSERT_EQ(object.faceCount(), 1u) << testing::PrintToString(messages(object));
    const Point3 p = object.meshes[0].vertices[1];
    EXPECT_DOUBLE_EQ(p.x, 11);
    EXPECT_DOUBLE_EQ(p.y, 20);
    EXPECT_DOUBLE_EQ(p.z, 30);
}

// Files the simulator's reader gives up on: nothing is loaded, and the error names the line.
TEST(XReader, FilesTheSimulatorDropsNameLineAndReason)
{
    const std::string head = "xof 0303txt 0032\n";
    const std::string mesh = "Mesh {\n 3; 0;0;0;, 1;0;0;, 0;1;0;;\n 1; 3;0,1,2;;\n";
    const struct {
        std::string text;
        int line;
        std::string reason;
    } cases[] = {
        {mesh + " AnimationKey { 0; }\n}\n", 5, "Unrecognised token AnimationKey"},
        {mesh + " MeshMaterialList { 1; 2; 0,0;; }\n}\n", 5, "nFaceIndices must match"},
        {mesh + " MeshNormals { 1; 0;0;1;; 2; 3;0,0,0;, 3;0,0,0;; }\n}\n", 5, "nFaceNormals must match"},
        {mesh + " MeshTextureCoords { 4; 0;0;, 0;0;, 0;0;, 0;0;; }\n}\n", 5, "MeshTextureCoords names more vertices"},
        {"Mesh {\n 3; 0;0;0;, 1;0;0;, 0;1;0;;\n 1;\n 3;0,1,7;;\n}\n", 5, "refers to vertex 7"},
        // No exponents: "1e-3" reads as 1 and -3, and the counts go wrong from there.
        {"Mesh {\n 3; 0;0;0;, 1;0;0;, 0;1e-3;0;;\n 1; 3;0,1,2;;\n}\n", 5, "nFaces was declared as zero"},
        {mesh + " MeshMaterialList { 1; 1; 0;; {Missing} }\n}\n", 5, "Missing is referenced but never defined"},
        {mesh, 2, "not closed"},
        {"Header { 1; 0; 0; }\n" + mesh + "}\n", 2, "Mixed-mode text and binary objects are not supported"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const ObjectFile object = readXObject(head + c.text, MemoryFiles{});
        EXPECT_EQ(object.faceCount(), 0u);
        ASSERT_EQ(object.problems.size(), 1u) << testing::PrintToString(messages(object));
        EXPECT_EQ(object.problems[0].line, c.line);
        EXPECT_EQ(object.problems[0].severity, ProblemSeverity::Error);
        EXPECT_NE(object.problems[0].message.find("The simulator does not load this object"), std::string::npos);
        EXPECT_NE(object.problems[0].message.find(c.reason), std::string::npos) << object.problems[0].message;
    }
}

// A vertex index counts from the mesh's first vertex in the whole object: past the mesh's own
// vertices it takes one of a later mesh, and only past the object's last one is it missing.
TEST(XReader, VertexIndexesReachIntoLaterMeshes)
{
    const ObjectFile object = readXObject("xof 0303txt 0032\n"
                                          "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,4;; }\n"
                                          "Mesh { 3; 5;5;5;, 6;6;6;, 7;7;7;; 1; 3;0,1,2;; }\n",
                                          MemoryFiles{});
    ASSERT_EQ(object.faceCount(), 2u) << testing::PrintToString(messages(object));
    // The first mesh has 3 vertices, so index 4 means vertex 4 - 3 = 1 of the second one, at 6, 6,
    // 6. The resulting mesh has its own numbering, so the corner is looked up through the face.
    EXPECT_DOUBLE_EQ(object.meshes[0].vertices[object.meshes[0].faces[0].indices[2]].x, 6);
    ASSERT_EQ(object.problems.size(), 1u);
    EXPECT_EQ(object.problems[0].line, 2);
    EXPECT_EQ(object.problems[0].severity, ProblemSeverity::Warning);
    // Faces of fewer than three corners are kept and counted, as by the simulator, with the
    // corners that exist; one with none is left out.
    const ObjectFile small = readXObject("xof 0303txt 0032\n"
                                         "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 3; 3;0,1,2;, 2;0,9;, 1;7;; }\n",
                                         MemoryFiles{});
    // Of the second face's corners 0 and 9 just 0 exists. The third face has 7 alone and
    // disappears, which leaves two faces and one problem.
    EXPECT_EQ(small.faceCount(), 2u);
    EXPECT_EQ(small.meshes[0].faces[1].indices.size(), 1u);
    ASSERT_EQ(small.problems.size(), 1u);
    EXPECT_NE(small.problems[0].message.find("left out"), std::string::npos);
    // The two meshes have 3 + 3 = 6 vertices, so 6 is the first index beyond the object; in a
    // three-corner face that drops the whole object, the good second mesh included.
    EXPECT_EQ(readXObject("xof 0303txt 0032\n"
                          "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,6;; }\n"
                          "Mesh { 3; 5;5;5;, 6;6;6;, 7;7;7;; 1; 3;0,1,2;; }\n",
                          MemoryFiles{})
                  .faceCount(),
              0u);
}

TEST(XReader, ProblemsTheSimulatorReportsAndGoesOn)
{
    const std::string text = "xof 0303txt 0032\n"
                             "Mesh empty { 0; 0; }\n"
                             "Mesh {\n 3; 0;0;0;, 1;0;0;, 0;1;0;;\n 1; 3;0,1,2;;\n"
                             " MeshMaterialList { 2; 1; 0;;\n"
                             "  Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; TextureFilename { \"gone.png\"; } }\n"
                             "  Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; TextureFilename { \"unused.png\"; } }\n"
                             " }\n"
                             " MeshVertexColors { 1; 9; }\n"
                             "}\n";
    const ObjectFile object = readXObject(text, MemoryFiles{});
    EXPECT_EQ(object.faceCount(), 1u);
    const std::vector<std::string> expected{
        "2: nVertices should be greater than zero in Mesh empty",
        "7: Texture gone.png was not found",
        "8: Referenced, but unused Texture unused.png was not found",
        "10: MeshVertexColors index 9 should be less than nVertices in Mesh ",
    };
    EXPECT_EQ(messages(object), expected);
    // The face uses material 0, so its lost picture is an error; material 1 is used by no face and
    // gets a warning.
    EXPECT_EQ(object.problems[1].severity, ProblemSeverity::Error);
    EXPECT_EQ(object.problems[2].severity, ProblemSeverity::Warning);
}

// Picture names as the simulator resolves them, with its default compatibility settings.
TEST(XReader, TexturePaths)
{
    MemoryFiles files;
    files.files["a.bmp"] = "picture";
    files.files["tex/b.bmp"] = "picture";
    // The names are C++ literals that go into the X text as they are: four backslashes here are
    // two in the file, and a run of separators counts as one.
    const struct {
        std::string name;
        std::string path;     // found, or
        std::string problem;  // the problem's message
    } cases[] = {
        {"A.BMP", "a.bmp", ""},
        {"tex\\\\\\\\B.bmp", "tex/b.bmp", ""},
        {"tex//b.bmp", "tex/b.bmp", ""},
        {"C:\\\\route\\\\a.bmp", "a.bmp", ""},          // absolute: the file name only
        {"\\\\tex\\\\a.bmp", "a.bmp", ""},
        {"tex\\\\b.bmp?", "", "Texture file path tex\\\\b.bmp? has the problem: The relative path contains invalid characters."},
        {"tex\\\\..", "", "Texture file path tex\\\\.. has the problem: The relative path is malformed."},
        {"tex\\\\c.bmp", "", "Texture tex\\\\c.bmp was not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ObjectFile object = readXObject(
            "xof 0303txt 0032\nMesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;;\n MeshMaterialList { 1; 1; 0;;\n"
            "  Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; TextureFilename { \"" + c.name + "\"; } } } }\n",
            files);
        // A picture that cannot be used costs the face nothing: the object loads and texturePath
        // stays empty.
        ASSERT_EQ(object.faceCount(), 1u);
        EXPECT_EQ(object.meshes[0].texturePath, c.path);
        if (c.problem.empty()) {
            EXPECT_TRUE(object.problems.empty()) << testing::PrintToString(messages(object));
        } else {
            ASSERT_EQ(object.problems.size(), 1u);
            EXPECT_EQ(object.problems[0].message, c.problem);
            EXPECT_EQ(object.problems[0].line, 4);
        }
    }
}

TEST(XReader, RedirectsAreFollowedFromTheNamedFilesFolder)
{
    MemoryFiles files;
    // Content that holds a path instead of an object sends the reader on to that file. The picture
    // is named without a folder, so lamp.png must be looked for in night/, next to real.x.
    files.files["night/real.x"] =
        "xof 0303txt 0032\nMesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; "
        "MeshMaterialList { 1; 1; 0;; Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; TextureFilename { \"lamp.png\"; } } } }\n";
    files.files["night/lamp.png"] = "picture";
    files.files["two.x"] = "Night\\real.x";
    files.files["three.x"] = "two.x";
    const ObjectFile once = readXObject("Night\\Real.x", files);
    ASSERT_EQ(once.faceCount(), 1u) << testing::PrintToString(messages(once));
    EXPECT_EQ(once.meshes[0].texturePath, "night/lamp.png");
    EXPECT_EQ(readXObject("two.x", files).faceCount(), 1u);
    // Counting from the content passed in, the way goes to three.x, two.x and real.x: three steps,
    // where two are still followed.
    const ObjectFile tooDeep = readXObject("three.x", files);
    EXPECT_EQ(tooDeep.faceCount(), 0u);
    ASSERT_EQ(tooDeep.problems.size(), 1u);
    // A line end in the content makes it no path for the simulator.
    EXPECT_EQ(readXObject("Night\\real.x\r\n", files).faceCount(), 0u);
    EXPECT_EQ(readXObject("missing.x", files).faceCount(), 0u);
}

TEST(XReader, AByteOrderMarkIsReadButReported)
{
    const ObjectFile object =
        readXObject("\xEF\xBB\xBFxof 0303txt 0032\nMesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }\n", MemoryFiles{});
    // An error does not have to mean an empty object: here the face is loaded and the problem is
    // reported besides.
    EXPECT_EQ(object.faceCount(), 1u);
    ASSERT_EQ(object.problems.size(), 1u);
    EXPECT_EQ(object.problems[0].severity, ProblemSeverity::Error);
    EXPECT_NE(object.problems[0].message.find("No plugin found"), std::string::npos);
}

TEST(XReader, HeadersTheSimulatorRefuses)
{
    // One fault per header: the version, the float size, the format word, and a header that ends
    // early so that mesh text stands in its place.
    for (const std::string header : {"xof 0201txt 0032", "xof 0303txt 0016", "xof 0303abc 0032", "xof 03"}) {
        SCOPED_TRACE(header);
        const ObjectFile object = readXObject(header + "\nMesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }\n", MemoryFiles{});
        EXPECT_EQ(object.faceCount(), 0u);
        EXPECT_EQ(object.problems.size(), 1u);
    }
}

TEST(XReader, HostileInputStaysBounded)
{
    // 100000 open frames with no end must not use up the call stack.
    const std::string deep = "xof 0303txt 0032\n" + [] {
        std::string s;
        for (int i = 0; i < 100000; ++i) s += "Frame {";
        return s;
    }();
    EXPECT_EQ(readXObject(deep, MemoryFiles{}).faceCount(), 0u);
    // Every cut of a good file is read without a crash.
    const std::string good = "xof 0303bin 0032" + binaryBody(32);
    // The results are thrown away since a cut may leave a readable object or none; what counts is
    // that each call returns. Cuts start at 0, so the empty string and a partial header are
    // covered.
    for (std::size_t cut = 0; cut < good.size(); ++cut)
        (void)readXObject(good.substr(0, cut), MemoryFiles{});
    const std::string text = "xof 0303txt 0032\n" + kBody;
    for (std::size_t cut = 0; cut < text.size(); ++cut)
        (void)readXObject(text.substr(0, cut), MemoryFiles{});
    // A count far beyond the data.
    EXPECT_EQ(readXObject("xof 0303txt 0032\nMesh { 2000000000; 0;0;0;; }", MemoryFiles{}).faceCount(), 0u);
}

TEST(XReader, Sniff)
{
    // The answer has three states. A text too short to tell, or one that may be a path to follow,
    // gives nullopt, so compare with true or false and do not test for a mere value.
    EXPECT_EQ(looksLikeX("xof 0303txt 0032"), true);
    EXPECT_EQ(looksLikeX("\xEF\xBB\xBFxof 0303bin 0064"), true);
    EXPECT_EQ(looksLikeX("xo"), std::nullopt);
    EXPECT_EQ(looksLikeX("..\\night\\signal.x"), std::nullopt);
    EXPECT_EQ(looksLikeX("[MeshBuilder]\r\nVertex 0,0,0"), false);
    EXPECT_EQ(looksLikeX(std::string("\x89PNG\r\n\x1a\n", 8)), false);
}

}  // namespace
