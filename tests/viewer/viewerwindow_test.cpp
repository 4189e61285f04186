#include "viewer/viewerwindow.h"

#include "core/bodygenerator.h"
#include "core/wholefile.h"
#include "pictures/metafile_process.h"
#include "viewer/scene.h"
#include "viewer/texturelevels.h"
#include "viewer/viewwidget.h"
#include "viewerfixtures.h"
#include "support/pipefeeder.h"
#include "support/recordinghost.h"

#include <filesystem>
#include <QAction>
#include <QDropEvent>
#include <QFileInfo>
#include <QListWidget>
#include <QMimeData>
#include <QElapsedTimer>
#include <QStatusBar>
#include <QDir>

#include <QTest>
#include <QTimer>
#include <QScopeGuard>
#include <QUrl>
#include <QWindow>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <optional>

namespace morvel {
namespace {

using test::ScratchDir;
using test::waitUntil;

// The worked example body with the length as given, written the way Morvel writes it.
void generate(const std::string& path, const std::string& length, const SideTable& table = {})
{
    GenerateBody({"1,8", "1,4", length, path, "0,9", "1,2", "2", "0,8", "1,2", "1", "0,9", "1", "0,3"}, table);
}

QString status(const ViewerWindow& window) { return window.statusText(); }

QStringList listed(const ViewerWindow& window)
{
    QStringList items;
    for (int i = 0; i < window.problemList()->count(); ++i)
        items << window.problemList()->item(i)->text();
    return items;
}

std::size_t faces(const ViewerWindow& window)
{
    return window.view()->scene() ? window.view()->scene()->faces.size() : 0;
}

// Every file the window reads is read off the GUI thread: true once every read has come.
bool settled(const ViewerWindow& window)
{
    return waitUntil([&] { return !window.readsPending(); });
}

// A name as the window gives it back: Qt writes '/' on every system.
QString q(const std::string& s) { return QDir::fromNativeSeparators(QString::fromStdString(s)); }

// A file dragged from a file manager and dropped on the middle of the 3D area, as the window
// system delivers it: to the window, which finds the widget under the mouse. true when taken.
bool dropOnView(ViewerWindow& window, const QStringList& paths)
{
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls << QUrl::fromLocalFile(path);
    data.setUrls(urls);
    const QPoint at = window.view()->mapTo(&window, window.view()->rect().center());
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.windowHandle(), &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.windowHandle(), &drop);
    return drop.isAccepted();
}

TEST(ViewerWindow, FileOpenShowsTheObjectAndListsItsProblemsByLine)
{
    ScratchDir dir;
    test::writePicture(dir.file("red.png"), Qt::red);
    test::writeBytes(dir.file("odd.b3d"), test::frontQuad(0, "red.png") +  // lines 1..13
                                              "Bogus 1,2,3\n"
                                              "Face 0,1,7\n"
                                              "Load gone.bmp\n");
    RecordingHost host;
    host.fileAnswers.push_back(q(dir.file("odd.b3d")));
    ViewerWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_FALSE(window.problemList()->isVisible());
    EXPECT_FALSE(window.windowIcon().isNull());

    window.openAction()->trigger();
    ASSERT_TRUE(settled(window));

    ASSERT_EQ(host.fileRequests.size(), 1u);
    EXPECT_EQ(host.fileRequests[0].kind, FileDialogKind::Open);
    EXPECT_EQ(host.fileRequests[0].filters,
              (QStringList{"B3D, CSV, X and OBJ objects (*.b3d *.csv *.x *.obj)", "Animated objects (*.animated)",
                           "Trains (train.dat extensions.cfg train.xml)", "All files (*)"}));
    EXPECT_EQ(window.windowTitle(), "odd.b3d - Morvel Viewer");
    EXPECT_EQ(faces(window), 1u);
    const QStringList problems = listed(window);
    ASSERT_EQ(problems.size(), 3);
    EXPECT_TRUE(problems[0].startsWith("Line 14: ")) << problems[0].toStdString();
    EXPECT_TRUE(problems[1].startsWith("Line 15: ")) << problems[1].toStdString();
    EXPECT_TRUE(problems[2].startsWith("Line 16: ")) << problems[2].toStdString();
    EXPECT_TRUE(problems[2].contains("gone.bmp")) << problems[2].toStdString();
    EXPECT_TRUE(window.problemList()->isVisible());
    EXPECT_EQ(status(window), "odd.b3d: 1 face, 3 problems (listed below)");
    EXPECT_TRUE(host.errors.isEmpty());

    // Cancelling the dialog leaves everything as it was.
    window.openAction()->trigger();
    ASSERT_TRUE(settled(window));
    EXPECT_EQ(host.fileRequests.size(), 2u);
    EXPECT_EQ(window.fileName(), q(dir.file("odd.b3d")));

    window.backFacesAction()->trigger();
    EXPECT_TRUE(window.view()->showBackFaces());
}

TEST(ViewerWindow, APictureThatCannotBeDecodedIsAProblemOfItsLoadLine)
{
    ScratchDir dir;
    test::writeBytes(dir.file("broken.png"), "not a picture");
    test::writeBytes(dir.file("body.b3d"), test::frontQuad(0, "broken.png"));
    ViewerWindow window;
    window.openFile(q(dir.file("body.b3d")));
    ASSERT_TRUE(settled(window));
    ASSERT_TRUE(waitUntil([&] { return !window.picturesPending(); }));
    const Scene* scene = window.view()->scene();
    ASSERT_NE(scene, nullptr);
    const int picture = scene->faces[0].texture;
    EXPECT_TRUE(picture < 0 || std::size_t(picture) >= scene->levels.size() || !scene->levels[std::size_t(picture)]);
    ASSERT_EQ(window.problemList()->count(), 1);
    EXPECT_TRUE(listed(window)[0].startsWith("Line 8: Cannot load the texture \"broken.png\": "));
}

// Whatever is opened, the title names the file whose model is shown, and that model's problems
// are listed, also when it has no faces; a file that cannot be read shows nothing.
TEST(ViewerWindow, TheTitleNamesTheFileWhoseModelIsShownWithItsProblems)
{
    ScratchDir dir;
    generate(dir.file("body.b3d"), "4,2");
    test::writeBytes(dir.file("broken.b3d"), "[MeshBuilder]\nFace 0,1,2\n");
    test::writeBytes(dir.file("empty.b3d"), "; nothing but a comment\n");
    test::writeBytes(dir.file("bogie.animated"), "[Object]\nStates = bogie.b3d\n");
    struct Step {
        const char* file;
        std::size_t faces;  // shown
        int problems;       // listed
        const char* status;
    };
    const Step steps[] = {
        {"body.b3d", 11, 0, "body.b3d: 11 faces"},
        {"broken.b3d", 0, 1, "broken.b3d: 0 faces, 1 problem (listed below)"},
        {"body.b3d", 11, 0, "body.b3d: 11 faces"},
        {"missing.b3d", 0, 0, "Cannot read missing.b3d: File not found"},
        {"broken.b3d", 0, 1, "broken.b3d: 0 faces, 1 problem (listed below)"},
        {"empty.b3d", 0, 0, "empty.b3d: 0 faces"},
        // An animated object whose only state is missing: shown empty, and why.
        {"bogie.animated", 0, 1, "bogie.animated: 0 faces, 1 problem (listed below)"},
        {"missing.animated", 0, 0, "Cannot read missing.animated: File not found"},
    };
    ViewerWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (const Step& s : steps) {
        SCOPED_TRACE(s.file);
        window.openFile(q(dir.file(s.file)));
        ASSERT_TRUE(settled(window));
        EXPECT_EQ(window.windowTitle(), QString("%1 - Morvel Viewer").arg(s.file));
        EXPECT_EQ(faces(window), s.faces);
        EXPECT_EQ(window.problemList()->count(), s.problems);
        EXPECT_EQ(window.problemList()->isVisible(), s.problems > 0);
        EXPECT_EQ(status(window), s.status);
        if (s.faces == 0) {
            // The 3D area says what there is instead of an old model.
            EXPECT_TRUE(window.view()->placeholder().contains(s.file)) << window.view()->placeholder().toStdString();
            const QImage shown = window.view()->grab().toImage();
            EXPECT_EQ(shown.pixelColor(shown.width() / 2, 5), BackgroundColor);
        }
    }
}

TEST(ViewerWindow, AnObjectFileDroppedOnTheWindowOpensAsFileOpenWould)
{
    ScratchDir dir;
    test::writeBytes(dir.file("panel.b3d"), test::frontQuad(0));
    test::writeBytes(dir.file("Panel Two.CSV"), "CreateMeshBuilder\n"
                                                "AddVertex,-1,-1,0\n"
                                                "AddVertex,-1,1,0\n"
                                                "AddVertex,1,1,0\n"
                                                "AddVertex,1,-1,0\n"
                                                "AddFace,0,1,2,3\n"
                                                "AddFace,0,1,2\n");
    struct Case {
        const char* file;
        std::size_t faces;
        const char* status;
    };
    const Case cases[] = {
        {"panel.b3d", 1, "panel.b3d: 1 face"},
        {"Panel Two.CSV", 2, "Panel Two.CSV: 2 faces"},
        {"gone.b3d", 0, "Cannot read gone.b3d: File not found"},
    };
    RecordingHost host;
    ViewerWindow window;
    window.resize(640, 480);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = q(dir.file(c.file));
        ASSERT_TRUE(dropOnView(window, {path}));
        ASSERT_TRUE(settled(window));
        EXPECT_EQ(window.fileName(), path);
        EXPECT_EQ(window.windowTitle(), QString("%1 - Morvel Viewer").arg(c.file));
        EXPECT_EQ(faces(window), c.faces);
        EXPECT_EQ(status(window), c.status);
        EXPECT_TRUE(host.errors.isEmpty());
    }
    // The next File > Open starts from the file dropped last.
    window.openAction()->trigger();
    ASSERT_TRUE(settled(window));
    ASSERT_EQ(host.fileRequests.size(), 1u);
    EXPECT_EQ(host.fileRequests[0].initial, QDir::toNativeSeparators(q(dir.file("gone.b3d"))));
}

