// The scene the renderer gets from an object: per face and per corner what the file says.
#include "formats/objectfiles.h"
#include "support/testsupport.h"
#include "viewer/scene.h"
#include "viewer/scenemerge.h"
#include "viewerfixtures.h"

#include "pictures/metafile_process.h"
#include "viewer/texturelevels.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include <gtest/gtest.h>


#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

namespace morvel {
namespace {

using test::ScratchDir;

// A picture of 4 x 2 pixels: the left half red, the right half blue.
void writeHalves(const std::string& path)
{
    QImage image(4, 2, QImage::Format_RGB32);
    image.fill(QColor(255, 0, 0));
    for (int y = 0; y < 2; ++y)
        for (int x = 2; x < 4; ++x)
            image.setPixel(x, y, qRgb(0, 0, 255));
    // A failed ASSERT returns from this helper only: the calling test is marked as failed but runs
    // on without the picture.
    ASSERT_TRUE(image.save(QString::fromStdString(path)));
}

// Compares each component on its own with a small tolerance, since normalised vectors seldom match
// to the last bit.
void expectNear(const QVector3D& actual, const QVector3D& expected)
{
    EXPECT_NEAR(actual.x(), expected.x(), 1e-5);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-5);
    EXPECT_NEAR(actual.z(), expected.z(), 1e-5);
}

// One object text covers both the given and the left-out case of each property. The first mesh
// sets colours, pictures, blend mode and some coordinates; the second sets nothing, so its face
// shows the defaults.
TEST(SceneFromObject, EachFaceCarriesWhatTheFileSaysOfItAndItsCorners)
{
    ScratchDir dir;
    writeHalves(dir.file("Day.png"));
    writeHalves(dir.file("night.png"));
    // The text names day.png and NIGHT.png while the folder holds Day.png and night.png, so the
    // pictures are found only if upper and lower case are ignored. The AddFace line is the sixth
    // of the text, which is the line number expected of the first face below.
    const Scene scene = buildScene(readObject("CreateMeshBuilder\n"
                                              "AddVertex, 0,0,0, 0,0,-2\n"
                                              "AddVertex, 0,2,0\n"
                                              "AddVertex, 2,2,0\n"
                                              "AddVertex, 2,0,0\n"
                                              "AddFace, 0,1,2,3\n"
                                              "AddFace2, 0,3,2\n"
                                              "SetColor, 10,20,30,40\n"
                                              "SetEmissiveColor, 1,2,3\n"
                                              "SetBlendMode, Additive\n"
                                              "LoadTexture, day.png, NIGHT.png\n"
                                              "SetDecalTransparentColor, 0,0,255\n"
                                              "SetTextureCoordinates, 1, 0, 0\n"
                                              "SetTextureCoordinates, 2, 1, 0\n"
                                              "SetTextureCoordinates, 3, 1, 1\n"
                                              "CreateMeshBuilder\n"
                                              "AddVertex, 0,0,5\n"
                                              "AddVertex, 1,0,5\n"
                                              "AddVertex, 0,1,5\n"
                                              "AddFace, 0,2,1\n",
                                              dir.path(), ObjectSyntax::Csv));
    EXPECT_TRUE(scene.problems.empty());
    EXPECT_EQ(scene.meshes, 2u);
    ASSERT_EQ(scene.faces.size(), 3u);
    // The bounds take in both meshes: x and y reach 2 through the first mesh's square, z reaches 5
    // only through the second mesh's triangle.
    expectNear(scene.boundsMin, {0, 0, 0});
    expectNear(scene.boundsMax, {2, 2, 5});

    const SceneFace& quad = scene.faces[0];
    EXPECT_EQ(quad.line, 6);
    EXPECT_FALSE(quad.twoSided);
    EXPECT_TRUE(scene.faces[1].twoSided);
    ASSERT_EQ(quad.cornerNormals.size(), 4);
    // The text gives 0,0,-2 for this corner, so the expected value also shows that the normal is
    // brought to length 1.
    expectNear(quad.cornerNormals[0], {0, 0, -1});  // given in the file
    expectNear(quad.cornerNormals[1], quad.normal); // not given: the face's own
    expectNear(quad.normal.normalized(), quad.normal);
    EXPECT_EQ(quad.color, QColor(10, 20, 30, 40));
    EXPECT_EQ(quad.emissive, QColor(1, 2, 3));
    EXPECT_TRUE(quad.additive);
    ASSERT_EQ(quad.cornerTexCoords.size(), 4);
    EXPECT_EQ(quad.cornerTexCoords[0], QVector2D(0, 0));  // no coordinates: (0, 0)
    EXPECT_EQ(quad.cornerTexCoords[3], QVector2D(1, 1));
    ASSERT_EQ(quad.textureCorners.size(), 4);
    // The corner's coordinates (1, 0) times the picture's 4 x 2 pixels give (4, 0); the next
    // corner's (1, 1) gives (4, 2).
    EXPECT_EQ(quad.textureCorners[2], QPointF(4, 0));  // in picture pixels
    EXPECT_EQ(quad.textureCorners[3], QPointF(4, 2));

    // Day and night pictures, both with the transparent colour keyed out.
    ASSERT_GE(quad.texture, 0);
    ASSERT_GE(quad.nightTexture, 0);
    EXPECT_NE(quad.texture, quad.nightTexture);
    // Pixel (0, 0) lies in the red half and must stay as it is; pixel (3, 1) lies in the blue
    // half, the transparent colour, and must have alpha 0. The night picture is checked too,
    // because the one transparent colour applies to both.
    for (const int index : {quad.texture, quad.nightTexture}) {
        const QImage& picture = scene.textures[std::size_t(index)];
        EXPECT_EQ(picture.pixelColor(0, 0), QColor(255, 0, 0));
        EXPECT_EQ(qAlpha(picture.pixel(3, 1)), 0);
    }
    // The paths carry the names as they are spelled in the folder, not as the object text spells
    // them, in the order of the textures: day first, then night.
    EXPECT_EQ(scene.texturePaths,
              (std::vector<QString>{QString::fromStdString(dir.file("Day.png")), QString::fromStdString(dir.file("night.png"))}));

    const SceneFace& plain = scene.faces[2];
    EXPECT_EQ(plain.texture, -1);
    EXPECT_EQ(plain.nightTexture, -1);
    EXPECT_TRUE(plain.textureCorners.isEmpty());
    EXPECT_EQ(plain.color, QColor(255, 255, 255));
    EXPECT_FALSE(plain.additive);
}

TEST(SceneFromObject, PicturesLoadOncePerTransparentColourAndFailuresAreProblemsOfTheirLoadLine)
{
    ScratchDir dir;
    writeHalves(dir.file("a.png"));
    test::writeBytes(dir.file("broken.png"), "not a picture");
    const std::string triangle = "Vertex 0,0,0\nVertex 1,0,0\nVertex 0,1,0\nFace 0,1,2\n";
    const Scene scene = buildScene(readObject("[MeshBuilder]\n" + triangle + "Load a.png\n" +  // 1..6
                                                  "[MeshBuilder]\n" + triangle + "Load A.PNG\n" +  // 7..12
                                                  "[MeshBuilder]\n" + triangle + "Load a.png\nTransparent 255,0,0\n" +
                                                  "[MeshBuilder]\n" + triangle + "Load broken.png\n",  // 20..25
                                              dir.path(), ObjectSyntax::B3d));
    ASSERT_EQ(scene.faces.size(), 4u);
    // Faces 0 and 1 share one texture and face 2 has its own copy with red keyed out. The broken
    // picture adds no entry, which leaves two textures for four faces.
    EXPECT_EQ(scene.textures.size(), 2u);
    EXPECT_EQ(scene.faces[0].texture, scene.faces[1].texture);
    EXPECT_NE(scene.faces[0].texture, scene.faces[2].texture);
    EXPECT_EQ(qAlpha(scene.textures[std::size_t(scene.faces[2].texture)].pixel(0, 0)), 0);
    EXPECT_EQ(scene.faces[3].texture, -1);
    ASSERT_EQ(scene.problems.size(), 1u);
    EXPECT_EQ(scene.problems[0].line, 25);
    // rfind with start position 0 can match only at the very beginning, so this tests for a
    // prefix. The reason after the colon is left open.
    EXPECT_EQ(scene.problems[0].message.rfind("Cannot load the texture \"broken.png\": ", 0), 0u)
        << scene.problems[0].message;
}

// A picture's bytes in a format Qt writes (png, jpg, gif...).
std::string pictureBytes(const char* format)
{
    QImage image(4, 2, QImage::Format_RGB32);
    image.fill(QColor(255, 0, 0));
    for (int y = 0; y < 2; ++y)
        for (int x = 2; x < 4; ++x)
            image.setPixel(x, y, qRgb(0, 0, 255));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format))
        return {};
    // By here the picture is written in full. An empty string instead means that Qt has no writer
    // for the format, which the caller checks before it uses the bytes.
    return bytes.toStdString();
}

