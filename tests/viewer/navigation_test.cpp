// Finding one's way about an object with the mouse and the keys, in the view alone and in the
// viewer's window, as a user does it (offscreen).
#include "viewer/scene.h"
#include "viewer/viewerwindow.h"
#include "viewer/viewwidget.h"
#include "viewerfixtures.h"
#include "support/recordinghost.h"

#include <QAction>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace morvel {
namespace {

using test::ScratchDir;
using test::waitUntil;

const QSize Viewport(320, 200);

::testing::AssertionResult same(const QVector3D& got, const QVector3D& expected, float tolerance)
{
    if ((got - expected).length() <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << got.x() << ", " << got.y() << ", " << got.z() << ") is not ("
                                         << expected.x() << ", " << expected.y() << ", " << expected.z() << ")";
}

::testing::AssertionResult atHome(const OrbitCamera& got, const OrbitCamera& home)
{
    if (got.yaw() == home.yaw() && got.pitch() == home.pitch() && got.distance() == home.distance() &&
        got.target() == home.target())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "yaw " << got.yaw() << ", pitch " << got.pitch() << ", distance "
                                         << got.distance() << " is not the first view";
}

// Which of red, green and blue a lit shade of a pure colour carries (1 each), 0 for the background.
int hue(const QColor& c)
{
    if (c == BackgroundColor)
        return 0;
    return (c.red() > 40 ? 4 : 0) + (c.green() > 40 ? 2 : 0) + (c.blue() > 40 ? 1 : 0);
}

// A closed box of 2 x 2 x 2 units around the origin whose six walls face inwards, each in its
// own colour: from outside only the far walls show, from inside every way there is a wall.
Scene insideOutBox()
{
    struct Wall {
        int axis;
        float side;
        QColor colour;
    };
    const Wall walls[] = {{0, -1, Qt::red},  {0, 1, Qt::green},  {1, -1, Qt::yellow},
                          {1, 1, Qt::cyan},  {2, -1, Qt::magenta}, {2, 1, Qt::blue}};
    std::vector<SceneFace> faces;
    for (const Wall& w : walls) {
        QList<QVector3D> corners;
        for (const auto& [u, v] : {std::pair{-1, -1}, {-1, 1}, {1, 1}, {1, -1}}) {
            QVector3D c;
            c[w.axis] = w.side;
            c[(w.axis + 1) % 3] = float(u);
            c[(w.axis + 2) % 3] = float(v);
            corners << c;
        }
        SceneFace f = test::face(corners);
        if (f.normal[w.axis] * w.side > 0) {  // facing out: turn it round
            std::reverse(corners.begin(), corners.end());
            f = test::face(corners);
        }
        f.color = w.colour;
        faces.push_back(f);
    }
    return test::sceneOf(std::move(faces));
}

void drag(QWidget* widget, Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint from, QPoint by)
{
    QTest::mousePress(widget, button, modifiers, from);
    for (int i = 1; i <= 4; ++i)
        QTest::mouseMove(widget, from + by * i / 4);
    QTest::mouseRelease(widget, button, modifiers, from + by);
}

class ViewNavigation : public ::testing::Test {
protected:
    void SetUp() override
    {
        widget.resize(Viewport);
        widget.setScene(std::make_shared<Scene>(test::sceneOf({test::square(0, Qt::red)})), false);
        widget.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
        home = widget.camera();
    }

    RecordingHost host;  // a failure in a handler would be recorded here
    ViewWidget widget;
    OrbitCamera home;
    const QPoint middle{Viewport.width() / 2, Viewport.height() / 2};
};

// A left drag turns the object round its middle; a middle drag, or a left drag with Shift,
// moves it across the view with the mouse and turns nothing.
TEST_F(ViewNavigation, LeftDragTurnsMiddleOrShiftDragPans)
{
    struct Case {
        Qt::MouseButton button;
        Qt::KeyboardModifiers modifiers;
        bool pans;
    };
    const Case cases[] = {
        {Qt::LeftButton, Qt::NoModifier, false},
        {Qt::MiddleButton, Qt::NoModifier, true},
        {Qt::LeftButton, Qt::ShiftModifier, true},
    };
    const QPoint by(60, -20);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "button " << c.button << " modifiers " << c.modifiers.toInt());
        widget.resetView();
        drag(&widget, c.button, c.modifiers, middle, by);
        const OrbitCamera& now = widget.camera();
        EXPECT_EQ(now.distance(), home.distance());
        if (c.pans) {
            OrbitCamera expected = home;
            expected.pan(float(by.x()), float(by.y()), QSizeF(Viewport));
            EXPECT_TRUE(same(now.target(), expected.target(), 1e-4f));
            EXPECT_EQ(now.yaw(), home.yaw());
            EXPECT_EQ(now.pitch(), home.pitch());
            // The square's middle, at the target, went with the mouse.
            const QPointF shown = now.view(QSizeF(Viewport)).project(home.target());
            EXPECT_NEAR(shown.x(), middle.x() + by.x(), 0.5);
            EXPECT_NEAR(shown.y(), middle.y() + by.y(), 0.5);
            EXPECT_EQ(hue(widget.grab().toImage().pixelColor(middle + by)), 4);
        } else {
            EXPECT_EQ(now.target(), home.target());
            EXPECT_NEAR(now.yaw(), home.yaw() - by.x() * OrbitCamera::DegreesPerPixel, 1e-3);
            EXPECT_NEAR(now.pitch(), home.pitch() + by.y() * OrbitCamera::DegreesPerPixel, 1e-3);
        }
        // Moving on after the release does nothing.
        const OrbitCamera released = widget.camera();
        QTest::mouseMove(&widget, middle);
        EXPECT_TRUE(atHome(widget.camera(), released));
    }
    EXPECT_TRUE(host.errors.isEmpty());
}

