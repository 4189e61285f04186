// The scene the renderer gets from an object: per face and per corner what the file says.
#include "objects/objectreader.h"
#include "support/testsupport.h"
#include "viewer/scene.h"

#include <QImage>

#include <gtest/gtest.h>

#include <string>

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
    ASSERT_TRUE(image.save(QString::fromStdString(path)));
}

void expectNear(const QVector3D& actual, const QVector3D& expected)
{
    EXPECT_NEAR(actual.x(), expected.x(), 1e-5);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-5);
    EXPECT_NEAR(actual.z(), expected.z(), 1e-5);
}

TEST(SceneFromObject, EachFaceCarriesWhatTheFileSaysOfItAndItsCorners)
{
    ScratchDir dir;
    writeHalves(dir.file("Day.png"));
    writeHalves(dir.file("night.png"));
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
    expectNear(scene.boundsMin, {0, 0, 0});
    expectNear(scene.boundsMax, {2, 2, 5});

    const SceneFace& quad = scene.faces[0];
    EXPECT_EQ(quad.line, 6);
    EXPECT_FALSE(quad.twoSided);
    EXPECT_TRUE(scene.faces[1].twoSided);
    ASSERT_EQ(quad.cornerNormals.size(), 4);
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
    EXPECT_EQ(quad.textureCorners[2], QPointF(4, 0));  // in picture pixels
    EXPECT_EQ(quad.textureCorners[3], QPointF(4, 2));

    // Day and night pictures, both with the transparent colour keyed out.
    ASSERT_GE(quad.texture, 0);
    ASSERT_GE(quad.nightTexture, 0);
    EXPECT_NE(quad.texture, quad.nightTexture);
    for (const int index : {quad.texture, quad.nightTexture}) {
        const QImage& picture = scene.textures[std::size_t(index)];
        EXPECT_EQ(picture.pixelColor(0, 0), QColor(255, 0, 0));
        EXPECT_EQ(qAlpha(picture.pixel(3, 1)), 0);
    }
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
    EXPECT_EQ(scene.textures.size(), 2u);
    EXPECT_EQ(scene.faces[0].texture, scene.faces[1].texture);
    EXPECT_NE(scene.faces[0].texture, scene.faces[2].texture);
    EXPECT_EQ(qAlpha(scene.textures[std::size_t(scene.faces[2].texture)].pixel(0, 0)), 0);
    EXPECT_EQ(scene.faces[3].texture, -1);
    ASSERT_EQ(scene.problems.size(), 1u);
    EXPECT_EQ(scene.problems[0].line, 25);
    EXPECT_EQ(scene.problems[0].message.rfind("Cannot load the texture \"broken.png\": ", 0), 0u)
        << scene.problems[0].message;
}

}  // namespace
}  // namespace morvel
