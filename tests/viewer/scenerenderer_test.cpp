#include "formats/objectfiles.h"
#include "core/bodygenerator.h"
#include "viewer/orbitcamera.h"
#include "viewer/scene.h"
#include "viewer/scenerenderer.h"
#include "viewer/viewwidget.h"
#include "viewerfixtures.h"

#include <QRect>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace morvel {
namespace {

using test::sceneOf;
using test::square;
using test::texturedSquare;

// Drawing and projecting share this size; a view made for another size would point at the wrong
// pixels.
const QSize Viewport(320, 200);

// Frames the scene by its bounds before it sets the angles. The result depends on nothing but the
// arguments, so two calls with the same scene and angles give the same view; onSquare relies on
// this to find pixels in an image drawn earlier.
OrbitCamera cameraAt(const Scene& scene, float yaw, float pitch)
{
    OrbitCamera camera;
    camera.frame(scene.center(), scene.radius());
    camera.setAngles(yaw, pitch);
    return camera;
}

QImage render(const Scene& scene, const OrbitCamera& camera, bool showBackFaces = false, int threads = 0)
{
    QImage image(Viewport, QImage::Format_ARGB32_Premultiplied);
    SceneRenderer renderer;
    if (threads > 0)
        renderer.setThreadCount(threads);
    renderer.render(image, scene, camera.renderCamera(), {showBackFaces});
    return image;
}

QImage renderHeadOn(const Scene& scene) { return render(scene, cameraAt(scene, 0, 0)); }

// The pixel (160, 100) for the usual viewport. A framed scene has its centre there, so a square
// around the origin is hit in its middle.
QColor centre(const QImage& image) { return image.pixelColor(image.width() / 2, image.height() / 2); }

// The pixel at a fraction of the square at z = 0 (-1..1 across x and y), seen head-on from the
// front: (0, 0) its top-left.
QColor onSquare(const QImage& image, const Scene& scene, double fx, double fy)
{
    // Projects two opposite corners of the square and interpolates between them on the screen.
    // This is exact only head-on, where the square is parallel to the image and perspective scales
    // it evenly, so the image must come from renderHeadOn with the same scene.
    const CameraView view = cameraAt(scene, 0, 0).view(Viewport);
    const QPointF topLeft = view.project({-1, 1, 0});
    const QPointF bottomRight = view.project({1, -1, 0});
    return image.pixelColor(QPointF(topLeft.x() + fx * (bottomRight.x() - topLeft.x()),
                                    topLeft.y() + fy * (bottomRight.y() - topLeft.y()))
                                .toPoint());
}

::testing::AssertionResult near(const QColor& got, const QColor& expected, int tolerance = 2)
{
    // Each channel is compared by itself and the alpha is ignored. The tolerance leaves room for
    // rounding in the lighting and blending.
    if (std::abs(got.red() - expected.red()) <= tolerance && std::abs(got.green() - expected.green()) <= tolerance &&
        std::abs(got.blue() - expected.blue()) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << got.name().toStdString() << " is not " << expected.name().toStdString();
}

// got is colour in less than full light: each channel the same share of it, at least the
// ambient share, short of the full colour.
::testing::AssertionResult shadeOf(const QColor& got, const QColor& colour)
{
    // The share is the ratio of the channel sums: (100, 80, 60) against (200, 160, 120) is 240 /
    // 480 = 0.5, and each channel must then be half of the full one. The full colour must not be
    // black, because its sum is the divisor.
    const double share = double(got.red() + got.green() + got.blue()) / (colour.red() + colour.green() + colour.blue());
    const bool sameHue = std::abs(got.red() - share * colour.red()) <= 3 &&
                         std::abs(got.green() - share * colour.green()) <= 3 &&
                         std::abs(got.blue() - share * colour.blue()) <= 3;
    if (sameHue && share >= 0.4 && share < 0.99)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << got.name().toStdString() << " is not a shade of "
                                         << colour.name().toStdString() << " (share " << share << ")";
}

// Lays front over back with the given weight: red at 128 / 255 over green gives (128, 127, 0).
// Calls can be nested for several layers, with the farthest as the innermost. The alpha of the
// colours themselves is not used, so it has to be passed in.
QColor mix(const QColor& front, double alpha, const QColor& back)
{
    return QColor(int(std::lround(front.red() * alpha + back.red() * (1 - alpha))),
                  int(std::lround(front.green() * alpha + back.green() * (1 - alpha))),
                  int(std::lround(front.blue() * alpha + back.blue() * (1 - alpha))));
}

// The renderer takes a camera as plain numbers, with no orbit camera behind it: the eye 5 units
// in front of the square, looking at it.
TEST(SceneRenderer, DrawsAsAPlainCameraDescriptionSays)
{
    struct Case {
        const char* name;
        float fieldOfView;
        float nearPlane;
        bool centreDrawn;
        bool besideCentreDrawn;  // 35 pixels to the right: inside the square only in the narrower view
    };
    const Case cases[] = {
        {"narrow view", 40, 0.01f, true, true},
        {"wide view", 90, 0.01f, true, false},
        {"square nearer than the near plane", 40, 6, false, false},
    };
    const Scene scene = sceneOf({square(0, Qt::red)});
    SceneRenderer renderer;
    QImage image(Viewport, QImage::Format_ARGB32_Premultiplied);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderCamera camera;
        camera.eye = QVector3D(0, 0, -5);
        camera.forward = QVector3D(0, 0, 1);
        camera.fieldOfView = c.fieldOfView;
        camera.nearPlane = c.nearPlane;
        renderer.render(image, scene, camera, {});
        EXPECT_EQ(centre(image) != BackgroundColor, c.centreDrawn);
        EXPECT_EQ(image.pixelColor(image.width() / 2 + 35, image.height() / 2) != BackgroundColor,
                  c.besideCentreDrawn);
    }
}

// Crosses the viewing side with the two switches that matter. A one-sided face from behind is left
// out, or drawn in the warning colour when back faces are shown; a two-sided face has no back and
// never gets the warning colour.
TEST(SceneRenderer, AOneSidedFaceIsSeenFromItsFrontAndAFace2FromBothSides)
{
    enum Expect { Red, Background, Warning };
    struct Case {
        const char* name;
        float yaw;
        bool twoSided;
        bool showBackFaces;
        Expect expected;
    };
    // Yaw 60 is still in front of the face and 120 already behind it, so the slanted cases catch a
    // renderer that decides by the angle to the axis instead of by the side the camera is on.
    const Case cases[] = {
        {"from the front", 0, false, false, Red},
        {"from the front, back faces shown", 0, false, true, Red},
        {"from behind", 180, false, false, Background},
        {"from behind, back faces shown", 180, false, true, Warning},
        {"from the front at a slant", 60, false, false, Red},
        {"from behind at a slant", 120, false, false, Background},
        {"from behind at a slant, back faces shown", 120, false, true, Warning},
        {"Face2 from the front", 0, true, false, Red},
        {"Face2 from behind, lit as its front", 180, true, false, Red},
        {"Face2 from behind is no warning", 180, true, true, Red},
        {"Face2 from behind at a slant", 120, true, true, Red},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneFace f = square(0, Qt::red);
        f.twoSided = c.twoSided;
        const Scene scene = sceneOf({f});
        const QColor got = centre(render(scene, cameraAt(scene, c.yaw, 0), c.showBackFaces));
        switch (c.expected) {
        case Red:
            EXPECT_EQ(got, QColor(Qt::red));
            break;
        case Background:
            EXPECT_EQ(got, BackgroundColor);
            break;
        case Warning:
            EXPECT_EQ(got, BackFaceColor);
            break;
        }
    }
}

// The expected colour is read from the picture itself at the place the sample point should show,
// so a flipped or shifted picture fails. Where that pixel is fully see-through, the background
// must show.
TEST(SceneRenderer, ThePictureLiesUprightWithItsSeeThroughPartsLeftOut)
{
    struct Case {
        const char* name;
        int size;
        float repeats;
        bool pixelCorners;  // only textureCorners, in picture pixels, as older scenes give them
    };
    const Case cases[] = {
        {"corner coordinates", 64, 1, false},
        {"corners in picture pixels", 64, 1, true},
        {"a picture larger than the face on the screen", 1024, 1, false},
        {"coordinates beyond 1 repeat the picture", 64, 2, false},
        {"odd sizes", 37, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage picture = test::quarters(c.size, Qt::red, Qt::green, Qt::transparent, Qt::yellow);
        SceneFace f = texturedSquare(0, 0, c.repeats);
        if (c.pixelCorners) {
            // Turns the coordinates into picture pixels, so that 1 becomes 64 for a picture of 64.
            // The coordinates are then cleared, which leaves the renderer nothing but the pixel
            // corners to go by.
            for (const QVector2D& t : f.cornerTexCoords)
                f.textureCorners << QPointF(t.x() * c.size, t.y() * c.size);
            f.cornerTexCoords.clear();
        }
        const Scene scene = sceneOf({f}, {picture});
        const QImage image = renderHeadOn(scene);
        // The sample points keep away from the face's edges and from the middle, where two
        // quarters meet and rounding would decide the colour. With two repeats, 0.1 and 0.6 both
        // fall on 0.2 of the picture, and 0.4 and 0.9 on 0.8, so each copy is sampled.
        for (const double fy : {0.1, 0.4, 0.6, 0.9}) {
            for (const double fx : {0.1, 0.4, 0.6, 0.9}) {
                SCOPED_TRACE(testing::Message() << fx << ", " << fy);
                // Where that point lies on the picture.
                const double u = std::fmod(fx * c.repeats, 1.0);
                const double v = std::fmod(fy * c.repeats, 1.0);
                QColor expected = picture.pixelColor(int(u * c.size), int(v * c.size));
                if (expected.alpha() == 0)
                    expected = BackgroundColor;
                EXPECT_EQ(onSquare(image, scene, fx, fy), expected);
            }
        }
    }
}

// Texels are filtered bilinearly, as the simulator's default filter does: a 2 x 2 picture over
// the square shows each texel's own colour only at its centre, and between centres the colours
// mix by distance; at the middle all four mix evenly.
TEST(SceneRenderer, TexelsBlendBilinearlyBetweenTheirCentres)
{
    QImage picture(2, 2, QImage::Format_RGB32);
    picture.setPixel(0, 0, qRgb(255, 0, 0));
    picture.setPixel(1, 0, qRgb(0, 255, 0));
    picture.setPixel(0, 1, qRgb(0, 0, 255));
    picture.setPixel(1, 1, qRgb(255, 255, 255));
    const Scene scene = sceneOf({texturedSquare(0, 0)}, {picture});
    const QImage image = renderHeadOn(scene);
    struct Case {
        double fx, fy;
        QColor expected;
    };
    const Case cases[] = {
        {0.25, 0.25, QColor(255, 0, 0)},   {0.75, 0.75, QColor(255, 255, 255)},
        {0.5, 0.25, QColor(128, 128, 0)},  {0.25, 0.5, QColor(128, 0, 128)},
        {0.5, 0.5, QColor(128, 128, 128)}, {0.1, 0.1, QColor(255, 0, 0)},  // beyond the centres the edge holds
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fx << ", " << c.fy);
        const QColor got = onSquare(image, scene, c.fx, c.fy);
        // Within the share of a texel that one pixel of the screen moves.
        EXPECT_NEAR(got.red(), c.expected.red(), 6);
        EXPECT_NEAR(got.green(), c.expected.green(), 6);
        EXPECT_NEAR(got.blue(), c.expected.blue(), 6);
    }
}

// Coordinates from -0.5 to 1.5 across the face: a wrap mode that repeats an axis shows the
// picture again there, one that clamps holds its edge texel.
TEST(SceneRenderer, WrapModesRepeatOrHoldTheEdgePerAxis)
{
    const QImage picture = test::quarters(64, Qt::red, Qt::green, Qt::blue, Qt::yellow);
    struct Case {
        WrapMode wrap;
        bool repeatU;
        bool repeatV;
    };
    const Case cases[] = {
        {WrapMode::Auto, true, true},
        {WrapMode::ClampClamp, false, false},
        {WrapMode::RepeatClamp, true, false},
        {WrapMode::ClampRepeat, false, true},
        {WrapMode::RepeatRepeat, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.wrap));
        SceneFace f = texturedSquare(0, 0);
        // The corners go bottom-left, top-left, top-right, bottom-right, and v grows downwards, so
        // the bottom corners have 1.5 and the top ones -0.5.
        f.cornerTexCoords = {{-0.5f, 1.5f}, {-0.5f, -0.5f}, {1.5f, -0.5f}, {1.5f, 1.5f}};
        f.wrap = c.wrap;
        const Scene scene = sceneOf({f}, {picture});
        const QImage image = renderHeadOn(scene);
        for (const double fy : {0.1, 0.4, 0.6, 0.9}) {
            for (const double fx : {0.1, 0.4, 0.6, 0.9}) {
                SCOPED_TRACE(testing::Message() << fx << ", " << fy);
                double u = -0.5 + 2 * fx;
                double v = -0.5 + 2 * fy;
                // At fx = 0.1 the coordinate is -0.3. Repeating gives 0.7, in the right half of
                // the picture; clamping gives 0, in the left half, so the two rules show different
                // colours. The upper limit is 0.999 and not 1 because 1 * 64 would be a column
                // past the last one, 63.
                u = c.repeatU ? u - std::floor(u) : std::clamp(u, 0.0, 0.999);
                v = c.repeatV ? v - std::floor(v) : std::clamp(v, 0.0, 0.999);
                EXPECT_EQ(onSquare(image, scene, fx, fy), picture.pixelColor(int(u * 64), int(v * 64)));
            }
        }
    }
}