// Route objects name PNG files ".bmp" and the like: the simulator reads a picture by what it
// holds, and so does the viewer.
TEST(SceneFromObject, PicturesAreReadByWhatTheyHoldWhateverTheirName)
{
    ScratchDir dir;
    struct Case {
        const char* format;
        const char* name;
    };
    const Case cases[] = {
        {"png", "png-named.bmp"}, {"bmp", "bitmap-named.png"}, {"jpg", "photo.BMP"},
        {"png", "noextension"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = pictureBytes(c.format);
        ASSERT_FALSE(bytes.empty()) << "Qt cannot write " << c.format;
        test::writeBytes(dir.file(c.name), bytes);
        const QImage picture = decodeTextureFile(QString::fromStdString(dir.file(c.name)));
        ASSERT_EQ(picture.size(), QSize(4, 2));
        EXPECT_GT(qRed(picture.pixel(0, 0)), 200);
        EXPECT_GT(qBlue(picture.pixel(3, 1)), 200);
    }
    // Qt writes no GIF: one red pixel, by hand.
    test::writeBytes(dir.file("dot.bmp"), std::string("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\x00"
                                                      "\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3b",
                                                      35));
    for (const char* name : {"dot.bmp"}) {
        SCOPED_TRACE(name);
        const QImage dot = decodeTextureFile(QString::fromStdString(dir.file(name)));
        ASSERT_EQ(dot.size(), QSize(1, 1));
        EXPECT_EQ(QColor(dot.pixel(0, 0)), QColor(Qt::red));
    }
    // A 4 x 4 DXT1 picture of one block, all red (5:6:5 0xf800), named as a PNG.
    std::string dds(128, '\0');
    dds.replace(0, 4, "DDS ");
    for (const auto& [at, value] : {std::pair{4, 124u}, {12, 4u}, {16, 4u}, {76, 32u}, {80, 4u}})
        dds.replace(std::size_t(at), 4, std::string{char(value), 0, 0, 0});
    dds.replace(84, 4, "DXT1");
    test::writeBytes(dir.file("wall.png"), dds + std::string("\x00\xf8\x00\xf8\0\0\0\0", 8));
    const QImage wall = decodeTextureFile(QString::fromStdString(dir.file("wall.png")));
    ASSERT_EQ(wall.size(), QSize(4, 4));
    EXPECT_EQ(QColor(wall.pixel(3, 3)), QColor(Qt::red));
    test::writeBytes(dir.file("text.bmp"), "plain text, no picture");
    EXPECT_EQ(test::errorOf([&] { decodeTextureFile(QString::fromStdString(dir.file("text.bmp"))); }),
              "The file is not a picture the viewer can read");
}

// A bitmap of width x height in 8-bit run-length encoding, two colours, whose runs end at once
// (end of bitmap): a few dozen bytes that claim an enormous picture.
std::string rleBitmap(int width, int height)
{
    std::string b;
    // Bitmap fields are little-endian: the low byte goes first, and a 32-bit value is written as
    // its low half followed by its high half. Every later write goes through these two, so the
    // order of the calls is the layout of the file.
    const auto u16 = [&](int v) { b += char(v & 0xff); b += char((v >> 8) & 0xff); };
    const auto u32 = [&](std::uint32_t v) { u16(int(v & 0xffff)); u16(int(v >> 16)); };
    // The pixel data starts after the 14-byte file header, the 40-byte info header and two palette
    // entries of 4 bytes each, at byte 62. It must agree with the number of palette entries
    // written below.
    const std::uint32_t pixelsAt = 14 + 40 + 8;
    // The lengths are passed explicitly because the data holds zero bytes, at which a plain string
    // literal would be cut short. The last two bytes are the end-of-bitmap mark, so the file stays
    // at 62 + 6 = 68 bytes whatever width and height it claims.
    const std::string runs = std::string("\xff\x01\xff\x00", 4) + std::string("\x00\x01", 2);
    b += "BM";
    u32(pixelsAt + std::uint32_t(runs.size()));
    u32(0);
    u32(pixelsAt);
    u32(40);
    u32(std::uint32_t(width));
    u32(std::uint32_t(height));
    u16(1);
    u16(8);
    u32(1);  // BI_RLE8
    u32(std::uint32_t(runs.size()));
    u32(2835);
    u32(2835);
    u32(2);
    u32(0);
    u32(0x000000ff);  // blue
    u32(0x00ff0000);  // red
    return b + runs;
}

// A 3 KB object names one 1 KB bitmap of 8192 x 8192 with 32 transparent colours: the file is
// decoded once, and loading stays within 400 MB more address space; whatever the budget leaves
// out is a problem that names the picture. Run in a child process under RLIMIT_AS.
TEST(SceneFromObject, OnePictureWithManyTransparentColoursIsDecodedOnceWithinTheBudget)
{
    MORVEL_SKIP_UNDER_ADDRESS_SANITIZER();
    ScratchDir dir;
    const std::string bitmap = rleBitmap(8192, 8192);
    ASSERT_LT(bitmap.size(), 1024u);
    test::writeBytes(dir.file("huge.bmp"), bitmap);
    std::string object;
    for (int i = 0; i < 32; ++i) {
        object += "[MeshBuilder]\nVertex 0,0," + std::to_string(i) + "\nVertex 1,0," + std::to_string(i) +
                  "\nVertex 0,1," + std::to_string(i) + "\nFace 0,1,2\n[Texture]\nLoad huge.bmp\nTransparent " +
                  std::to_string(i) + ",0,0\n";
    }
    ASSERT_LT(object.size(), 4096u);
    test::writeBytes(dir.file("bomb.b3d"), object);

    if (!test::kCanLimitChildAddressSpace)
        GTEST_SKIP() << "a child process under an address-space limit is not made on " << test::kSystemName;
    const std::optional<test::ChildRun> run =
        test::runWithAddressLimit(test::addressSpaceBytes() + std::size_t{400} * 1000 * 1024, [&](std::string& out) {
            const Scene scene = loadScene(QString::fromStdString(dir.file("bomb.b3d")));
            int textured = 0;
            for (const SceneFace& f : scene.faces)
                textured += f.texture >= 0 ? 1 : 0;
            out = std::to_string(textured) + " " + std::to_string(scene.problems.size()) + "\n";
            for (const ObjectProblem& p : scene.problems)
                out += p.message + "\n";
            return 0;
        });
    ASSERT_TRUE(run);
    const std::string& report = run->report;
    ASSERT_EQ(run->exitCode, 0) << report;
    int textured = -1;
    int problems = -1;
    ASSERT_EQ(std::sscanf(report.c_str(), "%d %d", &textured, &problems), 2) << report;
    EXPECT_GE(textured, 1) << report;
    // Every face left untextured is told of, naming the picture and why.
    EXPECT_EQ(textured + problems, 32) << report;
    if (problems > 0) {
        EXPECT_NE(report.find("Cannot load the texture \"huge.bmp\": left out, the scene's pictures would take more "
                              "than 384 MiB"),
                  std::string::npos)
            << report;
    }
}

// A smaller budget shows the rule: pictures beyond it are problems, those within load.
TEST(SceneFromObject, PicturesBeyondTheBudgetAreProblemsOfTheirLoadLine)
{
    // The budget of 300 KiB lies between one picture and two. a.png takes 256 * 256 * 4 bytes =
    // 256 KiB and fits, while b.png would bring the sum to 512 KiB. The third mesh needs a copy of
    // a.png with its own transparent colour, which counts as a picture of its own.
    ScratchDir dir;
    QImage big(256, 256, QImage::Format_RGB32);  // 256 KiB decoded
    big.fill(Qt::red);
    ASSERT_TRUE(big.save(QString::fromStdString(dir.file("a.png"))));
    ASSERT_TRUE(big.save(QString::fromStdString(dir.file("b.png"))));
    const std::string triangle = "Vertex 0,0,0\nVertex 1,0,0\nVertex 0,1,0\nFace 0,1,2\n";
    const ObjectFile object = readObject("[MeshBuilder]\n" + triangle + "Load a.png\n" +   // 1..6
                                             "[MeshBuilder]\n" + triangle + "Load b.png\n" + // 7..12
                                             "[MeshBuilder]\n" + triangle + "Load a.png\nTransparent 1,2,3\n",
                                         dir.path(), ObjectSyntax::B3d);
    PictureBudget budget;
    // 300 shifted left by 10 is 307200 bytes. That is less than one MiB, so the message, which
    // gives whole MiB, says 0 MiB.
    budget.bytes = std::int64_t{300} << 10;
    const Scene scene = buildScene(object, budget);
    ASSERT_EQ(scene.faces.size(), 3u);
    int textured = 0;
    for (const SceneFace& f : scene.faces)
        textured += f.texture >= 0 ? 1 : 0;
    // One face with a picture and two problems account for all three meshes: a picture left out
    // does not stop the object from loading.
    EXPECT_EQ(textured, 1);
    ASSERT_EQ(scene.problems.size(), 2u);
    for (const ObjectProblem& p : scene.problems)
        EXPECT_NE(p.message.find("left out, the scene's pictures would take more than 0 MiB"), std::string::npos)
            << p.message;
}

// A Windows metafile: placeable header, a red brush, no pen, a rectangle over 100 x 50.
std::string redMetafile()
{
    std::string b;
    const auto u16 = [](std::string& to, int v) { to += char(v & 0xff); to += char((v >> 8) & 0xff); };
    // Builds one metafile record: its size as a 32-bit count of 16-bit words, the function number,
    // then the parameters. The size counts the three header words too, so the rectangle with its
    // four parameters has size 7.
    const auto record = [&](int function, std::initializer_list<int> words) {
        std::string r;
        const int size = 3 + int(words.size());
        u16(r, size);
        u16(r, 0);
        u16(r, function);
        for (const int w : words)
            u16(r, w);
        return r;
    };
    // The order matters: objects are selected by the slot they got when created, 0 for the brush
    // and 1 for the pen, and both must be selected before the rectangle is drawn. Parameters stand
    // in reverse order, so 50, 100 is an extent of 100 wide and 50 high. The record without
    // parameters ends the file.
    const std::string records = record(0x020B, {0, 0}) + record(0x020C, {50, 100}) +
                                record(0x02FC, {0, 0x00ff, 0, 0}) + record(0x012D, {0}) +
                                record(0x02FA, {5, 0, 0, 0, 0}) + record(0x012D, {1}) +
                                record(0x041B, {40, 60, 10, 10}) + record(0x0000, {});
    std::string placeable;
    for (const int w : {0xCDD7, 0x9AC6, 0, 0, 0, 100, 50, 96, 0, 0})
        u16(placeable, w);
    // The checksum is the exclusive or of the ten 16-bit words before it. The casts to unsigned
    // char are needed because a plain char may be signed: a byte such as 0xCD would be extended
    // with ones and spoil the upper half of the word.
    int checksum = 0;
    for (std::size_t i = 0; i < 20; i += 2)
        checksum ^= (unsigned char)placeable[i] | (unsigned char)placeable[i + 1] << 8;
    u16(placeable, checksum);
    b = placeable;
    // The size in the header counts words from the 18-byte metafile header on, without the
    // placeable header. The 43 words of records and the 9 of the header give 52. It is stored as
    // two halves, low word first.
    const int words = int(18 + records.size()) / 2;
    for (const int w : {1, 9, 0x300, words & 0xffff, words >> 16, 3, 8, 0, 0})
        u16(b, w);
    return b + records;
}

// A metafile used with ten transparent colours is drawn once, not once per colour.
TEST(SceneFromObject, AMetafileWithManyTransparentColoursIsDrawnOnce)
{
    if (!test::kHasFileModes)
        GTEST_SKIP() << "the stand-in that counts the helper's runs is a shell script, not run on " << test::kSystemName;
    ScratchDir dir;
    const std::string helper = picture::pictureDecoderPath();
    // The path goes into the script below, which could start nothing if it were empty.
    ASSERT_FALSE(helper.empty());
    // A stand-in that counts its runs and hands over to the real helper.
    test::writeBytes(dir.file("counting-helper"), "#!/bin/sh\necho run >> '" + dir.file("runs") + "'\nexec '" + helper + "' \"$@\"\n");
    // The script must be executable to be started in place of the helper. It adds a line to the
    // file and then becomes the real helper through exec, so arguments, output and exit status
    // pass through unchanged.
    ASSERT_EQ(::chmod(dir.file("counting-helper").c_str(), 0755), 0);
    picture::setPictureDecoderPath(dir.file("counting-helper"));
    test::writeBytes(dir.file("sign.wmf"), redMetafile());
    std::string object;
    for (int i = 0; i < 10; ++i)
        object += "[MeshBuilder]\nVertex 0,0,0\nVertex 1,0,0\nVertex 0,1,0\nFace 0,1,2\nLoad sign.wmf\nTransparent " +
                  std::to_string(i) + ",0,0\n";
    const Scene scene = buildScene(readObject(object, dir.path(), ObjectSyntax::B3d));
    // The path is a setting outside this scene, so it is set back as soon as the scene is built,
    // before an assertion can leave the test early.
    picture::setPictureDecoderPath({});
    // The message after the check is evaluated only when the check fails, so front() is not called
    // on an empty list.
    EXPECT_TRUE(scene.problems.empty()) << scene.problems.front().message;
    EXPECT_EQ(scene.textures.size(), 10u);
    for (const SceneFace& f : scene.faces)
        EXPECT_GE(f.texture, 0);
    // Exactly one line means one run. Ten textures come out of it, because each transparent colour
    // is keyed out of its own copy of the single drawing.
    EXPECT_EQ(test::readBytes(dir.file("runs")), "run\n");

    // With its drawing time used up, the scene's metafiles are left out, each a problem.
    PictureBudget noTime;
    noTime.metafileTime = std::chrono::milliseconds(0);
    const Scene undrawn = buildScene(readObject(object, dir.path(), ObjectSyntax::B3d), noTime);
    ASSERT_EQ(undrawn.problems.size(), 10u);
    EXPECT_EQ(undrawn.problems[0].message,
              "Cannot load the texture \"sign.wmf\": not drawn, the scene's metafiles have used their 0 s of drawing time");
    EXPECT_EQ(undrawn.faces[0].texture, -1);
}

// The second mesh repeats the geometry without the settings. Its face must show the defaults, so
// the wrap mode and the glow of one mesh do not carry over to the next.
TEST(SceneFromObject, WrapModeAndGlowOfTheMeshReachEachFace)
{
    ScratchDir dir;
    const Scene scene = buildScene(readObject("CreateMeshBuilder\n"
                                              "AddVertex,0,0,0\nAddVertex,1,0,0\nAddVertex,0,1,0\nAddFace,0,1,2\n"
                                              "SetBlendMode,Additive,20,DivideExponent2\n"
                                              "SetWrapMode,RepeatClamp\n"
                                              "CreateMeshBuilder\n"
                                              "AddVertex,0,0,0\nAddVertex,1,0,0\nAddVertex,0,1,0\nAddFace,0,1,2\n",
                                              dir.path(), ObjectSyntax::Csv));
    ASSERT_EQ(scene.faces.size(), 2u);
    EXPECT_EQ(scene.faces[0].wrap, WrapMode::RepeatClamp);
    EXPECT_EQ(scene.faces[0].glowHalfDistance, 20);
    EXPECT_EQ(scene.faces[0].glowAttenuation, GlowAttenuation::DivideExponent2);
    EXPECT_TRUE(scene.faces[0].additive);
    EXPECT_EQ(scene.faces[1].wrap, WrapMode::Auto);
    EXPECT_EQ(scene.faces[1].glowHalfDistance, 0);
}

// The window's two steps: pictures come from the cache while their file, its time stamp and the
// transparent colour stay the same; a changed picture is decoded again.
TEST(SceneFromObject, PreparedPicturesAreKeptWhileTheirFileStaysTheSame)
{
    ScratchDir dir;
    writeHalves(dir.file("a.png"));
    writeHalves(dir.file("b.png"));
    test::writeBytes(dir.file("obj.b3d"), "[MeshBuilder]\nVertex 0,0,0\nVertex 1,0,0\nVertex 0,1,0\nFace 0,1,2\n"
                                          "Load a.png, b.png\n"
                                          "[MeshBuilder]\nVertex 0,0,1\nVertex 1,0,1\nVertex 0,1,1\nFace 0,1,2\n"
                                          "Load a.png\nTransparent 255,0,0\n");
    const QString object = QString::fromStdString(dir.file("obj.b3d"));
    PictureCache cache;
    // startScene reads the object and lists the pictures the cache cannot supply; finishScene
    // decodes them and stores them in the cache. Three are due here: a.png, b.png as its night
    // picture, and a.png again with red keyed out.
    PendingScene first = startScene(object, cache);
    EXPECT_FALSE(first.complete);
    ASSERT_EQ(first.pictures.size(), 3u);
    const std::shared_ptr<Scene> firstScene = finishScene(first, cache);
    ASSERT_EQ(firstScene->levels.size(), 3u);
    for (const auto& levels : firstScene->levels)
        ASSERT_TRUE(levels && !levels->empty());
    EXPECT_TRUE(firstScene->problems.empty());
    EXPECT_EQ(cache.size(), 3u);

    // Nothing changed: complete at once, the very same levels.
    PendingScene again = startScene(object, cache);
    EXPECT_TRUE(again.complete);
    // This compares the pointers and not the pixels, so a picture decoded again to the same
    // content would fail here.
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(again.scene->levels[i], firstScene->levels[i]);

    // b.png rewritten: only it is decoded again.
    QImage green(4, 2, QImage::Format_RGB32);
    green.fill(Qt::green);
    // The cache tells a changed file by its time stamp. The pause keeps the second writing of
    // b.png from getting the same stamp as the first on file systems with coarse times.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(green.save(QString::fromStdString(dir.file("b.png"))));
    PendingScene changed = startScene(object, cache);
    EXPECT_FALSE(changed.complete);
    const std::shared_ptr<Scene> changedScene = finishScene(changed, cache);
    const int night = changedScene->faces[0].nightTexture;
    ASSERT_GE(night, 0);
    EXPECT_NE(changedScene->levels[std::size_t(night)], firstScene->levels[std::size_t(night)]);
    // A new pointer alone would not show that the new content was read, so the first texel of the
    // largest level is checked for the new green.
    EXPECT_EQ(QColor::fromRgba(changedScene->levels[std::size_t(night)]->levels().front().at(0, 0)), QColor(Qt::green));
    const int day = changedScene->faces[0].texture;
    EXPECT_EQ(changedScene->levels[std::size_t(day)], firstScene->levels[std::size_t(day)]);
}


// Pictures large enough that Qt would split their conversions over its thread pool: a 1024 x 1024
// palette bitmap, a 1024 x 512 picture with see-through parts and a 768 x 768 opaque one, each
// used with a transparent colour, as a scene loads them for the check and for the window.
struct SplitSizedPictures {
    explicit SplitSizedPictures(const ScratchDir& dir)
    {
        QImage palette(1024, 1024, QImage::Format_Indexed8);
        palette.setColorTable({qRgb(255, 0, 0), qRgb(0, 0, 255)});
        for (int y = 0; y < palette.height(); ++y)
            std::memset(palette.scanLine(y), y < 512 ? 0 : 1, std::size_t(palette.width()));
        EXPECT_TRUE(palette.save(QString::fromStdString(dir.file("palette.bmp"))));
        QImage glass(1024, 512, QImage::Format_ARGB32);
        glass.fill(qRgba(0, 255, 0, 128));
        EXPECT_TRUE(glass.save(QString::fromStdString(dir.file("glass.png"))));
        QImage wall(768, 768, QImage::Format_RGB32);
        wall.fill(qRgb(10, 20, 30));
        EXPECT_TRUE(wall.save(QString::fromStdString(dir.file("wall.png"))));
        std::string text;
        for (const char* name : {"palette.bmp", "glass.png", "wall.png"})
            text += std::string("[MeshBuilder]\nVertex 0,0,0\nVertex 1,0,0\nVertex 0,1,0\nFace 0,1,2\nLoad ") + name +
                    "\nTransparent 255,0,0\n";
        test::writeBytes(dir.file("object.b3d"), text);
        object = QString::fromStdString(dir.file("object.b3d"));
        // The child that reads them runs as another user.
        test::setMode(dir.path(), 0755);
    }
    QString object;
};

// What a loaded scene shows of those pictures, the same wherever it was loaded.
std::string sceneReport(const Scene& scene)
{
    std::string out = std::to_string(scene.problems.size()) + " problems";
    for (const ObjectProblem& p : scene.problems)
        out += "; " + p.message;
    for (const QImage& t : scene.textures) {
        if (t.isNull())
            continue;
        out += " | " + std::to_string(t.width()) + "x" + std::to_string(t.height()) + " " +
               QColor::fromRgba(t.pixel(0, 0)).name(QColor::HexArgb).toStdString() + " " +
               QColor::fromRgba(t.pixel(0, t.height() - 1)).name(QColor::HexArgb).toStdString();
    }
    for (const auto& levels : scene.levels)
        out += " | levels " + std::to_string(levels ? levels->levels().size() : 0);
    return out;
}

// Where the system refuses threads (no more at all, or two more), loading a scene's pictures
// neither waits forever nor ends the program: it gives what it gives with threads to spare.
TEST(SceneFromObject, PicturesLoadTheSameWhereThreadsAreRefused)
{
    ScratchDir dir;
    const SplitSizedPictures pictures(dir);
    const std::string expected = sceneReport(loadScene(pictures.object));
    ASSERT_EQ(expected.rfind("0 problems | 1024x1024 #00000000 #ff0000ff | 1024x512 #80008000", 0), 0u) << expected;
    PictureCache cache;
    const std::string expectedLevels = sceneReport(*finishScene(startScene(pictures.object, cache), cache));
    for (const int extraThreads : {0, 2}) {
        SCOPED_TRACE(extraThreads);
        const test::ChildRun run = test::runWithThreadsRefused(extraThreads, [&](std::string& out) {
            const test::FailIfStuck stuck(60);  // a wait that never ends fails instead of hanging
            PictureCache childCache;
            out = sceneReport(loadScene(pictures.object)) + "\n" +
                  sceneReport(*finishScene(startScene(pictures.object, childCache), childCache));
            return 0;
        });
        if (run.exitCode == 4)
            GTEST_SKIP() << run.report;
        ASSERT_EQ(run.exitCode, 0) << "the child hung or crashed: " << run.report;
        EXPECT_EQ(run.report, expected + "\n" + expectedLevels);
    }
}

// A progressive JPEG whose last scan is repeated: a few hundred kilobytes that keep the decoder
// busy for a minute. The repeats of a flat picture's last scan cost next to nothing in bytes.
std::string slowJpeg(int side, int repeats)
{
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(qRgb(90, 120, 150));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    if (!writer.write(image))
        return {};
    const qsizetype lastScan = bytes.lastIndexOf(QByteArray("\xff\xda", 2));
    const qsizetype end = bytes.lastIndexOf(QByteArray("\xff\xd9", 2));
    if (lastScan < 0 || end < lastScan)
        return {};
    const QByteArray scan = bytes.mid(lastScan, end - lastScan);
    QByteArray slow = bytes.left(end);
    for (int i = 0; i < repeats; ++i)
        slow += scan;
    slow += bytes.mid(end);
    return slow.toStdString();
}

// Such a picture is given up on within its time limit (seconds, not minutes), as a problem of
// its Load line that says why; the object's other picture loads meanwhile.
TEST(SceneFromObject, APictureThatKeepsItsDecoderBusyIsGivenUpOnWithinItsTimeLimit)
{
    ScratchDir dir;
    const std::string jpeg = slowJpeg(4000, 40000);
    ASSERT_FALSE(jpeg.empty());
    ASSERT_LT(jpeg.size(), std::size_t{8} << 20);
    test::writeBytes(dir.file("slow.jpg"), jpeg);
    writeHalves(dir.file("quick.png"));
    test::writeBytes(dir.file("object.b3d"), "[MeshBuilder]\nVertex 0,0,0\nVertex 1,0,0\nVertex 0,1,0\nFace 0,1,2\n"
                                             "Load slow.jpg\n"
                                             "[MeshBuilder]\nVertex 0,0,0\nVertex 1,0,0\nVertex 0,1,0\nFace 0,1,2\n"
                                             "Load quick.png\n");
    const picture::MetafileLimits limits = picture::metafileLimits(4000, 4000);
    const auto start = std::chrono::steady_clock::now();
    const Scene scene = loadScene(QString::fromStdString(dir.file("object.b3d")));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, limits.time + std::chrono::seconds(5));
    ASSERT_EQ(scene.problems.size(), 1u);
    EXPECT_EQ(scene.problems[0].line, 6);
    EXPECT_EQ(scene.problems[0].message.rfind("Cannot load the texture \"slow.jpg\": The picture took too long to decode", 0),
              0u)
        << scene.problems[0].message;
    EXPECT_EQ(scene.faces[0].texture, -1);
    EXPECT_GE(scene.faces[1].texture, 0);
}