// Arrows turn as a short drag in their direction does, + and - (or = and the keypad's) and
// Page Up and Page Down zoom by a share of the distance, and Home frames the object again.
TEST_F(ViewNavigation, KeysTurnAndZoomAndHomeFramesAgain)
{
    const float z = OrbitCamera::ZoomPerStep;
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        float yaw, pitch;  // change in degrees
        float distance;    // share of the first
    };
    const Case cases[] = {
        {Qt::Key_Left, Qt::NoModifier, 5, 0, 1},
        {Qt::Key_Right, Qt::NoModifier, -5, 0, 1},
        {Qt::Key_Up, Qt::NoModifier, 0, -5, 1},
        {Qt::Key_Down, Qt::NoModifier, 0, 5, 1},
        {Qt::Key_Left, Qt::ShiftModifier, 15, 0, 1},
        {Qt::Key_Plus, Qt::NoModifier, 0, 0, z},
        {Qt::Key_Equal, Qt::NoModifier, 0, 0, z},
        {Qt::Key_Plus, Qt::KeypadModifier, 0, 0, z},
        {Qt::Key_Minus, Qt::NoModifier, 0, 0, 1 / z},
        {Qt::Key_PageUp, Qt::NoModifier, 0, 0, z * z * z * z},
        {Qt::Key_PageDown, Qt::NoModifier, 0, 0, 1 / (z * z * z * z)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QKeySequence(c.key).toString().toStdString());
        QTest::keyClick(&widget, c.key, c.modifiers);
        EXPECT_NEAR(widget.camera().yaw(), home.yaw() + c.yaw, 1e-3);
        EXPECT_NEAR(widget.camera().pitch(), home.pitch() + c.pitch, 1e-3);
        EXPECT_NEAR(widget.camera().distance(), home.distance() * c.distance, 1e-4 * home.distance());
        EXPECT_EQ(widget.camera().target(), home.target());
        QTest::keyClick(&widget, Qt::Key_Home);
        EXPECT_TRUE(atHome(widget.camera(), home));
    }

    // Twenty steps of the wheel pass well inside the old limit (1.1 times the radius), and
    // the square through the target is still drawn.
    for (int i = 0; i < 10; ++i) {
        QWheelEvent wheel(QPointF(middle), widget.mapToGlobal(QPointF(middle)), {}, QPoint(0, 240), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&widget, &wheel);
    }
    EXPECT_LT(widget.camera().distance(), 0.15f * home.distance());
    EXPECT_LT(widget.camera().distance(), widget.camera().radius());
    EXPECT_EQ(hue(widget.grab().toImage().pixelColor(middle)), 4);

    // A double click frames again too.
    drag(&widget, Qt::MiddleButton, {}, middle, QPoint(30, 30));
    QTest::mouseDClick(&widget, Qt::LeftButton, {}, middle);
    EXPECT_TRUE(atHome(widget.camera(), home));
    EXPECT_TRUE(host.errors.isEmpty());
}