// Both sides of a two-sided face get the light of the normals the file gives, as the simulator
// lights them: a crossed-quad tree is not half black.
TEST(SceneRenderer, BothSidesOfAFace2AreLitAlikeWithGivenNormalsToo)
{
    const QVector3D away = -LightDirection;  // turned from the light: the ambient share only
    // Four sets of normals: none given, all to the light, all away from it, and all pointing out
    // of the back of the square. The last would differ between the sides if the renderer turned
    // normals towards the camera.
    for (const QList<QVector3D>& normals : {QList<QVector3D>{}, QList<QVector3D>(4, LightDirection),
                                            QList<QVector3D>(4, away), QList<QVector3D>(4, QVector3D(0, 0, 1))}) {
        SceneFace f = square(0, QColor(200, 160, 120));
        f.cornerNormals = normals;
        f.twoSided = true;
        const Scene scene = sceneOf({f});
        const QColor front = centre(render(scene, cameraAt(scene, 0, 0)));
        const QColor back = centre(render(scene, cameraAt(scene, 180, 0)));
        EXPECT_EQ(front, back);
        // Equal sides alone could both be wrong, so the colour is also checked against the light
        // worked out from the normals; without given ones that is the square's own facing, (0, 0,
        // -1).
        EXPECT_TRUE(near(front, test::litBy(f.color, normals.isEmpty() ? QVector3D(0, 0, -1) : normals[0])));
    }
}