// Morvel generating again, the file disappearing and coming back, and a file with nothing to
// show: the view follows each version and keeps the camera.
TEST(ViewerWindow, FollowsTheFileAsMorvelReplacesItAndKeepsTheCamera)
{
    ScratchDir dir;
    const std::string path = dir.file("body.b3d");
    generate(path, "4,2");
    ViewerWindow window;
    window.resize(640, 480);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.openFile(q(path));
    ASSERT_TRUE(settled(window));
    ASSERT_NE(window.view()->scene(), nullptr);
    EXPECT_FLOAT_EQ(window.view()->scene()->boundsMax.z(), 4.2f);

    // Turn the view a little, so that keeping the camera shows.
    ViewWidget* view = window.view();
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseMove(view, QPoint(150, 120));
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(150, 120));
    const OrbitCamera turned = view->camera();
    ASSERT_NE(turned.yaw(), OrbitCamera::HomeYaw);

    const auto length = [&] { return view->scene() ? view->scene()->boundsMax.z() : 0.0f; };
    generate(path, "6");
    ASSERT_TRUE(waitUntil([&] { return length() == 6.0f; }));
    EXPECT_EQ(view->camera().yaw(), turned.yaw());
    EXPECT_EQ(view->camera().pitch(), turned.pitch());
    EXPECT_EQ(view->camera().distance(), turned.distance());
    EXPECT_TRUE(status(window).startsWith("body.b3d: 11 faces, reloaded ")) << status(window).toStdString();

    // Gone (as between the two steps of a replacement): the last good view stays, and the status
    // bar says why.
    ASSERT_EQ(std::remove(path.c_str()), 0);
    ASSERT_TRUE(waitUntil([&] { return status(window).startsWith("Cannot read"); }));
    EXPECT_EQ(status(window), "Cannot read body.b3d: File not found (showing the last good view)");
    EXPECT_EQ(length(), 6.0f);
    EXPECT_EQ(window.windowTitle(), "body.b3d - Morvel Viewer");

    // Back, but with nothing to draw: that is what shows, with the reason.
    test::writeBytes(path, "; nothing here\r\nFace 0,1,2\r\n");
    ASSERT_TRUE(waitUntil([&] { return status(window).startsWith("body.b3d: 0 faces"); }));
    EXPECT_EQ(faces(window), 0u);
    EXPECT_EQ(window.problemList()->count(), 1);
    EXPECT_TRUE(window.problemList()->isVisible());
    EXPECT_TRUE(listed(window)[0].startsWith("Line 2: ")) << listed(window)[0].toStdString();

    // Good again: the camera is still where the user left it.
    generate(path, "5");
    ASSERT_TRUE(waitUntil([&] { return length() == 5.0f; }));
    EXPECT_EQ(view->camera().yaw(), turned.yaw());
    EXPECT_EQ(view->camera().distance(), turned.distance());
    EXPECT_TRUE(window.problemList()->isHidden());
}

