// The camera's arithmetic: turning, panning, zooming in without a floor, walking, framing again.
#include "viewer/orbitcamera.h"
#include "viewer/scenerenderer.h"
#include "viewerfixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace morvel {
namespace {

const QSizeF Viewport(320, 200);

::testing::AssertionResult same(const QVector3D& got, const QVector3D& expected, float tolerance)
{
    if ((got - expected).length() <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << got.x() << ", " << got.y() << ", " << got.z() << ") is not ("
                                         << expected.x() << ", " << expected.y() << ", " << expected.z() << ")";
}

OrbitCamera framed(QVector3D center = {0.5f, 1, 2}, float radius = 2, float yaw = OrbitCamera::HomeYaw,
                   float pitch = OrbitCamera::HomePitch)
{
    OrbitCamera camera;
    camera.frame(center, radius);
    camera.setAngles(yaw, pitch);
    return camera;
}

// Points at the target's depth keep their place under the mouse: each moves on the screen by
// the drag, whatever the direction the camera looks from; the camera turns and zooms not at all.
TEST(Camera, PanMovesTheTargetInTheScreenPlaneWithTheMouse)
{
    struct Case {
        float yaw, pitch, zoomSteps, dx, dy;
    };
    const Case cases[] = {
        {OrbitCamera::HomeYaw, OrbitCamera::HomePitch, 0, 40, 0},
        {0, 0, 0, 0, -25},
        {-120, 60, 10, 13, 7},
        {170, -80, -5, -60, 30},
        {35, 25, 30, 5, 5},  // far inside the object
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "yaw " << c.yaw << " pitch " << c.pitch << " zoom " << c.zoomSteps);
        OrbitCamera camera = framed({0.5f, 1, 2}, 2, c.yaw, c.pitch);
        camera.zoom(c.zoomSteps);
        const OrbitCamera before = camera;
        const CameraView was = before.view(Viewport);
        camera.pan(c.dx, c.dy, Viewport);
        const CameraView now = camera.view(Viewport);

        EXPECT_EQ(camera.yaw(), before.yaw());
        EXPECT_EQ(camera.pitch(), before.pitch());
        EXPECT_EQ(camera.distance(), before.distance());
        const QVector3D moved = camera.target() - before.target();
        EXPECT_NEAR(QVector3D::dotProduct(moved, was.forward), 0, 1e-4f * before.distance());
        EXPECT_GT(moved.length(), 0);
        for (const QVector3D offset : {QVector3D(0, 0, 0), QVector3D(0.3f, -0.2f, 0), QVector3D(-0.1f, 0.4f, 0)}) {
            const QVector3D p = before.target() +
                                before.distance() * (offset.x() * was.right + offset.y() * was.up);
            const QPointF shift = now.project(p) - was.project(p);
            EXPECT_NEAR(shift.x(), c.dx, 0.01);
            EXPECT_NEAR(shift.y(), c.dy, 0.01);
        }
    }
}

// Each step takes the same share of the distance, close up as far away, so that the camera
// goes inside the framed sphere and on towards its target; the near plane stays in front of
// the target all the way.
TEST(Camera, ZoomGoesInsideTheObjectWithoutALowerLimit)
{
    const OrbitCamera home = framed();
    OrbitCamera camera = home;
    float previous = camera.distance();
    for (int step = 1; step <= 60; ++step) {
        SCOPED_TRACE(step);
        camera.zoom(1);
        EXPECT_NEAR(camera.distance() / previous, OrbitCamera::ZoomPerStep, 1e-5);
        previous = camera.distance();
        EXPECT_GT(camera.nearPlane(), 0);
        EXPECT_LT(camera.nearPlane(), 0.02f * camera.distance());
        EXPECT_LE(camera.nearPlane(), home.nearPlane());
    }
    EXPECT_LT(camera.distance(), 1e-3f * camera.radius());
    EXPECT_LT((camera.eye() - camera.target()).length(), 1e-3f * camera.radius());

    // Back out by as many steps: the same place again.
    camera.zoom(-60);
    EXPECT_NEAR(camera.distance(), home.distance(), 1e-4f * home.distance());

    // Far out there is a limit, with the object still in sight; and a limit far inside too, only
    // so that the distance stays a number.
    camera.zoom(-1000);
    EXPECT_GE(camera.distance(), 50 * camera.radius());
    EXPECT_TRUE(std::isfinite(camera.distance()));
    camera.zoom(1e6f);
    EXPECT_GT(camera.distance(), 0);
    EXPECT_GT(camera.nearPlane(), 0);
    EXPECT_LT(camera.nearPlane(), camera.distance());
}

// A face passing through the target stays drawn however close the camera comes: it lies
// beyond the near plane (a plane at a share of the radius would cut it away). A 100 m fence
// comes within a hand's breadth.
TEST(Camera, AFaceAtTheTargetIsDrawnFromCloseUp)
{
    SceneFace fence = test::face({{-50, -1, 0}, {-50, 1, 0}, {50, 1, 0}, {50, -1, 0}});
    fence.color = Qt::red;
    for (const Scene& scene : {test::sceneOf({test::square(0, Qt::red)}), test::sceneOf({fence})}) {
        SCOPED_TRACE(scene.radius());
        OrbitCamera camera = framed(scene.center(), scene.radius(), 0, 0);
        SceneRenderer renderer;
        QImage image(Viewport.toSize(), QImage::Format_ARGB32_Premultiplied);
        for (int steps = 0; steps < 200; steps += 10) {
            SCOPED_TRACE(steps);
            renderer.render(image, scene, camera.renderCamera(), {});
            const QColor middle = image.pixelColor(image.width() / 2, image.height() / 2);
            EXPECT_TRUE(middle.red() > 100 && middle.green() == 0 && middle.blue() == 0) << middle.name().toStdString();
            camera.zoom(10);
        }
        EXPECT_LT(camera.distance(), 0.1f);
    }
}

// Walking moves eye and target together: forward along where the camera looks (down as well
// when it looks down), right level across the view, up straight up; looking around turns the
// camera where it stands.
TEST(Camera, WalkingMovesTheEyeAlongTheLookAndLookingTurnsItWhereItStands)
{
    for (const float pitch : {0.0f, 25.0f, -40.0f}) {
        SCOPED_TRACE(pitch);
        OrbitCamera camera = framed({0, 0, 0}, 10, 70, pitch);
        const OrbitCamera before = camera;
        const CameraView was = before.view(Viewport);

        camera.walk(2, 0, 0);
        EXPECT_TRUE(same(camera.eye(), before.eye() + 2 * was.forward, 1e-4f));
        EXPECT_EQ(camera.yaw(), before.yaw());
        EXPECT_EQ(camera.pitch(), before.pitch());
        EXPECT_EQ(camera.distance(), before.distance());

        camera.walk(-2, 0.5f, 0);
        EXPECT_TRUE(same(camera.eye(), before.eye() + 0.5f * was.right, 1e-4f));
        EXPECT_NEAR(was.right.y(), 0, 1e-6);

        camera.walk(0, -0.5f, 1.5f);
        EXPECT_TRUE(same(camera.eye(), before.eye() + QVector3D(0, 1.5f, 0), 1e-4f));

        // Looking right by a drag: the eye stays, the view turns as a drag turns the object.
        const QVector3D standing = camera.eye();
        OrbitCamera turned = camera;
        turned.rotate(30, -10);
        camera.look(30, -10);
        EXPECT_TRUE(same(camera.eye(), standing, 1e-4f));
        EXPECT_EQ(camera.yaw(), turned.yaw());
        EXPECT_EQ(camera.pitch(), turned.pitch());
        // Dragging right looks right and dragging down looks down: what lay that way comes
        // towards the middle of the view.
        const QVector3D rightAhead = before.eye() + 5 * was.forward + was.right;
        const QVector3D belowAhead = before.eye() + 5 * was.forward - was.up;
        OrbitCamera lookRight = before;
        lookRight.look(20, 0);
        EXPECT_LT(lookRight.view(Viewport).project(rightAhead).x(), was.project(rightAhead).x());
        OrbitCamera lookDown = before;
        lookDown.look(0, 20);
        EXPECT_LT(lookDown.view(Viewport).project(belowAhead).y(), was.project(belowAhead).y());
    }
}

// Wherever panning, zooming, walking and looking took the camera, framing puts it back where a
// new camera starts.
TEST(Camera, FramingAgainGoesBackToTheFirstView)
{
    const QVector3D center(3, -1, 40);
    const OrbitCamera fresh = framed(center, 21);
    OrbitCamera camera = fresh;
    camera.pan(100, -40, Viewport);
    camera.zoom(30);
    camera.walk(5, -2, 1);
    camera.look(-200, 80);
    camera.rotate(33, 12);
    camera.frame(center, 21);
    EXPECT_EQ(camera.target(), fresh.target());
    EXPECT_EQ(camera.yaw(), fresh.yaw());
    EXPECT_EQ(camera.pitch(), fresh.pitch());
    EXPECT_EQ(camera.distance(), fresh.distance());
    EXPECT_TRUE(same(camera.eye(), fresh.eye(), 0));
}

}  // namespace
}  // namespace morvel