// Additive glow fades as the camera comes closer: x^2 / (x^2 + h^2) or x^4 / (x^4 + h^4) of its
// strength at distance x from the first corner, for half distance h; none without a half distance.
TEST(SceneRenderer, GlowFadesWithDistanceByTheSimulatorsRule)
{
    struct Case {
        int half;
        GlowAttenuation mode;
    };
    // The first case has no half distance and must keep its full strength whatever the mode says.
    // The half distance of 40 makes the glow much weaker than 4 does at the same camera distance.
    const Case cases[] = {{0, GlowAttenuation::DivideExponent4},
                          {4, GlowAttenuation::DivideExponent2},
                          {4, GlowAttenuation::DivideExponent4},
                          {40, GlowAttenuation::DivideExponent2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.half << " " << int(c.mode));
        SceneFace glow = square(0, QColor(200, 200, 200));
        glow.additive = true;
        glow.glowHalfDistance = c.half;
        glow.glowAttenuation = c.mode;
        const Scene scene = sceneOf({glow});
        const OrbitCamera camera = cameraAt(scene, 0, 0);
        // The distance runs from the camera to the face's first corner, not to its middle, so the
        // order of the corners affects the glow. At x equal to the half distance both formulas
        // give one half.
        const float x = (glow.corners.front() - camera.eye()).length();
        float strength = 1;
        if (c.half > 0) {
            const float h = float(c.half);
            strength = c.mode == GlowAttenuation::DivideExponent2 ? x * x / (x * x + h * h)
                                                                  : std::pow(x, 4.0f) / (std::pow(x, 4.0f) + std::pow(h, 4.0f));
        }
        const QColor got = centre(render(scene, camera));
        const int added = qRound(200 * strength);
        // The glow is added to the background and each channel stops at 255. The tolerance is one
        // wider than usual because the strength is rounded as well.
        EXPECT_TRUE(near(got, QColor(std::min(255, BackgroundColor.red() + added),
                                     std::min(255, BackgroundColor.green() + added),
                                     std::min(255, BackgroundColor.blue() + added)),
                         3));
    }
}