// Files named together are one scene; each reloads on its own, and the problem list names the
// file of each problem.
TEST(ViewerWindow, SeveralFilesShowInOneSceneEachReloadingOnItsOwn)
{
    ScratchDir dir;
    test::writeBytes(dir.file("near.b3d"), test::frontQuad(0) + "Bogus\n");
    test::writeBytes(dir.file("far.csv"), "CreateMeshBuilder\n"
                                          "AddVertex,-1,-1,5\nAddVertex,-1,1,5\nAddVertex,1,1,5\nAddVertex,1,-1,5\n"
                                          "AddFace,0,1,2,3\nAddFace,0,1,2\nOops\n");
    ViewerWindow window;
    window.resize(640, 480);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.openFiles({q(dir.file("near.b3d")), q(dir.file("far.csv"))});
    ASSERT_TRUE(settled(window));
    EXPECT_EQ(window.windowTitle(), "near.b3d, far.csv - Morvel Viewer");
    EXPECT_EQ(window.fileNames().size(), 2);
    EXPECT_EQ(faces(window), 3u);
    ASSERT_NE(window.view()->scene(), nullptr);
    EXPECT_EQ(window.view()->scene()->boundsMax.z(), 5.0f);
    EXPECT_EQ(status(window), "near.b3d, far.csv: 3 faces, 2 problems (listed below)");
    ASSERT_EQ(window.problemList()->count(), 2);
    EXPECT_TRUE(listed(window)[0].startsWith("near.b3d, line 7: ")) << listed(window)[0].toStdString();
    EXPECT_TRUE(listed(window)[1].startsWith("far.csv, line 8: ")) << listed(window)[1].toStdString();

    // Dropped together, they open together too.
    window.openFile(q(dir.file("near.b3d")));
    ASSERT_TRUE(settled(window));
    ASSERT_EQ(faces(window), 1u);
    ASSERT_TRUE(dropOnView(window, {q(dir.file("near.b3d")), q(dir.file("far.csv"))}));
    ASSERT_TRUE(settled(window));
    EXPECT_EQ(window.windowTitle(), "near.b3d, far.csv - Morvel Viewer");
    EXPECT_EQ(faces(window), 3u);

    // One of them changes: it alone is read again, the other stays as it was.
    const Scene* before = window.view()->scene();
    test::writeBytes(dir.file("far.csv"), "CreateMeshBuilder\n"
                                          "AddVertex,-1,-1,9\nAddVertex,-1,1,9\nAddVertex,1,1,9\nAddFace,0,1,2\n");
    ASSERT_TRUE(waitUntil([&] { return window.view()->scene() != before && faces(window) == 2u; }));
    EXPECT_EQ(window.view()->scene()->boundsMax.z(), 9.0f);
    EXPECT_EQ(window.problemList()->count(), 1);
    EXPECT_TRUE(listed(window)[0].startsWith("near.b3d, line 7: "));
}