// A picture whose decoder complains on its way, here libpng about a chunk's checksum: what it
// says is the picture's problem, not a line on standard error.
TEST(SceneFromObject, WhatADecoderSaysIsAProblemOfThePicture)
{
    ScratchDir dir;
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&buffer, "png"));
    // A text chunk with a wrong checksum before the pixels: libpng warns and goes on.
    const QByteArray text = QByteArray("\x00\x00\x00\x05" "tEXt" "ab\x00" "cd" "\x00\x00\x00\x00", 17);
    png.insert(33, text);
    test::writeBytes(dir.file("warned.png"), png.toStdString());
    const ObjectFile object = readObject("[MeshBuilder]\nVertex 0,0,0\nVertex 1,0,0\nVertex 0,1,0\nFace 0,1,2\n"
                                         "Load warned.png\n",
                                         dir.path(), ObjectSyntax::B3d);
    const Scene scene = buildScene(object);
    ASSERT_EQ(scene.problems.size(), 1u);
    const ObjectProblem& p = scene.problems[0];
    EXPECT_EQ(p.line, 6);
    EXPECT_EQ(p.severity, ProblemSeverity::Warning);
    EXPECT_NE(p.message.find("\"warned.png\""), std::string::npos) << p.message;
    EXPECT_NE(p.message.find("CRC"), std::string::npos) << p.message;
}