// Zoomed in far enough, the camera is inside a closed box and sees its inside faces all round;
// from the first view it sees the box whole with room around it.
TEST_F(ViewNavigation, ZoomingIntoAClosedBoxShowsItsInsideFaces)
{
    widget.setScene(std::make_shared<Scene>(insideOutBox()), false);
    const QImage outside = widget.grab().toImage();
    EXPECT_EQ(hue(outside.pixelColor(0, 0)), 0);
    EXPECT_EQ(hue(outside.pixelColor(Viewport.width() - 1, Viewport.height() - 1)), 0);
    EXPECT_NE(hue(outside.pixelColor(middle)), 0);

    const auto inside = [&] {
        const QVector3D eye = widget.camera().eye();
        return std::abs(eye.x()) < 0.9f && std::abs(eye.y()) < 0.9f && std::abs(eye.z()) < 0.9f;
    };
    for (int i = 0; i < 10 && !inside(); ++i)
        QTest::keyClick(&widget, Qt::Key_PageUp);
    ASSERT_TRUE(inside()) << widget.camera().distance();

    const QImage image = widget.grab().toImage();
    int background = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            background += hue(image.pixelColor(x, y)) == 0;
    }
    EXPECT_EQ(background, 0);
    // From near the middle, looking the first view's way (more along z than across or down),
    // the far end of the box (blue) fills the middle of the view.
    EXPECT_EQ(hue(image.pixelColor(middle)), 1) << image.pixelColor(middle).name().toStdString();
}

// A window showing an object file, active and with the keyboard.
class WindowNavigation : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::writeBytes(dir.file("panel.b3d"), test::frontQuad(0));
        window.resize(640, 480);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        window.openFile(QString::fromStdString(dir.file("panel.b3d")));
        ASSERT_TRUE(test::waitUntil([&] { return !window.readsPending(); }));  // read off the GUI thread
        ASSERT_NE(window.view()->scene(), nullptr);
        view = window.view();
        home = view->camera();
    }

    // A key as the window system delivers it: to the window, which hands it to the widget with
    // the keyboard unless a menu item's shortcut takes it.
    void press(Qt::Key key) { QTest::keyPress(window.windowHandle(), key); }
    void release(Qt::Key key) { QTest::keyRelease(window.windowHandle(), key); }
    void click(Qt::Key key) { QTest::keyClick(window.windowHandle(), key); }

    // Holds key for a while; returns the seconds it was held.
    double hold(Qt::Key key, int ms = 120)
    {
        QElapsedTimer held;
        held.start();
        press(key);
        QTest::qWait(ms);
        release(key);
        return double(held.nsecsElapsed()) * 1e-9;
    }

    ScratchDir dir;
    RecordingHost host;
    ViewerWindow window;
    ViewWidget* view = nullptr;
    OrbitCamera home;
};

TEST_F(WindowNavigation, TheViewHasTheKeyboardFromTheStart)
{
    EXPECT_TRUE(view->hasFocus());
    click(Qt::Key_Right);
    EXPECT_NEAR(view->camera().yaw(), home.yaw() - 5, 1e-3);
    click(Qt::Key_PageUp);
    EXPECT_LT(view->camera().distance(), home.distance());
    click(Qt::Key_Home);
    EXPECT_TRUE(atHome(view->camera(), home));

    // After the problem list had it, a click into the view takes it back.
    window.problemList()->show();
    window.problemList()->setFocus();
    ASSERT_FALSE(view->hasFocus());
    QTest::mouseClick(view, Qt::LeftButton, {}, view->rect().center());
    EXPECT_TRUE(view->hasFocus());
    EXPECT_TRUE(host.errors.isEmpty());
}

