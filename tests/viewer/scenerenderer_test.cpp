#include "core/b3dreader.h"
#include "core/bodygenerator.h"
#include "viewer/orbitcamera.h"
#include "viewer/scene.h"
#include "viewer/scenerenderer.h"
#include "viewer/viewwidget.h"
#include "viewerfixtures.h"

#include <QPainter>
#include <QRect>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>

namespace morvel {
namespace {

using test::ScratchDir;

const QSize Viewport(320, 200);

Scene sceneOf(const std::string& text, const ScratchDir& dir)
{
    Scene scene = buildScene(readB3d(text, dir.path()));
    EXPECT_TRUE(scene.problems.empty()) << scene.problems.front().message;
    return scene;
}

OrbitCamera cameraAt(const Scene& scene, float yaw, float pitch)
{
    OrbitCamera camera;
    camera.frame(scene.center(), scene.radius());
    camera.setAngles(yaw, pitch);
    return camera;
}

QImage render(const Scene& scene, const OrbitCamera& camera, bool showBackFaces = false)
{
    QImage image(Viewport, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    renderScene(painter, Viewport, scene, camera, {showBackFaces});
    return image;
}

QColor centre(const QImage& image) { return image.pixelColor(image.width() / 2, image.height() / 2); }

TEST(SceneRenderer, AFaceIsSeenOnlyFromTheSideItsCornersRunClockwise)
{
    ScratchDir dir;
    // A bitmap, as Morvel's texture window takes: read by the program's own decoder.
    test::writePicture(dir.file("red.bmp"), Qt::red);
    const Scene scene = sceneOf(test::frontQuad(0, "red.bmp"), dir);
    ASSERT_EQ(scene.textures.size(), 1u);
    struct Case {
        const char* name;
        float yaw;
        bool showBackFaces;
        QColor expected;
    };
    const Case cases[] = {
        {"from the front", 0, false, Qt::red},
        {"from the front, back faces shown", 0, true, Qt::red},
        {"from behind", 180, false, BackgroundColor},
        {"from behind, back faces shown", 180, true, BackFaceColor},
        {"from the front at a slant", 60, false, Qt::red},
        {"from behind at a slant", 120, false, BackgroundColor},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(centre(render(scene, cameraAt(scene, c.yaw, 0), c.showBackFaces)), c.expected);
    }
}

TEST(SceneRenderer, ThePictureLiesUprightWithItsKeyColourSeeThrough)
{
    ScratchDir dir;
    const QColor key(0, 0, 255);
    test::writePicture(dir.file("quarters.png"), Qt::red, Qt::green, key, Qt::yellow);
    const Scene scene = sceneOf(test::frontQuad(0, "quarters.png"), dir);
    const QImage image = render(scene, cameraAt(scene, 0, 0));

    // The face's corners on the screen, then the middle of each quarter.
    const CameraView view = cameraAt(scene, 0, 0).view(Viewport);
    const QPointF topLeft = view.project({-1, 1, 0});
    const QPointF bottomRight = view.project({1, -1, 0});
    ASSERT_LT(topLeft.x(), bottomRight.x());
    ASSERT_LT(topLeft.y(), bottomRight.y());
    const auto at = [&](double fx, double fy) {
        return image.pixelColor(QPointF(topLeft.x() + fx * (bottomRight.x() - topLeft.x()),
                                        topLeft.y() + fy * (bottomRight.y() - topLeft.y()))
                                    .toPoint());
    };
    EXPECT_EQ(at(0.25, 0.25), QColor(Qt::red));
    EXPECT_EQ(at(0.75, 0.25), QColor(Qt::green));
    EXPECT_EQ(at(0.25, 0.75), BackgroundColor);
    EXPECT_EQ(at(0.75, 0.75), QColor(Qt::yellow));
}

TEST(SceneRenderer, NearerFacesCoverFartherOnesWhateverTheFileOrder)
{
    ScratchDir dir;
    test::writePicture(dir.file("red.png"), Qt::red);
    test::writePicture(dir.file("green.png"), Qt::green);
    const std::string nearRed = test::frontQuad(0, "red.png");
    const std::string farGreen = test::frontQuad(0.5, "green.png");
    for (const auto& text : {nearRed + farGreen, farGreen + nearRed}) {
        SCOPED_TRACE(text);
        const Scene scene = sceneOf(text, dir);
        EXPECT_EQ(centre(render(scene, cameraAt(scene, 0, 0))), QColor(Qt::red));
        // From behind both are back faces: hidden, or drawn in the warning colour.
        EXPECT_EQ(centre(render(scene, cameraAt(scene, 180, 0))), BackgroundColor);
        EXPECT_EQ(centre(render(scene, cameraAt(scene, 180, 0), true)), BackFaceColor);
    }
}

TEST(SceneRenderer, APanelWrittenForEachFacingShowsItsFrontFaceOverTheWarningColour)
{
    ScratchDir dir;
    test::writePicture(dir.file("red.png"), Qt::red);
    // Seen from either side, one face is seen from its front and the other in the warning colour.
    const std::string front = test::frontQuad(0.3, "red.png");
    const std::string back = test::backQuad(0.3);
    for (const auto& text : {front + back, back + front}) {
        SCOPED_TRACE(text);
        const Scene scene = sceneOf(text, dir);
        for (const float yaw : {-50.0f, -10.0f, 0.0f, 20.0f, 45.0f}) {
            SCOPED_TRACE(yaw);
            EXPECT_EQ(centre(render(scene, cameraAt(scene, yaw, 33), true)), QColor(Qt::red));
            const QColor behind = centre(render(scene, cameraAt(scene, 180 + yaw, 33), true));
            EXPECT_NE(behind, BackFaceColor);
            EXPECT_NE(behind, BackgroundColor);
        }
    }
}

TEST(SceneRenderer, TheFirstViewFramesTheWholeBodyFromTheFrontLeftAbove)
{
    StringOutput out;
    WriteBody(out, {"1,8", "1,4", "4,2", "", "0,9", "1,2", "2", "0,8", "1,2", "1", "0,9", "1", "0,3"}, SideTable{});
    const Scene scene = buildScene(readB3d(out.text(), ""));
    ASSERT_EQ(scene.faces.size(), 11u);
    OrbitCamera camera;
    camera.frame(scene.center(), scene.radius());

    // The front is at z = 0, the body's left side at x = +W/2.
    const QVector3D eye = camera.eye();
    EXPECT_LT(eye.z(), scene.boundsMin.z());
    EXPECT_GT(eye.x(), scene.boundsMax.x());
    EXPECT_GT(eye.y(), scene.boundsMax.y());
    for (const QSize size : {QSize(320, 200), QSize(200, 320)}) {
        const CameraView view = camera.view(size);
        for (const SceneFace& face : scene.faces) {
            for (const QVector3D& corner : face.corners)
                EXPECT_TRUE(QRectF(QPointF(0, 0), size).contains(view.project(corner)));
        }
    }
    const QImage image = render(scene, camera);
    EXPECT_NE(centre(image), BackgroundColor);
    EXPECT_EQ(image.pixelColor(0, 0), BackgroundColor);
}

// The view widget under the mouse: drag turns the body, the wheel zooms, a double click goes
// back to the first view.
TEST(ViewWidget, DragWheelAndDoubleClickMoveTheCamera)
{
    ScratchDir dir;
    test::writePicture(dir.file("red.png"), Qt::red);
    ViewWidget widget;
    widget.resize(Viewport);
    widget.setScene(std::make_shared<Scene>(sceneOf(test::frontQuad(0, "red.png"), dir)), false);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    const OrbitCamera home = widget.camera();
    const QPoint middle(Viewport.width() / 2, Viewport.height() / 2);
    EXPECT_EQ(centre(widget.grab().toImage()), QColor(Qt::red));

    // Half a turn (0.4 degrees a pixel) puts the camera behind the face.
    QTest::mousePress(&widget, Qt::LeftButton, {}, middle);
    for (int x = middle.x() - 50; x >= middle.x() - 450; x -= 50)
        QTest::mouseMove(&widget, QPoint(x, middle.y() + 10));
    QTest::mouseRelease(&widget, Qt::LeftButton, {}, QPoint(middle.x() - 450, middle.y() + 10));
    EXPECT_NEAR(widget.camera().yaw(), home.yaw() + 180 - 360, 0.01);
    EXPECT_NEAR(widget.camera().pitch(), home.pitch() + 4, 0.01);
    EXPECT_EQ(centre(widget.grab().toImage()), BackgroundColor);

    // Moving without a button pressed does nothing.
    QTest::mouseMove(&widget, middle);
    EXPECT_NEAR(widget.camera().pitch(), home.pitch() + 4, 0.01);

    QWheelEvent wheel(QPointF(middle), widget.mapToGlobal(QPointF(middle)), {}, QPoint(0, 240), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&widget, &wheel);
    EXPECT_LT(widget.camera().distance(), home.distance() * 0.75);
    EXPECT_GT(widget.camera().distance(), home.distance() * 0.7);

    QTest::mouseDClick(&widget, Qt::LeftButton, {}, middle);
    EXPECT_FLOAT_EQ(widget.camera().yaw(), home.yaw());
    EXPECT_FLOAT_EQ(widget.camera().pitch(), home.pitch());
    EXPECT_FLOAT_EQ(widget.camera().distance(), home.distance());
    EXPECT_EQ(centre(widget.grab().toImage()), QColor(Qt::red));
}

}  // namespace
}  // namespace morvel