// N and the View menu's checkable item switch between day and night.
TEST(ViewerWindow, NightIsAViewMenuItemAndTheKeyN)
{
    ViewerWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_NE(window.nightAction(), nullptr);
    EXPECT_TRUE(window.nightAction()->isCheckable());
    EXPECT_FALSE(window.view()->night());
    window.nightAction()->trigger();
    EXPECT_TRUE(window.view()->night());
    window.view()->setFocus();
    QTest::keyClick(window.view(), Qt::Key_N);
    EXPECT_FALSE(window.view()->night());
    EXPECT_FALSE(window.nightAction()->isChecked());
}

// The object shows at once with untextured faces; its pictures follow from the worker threads,
// and a reload that changes no picture has them all at once.
TEST(ViewerWindow, FacesShowUntexturedUntilTheirPicturesArrive)
{
    ScratchDir dir;
    test::writePicture(dir.file("paint.png"), Qt::red);
    test::writeBytes(dir.file("body.b3d"), test::frontQuad(0, "paint.png"));
    // A helper that takes its time, so that the faces are seen before their picture.
    const std::string helper = picture::pictureDecoderPath();
    ASSERT_FALSE(helper.empty());
    if (test::kHasFileModes) {
        test::writeBytes(dir.file("slow-helper"), "#!/bin/sh\nsleep 1\nexec '" + helper + "' \"$@\"\n");
        test::setMode(dir.file("slow-helper"), 0755);
        picture::setPictureDecoderPath(dir.file("slow-helper"));
    }
    const auto usual = qScopeGuard([] { picture::setPictureDecoderPath({}); });
    ViewerWindow window;
    window.openFile(q(dir.file("body.b3d")));
    ASSERT_TRUE(settled(window));
    const auto textured = [&] {
        const Scene* scene = window.view()->scene();
        return scene && scene->levels.size() == 1 && scene->levels[0] != nullptr;
    };
    ASSERT_EQ(faces(window), 1u);
    EXPECT_TRUE(window.picturesPending());
    EXPECT_FALSE(textured());
    ASSERT_TRUE(waitUntil([&] { return !window.picturesPending(); }));
    EXPECT_TRUE(textured());
    EXPECT_EQ(window.pictureCache().size(), 1u);

    window.reload();
    EXPECT_TRUE(textured());  // the last view stays while the file is read again
    ASSERT_TRUE(settled(window));
    EXPECT_FALSE(window.picturesPending());
    EXPECT_TRUE(textured());
}

