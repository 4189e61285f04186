// morvel-view --check, run as the built program with no display: what it prints and its exit code.
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace morvel {
namespace {

using test::ScratchDir;

struct CheckRun {
    std::string out;
    int exitCode = -1;
};

// Runs morvel-view with the arguments in folder, with no display and no platform chosen, and
// collects what it prints on standard output.
CheckRun check(const std::string& folder, const std::string& arguments)
{
    const std::string command = "cd '" + folder + "' && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '" +
                                MORVEL_VIEW + "' --check " + arguments + " 2>/dev/null";
    CheckRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return run;
    std::array<char, 4096> buffer{};
    while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
        run.out.append(buffer.data(), n);
    const int status = ::pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
    EXPECT_EQ(run.out, "car.b3d: 1 meshes, 1 faces, 0 problems\n"
                       "post.csv: 2 meshes, 16 faces, 0 problems\n");
    EXPECT_EQ(run.exitCode, 0);
}

TEST(ViewerCheck, ProblemsArePrintedWithFileAndLineAndTheExitCodeIsOne)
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
    const CheckRun run = check(dir.path(), "odd.b3d missing.b3d fine.b3d");
    const std::string loadProblem = "odd.b3d:8: Cannot load the texture \"broken.bmp\": ";
    ASSERT_NE(run.out.find(loadProblem), std::string::npos) << run.out;
    const std::size_t loadEnd = run.out.find('\n', run.out.find(loadProblem));
    std::string out = run.out;
    out.replace(out.find(loadProblem) + loadProblem.size(), loadEnd - out.find(loadProblem) - loadProblem.size(), "...");
    EXPECT_EQ(out, "odd.b3d:6: v2 references a non-existing vertex in Face\n"
                   "odd.b3d:7: The command Colour is not supported\n"
                   "odd.b3d:8: Cannot load the texture \"broken.bmp\": ...\n"
                   "odd.b3d:10: DaytimeTexture gone.bmp could not be found in Load\n"
                   "odd.b3d: 2 meshes, 1 faces, 4 problems\n"
                   "missing.b3d: File not found\n"
                   "fine.b3d: 1 meshes, 6 faces, 0 problems\n");
    EXPECT_EQ(run.exitCode, 1);

    // A file that cannot be read is a problem on its own.
    const CheckRun unreadable = check(dir.path(), "fine.b3d nowhere/x.csv");
    EXPECT_EQ(unreadable.out, "fine.b3d: 1 meshes, 6 faces, 0 problems\nnowhere/x.csv: Invalid filename\n");
    EXPECT_EQ(unreadable.exitCode, 1);
}

}  // namespace
}  // namespace morvel