// Out of memory while pictures load (the address space limited to little more than the test
// program holds): each picture that could not be had is a problem saying so, and the program
// goes on; nothing aborts.
TEST(SceneFromObject, RunningOutOfMemoryIsAProblemOfEachPictureNotAnAbort)
{
    MORVEL_SKIP_UNDER_ADDRESS_SANITIZER();
    if (!test::kCanLimitChildAddressSpace)
        GTEST_SKIP() << "a child process under an address-space limit is not made on " << test::kSystemName;
    ScratchDir dir;
    std::string object;
    for (int i = 0; i < 6; ++i) {
        const std::string name = "big" + std::to_string(i) + ".bmp";
        test::writeBytes(dir.file(name), rleBitmap(4096, 4096));  // 64 MiB decoded
        object += "[MeshBuilder]\nVertex 0,0,0\nVertex 1,0,0\nVertex 0,1,0\nFace 0,1,2\nLoad " + name + "\n";
    }
    test::writeBytes(dir.file("object.b3d"), object);
    const std::optional<test::ChildRun> run =
        test::runWithAddressLimit(test::addressSpaceBytes() + (std::size_t{150} << 20), [&](std::string& out) {
            const Scene scene = loadScene(QString::fromStdString(dir.file("object.b3d")));
            out = std::to_string(scene.textures.size()) + "\n";
            for (const ObjectProblem& p : scene.problems)
                out += p.message + "\n";
            return 0;
        });
    ASSERT_TRUE(run);
    ASSERT_EQ(run->exitCode, 0) << run->report;
    // How many load depends on how the threads meet the limit; every other one says why.
    std::istringstream lines(run->report);
    int loaded = -1;
    lines >> loaded;
    lines.ignore();
    int outOfMemory = 0;
    for (std::string line; std::getline(lines, line);) {
        EXPECT_EQ(line.rfind("Cannot load the texture \"big", 0), 0u) << line;
        outOfMemory += line.find("\": There is not enough memory for the picture") != std::string::npos ? 1 : 0;
    }
    EXPECT_GE(outOfMemory, 1) << run->report;
    EXPECT_EQ(loaded + outOfMemory, 6) << run->report;
}

