#include "viewer/animatedscene.h"
#include "viewer/statepanel.h"
#include "viewer/viewerwindow.h"
#include "viewer/viewwidget.h"
#include "viewerfixtures.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QSpinBox>
#include <QDropEvent>
#include <QListWidget>
#include <QMimeData>
#include <QUrl>
#include <QWindow>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>

namespace morvel {
namespace {

using test::ScratchDir;

QString q(const std::string& s) { return QString::fromStdString(s); }

QStringList listed(const ViewerWindow& window)
{
    QStringList items;
    for (int i = 0; i < window.problemList()->count(); ++i)
        items << window.problemList()->item(i)->text();
    return items;
}

// The window with the file shown, every read and picture come.
void openAndSettle(ViewerWindow& window, const std::string& path)
{
    window.openFile(q(path));
    ASSERT_TRUE(test::waitUntil([&] { return !window.readsPending() && !window.picturesPending(); }));
    ASSERT_NE(window.view()->scene(), nullptr);
}

QColor centrePixel(ViewerWindow& window)
{
    const QImage shown = window.view()->grab().toImage();
    return shown.pixelColor(shown.width() / 2, shown.height() / 2);
}

// x and z of a face's corners, from the lowest to the highest.
struct Range {
    float min, max;
};
Range rangeOf(const SceneFace& face, int axis)
{
    Range r{1e9f, -1e9f};
    for (const QVector3D& c : face.corners) {
        r.min = std::min(r.min, c[axis]);
        r.max = std::max(r.max, c[axis]);
    }
    return r;
}

TEST(AnimatedView, TheSectionFromThePanelSwitchesStatesAndFilesNamedListTheirProblems)
{
    ScratchDir dir;
    test::writeBytes(dir.file("bad.png"), "not a picture at all");
    test::writeBytes(dir.file("red.b3d"), test::frontQuad(0, "bad.png") + "Color 255,0,0\n");  // Load on line 8
    test::writeBytes(dir.file("green.b3d"), test::frontQuad(0) + "Color 0,255,0\nBogus 1\n");  // line 8
    test::writeBytes(dir.file("signal.animated"), "[Object]\n"
                                                  "States = red.b3d, green.b3d\n"
                                                  "StateFunction = section\n"
                                                  "Spin = 3\n");  // line 4: not a key of [Object]
    ViewerWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    openAndSettle(window, dir.file("signal.animated"));

    const Scene& scene = *window.view()->scene();
    ASSERT_EQ(scene.faces.size(), 2u);
    ASSERT_EQ(scene.animatedFaces.size(), 2u);
    EXPECT_EQ(scene.animatedFaces[0].state, 0);
    EXPECT_EQ(scene.animatedFaces[1].state, 1);
    // At rest the section is 0: the first state shows.
    EXPECT_FALSE(scene.faces[0].hidden);
    EXPECT_TRUE(scene.faces[1].hidden);
    EXPECT_TRUE(window.statePanel()->isVisible());
    QColor c = centrePixel(window);
    EXPECT_GT(c.red(), 100);
    EXPECT_LT(c.green(), 20);

    window.statePanel()->sectionBox()->setValue(1);
    EXPECT_TRUE(scene.faces[0].hidden);
    EXPECT_FALSE(scene.faces[1].hidden);
    c = centrePixel(window);
    EXPECT_GT(c.green(), 100);
    EXPECT_LT(c.red(), 20);

    // Outside the states nothing shows.
    window.statePanel()->sectionBox()->setValue(5);
    EXPECT_TRUE(scene.faces[0].hidden && scene.faces[1].hidden);
    EXPECT_EQ(centrePixel(window), BackgroundColor);

    const QStringList problems = listed(window);
    ASSERT_EQ(problems.size(), 3) << problems.join("\n").toStdString();
    EXPECT_TRUE(problems[0].startsWith("Line 4: ")) << problems[0].toStdString();
    EXPECT_TRUE(problems[1].startsWith("green.b3d, line 8: ")) << problems[1].toStdString();
    EXPECT_TRUE(problems[2].startsWith("red.b3d, line 8: Cannot load the texture \"bad.png\""))
        << problems[2].toStdString();
    EXPECT_TRUE(window.statusText().endsWith("3 problems (listed below)")) << window.statusText().toStdString();
}

TEST(AnimatedView, TheClockTurnsAPartAsTimeRunsAndBackToRestUndoesIt)
{
    ScratchDir dir;
    // A bar 4 wide and 2 high, turning about z by a radian a second.
    test::writeBytes(dir.file("bar.b3d"), "[Meshbuilder]\n"
                                          "Vertex -2, -1, 0\nVertex -2, 1, 0\nVertex 2, 1, 0\nVertex 2, -1, 0\n"
                                          "Face 0,1,2,3\n");
    test::writeBytes(dir.file("bar.animated"), "[Object]\nStates = bar.b3d\nPosition = 0, 5, 0\nRotateZFunction = time\n"
                                               "TextureShiftXFunction = time * 0.1\n");
    ViewerWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    openAndSettle(window, dir.file("bar.animated"));
    const SceneFace& face = window.view()->scene()->faces.at(0);
    const auto expectSpan = [&](float x, float y) {
        const Range rx = rangeOf(face, 0);
        const Range ry = rangeOf(face, 1);
        EXPECT_NEAR(rx.min, -x, 1e-4);
        EXPECT_NEAR(rx.max, x, 1e-4);
        EXPECT_NEAR(ry.min, 5 - y, 1e-4);
        EXPECT_NEAR(ry.max, 5 + y, 1e-4);
        EXPECT_NEAR(face.center.y(), 5, 1e-4);
    };
    // At rest: time 0, unturned, at its position.
    expectSpan(2, 1);
    StatePanel& panel = *window.statePanel();
    EXPECT_FALSE(panel.playing());

    struct Step {
        double factor, realSeconds;
        float x, y;  // half the spans after the step
    };
    const double quarter = std::numbers::pi / 2;
    const Step steps[] = {
        {1, quarter, 1, 2},      // a quarter turn
        {2, quarter / 2, 2, 1},  // twice as fast: another quarter turn in half the time
        {0.25, quarter * 4, 1, 2},
    };
    double time = 0;
    for (const Step& s : steps) {
        panel.setSpeedFactor(s.factor);
        EXPECT_EQ(panel.speedFactor(), s.factor);
        panel.advance(s.realSeconds);
        time += s.factor * s.realSeconds;
        EXPECT_NEAR(panel.state().time, time, 1e-9);
        expectSpan(s.x, s.y);
        // The corners have no texture coordinates, so rest at (0, 0): the shift is all there is.
        EXPECT_NEAR(face.cornerTexCoords[0].x(), 0.1 * time, 1e-5);
        EXPECT_EQ(face.cornerTexCoords[0].y(), 0);
    }
    // The normal turns with the face: it still faces along z.
    EXPECT_NEAR(std::abs(face.normal.z()), 1, 1e-5);

    panel.play();
    EXPECT_TRUE(panel.playing());
    EXPECT_FALSE(panel.playAction()->isEnabled());
    panel.pauseAction()->trigger();
    EXPECT_FALSE(panel.playing());

    panel.resetToRest();
    EXPECT_EQ(panel.state().time, 0);
    expectSpan(2, 1);
}

// Each control sets what the scripts read, in their units; a plugin variable keeps its value
// while another index is shown.
TEST(StatePanelTest, ControlsSetTheStateTheScriptsRead)
{
    StatePanel panel;
    int changes = 0;
    QObject::connect(&panel, &StatePanel::changed, [&](double elapsed) {
        EXPECT_EQ(elapsed, 0);
        ++changes;
    });
    panel.speedBox()->setValue(36);
    panel.accelerationBox()->setValue(-1.5);
    panel.leftDoorsBox()->setValue(0.5);
    panel.rightDoorsTargetBox()->setChecked(true);
    panel.reverserBox()->setCurrentIndex(0);
    panel.powerNotchBox()->setValue(3);
    panel.brakeNotchBox()->setValue(2);
    panel.trackDistanceBox()->setValue(-120);
    panel.pluginIndexBox()->setValue(271);
    panel.pluginValueBox()->setValue(4);
    const TrainState& s = panel.state();
    EXPECT_DOUBLE_EQ(s.speed, 10);  // 36 km/h
    EXPECT_DOUBLE_EQ(s.acceleration, -1.5);
    EXPECT_DOUBLE_EQ(s.leftDoors, 0.5);
    EXPECT_FALSE(s.leftDoorsTarget);
    EXPECT_TRUE(s.rightDoorsTarget);
    EXPECT_EQ(s.reverser, -1);
    EXPECT_EQ(s.powerNotch, 3);
    EXPECT_EQ(s.brakeNotch, 2);
    EXPECT_DOUBLE_EQ(s.trackDistance, -120);
    EXPECT_EQ(s.pluginState.at(271), 4);
    EXPECT_EQ(changes, 9);  // choosing the plugin index alone changes nothing

    panel.pluginIndexBox()->setValue(5);
    EXPECT_EQ(panel.pluginValueBox()->value(), 0);
    EXPECT_EQ(s.pluginState.at(271), 4);
    panel.pluginIndexBox()->setValue(271);
    EXPECT_EQ(panel.pluginValueBox()->value(), 4);

    panel.resetToRest();
    EXPECT_EQ(s.speed, 0);
    EXPECT_EQ(s.reverser, 0);
    EXPECT_TRUE(s.pluginState.empty());
    EXPECT_EQ(panel.speedBox()->value(), 0);
}

// A state object that changes is read again, as a plain object is, and shown as the panel stands.
TEST(AnimatedView, AStateObjectThatChangesIsReadAgain)
{
    ScratchDir dir;
    test::writeBytes(dir.file("a.b3d"), test::frontQuad(0));
    test::writeBytes(dir.file("b.b3d"), test::frontQuad(0));
    test::writeBytes(dir.file("two.animated"), "[Object]\nStates = a.b3d, b.b3d\nStateFunction = section\n");
    ViewerWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    openAndSettle(window, dir.file("two.animated"));
    window.statePanel()->sectionBox()->setValue(1);
    test::writeBytes(dir.file("b.b3d"), test::frontQuad(0) + test::frontQuad(1));
    ASSERT_TRUE(test::waitUntil([&] { return window.view()->scene()->faces.size() == 3; }));
    const Scene& scene = *window.view()->scene();
    EXPECT_TRUE(scene.faces[0].hidden);
    EXPECT_FALSE(scene.faces[1].hidden);
    EXPECT_FALSE(scene.faces[2].hidden);
}

// train.dat of three cars of 20 m, the first a motor car.
const char* const ThreeCars = "OPENBVE\n#CAR\n40\n1\n30\n2\n20\n1\n";

// A side wall of a car, at x from 1 to 1.5 and z from -10 to 10: which car is which shows in
// where its face lies, and a reversed car's at x -1.5 .. -1.
std::string carSide(double x = 1)
{
    const auto v = [&](double xx, double y, double z) {
        return "Vertex " + std::to_string(xx) + ", " + std::to_string(y) + ", " + std::to_string(z) + "\n";
    };
    return "[Meshbuilder]\n" + v(x, -1, -10) + v(x + 0.5, 1, -10) + v(x + 0.5, 1, 10) + v(x, -1, 10) + "Face 0,1,2,3\n";
}

TEST(TrainView, AFolderWithTrainDatShowsItsCarsOneBehindTheOther)
{
    ScratchDir dir;
    std::filesystem::create_directory(dir.file("train"));
    test::writeBytes(dir.file("train/train.dat"), ThreeCars);
    test::writeBytes(dir.file("train/car.b3d"), carSide());
    // The last car's object picks its state by the car it belongs to.
    test::writeBytes(dir.file("train/wide.b3d"), carSide(3));
    test::writeBytes(dir.file("train/end.animated"), "[Object]\nStates = car.b3d, car.b3d, wide.b3d\nStateFunction = carNumber\n");
    test::writeBytes(dir.file("train/extensions.cfg"), "[Car0]\nObject = car.b3d\nLength = 20\n"
                                                       "[Car1]\nObject = car.b3d\nLength = 20\nReversed = true\n"
                                                       "[Car2]\nObject = end.animated\nLength = 20\n");
    ViewerWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    openAndSettle(window, dir.file("train"));

    const Scene& scene = *window.view()->scene();
    ASSERT_EQ(scene.faces.size(), 5u);  // two plain cars, three states of the last one
    std::vector<const SceneFace*> shown;
    for (const SceneFace& f : scene.faces) {
        if (!f.hidden)
            shown.push_back(&f);
    }
    ASSERT_EQ(shown.size(), 3u);
    // Each car 20 m behind the one before, with the mean coupler distance (0.3 m) between them.
    const struct {
        float zMin, zMax, xMin, xMax;
    } cars[] = {{-10, 10, 1, 1.5}, {-30.3f, -10.3f, -1.5, -1}, {-50.6f, -30.6f, 3, 3.5}};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(rangeOf(*shown[i], 2).min, cars[i].zMin, 1e-3);
        EXPECT_NEAR(rangeOf(*shown[i], 2).max, cars[i].zMax, 1e-3);
        EXPECT_NEAR(rangeOf(*shown[i], 0).min, cars[i].xMin, 1e-3);
        EXPECT_NEAR(rangeOf(*shown[i], 0).max, cars[i].xMax, 1e-3);
    }
    EXPECT_EQ(scene.instances.size(), 1u);
    EXPECT_EQ(scene.instances[0].car, 2);
    ASSERT_EQ(window.statePanel()->carList()->count(), 3);
    EXPECT_TRUE(window.statePanel()->carList()->item(0)->text().startsWith("Car 0: motor car, 20 m, car.b3d"))
        << window.statePanel()->carList()->item(0)->text().toStdString();
    EXPECT_TRUE(window.statePanel()->carList()->item(2)->text().startsWith("Car 2: trailer, 20 m, end.animated"));
    EXPECT_EQ(window.statePanel()->state().cars, 3);
    EXPECT_TRUE(listed(window).isEmpty()) << listed(window).join("\n").toStdString();
}

TEST(TrainView, TrainXmlWithCarsIsReadOverExtensionsCfg)
{
    const struct {
        const char* name;
        const char* xml;
        std::size_t faces;
        float xMin;           // of the first car's face
        const char* problem;  // the start of the one problem listed; empty for none
    } cases[] = {
        {"valid", "<?xml version=\"1.0\"?>\n<openBVE><Train><Car><Length>20</Length><Object>xml.b3d</Object></Car>"
                  "<Car><Length>20</Length></Car><Car><Length>20</Length></Car></Train></openBVE>\n",
         1, 4, ""},
        {"broken", "<openBVE><Train><Car></Train></openBVE>\n", 3, 1, "train.xml, line 1: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        test::writeBytes(dir.file("train.dat"), ThreeCars);
        test::writeBytes(dir.file("cfg.b3d"), carSide());
        test::writeBytes(dir.file("xml.b3d"), carSide(4));
        test::writeBytes(dir.file("extensions.cfg"), "[Car0]\nObject = cfg.b3d\n[Car1]\nObject = cfg.b3d\n"
                                                     "[Car2]\nObject = cfg.b3d\n");
        test::writeBytes(dir.file("train.xml"), c.xml);
        ViewerWindow window;
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Opening any of the train's files shows the train.
        openAndSettle(window, dir.file("extensions.cfg"));
        const Scene& scene = *window.view()->scene();
        ASSERT_EQ(scene.faces.size(), c.faces);
        EXPECT_NEAR(rangeOf(scene.faces[0], 0).min, c.xMin, 1e-3);
        const QStringList problems = listed(window);
        if (*c.problem) {
            ASSERT_EQ(problems.size(), 1) << problems.join("\n").toStdString();
            EXPECT_TRUE(problems[0].startsWith(c.problem)) << problems[0].toStdString();
        } else {
            EXPECT_TRUE(problems.isEmpty()) << problems.join("\n").toStdString();
        }
    }
}

// A train's folder dragged from a file manager and dropped on the 3D area opens its train.
TEST(TrainView, ATrainFolderDroppedOnTheWindowOpensItsTrain)
{
    ScratchDir dir;
    std::filesystem::create_directory(dir.file("train"));
    std::filesystem::create_directory(dir.file("other"));
    test::writeBytes(dir.file("train/train.dat"), ThreeCars);
    test::writeBytes(dir.file("train/car.b3d"), carSide());
    test::writeBytes(dir.file("train/extensions.cfg"), "[Car0]\nObject = car.b3d\n[Car1]\nObject = car.b3d\n"
                                                       "[Car2]\nObject = car.b3d\n");
    ViewerWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const auto drop = [&](const std::string& folder) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(q(folder))});
        const QPoint at = window.view()->mapTo(&window, window.view()->rect().center());
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.windowHandle(), &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.windowHandle(), &dropped);
        return dropped.isAccepted();
    };
    // A folder that holds no train is refused, as any folder is.
    EXPECT_FALSE(drop(dir.file("other")));
    ASSERT_TRUE(drop(dir.file("train")));
    ASSERT_TRUE(test::waitUntil([&] { return !window.readsPending() && !window.picturesPending(); }));
    ASSERT_NE(window.view()->scene(), nullptr);
    EXPECT_EQ(window.view()->scene()->faces.size(), 3u);
    EXPECT_EQ(window.windowTitle(), "train - Morvel Viewer");
}

}  // namespace
}  // namespace morvel