TEST(ViewerWindow, AFileThatCannotBeReadAtFirstSaysWhy)
{
    ScratchDir dir;
    ViewerWindow window;
    window.openFile(q(dir.file("none.b3d")));
    ASSERT_TRUE(settled(window));
    EXPECT_EQ(window.view()->scene(), nullptr);
    EXPECT_EQ(status(window), "Cannot read none.b3d: File not found");
    EXPECT_EQ(window.view()->placeholder(), status(window));

    // It is watched all the same: once Morvel writes it, it shows.
    generate(dir.file("none.b3d"), "4,2");
    ASSERT_TRUE(waitUntil([&] { return window.view()->scene() != nullptr; }));
    EXPECT_EQ(window.view()->scene()->faces.size(), 11u);
    EXPECT_EQ(window.view()->camera().yaw(), OrbitCamera::HomeYaw);
}

// A picture the object uses is edited (written in place) or replaced (a new file renamed onto
// it): the view reloads as it does for the object file, keeping the camera.
TEST(ViewerWindow, ReloadsWhenAPictureTheObjectUsesChanges)
{
    ScratchDir dir;
    test::writePicture(dir.file("paint.png"), Qt::red);
    test::writeBytes(dir.file("body.b3d"), test::frontQuad(0, "paint.png"));
    ViewerWindow window;
    window.resize(640, 480);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.openFile(q(dir.file("body.b3d")));
    ASSERT_TRUE(settled(window));
    EXPECT_TRUE(window.watch().files().contains(QFileInfo(q(dir.file("paint.png"))).absoluteFilePath()))
        << window.watch().files().join(", ").toStdString();
    ViewWidget* view = window.view();
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseMove(view, QPoint(130, 110));
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(130, 110));
    const OrbitCamera turned = view->camera();

    // The first texel of the prepared picture, once it has come.
    const auto paint = [&] {
        const Scene* scene = view->scene();
        if (!scene || scene->levels.size() != 1 || !scene->levels[0] || scene->levels[0]->empty())
            return QColor();
        return QColor::fromRgba(scene->levels[0]->levels().front().at(1, 1));
    };
    ASSERT_TRUE(waitUntil([&] { return paint() == QColor(Qt::red); }));

    test::writePicture(dir.file("paint.png"), Qt::green);
    ASSERT_TRUE(waitUntil([&] { return paint() == QColor(Qt::green); }));
    EXPECT_EQ(view->camera().yaw(), turned.yaw());
    EXPECT_TRUE(status(window).contains("reloaded")) << status(window).toStdString();

    test::writePicture(dir.file("new.png"), Qt::yellow);
    // Replaces paint.png on every system (C's rename does not on Windows).
    std::filesystem::rename(pathFromUtf8(dir.file("new.png")), pathFromUtf8(dir.file("paint.png")));
    ASSERT_TRUE(waitUntil([&] { return paint() == QColor(Qt::yellow); }));
    EXPECT_EQ(view->camera().yaw(), turned.yaw());
}