// By night the night picture is drawn over the day picture (the day picture shows where it is
// see-through) and faces without one keep 0.3 of their lit colour; by day nothing changes.
TEST(SceneRenderer, TheNightViewDrawsNightPicturesAndDarkensTheRest)
{
    const QImage day = test::quarters(64, Qt::red, Qt::red, Qt::red, Qt::red);
    const QImage night = test::quarters(64, Qt::yellow, Qt::transparent, Qt::yellow, Qt::transparent);
    SceneFace withNight = texturedSquare(0, 0);
    withNight.nightTexture = 1;
    SceneFace plain = square(0, QColor(200, 160, 120));
    for (const bool isNight : {false, true}) {
        SCOPED_TRACE(isNight);
        RenderOptions options;
        options.night = isNight;
        QImage image(Viewport, QImage::Format_ARGB32_Premultiplied);
        SceneRenderer renderer;
        const Scene textured = sceneOf({withNight}, {day, night});
        renderer.render(image, textured, cameraAt(textured, 0, 0).renderCamera(), options);
        EXPECT_EQ(onSquare(image, textured, 0.25, 0.5), isNight ? QColor(Qt::yellow) : QColor(Qt::red));
        EXPECT_EQ(onSquare(image, textured, 0.75, 0.5), QColor(Qt::red));
        const Scene flat = sceneOf({plain});
        renderer.render(image, flat, cameraAt(flat, 0, 0).renderCamera(), options);
        const float share = isNight ? NightShare : 1;
        EXPECT_TRUE(near(centre(image), QColor(qRound(200 * share), qRound(160 * share), qRound(120 * share))));
    }
}

// Both faces are opaque and lie one behind the other, z = 0 in front of z = 0.5. Each pair is
// drawn in both file orders, so a result that depends on which face is drawn last would fail in
// one of them.
TEST(SceneRenderer, NearerFacesCoverFartherOnesWhateverTheFileOrder)
{
    const SceneFace nearRed = square(0, Qt::red);
    const SceneFace farGreen = square(0.5, Qt::green);
    for (const auto& faces : {std::vector{nearRed, farGreen}, std::vector{farGreen, nearRed}}) {
        SCOPED_TRACE(faces.front().center.z());
        const Scene scene = sceneOf(faces);
        EXPECT_EQ(centre(render(scene, cameraAt(scene, 0, 0))), QColor(Qt::red));
        // From behind both are back faces: hidden, or drawn in the warning colour.
        EXPECT_EQ(centre(render(scene, cameraAt(scene, 180, 0))), BackgroundColor);
        EXPECT_EQ(centre(render(scene, cameraAt(scene, 180, 0), true)), BackFaceColor);
    }
}

