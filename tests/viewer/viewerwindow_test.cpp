#include "viewer/viewerwindow.h"

#include "core/bodygenerator.h"
#include "viewer/scene.h"
#include "viewer/viewwidget.h"
#include "viewerfixtures.h"
#include "support/recordinghost.h"

#include <QAction>
#include <QListWidget>
#include <QStatusBar>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>

namespace morvel {
namespace {

using test::ScratchDir;
using test::waitUntil;

// The worked example body with the length as given, written the way Morvel writes it.
void generate(const std::string& path, const std::string& length, const SideTable& table = {})
{
    GenerateBody({"1,8", "1,4", length, path, "0,9", "1,2", "2", "0,8", "1,2", "1", "0,9", "1", "0,3"}, table);
}

QString status(const ViewerWindow& window) { return window.statusBar()->currentMessage(); }

QStringList listed(const ViewerWindow& window)
{
    QStringList items;
    for (int i = 0; i < window.problemList()->count(); ++i)
        items << window.problemList()->item(i)->text();
    return items;
}

TEST(ViewerWindow, FileOpenShowsTheObjectAndListsItsProblemsByLine)
{
    ScratchDir dir;
    test::writePicture(dir.file("red.png"), Qt::red);
    test::writeBytes(dir.file("odd.b3d"), test::frontQuad(0, "red.png") +  // lines 1..13
                                              "Colour 1,2,3\n"
                                              "Face 0,1,7\n"
                                              "Load gone.bmp\n");
    RecordingHost host;
    host.fileAnswers.push_back(QString::fromStdString(dir.file("odd.b3d")));
    ViewerWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_FALSE(window.problemList()->isVisible());

    window.openAction()->trigger();

    ASSERT_EQ(host.fileRequests.size(), 1u);
    EXPECT_EQ(host.fileRequests[0].kind, FileDialogKind::Open);
    EXPECT_EQ(window.windowTitle(), "odd.b3d - Morvel Viewer");
    ASSERT_NE(window.view()->scene(), nullptr);
    EXPECT_EQ(window.view()->scene()->faces.size(), 1u);
    EXPECT_EQ(listed(window), (QStringList{"Line 14: Unknown command \"Colour\"",
                                           "Line 15: Face index 7 has no vertex (the mesh has 4)",
                                           "Line 16: Texture file not found: \"gone.bmp\""}));
    EXPECT_TRUE(window.problemList()->isVisible());
    EXPECT_EQ(status(window), "odd.b3d: 1 face, 3 problems (listed below)");
    EXPECT_TRUE(host.errors.isEmpty());

    // Cancelling the dialog leaves everything as it was.
    window.openAction()->trigger();
    EXPECT_EQ(host.fileRequests.size(), 2u);
    EXPECT_EQ(window.fileName(), QString::fromStdString(dir.file("odd.b3d")));

    window.backFacesAction()->trigger();
    EXPECT_TRUE(window.view()->showBackFaces());
}

TEST(ViewerWindow, APictureThatCannotBeDecodedIsAProblemOfItsLoadLine)
{
    ScratchDir dir;
    test::writeBytes(dir.file("broken.png"), "not a picture");
    test::writeBytes(dir.file("body.b3d"), test::frontQuad(0, "broken.png"));
    ViewerWindow window;
    window.openFile(QString::fromStdString(dir.file("body.b3d")));
    ASSERT_NE(window.view()->scene(), nullptr);
    EXPECT_EQ(window.view()->scene()->faces[0].texture, -1);
    ASSERT_EQ(window.problemList()->count(), 1);
    EXPECT_TRUE(listed(window)[0].startsWith("Line 8: Cannot load the texture \"broken.png\": "));
}

// Morvel generating again, the file disappearing and coming back, and a file with nothing to
// show: the view follows each good version and keeps the camera.
TEST(ViewerWindow, FollowsTheFileAsMorvelReplacesItAndKeepsTheCamera)
{
    ScratchDir dir;
    const std::string path = dir.file("body.b3d");
    generate(path, "4,2");
    ViewerWindow window;
    window.resize(640, 480);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.openFile(QString::fromStdString(path));
    ASSERT_NE(window.view()->scene(), nullptr);
    EXPECT_FLOAT_EQ(window.view()->scene()->boundsMax.z(), 4.2f);

    // Turn the view a little, so that keeping the camera shows.
    ViewWidget* view = window.view();
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseMove(view, QPoint(150, 120));
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(150, 120));
    const OrbitCamera turned = view->camera();
    ASSERT_NE(turned.yaw(), OrbitCamera::HomeYaw);

    const auto length = [&] { return view->scene()->boundsMax.z(); };
    generate(path, "6");
    ASSERT_TRUE(waitUntil([&] { return length() == 6.0f; }));
    EXPECT_EQ(view->camera().yaw(), turned.yaw());
    EXPECT_EQ(view->camera().pitch(), turned.pitch());
    EXPECT_EQ(view->camera().distance(), turned.distance());
    EXPECT_TRUE(status(window).startsWith("body.b3d: 11 faces, reloaded ")) << status(window).toStdString();

    // Gone: the last good view stays, and the status bar says why.
    ASSERT_EQ(std::remove(path.c_str()), 0);
    ASSERT_TRUE(waitUntil([&] { return status(window).startsWith("Cannot read"); }));
    EXPECT_EQ(status(window), "Cannot read body.b3d: File not found (showing the last good view)");
    EXPECT_EQ(length(), 6.0f);

    // Back, but with nothing to draw: still the last good view.
    test::writeBytes(path, "; nothing here\r\nColour 1\r\n");
    ASSERT_TRUE(waitUntil([&] { return status(window).contains("no faces"); }));
    EXPECT_EQ(status(window), "Cannot read body.b3d: it holds no faces (showing the last good view)");
    EXPECT_EQ(length(), 6.0f);

    generate(path, "5");
    ASSERT_TRUE(waitUntil([&] { return length() == 5.0f; }));
    EXPECT_EQ(view->camera().yaw(), turned.yaw());
    EXPECT_TRUE(window.problemList()->isHidden());
}

TEST(ViewerWindow, AFileThatCannotBeReadAtFirstSaysWhy)
{
    ScratchDir dir;
    ViewerWindow window;
    window.openFile(QString::fromStdString(dir.file("none.b3d")));
    EXPECT_EQ(window.view()->scene(), nullptr);
    EXPECT_EQ(status(window), "Cannot read none.b3d: File not found");

    // It is watched all the same: once Morvel writes it, it shows.
    generate(dir.file("none.b3d"), "4,2");
    ASSERT_TRUE(waitUntil([&] { return window.view()->scene() != nullptr; }));
    EXPECT_EQ(window.view()->scene()->faces.size(), 11u);
    EXPECT_EQ(window.view()->camera().yaw(), OrbitCamera::HomeYaw);
}

}  // namespace
}  // namespace morvel