// A picture that was missing when the object was read is looked for as the reader looks for it
// (another letter case, a folder that comes later, either separator): when it is copied in (a new
// file written in place, not renamed onto an old one), the view takes it and its problem goes.
TEST(ViewerWindow, APictureMissingAtFirstIsTakenWhenItAppears)
{
    struct Case {
        const char* named;   // in the object
        const char* folder;  // made when the picture is copied in; "" for the object's own
        const char* copied;  // as it lands on disk
    };
    const Case cases[] = {
        {"Paint.PNG", "", "paint.png"},
        {"Tex\\paint.png", "tex", "tex/paint.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        ScratchDir dir;
        test::writeBytes(dir.file("body.b3d"), test::frontQuad(0, c.named));
        ViewerWindow window;
        window.openFile(q(dir.file("body.b3d")));
        ASSERT_TRUE(settled(window));
        ASSERT_EQ(listed(window).size(), 1);
        EXPECT_TRUE(listed(window)[0].contains(c.named)) << listed(window)[0].toStdString();
        EXPECT_EQ(window.watch().awaited(), std::vector<std::string>{c.named});
        const auto paint = [&] {
            const Scene* scene = window.view()->scene();
            if (!scene || scene->levels.size() != 1 || !scene->levels[0] || scene->levels[0]->empty())
                return QColor();
            return QColor::fromRgba(scene->levels[0]->levels().front().at(1, 1));
        };
        EXPECT_FALSE(paint().isValid());

        // Something else arriving in the folder is no reason to read the object again.
        test::writeBytes(dir.file("notes.txt"), "not a picture");
        QTest::qWait(600);
        EXPECT_FALSE(status(window).contains("reloaded")) << status(window).toStdString();

        if (*c.folder)
            std::filesystem::create_directory(pathFromUtf8(dir.file(c.folder)));
        test::writePicture(dir.file(c.copied), Qt::red);
        ASSERT_TRUE(waitUntil([&] { return paint() == QColor(Qt::red); }));
        EXPECT_TRUE(listed(window).isEmpty()) << listed(window).join("; ").toStdString();
        EXPECT_FALSE(window.problemList()->isVisible());
        EXPECT_TRUE(window.watch().awaited().empty());
        EXPECT_TRUE(window.watch().files().contains(QFileInfo(q(dir.file(c.copied))).absoluteFilePath()))
            << window.watch().files().join(", ").toStdString();
    }
}

}  // namespace
}  // namespace morvel