// Two faces crossing in an X: each is nearer on one half of the screen. No order of whole faces
// draws this; the depth of every pixel does.
TEST(SceneRenderer, CrossingFacesCutThroughEachOther)
{
    // The depth rises with x here, z = x / 2, and falls in the other face, z = -x / 2, so they
    // cross at x = 0 and each is nearer on its own side.
    const SceneFace nearOnTheLeft = [] {
        SceneFace f = test::face({{-1, -1, -0.5f}, {-1, 1, -0.5f}, {1, 1, 0.5f}, {1, -1, 0.5f}});
        f.color = Qt::red;
        return f;
    }();
    const SceneFace nearOnTheRight = [] {
        SceneFace f = test::face({{-1, -1, 0.5f}, {-1, 1, 0.5f}, {1, 1, -0.5f}, {1, -1, -0.5f}});
        f.color = Qt::blue;
        return f;
    }();
    for (const auto& faces : {std::vector{nearOnTheLeft, nearOnTheRight}, std::vector{nearOnTheRight, nearOnTheLeft}}) {
        SCOPED_TRACE(faces.front().color.name().toStdString());
        const Scene scene = sceneOf(faces);
        const QImage image = renderHeadOn(scene);
        const CameraView view = cameraAt(scene, 0, 0).view(Viewport);
        const int row = Viewport.height() / 2;
        // Projects a point on the line where y and z are 0 to find the column. The faces lie a
        // little before or behind that line, which shifts them slightly on the screen, but their
        // crossing stays in the middle.
        const auto at = [&](float x) { return image.pixelColor(view.project({x, 0, 0}).toPoint().x(), row); };
        // At x = -0.1 the faces are only 0.1 apart in depth, so samples close to the crossing need
        // a fine depth comparison. The checks look at channels and not at exact colours, because
        // slanted faces are shaded.
        for (const float x : {-0.8f, -0.4f, -0.1f}) {
            SCOPED_TRACE(x);
            const QColor c = at(x);
            EXPECT_TRUE(c.red() > 100 && c.green() == 0 && c.blue() == 0) << c.name().toStdString();
        }
        for (const float x : {0.1f, 0.4f, 0.8f}) {
            SCOPED_TRACE(x);
            const QColor c = at(x);
            EXPECT_TRUE(c.blue() > 100 && c.red() == 0 && c.green() == 0) << c.name().toStdString();
        }
    }
}

TEST(SceneRenderer, APanelWrittenForEachFacingShowsItsFrontFaceOverTheWarningColour)
{
    // Seen from either side, one face is seen from its front and the other in the warning colour.
    const SceneFace front = square(0.3f, Qt::red);
    // The same square at the same depth, turned the other way. The depth cannot decide between the
    // two, so the face seen from its front must win over the warning colour whichever comes first
    // in the file.
    const SceneFace back = square(0.3f, Qt::green, false);
    for (const auto& faces : {std::vector{front, back}, std::vector{back, front}}) {
        SCOPED_TRACE(faces.front().color.name().toStdString());
        const Scene scene = sceneOf(faces);
        // Several slanted views are tried because depths that are equal on paper can differ by
        // rounding, and the winner could then change from one angle to the next.
        for (const float yaw : {-50.0f, -10.0f, 0.0f, 20.0f, 45.0f}) {
            SCOPED_TRACE(yaw);
            const QColor seen = centre(render(scene, cameraAt(scene, yaw, 33), true));
            EXPECT_TRUE(seen.red() > 100 && seen.green() == 0 && seen.blue() == 0) << seen.name().toStdString();
            const QColor behind = centre(render(scene, cameraAt(scene, 180 + yaw, 33), true));
            EXPECT_TRUE(behind.green() > 100 && behind.red() == 0 && behind.blue() == 0)
                << behind.name().toStdString();
        }
    }
}