// Several files shown together: file a (two pictures, an animated face and a problem of a file it
// names), file b (a picture and an animated face), file c (no faces, far bounds) and file d (not
// read).
TEST(MergedScenes, FacesPicturesMovingPartsAndProblemsOfEachFileFollowOneAnother)
{
    const QImage picture = test::quarters(4, Qt::red, Qt::green, Qt::blue, Qt::white);
    Scene a = test::sceneOf({test::texturedSquare(0, 0), test::square(1)}, {picture, picture});
    a.faces[1].nightTexture = 1;
    a.levels.resize(1);  // fewer levels than pictures, as a scene whose pictures are on their way
    a.problems = {{3, "a3"}};
    a.namedProblems = {{"part.b3d", {7, "p7"}}};
    a.instances.resize(1);
    a.animatedFaces.push_back({.face = 1, .instance = 0});
    a.cars = {"car a"};
    a.meshes = 2;
    a.texturePaths = {"a.png"};
    Scene b = test::sceneOf({test::texturedSquare(5, 0)}, {picture});
    b.problems = {{2, "b2"}};
    b.instances.resize(2);
    b.animatedFaces.push_back({.face = 0, .instance = 1});
    b.cars = {"car b"};
    b.meshes = 1;
    b.texturePaths = {"b.png"};
    Scene c;
    c.boundsMin = QVector3D(100, 100, 100);
    c.boundsMax = QVector3D(200, 200, 200);
    c.problems = {{1, "c1"}};

    const std::shared_ptr<const Scene> merged =
        mergeScenes({{"a.csv", std::make_shared<Scene>(a)},
                     {"b.b3d", std::make_shared<Scene>(b)},
                     {"c.b3d", std::make_shared<Scene>(c)},
                     {"d.b3d", nullptr}});
    ASSERT_NE(merged, nullptr);
    ASSERT_EQ(merged->faces.size(), 3u);
    EXPECT_EQ(merged->faces[0].texture, 0);
    EXPECT_EQ(merged->faces[1].texture, -1);
    EXPECT_EQ(merged->faces[1].nightTexture, 1);
    EXPECT_EQ(merged->faces[2].texture, 2);
    EXPECT_EQ(merged->faces[2].nightTexture, -1);
    EXPECT_EQ(merged->faces[2].corners, b.faces[0].corners);
    EXPECT_EQ(merged->textures.size(), 3u);
    EXPECT_EQ(merged->levels.size(), 3u);
    EXPECT_EQ(merged->texturePaths, (std::vector<QString>{"a.png", "b.png"}));
    EXPECT_EQ(merged->meshes, 3u);

    EXPECT_EQ(merged->instances.size(), 3u);
    ASSERT_EQ(merged->animatedFaces.size(), 2u);
    EXPECT_EQ(merged->animatedFaces[0].face, 1u);
    EXPECT_EQ(merged->animatedFaces[0].instance, 0);
    EXPECT_EQ(merged->animatedFaces[1].face, 2u);
    EXPECT_EQ(merged->animatedFaces[1].instance, 2);
    EXPECT_EQ(merged->cars, (std::vector<QString>{"car a", "car b"}));

    EXPECT_TRUE(merged->problems.empty());
    struct Named {
        QString file;
        int line;
        std::string message;
        bool operator==(const Named&) const = default;
    };
    std::vector<Named> problems;
    for (const NamedProblem& p : merged->namedProblems)
        problems.push_back({p.file, p.problem.line, p.problem.message});
    EXPECT_EQ(problems, (std::vector<Named>{{"a.csv", 3, "a3"}, {"part.b3d", 7, "p7"}, {"b.b3d", 2, "b2"},
                                            {"c.b3d", 1, "c1"}}));

    // Only files with faces count: c's far bounds are left out.
    EXPECT_EQ(merged->boundsMin, QVector3D(-1, -1, 0));
    EXPECT_EQ(merged->boundsMax, QVector3D(1, 1, 5));
}

TEST(MergedScenes, OneFileIsShownAsItIsAndNoneReadIsNothing)
{
    auto only = std::make_shared<Scene>(test::sceneOf({test::square(2)}));
    only->problems = {{4, "only"}};
    EXPECT_EQ(mergeScenes({{"only.b3d", only}}), only);
    EXPECT_EQ(mergeScenes({}), nullptr);
    EXPECT_EQ(mergeScenes({{"gone.b3d", nullptr}}), nullptr);
    EXPECT_EQ(mergeScenes({{"gone.b3d", nullptr}, {"waiting.b3d", nullptr}}), nullptr);

    // Of several files shown, one read: its problems are still named, as the others may come.
    const std::shared_ptr<const Scene> one = mergeScenes({{"gone.b3d", nullptr}, {"only.b3d", only}});
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->faces.size(), 1u);
    EXPECT_TRUE(one->problems.empty());
    ASSERT_EQ(one->namedProblems.size(), 1u);
    EXPECT_EQ(one->namedProblems[0].file, "only.b3d");
    EXPECT_EQ(one->boundsMin, only->boundsMin);
    EXPECT_EQ(one->boundsMax, only->boundsMax);
}

}  // namespace
}  // namespace morvel
