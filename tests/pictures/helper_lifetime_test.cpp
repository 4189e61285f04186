// The metafile helper never outlives the program that started it: the viewer is killed while
// its helper draws a slow metafile, and the helper must be gone at once, long before its own
// time limit would end it.
#include "pictures/processes.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

namespace morvel {
namespace {

using namespace std::chrono_literals;
using test::ScratchDir;
using test::writeBytes;

void put16(std::string& b, int v)
{
    b.push_back(static_cast<char>(v & 0xff));
    b.push_back(static_cast<char>((v >> 8) & 0xff));
}

void put32(std::string& b, std::uint32_t v)
{
    put16(b, static_cast<int>(v & 0xffff));
    put16(b, static_cast<int>(v >> 16));
}

void record(std::string& b, int function, std::initializer_list<int> words)
{
    put32(b, 3 + static_cast<std::uint32_t>(words.size()));
    put16(b, function);
    for (int w : words)
        put16(b, w);
}

// A placeable 4096 x 4096 pixel metafile that zigzags a pen 3000 units wide across itself 400
// times: a few hundred bytes that keep any player busy for seconds.
std::string slowMetafile()
{
    constexpr int side = 4096;
    std::string records;
    record(records, 0x020B, {0, 0});         // SETWINDOWORG
    record(records, 0x020C, {side, side});   // SETWINDOWEXT
    record(records, 0x02FA, {0, 3000, 0, 0x00ff, 0});  // CREATEPENINDIRECT: solid, 3000 wide, red
    record(records, 0x012D, {0});             // SELECTOBJECT
    record(records, 0x0214, {0, 0});         // MOVETO
    for (int i = 0; i < 400; ++i)
        record(records, 0x0213, {i % 2 == 0 ? side : 0, i % 2 == 0 ? side : 0});  // LINETO y, x
    record(records, 0x0000, {});             // META_EOF

    std::string placeable;
    put32(placeable, 0x9AC6CDD7);
    put16(placeable, 0);
    for (int v : {0, 0, side, side, 96})
        put16(placeable, v);
    put32(placeable, 0);
    int checksum = 0;
    for (std::size_t i = 0; i < placeable.size(); i += 2)
        checksum ^= static_cast<unsigned char>(placeable[i]) | static_cast<unsigned char>(placeable[i + 1]) << 8;
    put16(placeable, checksum);

    std::string b = placeable;
    put16(b, 1);
    put16(b, 9);
    put16(b, 0x300);
    put32(b, static_cast<std::uint32_t>(18 + records.size()) / 2);
    put16(b, 1);
    put32(b, 8);
    put16(b, 0);
    return b + records;
}

TEST(MetafileHelper, EndsWhenTheViewerIsKilledMidDraw)
{
    ScratchDir dir;
    writeBytes(dir.file("slow.wmf"), slowMetafile());
    writeBytes(dir.file("quad.b3d"),
               "[MeshBuilder]\r\nVertex 0,0,0\r\nVertex 1,0,0\r\nVertex 1,1,0\r\nVertex 0,1,0\r\nFace 0,1,2,3\r\n"
               "[Texture]\r\nLoad slow.wmf\r\nCoordinates 0,0,0\r\nCoordinates 1,1,0\r\nCoordinates 2,1,1\r\n"
               "Coordinates 3,0,1\r\n");
    const test::ProcessId viewer = test::startProgram(MORVEL_VIEW, {"--check", "quad.b3d"}, dir.path());
    ASSERT_NE(viewer, 0) << "cannot start " << MORVEL_VIEW;

    test::ProcessId helper = 0;
    for (auto waited = 0ms; helper == 0 && waited < 20s && !test::processEnded(viewer); waited += 10ms) {
        std::this_thread::sleep_for(10ms);
        helper = test::runningChildOf(viewer);
    }
    if (helper == 0) {
        test::killProcess(viewer);
        FAIL() << "the viewer never started its helper";
    }
    // Let it get going, then kill the viewer in the middle of the drawing.
    std::this_thread::sleep_for(300ms);
    ASSERT_FALSE(test::processEnded(helper)) << "the drawing ended too soon to be interrupted";
    test::killProcess(viewer);

    bool ended = false;
    for (auto waited = 0ms; !ended && waited < 1500ms; waited += 10ms) {
        std::this_thread::sleep_for(10ms);
        ended = test::processEnded(helper);
    }
    EXPECT_TRUE(ended) << "the helper outlived the viewer";
    if (!ended)
        test::killProcess(helper);
}

}  // namespace
}  // namespace morvel