// Each case gives the faces and the colour expected in the middle of the image. The small helpers
// take a face by value and return the changed copy, so cases can be put together inside the table.
TEST(SceneRenderer, ColoursMixAsTheirAlphaAndBlendModeSay)
{
    const QColor halfRed(255, 0, 0, 128);
    const QColor halfBlue(0, 0, 255, 128);
    // The weight that belongs to alpha 128, used by the expected colours. It is slightly more than
    // one half, so red over green is (128, 127, 0).
    const double half = 128.0 / 255;
    const auto additive = [](SceneFace f) {
        f.additive = true;
        return f;
    };
    const auto glowing = [](SceneFace f, QColor glow) {
        f.emissive = glow;
        return f;
    };
    const auto tinted = [](SceneFace f, QColor colour) {
        f.color = colour;
        return f;
    };
    // The faces refer to the pictures by index: 0 is the half see-through white and 1 the opaque
    // white, in the order in which sceneOf gets them below. The 8-pixel pictures have one colour,
    // so sampling cannot affect the result.
    QImage halfWhite(8, 8, QImage::Format_ARGB32);
    halfWhite.fill(QColor(255, 255, 255, 128));
    QImage white(8, 8, QImage::Format_ARGB32);
    white.fill(Qt::white);
    struct Case {
        const char* name;
        std::vector<SceneFace> faces;  // in either order
        QColor expected;
    };
    const Case cases[] = {
        {"a face of one colour", {square(0, Qt::blue)}, Qt::blue},
        {"a face without a colour is white", {square(0)}, Qt::white},
        {"the colour tints the picture", {tinted(texturedSquare(0, 1), Qt::green)}, Qt::green},
        {"half see-through over a face", {square(0, halfRed), square(1, Qt::green)}, mix(Qt::red, half, Qt::green)},
        {"half see-through over nothing", {square(0, halfRed)}, mix(Qt::red, half, BackgroundColor)},
        {"a see-through face behind an opaque one is hidden", {square(0, Qt::green), square(1, halfRed)}, Qt::green},
        {"two see-through faces, the nearer over the farther",
         {square(0, halfRed), square(0.5, halfBlue)},
         mix(Qt::red, half, mix(Qt::blue, half, BackgroundColor))},
        {"a half see-through picture", {texturedSquare(0, 0), square(1, Qt::green)}, mix(Qt::white, half, Qt::green)},
        {"additive light adds to what lies behind", {additive(square(0, Qt::red)), square(1, Qt::green)}, Qt::yellow},
        {"additive light at half strength",
         {additive(square(0, halfRed)), square(1, Qt::green)},
         QColor(128, 255, 0)},
        {"emissive colour shines on a dark face", {glowing(square(0, Qt::black), QColor(0, 0, 200))}, QColor(0, 0, 200)},
        {"emissive colour adds to the lit colour",
         {glowing(square(0, QColor(100, 0, 0)), QColor(0, 50, 0))},
         QColor(100, 50, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<SceneFace> faces = c.faces;
        // Draws the faces as listed and then reversed. The result must be the same, so see-through
        // and additive faces have to be blended by depth and not in the order of the file.
        for (int order = 0; order < 2; ++order) {
            const Scene scene = sceneOf(faces, {halfWhite, white});
            EXPECT_TRUE(near(centre(renderHeadOn(scene)), c.expected));
            std::reverse(faces.begin(), faces.end());
        }
    }
}

// Each face is cut into triangles; a see-through face must not be drawn twice along the cuts,
// nor two faces along the edge they share.
TEST(SceneRenderer, ASeeThroughSurfaceIsEvenAcrossTrianglesAndSharedEdges)
{
    const QColor halfRed(255, 0, 0, 128);
    SceneFace left = test::face({{-1, -1, 0}, {-1, 1, 0}, {0.1f, 1, 0}, {0.1f, -1, 0}});
    SceneFace right = test::face({{0.1f, -1, 0}, {0.1f, 1, 0}, {1, 1, 0}, {1, -1, 0}});
    SceneFace pentagon = test::face({{-1, -1, 0}, {-1, 0.3f, 0}, {0, 1, 0}, {1, 0.3f, 0}, {1, -1, 0}});
    for (SceneFace* f : {&left, &right, &pentagon}) {
        f->color = halfRed;
        // With every normal turned to the light, all pixels get the full colour. What differences
        // remain can come only from pixels drawn more than once.
        f->cornerNormals = QList<QVector3D>(f->corners.size(), LightDirection);
    }
    for (const auto& faces : {std::vector{left, right}, std::vector{pentagon}}) {
        SCOPED_TRACE(faces.size());
        const Scene scene = sceneOf(faces);
        // Any turn, so that the cuts run at odd angles across the pixels.
        const OrbitCamera camera = cameraAt(scene, 17, -11);
        const QImage image = render(scene, camera);
        // A pixel covered once is about 50 percent red over the background. Covered twice it would
        // be about 75 percent red, far outside the tolerance, so a seam drawn double is found at
        // its first pixel.
        const QColor expected = mix(Qt::red, 128.0 / 255, BackgroundColor);
        int inside = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c == BackgroundColor)
                    continue;
                ++inside;
                ASSERT_TRUE(near(c, expected)) << "at " << x << ", " << y;
            }
        }
        // Pixels in the background colour are skipped above, so an empty image would pass
        // unnoticed without this count. 5000 is a small part of the 64000 pixels.
        EXPECT_GT(inside, 5000);
    }
}