namespace morvel {
namespace {

using namespace std::chrono_literals;

// An object "file" that is a pipe keeps its read waiting until the file layer's deadline when the
// program writing it is slow (a byte every 0.9 s) or writes nothing. The window goes on meanwhile:
// it paints (a timer stands for that), answers a key, and a second load of the same pipe takes
// the read under way instead of splitting the bytes with a second reader. Then the failure shows
// as for any file that cannot be read.
TEST(ViewerWindow, APipeThatKeepsTheReadWaitingDoesNotFreezeTheWindow)
{
    if (!test::kHasFifos)
        GTEST_SKIP() << "named pipes in the file system are not there on " << test::kSystemName;
    struct Case {
        const char* name;
        bool dropped;  // else named on the command line
        bool trickle;  // else never written
    };
    const Case cases[] = {
        {"named on the command line, written slowly", false, true},
        {"dropped on the window, never written", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const QString pipe = q(test::makeFifo(dir.file("pipe.b3d")));
        std::optional<test::PipeFeeder> feeder;
        if (c.trickle)
            feeder.emplace(pipe.toStdString(), test::frontQuad(0), 900ms);
        ViewerWindow window;
        window.resize(640, 480);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        int ticks = 0;
        QTimer timer;
        timer.setInterval(100);
        QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        timer.start();
        const test::FailIfStuck stuck(30);
        QElapsedTimer took;
        took.start();
        if (c.dropped)
            ASSERT_TRUE(dropOnView(window, {pipe}));
        else
            window.openFiles({pipe});
        EXPECT_LT(took.elapsed(), 1000);
        EXPECT_EQ(status(window), "Reading pipe.b3d...");
        EXPECT_EQ(window.view()->placeholder(), status(window));

        QTest::qWait(1500);
        window.view()->setFocus();
        QTest::keyClick(window.view(), Qt::Key_N);
        EXPECT_TRUE(window.nightAction()->isChecked()) << "a key went unanswered while the read waited";
        window.reload();
        EXPECT_EQ(status(window), "Reading pipe.b3d...");

        ASSERT_TRUE(waitUntil([&] { return status(window) != "Reading pipe.b3d..."; }, 10000));
        const auto waited = std::chrono::milliseconds(took.elapsed());
        timer.stop();
        EXPECT_EQ(status(window), "Cannot read pipe.b3d: File took too long to read");
        EXPECT_EQ(window.view()->scene(), nullptr);
        EXPECT_EQ(window.view()->placeholder(), status(window));
        // One read, from the first load: the reload did not start the deadline again.
        EXPECT_LT(waited, kFileDeadline + 1200ms);
        EXPECT_GE(ticks, 20) << "the window's events stood still while the read waited";
        if (c.trickle)
            EXPECT_GE(feeder->written(), 2u);
    }
}

// A pipe that gives a whole object shows it, without a watch on the pipe (it changes only while
// being read). Read again when nothing writes into it any more, it keeps the last good view and
// says why.
TEST(ViewerWindow, AnObjectFromAPipeShowsAndAFailedReadKeepsItsView)
{
    if (!test::kHasFifos)
        GTEST_SKIP() << "named pipes in the file system are not there on " << test::kSystemName;
    ScratchDir dir;
    const QString pipe = q(test::makeFifo(dir.file("pipe.b3d")));
    const test::FailIfStuck stuck(30);
    ViewerWindow window;
    {
        const test::PipeFeeder feeder(pipe.toStdString(), test::frontQuad(0), 0ms);
        window.openFile(pipe);
        ASSERT_TRUE(waitUntil([&] { return window.view()->scene() != nullptr; }));
    }
    EXPECT_EQ(faces(window), 1u);
    EXPECT_EQ(status(window), "pipe.b3d: 1 face");
    EXPECT_FALSE(window.watch().files().contains(pipe));
    const Scene* const shown = window.view()->scene();

    window.reload();
    EXPECT_EQ(status(window), "Reading pipe.b3d...");
    EXPECT_EQ(window.view()->scene(), shown);
    ASSERT_TRUE(waitUntil([&] { return status(window) != "Reading pipe.b3d..."; }, 10000));
    EXPECT_EQ(status(window), "Cannot read pipe.b3d: File took too long to read (showing the last good view)");
    EXPECT_EQ(window.view()->scene(), shown);
}

}  // namespace
}  // namespace morvel
