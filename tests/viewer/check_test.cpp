// morvel-view --check, run as the built program with no display: what it prints and its exit code.
#include "core/wholefile.h"
#include "support/pipefeeder.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

namespace morvel {
namespace {

using test::ScratchDir;

struct CheckRun {
    std::string out;
    std::string err;
    int exitCode = -1;
};

// Runs morvel-view with the arguments in folder, with no display and no platform chosen, and
// collects what it prints on standard output and on standard error.
CheckRun check(const std::string& folder, const std::string& arguments, const std::string& option = "--check ")
{
    CheckRun run;
    run.exitCode = test::runProgram(folder, MORVEL_VIEW, option + arguments, run.out, run.err);
    return run;
}

// A 2 x 2 bitmap, 24 bits a pixel: blue, white / red, green.
std::string smallBitmap()
{
    std::string bmp = "BM";
    const auto le32 = [&](unsigned v) {
        for (int i = 0; i < 4; ++i)
            bmp.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    const auto le16 = [&](unsigned v) {
        bmp.push_back(static_cast<char>(v & 0xFF));
        bmp.push_back(static_cast<char>(v >> 8));
    };
    le32(70);  // file size
    le32(0);
    le32(54);  // pixel data offset
    le32(40);  // header size
    le32(2);   // width
    le32(2);   // height
    le16(1);   // planes
    le16(24);  // bits per pixel
    le32(0);   // no compression
    le32(16);  // image size
    le32(2835);
    le32(2835);
    le32(0);
    le32(0);
    bmp += std::string("\x00\x00\xFF" "\x00\xFF\x00" "\x00\x00", 8);  // bottom row: red, green
    bmp += std::string("\xFF\x00\x00" "\xFF\xFF\xFF" "\x00\x00", 8);  // top row: blue, white
    return bmp;
}

TEST(ViewerCheck, AGoodObjectPrintsItsSummaryAndExitsWithZero)
{
    ScratchDir dir;
    test::writeBytes(dir.file("Wall.bmp"), smallBitmap());
    test::writeBytes(dir.file("car.b3d"), "[MeshBuilder]\r\n"
                                          "Vertex -1,0,0\r\nVertex -1,1,0\r\nVertex 1,1,0\r\nVertex 1,0,0\r\n"
                                          "Face 0,1,2,3\r\n"
                                          "[Texture]\r\n"
                                          "Load wall.BMP\r\n"  // found whatever its case
                                          "Coordinates 0,0,1\r\nCoordinates 1,0,0\r\nCoordinates 2,1,0\r\n"
                                          "Transparent 0,0,255\r\n");
    test::writeBytes(dir.file("post.csv"), "CreateMeshBuilder\nCube,0.1,2,0.1\nSetColor,200,0,0\n"
                                           "CreateMeshBuilder\nCylinder,8,0.2,0.2,0.5\n");
    const CheckRun run = check(dir.path(), "car.b3d post.csv");
    EXPECT_EQ(run.out, "car.b3d: 1 mesh, 1 face, 0 errors, 0 warnings\n"
                       "post.csv: 2 meshes, 16 faces, 0 errors, 0 warnings\n"
                       "2 files checked, 0 files with errors, 0 errors, 0 warnings\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exitCode, 0);
}

// Names as the system writes them: files found in a folder are reported so.
std::string native(std::string text)
{
    if (test::onWindows())
        std::replace(text.begin(), text.end(), '/', '\\');
    return text;
}

TEST(ViewerCheck, AFolderIsWalkedForObjectFilesAndARouteFileIsSkipped)
{
    ScratchDir dir;
    std::filesystem::create_directories(dir.file("route/Objects/Signals"));
    test::writeBytes(dir.file("route/Objects/Post.CSV"), "CreateMeshBuilder\nCube,0.1,2,0.1\nSetBillboard,true\n");
    test::writeBytes(dir.file("route/Objects/Signals/wall.B3D"), "[MeshBuilder]\nVertex 0,0,0\nVertex 1,0,0\n"
                                                                 "Vertex 0,1,0\nFace 0,1,2\nScale 2\n");
    test::writeBytes(dir.file("route/main.csv"), "With Route\n.Gauge 1435\nWith Track\n.Rail 0;1\n");
    test::writeBytes(dir.file("route/readme.txt"), "not looked at");

    const CheckRun run = check(dir.path(), "route");
    EXPECT_EQ(run.out, native("route/Objects/Post.CSV:3: warning: The command SetBillboard is not supported\n"
                              "route/Objects/Post.CSV: 1 mesh, 6 faces, 0 errors, 1 warning\n"
                              "route/Objects/Signals/wall.B3D:6: error: Y is required to be different to zero in Scale\n"
                              "route/Objects/Signals/wall.B3D:6: error: Z is required to be different to zero in Scale\n"
                              "route/Objects/Signals/wall.B3D: 1 mesh, 1 face, 2 errors, 0 warnings\n"
                              "2 files checked, 1 file with errors, 2 errors, 1 warning, 1 CSV file skipped (not an "
                              "object file)\n"));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exitCode, 1);

    // Warnings alone pass; a route file named on its own says why it is skipped.
    const CheckRun warnings = check(dir.path(), "route/Objects/Post.CSV route/main.csv");
    EXPECT_EQ(warnings.out, "route/Objects/Post.CSV:3: warning: The command SetBillboard is not supported\n"
                            "route/Objects/Post.CSV: 1 mesh, 6 faces, 0 errors, 1 warning\n"
                            "route/main.csv: skipped: not an object file (no MeshBuilder in its first 100 lines)\n"
                            "1 file checked, 0 files with errors, 0 errors, 1 warning, 1 CSV file skipped (not an "
                            "object file)\n");
    EXPECT_EQ(warnings.exitCode, 0);
}

TEST(ViewerCheck, ProblemsAreErrorsWithFileAndLineAndTheExitCodeIsOne)
{
    ScratchDir dir;
    test::writeBytes(dir.file("broken.bmp"), "BM not a picture");
    test::writeBytes(dir.file("odd.b3d"), "[MeshBuilder]\n"            // 1
                                          "Vertex 0,0,0\n"             // 2
                                          "Vertex 1,0,0\n"             // 3
                                          "Vertex 0,1,0\n"             // 4
                                          "Face 0,1,2\n"               // 5
                                          "Face 0,1,7\n"               // 6
                                          "Colour 1,2,3\n"             // 7
                                          "Load broken.bmp\n"          // 8
                                          "[MeshBuilder]\n"            // 9
                                          "Load gone.bmp\n");          // 10
    test::writeBytes(dir.file("fine.b3d"), "[MeshBuilder]\nCube 1\n");
    test::writeBytes(dir.file("picture.b3d"), std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16));
    const CheckRun run = check(dir.path(), "odd.b3d missing.b3d fine.b3d picture.b3d");
    const std::string loadProblem = "odd.b3d:8: error: Cannot load the texture \"broken.bmp\": ";
    ASSERT_NE(run.out.find(loadProblem), std::string::npos) << run.out;
    const std::size_t loadEnd = run.out.find('\n', run.out.find(loadProblem));
    std::string out = run.out;
    out.replace(out.find(loadProblem) + loadProblem.size(), loadEnd - out.find(loadProblem) - loadProblem.size(), "...");
    EXPECT_EQ(out, "odd.b3d:6: error: v2 references a non-existing vertex in Face\n"
                   "odd.b3d:7: warning: The command Colour is not supported\n"
                   "odd.b3d:8: error: Cannot load the texture \"broken.bmp\": ...\n"
                   "odd.b3d:10: error: DaytimeTexture gone.bmp could not be found in Load\n"
                   "odd.b3d: 2 meshes, 1 face, 3 errors, 1 warning\n"
                   "missing.b3d: error: File not found\n"
                   "fine.b3d: 1 mesh, 6 faces, 0 errors, 0 warnings\n"
                   "picture.b3d: error: This is a PNG picture, not an object file\n"
                   "4 files checked, 3 files with errors, 5 errors, 1 warning\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exitCode, 1);
}

// Pictures are decoded on worker threads that end before the program does. A worker that was
// the first to look for Qt's picture readers once crashed the Windows build as it ended, now and
// then, after the whole report was out: only repeated runs show it.
TEST(ViewerCheck, TexturedObjectsCheckedOnManyThreadsEndCleanlyEveryTime)
{
    ScratchDir dir;
    test::writeBytes(dir.file("wall.bmp"), smallBitmap());
    std::string names;
    std::string expected;
    for (int i = 0; i < 6; ++i) {
        const std::string name = "quad" + std::to_string(i) + ".b3d";
        test::writeBytes(dir.file(name), "[MeshBuilder]\nVertex 0,0,0\nVertex 1,0,0\nVertex 1,1,0\nVertex 0,1,0\n"
                                         "Face 0,1,2,3\n[Texture]\nLoad wall.bmp\n");
        names += name + " ";
        expected += name + ": 1 mesh, 1 face, 0 errors, 0 warnings\n";
    }
    expected += "6 files checked, 0 files with errors, 0 errors, 0 warnings\n";
    for (int run = 0; run < 12; ++run) {
        SCOPED_TRACE("run " + std::to_string(run + 1));
        const CheckRun checked = check(dir.path(), names);
        ASSERT_EQ(checked.out, expected);
        ASSERT_EQ(checked.err, "");
        ASSERT_EQ(checked.exitCode, 0);
    }
}

// A pipe whose writer is slow (a byte every 0.9 s) or has written nothing yet is a source that
// could not be read within the deadline: an error and exit code 1, never a clean empty object.
TEST(ViewerCheck, APipeThatKeepsTheReadWaitingIsAnErrorWithinTheDeadline)
{
    if (!test::kHasFifos)
        GTEST_SKIP() << "named pipes in the file system are not there on " << test::kSystemName;
    using namespace std::chrono_literals;
    for (const bool trickle : {true, false}) {
        SCOPED_TRACE(trickle ? "written slowly" : "never written");
        ScratchDir dir;
        const std::string pipe = test::makeFifo(dir.file("pipe.b3d"));
        const test::FailIfStuck stuck(30);
        std::optional<test::PipeFeeder> feeder;
        if (trickle)
            feeder.emplace(pipe, "[MeshBuilder]\nCube 1\n", 900ms);
        const auto start = std::chrono::steady_clock::now();
        const CheckRun run = check(dir.path(), "pipe.b3d");
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(run.out, "pipe.b3d: error: File took too long to read\n"
                           "1 file checked, 1 file with errors, 1 error, 0 warnings\n");
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_LT(took, kFileDeadline + 2s);
    }
}

TEST(ViewerCheck, WrongUseExitsWithTwo)
{
    ScratchDir dir;
    for (const std::string arguments : {"", "--bogus car.b3d"}) {
        SCOPED_TRACE(arguments);
        const CheckRun run = check(dir.path(), arguments);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("usage: morvel-view --check PATH..."), std::string::npos) << run.err;
        EXPECT_EQ(run.exitCode, 2);
    }
    // "--" ends the options: a file may start with a dash.
    test::writeBytes(dir.file("-odd.b3d"), "[MeshBuilder]\nCube 1\n");
    const CheckRun dashed = check(dir.path(), "-- -odd.b3d");
    EXPECT_EQ(dashed.out, "-odd.b3d: 1 mesh, 6 faces, 0 errors, 0 warnings\n"
                          "1 file checked, 0 files with errors, 0 errors, 0 warnings\n");
    EXPECT_EQ(dashed.exitCode, 0);
}

}  // namespace
}  // namespace morvel