// The light is the simulator's: fixed to the object, not to the camera, and a corner gets
// min(1, ambient + diffuse * cos) of its colour.
TEST(SceneRenderer, LightComesFromTheCornerNormals)
{
    struct Case {
        const char* name;
        QList<QVector3D> normals;  // bottom-left, top-left, top-right, bottom-right
    };
    const QVector3D towards = LightDirection;
    // The cross product is at right angles to the light, so the cosine is 0 and only the ambient
    // share is left.
    const QVector3D aside = QVector3D::crossProduct(LightDirection, {0, 0, 1}).normalized();  // at right angles
    const QVector3D front(0, 0, -1);  // the square's own facing
    const Case cases[] = {
        {"the face's own normal", {}},
        {"all turned to the light", {towards, towards, towards, towards}},
        {"all turned aside", {aside, aside, aside, aside}},
        {"turned aside on the right only", {towards, towards, aside, aside}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneFace f = square(0, QColor(200, 160, 120));
        f.cornerNormals = c.normals;
        const Scene scene = sceneOf({f});
        const QImage image = renderHeadOn(scene);
        const QColor left = onSquare(image, scene, 0.1, 0.5);
        const QColor middle = onSquare(image, scene, 0.5, 0.5);
        const QColor right = onSquare(image, scene, 0.9, 0.5);
        const QVector3D leftNormal = c.normals.isEmpty() ? front : c.normals[0];
        // The normals follow the corner order, so index 0 belongs to the left side and index 3 to
        // the right. Where the two are equal the whole face must have one colour; otherwise the
        // test looks for a gradient.
        const QVector3D rightNormal = c.normals.isEmpty() ? front : c.normals[3];
        if (leftNormal == rightNormal) {
            for (const QColor& seen : {left, middle, right})
                EXPECT_TRUE(near(seen, test::litBy(f.color, leftNormal)));
        } else {
            // The light changes smoothly across the face, from full on the left to the
            // ambient share on the right.
            EXPECT_TRUE(near(left, f.color, 12));
            // Halfway across, the colour must be a true shade of the face's own and differ from
            // both ends by more than 20 in red. A face lit by one normal for all its pixels would
            // fail here.
            EXPECT_TRUE(shadeOf(middle, f.color));
            EXPECT_TRUE(near(right, test::litBy(f.color, aside), 12));
            EXPECT_LT(middle.red(), left.red() - 20);
            EXPECT_GT(middle.red(), right.red() + 20);
        }
    }
    // Turning the camera leaves the light where it is.
    SceneFace f = square(0, QColor(200, 160, 120));
    f.cornerNormals = {};
    // Needed for the yaws of 150 and 180, which look at the square from behind; a one-sided face
    // would be missing there.
    f.twoSided = true;
    const Scene scene = sceneOf({f});
    for (const float yaw : {0.0f, 30.0f, 150.0f, 180.0f}) {
        SCOPED_TRACE(yaw);
        EXPECT_TRUE(near(centre(render(scene, cameraAt(scene, yaw, 0))), test::litBy(f.color, front)));
    }
}

// The picture drawn by one thread is the reference, and the others must match it pixel by pixel
// without tolerance. The scene is built to make the order of drawing matter where faces overlap.
TEST(SceneRenderer, EveryThreadCountDrawsTheSamePicture)
{
    std::vector<SceneFace> faces;
    for (int i = 0; i < 6; ++i) {
        const float a = float(i) * 0.5f;
        // Each face leans differently, so they cut through one another. Odd ones are opaque and
        // even ones have alpha 140, and every third is two-sided, which brings depth tests,
        // blending and the warning colour together in one picture.
        SceneFace f = test::face({{-1, -1, -0.6f + 0.2f * float(i)}, {std::sin(a), 1, std::cos(a)}, {1, 1, 0.5f},
                                  {1, -1, -0.3f}});
        f.color = QColor::fromHsv(i * 60, 255, 255, i % 2 ? 255 : 140);
        f.twoSided = i % 3 == 0;
        faces.push_back(f);
    }
    faces.push_back(texturedSquare(0.2f, 0, 3));
    const Scene scene = sceneOf(faces, {test::quarters(50, Qt::red, Qt::transparent, Qt::cyan, Qt::white)});
    const OrbitCamera camera = cameraAt(scene, 30, 20);
    const QImage one = render(scene, camera, true, 1);
    for (const int threads : {2, 3, 7}) {
        SCOPED_TRACE(threads);
        EXPECT_EQ(render(scene, camera, true, threads), one);
    }
}

// Scenes whose bounds leave out some faces put the camera among them: faces reaching behind it
// are cut at the near plane, the rest drawn as usual.
TEST(SceneRenderer, FacesReachingBehindTheCameraAreCutAtItsNearPlane)
{
    SceneFace floor = test::face({{-1000, -1, -1000}, {-1000, -1, 1000}, {1000, -1, 1000}, {1000, -1, -1000}});
    floor.color = Qt::green;
    floor.twoSided = true;
    Scene scene = sceneOf({floor, square(0, Qt::red)});
    // The bounds are narrowed to the red square, so the camera is framed close to it while the
    // floor reaches 1000 units in every direction and passes under and behind the camera at each
    // yaw.
    scene.boundsMin = QVector3D(-1, -1, 0);
    scene.boundsMax = QVector3D(1, 1, 0);
    for (int yaw = -180; yaw < 180; yaw += 30) {
        SCOPED_TRACE(yaw);
        const QImage image = render(scene, cameraAt(scene, float(yaw), 5));
        // Above the horizon nothing, below it the floor.
        EXPECT_EQ(image.pixelColor(Viewport.width() / 2, 2), BackgroundColor);
        // Near the bottom edge the view falls on the floor close to the camera. Only the hue is
        // checked, since the floor is shaded by its angle to the light.
        const QColor below = image.pixelColor(Viewport.width() / 2, Viewport.height() - 3);
        EXPECT_TRUE(below.green() > 80 && below.red() == 0 && below.blue() == 0) << below.name().toStdString();
    }
}

// Numbers a file may hold that no float can: such faces are left out, the others drawn.
TEST(SceneRenderer, FacesWithCornersBeyondFloatsAreLeftOut)
{
    const float huge = std::numeric_limits<float>::max();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each corner value is finite, but the difference between -huge and huge overflows to
    // infinity, so edges and normals worked out from these corners are no longer numbers.
    SceneFace far = test::face({{-huge, -1, 0.5f}, {-1, huge, 0.5f}, {huge, 1, 0.5f}});
    // This face lies at z = -0.2, nearer to the camera than the red square. If the renderer drew
    // it in spite of the corner that is not a number, blue could cover the pixel that is checked.
    SceneFace broken = square(-0.2f, Qt::blue);
    broken.corners[1] = QVector3D(nan, 0, 0);
    Scene scene = sceneOf({square(0, Qt::red), far, broken});
    // Set by hand so that the camera is framed on the red square and the extreme corners have no
    // part in it.
    scene.boundsMin = QVector3D(-1, -1, 0);
    scene.boundsMax = QVector3D(1, 1, 0);
    EXPECT_EQ(centre(renderHeadOn(scene)), QColor(Qt::red));
}

TEST(SceneRenderer, TheFirstViewFramesTheWholeBodyFromTheFrontLeftAbove)
{
    StringOutput out;
    WriteBody(out, {"1,8", "1,4", "4,2", "", "0,9", "1,2", "2", "0,8", "1,2", "1", "0,9", "1", "0,3"}, SideTable{});
    const Scene scene = buildScene(readObject(out.text(), "", ObjectSyntax::B3d));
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
    ViewWidget widget;
    widget.resize(Viewport);
    widget.setScene(std::make_shared<Scene>(sceneOf({square(0, Qt::red)})), false);
    widget.show();
    // The widget has to be on the screen before it gets mouse events and is grabbed. This is an
    // assertion because the steps below mean nothing without it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    // A copy of the first view, against which every later step is measured.
    const OrbitCamera home = widget.camera();
    const QPoint middle(Viewport.width() / 2, Viewport.height() / 2);
    EXPECT_NE(centre(widget.grab().toImage()), BackgroundColor);

    // Half a turn (0.4 degrees a pixel) puts the camera behind the face.
    QTest::mousePress(&widget, Qt::LeftButton, {}, middle);
    // Nine moves of 50 pixels, from x = 110 to x = -290, so the drag goes on past the widget's
    // left edge. Only the first move changes the height, by 10 pixels.
    for (int x = middle.x() - 50; x >= middle.x() - 450; x -= 50)
        QTest::mouseMove(&widget, QPoint(x, middle.y() + 10));
    QTest::mouseRelease(&widget, Qt::LeftButton, {}, QPoint(middle.x() - 450, middle.y() + 10));
    // The drag of 450 pixels at 0.4 degrees each is 180 degrees. The yaw is kept within one turn,
    // so it reads 360 less than the plain sum. The 10 pixels downwards add 4 degrees of pitch.
    EXPECT_NEAR(widget.camera().yaw(), home.yaw() + 180 - 360, 0.01);
    EXPECT_NEAR(widget.camera().pitch(), home.pitch() + 4, 0.01);
    // The square is one-sided and now seen from behind, so nothing is drawn.
    EXPECT_EQ(centre(widget.grab().toImage()), BackgroundColor);

    // Moving without a button pressed does nothing.
    QTest::mouseMove(&widget, middle);
    EXPECT_NEAR(widget.camera().pitch(), home.pitch() + 4, 0.01);

    // An angle delta of 240 is two notches of a usual wheel at 120 each. Together they must bring
    // the camera to between 0.70 and 0.75 of its first distance.
    QWheelEvent wheel(QPointF(middle), widget.mapToGlobal(QPointF(middle)), {}, QPoint(0, 240), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&widget, &wheel);
    EXPECT_LT(widget.camera().distance(), home.distance() * 0.75);
    EXPECT_GT(widget.camera().distance(), home.distance() * 0.7);

    // Turn, tilt and distance have all changed by now, so the double click has to bring back each
    // of the three.
    QTest::mouseDClick(&widget, Qt::LeftButton, {}, middle);
    EXPECT_FLOAT_EQ(widget.camera().yaw(), home.yaw());
    EXPECT_FLOAT_EQ(widget.camera().pitch(), home.pitch());
    EXPECT_FLOAT_EQ(widget.camera().distance(), home.distance());
    EXPECT_NE(centre(widget.grab().toImage()), BackgroundColor);

    // The warning colour follows the B key's setting at once.
    QTest::mousePress(&widget, Qt::LeftButton, {}, middle);
    QTest::mouseMove(&widget, QPoint(middle.x() - 450, middle.y()));
    QTest::mouseRelease(&widget, Qt::LeftButton, {}, QPoint(middle.x() - 450, middle.y()));
    // The same half turn as before puts the camera behind the square. No mouse event follows the
    // switch, so the next grab must already show the new setting.
    widget.setShowBackFaces(true);
    EXPECT_EQ(centre(widget.grab().toImage()), BackFaceColor);
}

}  // namespace
}  // namespace morvel