// F starts walking: W A S D move along and across the view at a pace set by the object's size
// while they are held, E and Q up and down, a drag looks round where the walker stands, and the
// walking keys stay the view's even where the window gives one of them to a menu item. Esc stops.
TEST_F(WindowNavigation, WalkingMovesWhileAKeyIsHeldAndLooksAroundWithTheMouse)
{
    int dTriggered = 0;
    QAction* d = window.menuBar()->actions().first()->menu()->addAction("Something on D");
    d->setShortcut(Qt::Key_D);
    QObject::connect(d, &QAction::triggered, [&] { ++dTriggered; });
    click(Qt::Key_D);
    ASSERT_EQ(dTriggered, 1);  // not walking: the menu item has it
    EXPECT_TRUE(atHome(view->camera(), home));

    QLabel* hint = nullptr;
    for (QLabel* label : window.statusBar()->findChildren<QLabel*>()) {
        if (label->text() == window.walkAction()->statusTip())
            hint = label;
    }
    ASSERT_NE(hint, nullptr);
    EXPECT_FALSE(hint->isVisible());

    click(Qt::Key_F);
    ASSERT_TRUE(view->walking());
    EXPECT_TRUE(window.walkAction()->isChecked());
    EXPECT_TRUE(hint->isVisible());

    const float speed = view->camera().walkSpeed();
    struct Step {
        Qt::Key key;
        QVector3D direction;  // in the first view's frame: forward, right, up
    };
    const Step steps[] = {
        {Qt::Key_W, {1, 0, 0}}, {Qt::Key_S, {-1, 0, 0}}, {Qt::Key_D, {0, 1, 0}},
        {Qt::Key_A, {0, -1, 0}}, {Qt::Key_E, {0, 0, 1}},  {Qt::Key_Q, {0, 0, -1}},
    };
    const CameraView frame = home.view(QSizeF(view->size()));
    for (const Step& s : steps) {
        SCOPED_TRACE(QKeySequence(s.key).toString().toStdString());
        const QVector3D from = view->camera().eye();
        const double seconds = hold(s.key);
        const QVector3D moved = view->camera().eye() - from;
        const QVector3D expected = s.direction.x() * frame.forward + s.direction.y() * frame.right +
                                   s.direction.z() * QVector3D(0, 1, 0);
        EXPECT_GT(QVector3D::dotProduct(moved.normalized(), expected), 0.9999f);
        EXPECT_GE(moved.length(), speed * 0.05f);
        EXPECT_LE(moved.length(), speed * float(seconds) * 1.01f);
        EXPECT_EQ(view->camera().yaw(), home.yaw());
        EXPECT_EQ(view->camera().pitch(), home.pitch());
        // Let go, it stands still.
        const QVector3D stopped = view->camera().eye();
        QTest::qWait(60);
        EXPECT_EQ(view->camera().eye(), stopped);
    }
    EXPECT_EQ(dTriggered, 1);

    // Shift walks faster.
    {
        const QVector3D from = view->camera().eye();
        QTest::keyPress(window.windowHandle(), Qt::Key_W, Qt::ShiftModifier);
        QTest::qWait(120);
        QTest::keyRelease(window.windowHandle(), Qt::Key_W, Qt::ShiftModifier);
        EXPECT_GE((view->camera().eye() - from).length(), speed * 0.25f);
    }

    // The mouse looks round; the walker stays where it stands.
    const QVector3D standing = view->camera().eye();
    drag(view, Qt::LeftButton, {}, QPoint(100, 100), QPoint(50, 0));
    EXPECT_TRUE(same(view->camera().eye(), standing, 1e-4f * home.distance()));
    EXPECT_NEAR(view->camera().yaw(), home.yaw() - 50 * OrbitCamera::DegreesPerPixel, 1e-3);

    // The keyboard leaving the view stops a walk whose key is still down.
    press(Qt::Key_W);
    window.problemList()->show();
    window.problemList()->setFocus();
    const QVector3D left = view->camera().eye();
    QTest::qWait(60);
    EXPECT_EQ(view->camera().eye(), left);
    release(Qt::Key_W);
    view->setFocus();

    click(Qt::Key_Escape);
    EXPECT_FALSE(view->walking());
    EXPECT_FALSE(window.walkAction()->isChecked());
    EXPECT_FALSE(hint->isVisible());
    click(Qt::Key_W);
    EXPECT_TRUE(same(view->camera().eye(), left, 0));

    // The menu item starts a walk too, and Home frames the object again.
    window.walkAction()->trigger();
    EXPECT_TRUE(view->walking());
    click(Qt::Key_Home);
    EXPECT_TRUE(atHome(view->camera(), home));
    EXPECT_TRUE(host.errors.isEmpty());
}

// Hovering a menu's items shows their hints in the status bar; once the menu closes, the line
// about the file is back.
TEST_F(WindowNavigation, TheStatusLineOutlastsAMenu)
{
    const QString was = window.statusText();
    ASSERT_EQ(was, "panel.b3d: 1 face");
    QLabel* line = nullptr;
    for (QLabel* label : window.statusBar()->findChildren<QLabel*>()) {
        if (label->text() == was)
            line = label;
    }
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->isVisible());

    QMenuBar* bar = window.menuBar();
    int hints = 0;
    for (QAction* title : bar->actions()) {
        SCOPED_TRACE(title->text().toStdString());
        QMenu* menu = title->menu();
        ASSERT_NE(menu, nullptr);
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(title).center());
        ASSERT_TRUE(waitUntil([&] { return menu->isVisible(); }));
        // Down through every item; the walk item shows its hint.
        for (int i = 0; i < menu->actions().size(); ++i) {
            QTest::keyClick(menu, Qt::Key_Down);
            if (menu->activeAction() == window.walkAction()) {
                EXPECT_EQ(window.statusBar()->currentMessage(), window.walkAction()->statusTip());
                ++hints;
            }
        }
        QTest::keyClick(menu, Qt::Key_Escape);
        if (QApplication::activePopupWidget())
            QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return !menu->isVisible(); }));
        EXPECT_EQ(window.statusText(), was);
        EXPECT_TRUE(waitUntil([&] { return line->isVisible(); }));
        EXPECT_EQ(window.statusBar()->currentMessage(), "");
    }
    EXPECT_EQ(hints, 1);
    EXPECT_TRUE(host.errors.isEmpty());
}

}  // namespace
}  // namespace morvel
