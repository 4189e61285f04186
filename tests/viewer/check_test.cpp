// morvel-view --check, run as the built program with no display: what it prints and its exit code.
#include "core/wholefile.h"
#include "formats/registry.h"
#include "support/pipefeeder.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace morvel {
namespace {

using test::ScratchDir;

// Holds the result of one finished run. The tests compare both streams and the exit code
// separately, so a report line sent to the wrong stream fails even when the code is right.
struct CheckRun {
    std::string out;
    std::string err;
    // Starts at a value that no test here expects (they expect 0, 1 or 2), so an unset code cannot
    // pass for a real result.
    int exitCode = -1;
};

// Runs morvel-view with the arguments in folder, with no display and no platform chosen, and
// collects what it prints on standard output and on standard error.
CheckRun check(const std::string& folder, const std::string& arguments, const std::string& option = "--check ")
{
    CheckRun run;
    // The two strings are joined as they are, so option has to bring its own trailing space.
    // "--check " and "car.b3d post.csv" give "--check car.b3d post.csv", and empty arguments leave
    // the option with no path. File names within arguments are parted by spaces.
    run.exitCode = test::runProgram(folder, MORVEL_VIEW, option + arguments, run.out, run.err);
    return run;
}

// An object of one cube: 1 mesh, 6 faces, no problems.
const std::string kCube = "[MeshBuilder]\nCube 1\n";

// Writes each file below the folder, with the folders on its way.
void writeFiles(const ScratchDir& dir, std::initializer_list<std::pair<std::string, std::string>> files)
{
    for (const auto& [name, bytes] : files) {
        std::filesystem::create_directories(pathFromUtf8(dir.file(name)).parent_path());
        test::writeBytes(dir.file(name), bytes);
    }
}

// A 2 x 2 bitmap, 24 bits a pixel: blue, white / red, green.
std::string smallBitmap()
{
    std::string bmp = "BM";
    // Appends a number as four bytes, lowest first, as the bitmap format stores them: 70 becomes
    // 46 00 00 00 and 2835 becomes 13 0B 00 00 (hex).
    const auto le32 = [&](unsigned v) {
        for (int i = 0; i < 4; ++i)
            bmp.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    const auto le16 = [&](unsigned v) {
        bmp.push_back(static_cast<char>(v & 0xFF));
        bmp.push_back(static_cast<char>(v >> 8));
    };
    // The sizes have to agree with the bytes appended: 54 bytes of headers (14 + 40) and 16 of
    // pixels make 70. A change to the picture's size means changing this, the image size and the
    // rows together.
    le32(70);  // file size
    le32(0);
    le32(54);  // pixel data offset
    le32(40);  // header size
    le32(2);   // width
    // A positive height means the rows are stored from the bottom up, which is why the red and
    // green row is appended first.
    le32(2);   // height
    le16(1);   // planes
    le16(24);  // bits per pixel
    le32(0);   // no compression
    // A row of 2 pixels takes 6 bytes and is padded to a multiple of four, so 8 bytes a row and 16
    // for both.
    le32(16);  // image size
    le32(2835);
    le32(2835);
    le32(0);
    le32(0);
    // Pixels are stored as blue, green, red, so 00 00 FF is red. The length of 8 must be given:
    // built from the literal alone, the string would end at its first zero byte, here the very
    // first one.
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
    const CheckRun run = check(dir.path(), "--verbose car.b3d post.csv");
    EXPECT_EQ(run.out, "car.b3d: 1 mesh, 1 face, 0 errors, 0 warnings\n"
                       "post.csv: 2 meshes, 16 faces, 0 errors, 0 warnings\n"
                       "2 files checked, 0 files with errors, 0 errors, 0 warnings\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exitCode, 0);
    // Without --verbose a clean check is its last line alone.
    const CheckRun quiet = check(dir.path(), "car.b3d post.csv");
    EXPECT_EQ(quiet.out, "2 files checked, 0 files with errors, 0 errors, 0 warnings\n");
    EXPECT_EQ(quiet.exitCode, 0);
}

// Names as the system writes them: files found in a folder are reported so.
std::string native(std::string text)
{
    if (test::onWindows())
        std::replace(text.begin(), text.end(), '/', '\\');
    return text;
}

TEST(ViewerCheck, AFolderIsWalkedForObjectFilesAndARouteFileIsListedAsNotRead)
{
    ScratchDir dir;
    writeFiles(dir, {
        {"route/Objects/Post.CSV", "CreateMeshBuilder\nCube,0.1,2,0.1\nSetBillboard,true\n"},
        {"route/Objects/Signals/wall.B3D", "[MeshBuilder]\nVertex 0,0,0\nVertex 1,0,0\nVertex 0,1,0\nFace 0,1,2\nScale 2\n"},
        {"route/main.csv", "With Route\n.Gauge 1435\nWith Track\n.Rail 0;1\n"},
        {"route/readme.txt", "not looked at"},
    });

    const CheckRun run = check(dir.path(), "--verbose route");
    EXPECT_EQ(run.out, native("route/Objects/Post.CSV:3: warning: The command SetBillboard is not supported\n"
                              "route/Objects/Post.CSV: 1 mesh, 6 faces, 0 errors, 1 warning\n"
                              "route/Objects/Signals/wall.B3D:6: error: Y is required to be different to zero in Scale\n"
                              "route/Objects/Signals/wall.B3D:6: error: Z is required to be different to zero in Scale\n"
                              "route/Objects/Signals/wall.B3D: 1 mesh, 1 face, 2 errors, 0 warnings\n"
                              "route/main.csv: not read: not an object file (no MeshBuilder in its first 100 lines)\n"
                              "2 files checked, 1 file with errors, 2 errors, 1 warning, 1 file not read (1 not an "
                              "object file)\n"));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exitCode, 1);

    // Warnings alone pass; a route file named on its own is not read, which is an error.
    const CheckRun warnings = check(dir.path(), "route/Objects/Post.CSV");
    EXPECT_EQ(warnings.out, "route/Objects/Post.CSV:3: warning: The command SetBillboard is not supported\n"
                            "1 file checked, 0 files with errors, 0 errors, 1 warning\n");
    EXPECT_EQ(warnings.exitCode, 0);
    const CheckRun named = check(dir.path(), "route/main.csv");
    EXPECT_EQ(named.out, "route/main.csv: error: not read: not an object file (no MeshBuilder in its first 100 lines)\n"
                         "0 files checked, 0 files with errors, 1 error, 0 warnings, 1 file not read (1 not an object "
                         "file)\n");
    EXPECT_EQ(named.exitCode, 1);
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
    test::writeBytes(dir.file("fine.b3d"), kCube);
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
                   "missing.b3d: error: File not found\n"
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
        const CheckRun checked = check(dir.path(), "--verbose " + names);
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
            feeder.emplace(pipe, kCube, 900ms);
        const auto start = std::chrono::steady_clock::now();
        const CheckRun run = check(dir.path(), "pipe.b3d");
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(run.out, "pipe.b3d: error: File took too long to read\n"
                           "1 file checked, 1 file with errors, 1 error, 0 warnings\n");
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_LT(took, kFileDeadline + 2s);
    }
}

// Every file named or found is read or listed with the reason it was not; the last line counts
// each kind; one named and not read is an error.
TEST(ViewerCheck, NoFileIsPassedOverInSilence)
{
    ScratchDir dir;
    writeFiles(dir, {
        {"train/car.b3d", kCube},
        {"train/Bogies/front.animated", "[Object]\nStates = bogie.b3d\n"},
        {"train/Bogies/rear.ANIMATED", "[Object]\nStates = bogie.b3d\n"},
        {"train/route.csv", "With Route\n"},
        {"train/notes.txt", "not an object kind: not looked at"},
    });
    const CheckRun found = check(dir.path(), "train");
    EXPECT_EQ(found.out, native("train/Bogies/front.animated:2: error: The state object bogie.b3d is not found\n"
                                "train/Bogies/rear.ANIMATED:2: error: The state object bogie.b3d is not found\n"
                                "train/route.csv: not read: not an object file (no MeshBuilder in its first 100 lines)\n"
                                "3 files checked, 2 files with errors, 2 errors, 0 warnings, 1 file not read (1 not an "
                                "object file)\n"));
    EXPECT_EQ(found.exitCode, 1);

    const CheckRun named = check(dir.path(), "train/car.b3d train/Bogies/front.animated train/notes.txt");
    EXPECT_EQ(named.out, "train/Bogies/front.animated:2: error: The state object bogie.b3d is not found\n"
                         "train/notes.txt: error: not read: not an object file (Morvel reads " +
                             objectFormatNames(" and ") + " objects)\n"
                         "2 files checked, 1 file with errors, 2 errors, 0 warnings, 1 file not read (1 not an "
                         "object file)\n");
    EXPECT_EQ(named.exitCode, 1);
}

// An animated object is read with the files it names, each reported once under its own name; a
// folder that holds a train.dat is a train, with a line of its own beside its files.
TEST(ViewerCheck, AnimatedObjectsAndTrainsAreReadWithWhatTheyName)
{
    ScratchDir dir;
    writeFiles(dir, {
        {"shared/wheel.b3d", "[MeshBuilder]\nCube 0.4\nFoo\n"},  // 6 faces, a warning
        {"train/Objects/car.animated", "[Include]\n..\\..\\shared\\wheel.b3d\n"
                                       "[Object]\nStates = ../../shared/wheel.b3d, ../../shared/wheel.b3d\n"
                                       "StateFunction = mod[value, 1, 2]\n"},
        {"train/train.dat", "OPENBVE\n#CAR\n40\n2\n30\n0\n20\n1\n"},
        {"train/extensions.cfg", "[Car0]\nObject = Objects\\car.animated\n[Car1]\nObject = Objects\\car.animated\n"
                                 "[Car2]\nObject = none.b3d\n"},
    });
    const CheckRun run = check(dir.path(), "--verbose train");
    const auto has = [&](const std::string& line) {
        EXPECT_NE(run.out.find(native(line) + "\n"), std::string::npos) << line << "\n" << run.out;
    };
    has("train/extensions.cfg:5: error: [Car2] does not reference an existing car (the train has 2)");
    has("train: 2 cars, 36 faces, 1 error, 0 warnings");
    has("train/Objects/car.animated:5: warning: The function in StateFunction is invalid and the simulator leaves "
        "it out: Mod takes 2 arguments, not 3 in mod[value, 1, 2]");
    has("train/Objects/car.animated: 3 states, 18 faces, 0 errors, 1 warning");
    has("shared/wheel.b3d:3: warning: The command Foo is not supported");
    has("shared/wheel.b3d: 1 mesh, 6 faces, 0 errors, 1 warning");
    // wheel.b3d, named three times by the animated object used twice, is reported once.
    EXPECT_EQ(run.out.find(native("shared/wheel.b3d: 1 mesh")), run.out.rfind(native("shared/wheel.b3d: 1 mesh")))
        << run.out;
    EXPECT_EQ(run.exitCode, 1);
}

// The folder walk, the help texts and the registry agree: a file of every format's extension is
// looked at, in any letter case, and the help names every format.
TEST(ViewerCheck, TheFolderWalkAndTheHelpTextFollowTheListOfFormats)
{
    ScratchDir dir;
    std::string expected;
    for (const ObjectFormat* format : objectFormats()) {
        for (const std::string_view extension : format->extensions()) {
            std::string upper(extension);
            for (char& c : upper)
                c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
            for (const std::string& name : {"a." + std::string(extension), "b." + upper}) {
                test::writeBytes(dir.file(name), "");
                expected += name + '\n';
            }
        }
    }
    test::writeBytes(dir.file("c.txt"), "");
    const CheckRun run = check(dir.path(), "--verbose .");
    // Each file is named on its own lines (its problems, then its summary or why it was not read).
    std::set<std::string> named;
    for (std::size_t start = 0, end; (end = run.out.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = run.out.substr(start, end - start);
        if (line.starts_with(native("./")))
            named.insert(line.substr(2, line.find(':') - 2));
    }
    std::string listed;
    for (const std::string& name : named)
        listed += name + '\n';
    EXPECT_EQ(listed.size(), expected.size()) << run.out;
    for (std::size_t start = 0, end; (end = expected.find('\n', start)) != std::string::npos; start = end + 1)
        EXPECT_NE(listed.find(expected.substr(start, end - start) + '\n'), std::string::npos) << run.out;
    EXPECT_EQ(listed.find("c.txt"), std::string::npos);

    std::string help;
    std::string err;
    ASSERT_EQ(test::runProgram(dir.path(), MORVEL_VIEW, "--check --bogus", help, err), 2);
    EXPECT_NE(err.find("Checks each " + objectFormatNames() + " object file"), std::string::npos) << err;
}

// What the folder walk meets on the way is accounted for: a link to nothing and a folder that
// cannot be read are errors; a name that is not UTF-8 is read byte for byte, with an error.
TEST(ViewerCheck, EveryEntryOfAFolderIsAccountedFor)
{
    if (!test::kHasFifos)
        GTEST_SKIP() << "links and names that are not UTF-8 are not made this way on " << test::kSystemName;
    ScratchDir dir;
    std::filesystem::create_directories(dir.file("route/Sub"));
    test::writeBytes(dir.file("route/fine.b3d"), kCube);
    test::writeBytes(dir.file("route/\xFFrail.b3d"), kCube);
    std::filesystem::create_symlink("gone.b3d", dir.file("route/link.b3d"));
    std::filesystem::create_symlink("../fine.b3d", dir.file("route/Sub/alias.b3d"));
    const CheckRun run = check(dir.path(), "--verbose route");
    EXPECT_EQ(run.out, "route/Sub/alias.b3d: 1 mesh, 6 faces, 0 errors, 0 warnings\n"
                       "route/fine.b3d: 1 mesh, 6 faces, 0 errors, 0 warnings\n"
                       "route/link.b3d: error: This link leads to nothing\n"
                       "route/\xFFrail.b3d: error: The file name is not UTF-8\n"
                       "route/\xFFrail.b3d: 1 mesh, 6 faces, 1 error, 0 warnings\n"
                       "3 files checked, 1 file with errors, 2 errors, 0 warnings\n");
    EXPECT_EQ(run.exitCode, 1);
    // Named, the same bytes open the same file.
    const CheckRun named = check(dir.path(), "--verbose \"$(printf 'route/\\377rail.b3d')\"");
    EXPECT_EQ(named.out, "route/\xFFrail.b3d: error: The file name is not UTF-8\n"
                         "route/\xFFrail.b3d: 1 mesh, 6 faces, 1 error, 0 warnings\n"
                         "1 file checked, 1 file with errors, 1 error, 0 warnings\n");

    // Root may read any folder: as root, the check runs as a user of its own.
    const bool root = test::runningAsRoot();
    if (root && !std::filesystem::exists("/usr/bin/setpriv"))
        GTEST_SKIP() << "root may read any folder, and there is no setpriv to run the check as another user";
    for (const char* path : {"", "route", "route/fine.b3d", "route/\xFFrail.b3d"})
        std::filesystem::permissions(path[0] ? dir.file(path) : dir.path(), std::filesystem::perms::all);
    std::filesystem::permissions(dir.file("route/Sub"), std::filesystem::perms::none);
    CheckRun closed;
    closed.exitCode = test::runProgram(dir.path(), root ? "/usr/bin/setpriv" : MORVEL_VIEW,
                                       std::string(root ? "--reuid=54321 --regid=54321 --clear-groups '" MORVEL_VIEW "' " : "") +
                                           "--check route/Sub route",
                                       closed.out, closed.err);
    std::filesystem::permissions(dir.file("route/Sub"), std::filesystem::perms::owner_all);
    EXPECT_EQ(closed.out, "route/Sub: error: This folder cannot be read (Permission denied)\n"
                          "route/Sub: error: This folder cannot be read (Permission denied)\n"
                          "route/link.b3d: error: This link leads to nothing\n"
                          "route/\xFFrail.b3d: error: The file name is not UTF-8\n"
                          "2 files checked, 1 file with errors, 4 errors, 0 warnings\n");
    EXPECT_EQ(closed.exitCode, 1);
}

// Where no thread can be started for it (a limit of one process for its user), the check does
// all its work on the calling thread and gives the ordinary report, instead of ending on an abort.
TEST(ViewerCheck, WithoutThreadsTheCheckRunsOnItsOwnThread)
{
    MORVEL_SKIP_UNDER_ADDRESS_SANITIZER();
    // The limit counts every process of the user: only a user of its own, which needs root's
    // rights to become, runs nothing else.
    if (!test::kHasFifos || !test::runningAsRoot() || !std::filesystem::exists("/usr/bin/setpriv") ||
        !std::filesystem::exists("/usr/bin/prlimit"))
        GTEST_SKIP() << "needs root's rights, setpriv and prlimit to run the check as a user of its own";
    ScratchDir dir;
    std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
    std::string expected;
    for (int i = 0; i < 8; ++i) {
        const std::string name = "o" + std::to_string(i) + ".b3d";
        test::writeBytes(dir.file(name), "[MeshBuilder]\nCube 1\nScale 0,1,1\n");
        std::filesystem::permissions(dir.file(name), std::filesystem::perms::all);
        expected += "./" + name + ":3: error: X is required to be different to zero in Scale\n";
    }
    expected += "8 files checked, 8 files with errors, 8 errors, 0 warnings\n";
    std::string out;
    std::string err;
    const int code = test::runProgram(
        dir.path(), "/usr/bin/prlimit",
        "--nproc=1:1 /usr/bin/setpriv --reuid=54321 --regid=54321 --clear-groups '" MORVEL_VIEW "' --check .", out, err);
    EXPECT_EQ(out, expected) << err;
    EXPECT_EQ(err, "");
    EXPECT_EQ(code, 1);
}

// A report that cannot be written is a failed check, whatever the files hold.
TEST(ViewerCheck, AReportThatCannotBeWrittenExitsWithOne)
{
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full on " << test::kSystemName;
    ScratchDir dir;
    test::writeBytes(dir.file("fine.b3d"), kCube);
    const CheckRun run = check(dir.path(), "fine.b3d >/dev/full");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("the report could not be written"), std::string::npos) << run.err;
    EXPECT_EQ(check(dir.path(), "fine.b3d >/dev/null").exitCode, 0);
}

// A report that runs into the file-size limit (ulimit -f) is a failure to report, not a kill.
TEST(ViewerCheck, AReportBeyondTheFileSizeLimitExitsWithOne)
{
    if (test::onWindows() || !std::filesystem::exists("/bin/sh"))
        GTEST_SKIP() << "no file-size limit (ulimit -f) on " << test::kSystemName;
    ScratchDir dir;
    for (int i = 0; i < 100; ++i)
        test::writeBytes(dir.file("warned" + std::to_string(i) + ".b3d"), "[MeshBuilder]\nCube 1\nFoo\n");
    CheckRun run;
    run.exitCode = test::runProgram(dir.path(), "/bin/sh",
                                    "-c 'ulimit -f 1; exec \"$0\" --check . >report' '" + std::string(MORVEL_VIEW) + "'",
                                    run.out, run.err);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find("the report could not be written (File too large)"), std::string::npos) << run.err;
}

TEST(ViewerCheck, WrongUseExitsWithTwo)
{
    ScratchDir dir;
    for (const std::string arguments : {"", "--bogus car.b3d"}) {
        SCOPED_TRACE(arguments);
        const CheckRun run = check(dir.path(), arguments);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("usage: morvel-view --check [--verbose] PATH..."), std::string::npos) << run.err;
        EXPECT_EQ(run.exitCode, 2);
    }
    // "--" ends the options: a file may start with a dash.
    test::writeBytes(dir.file("-odd.b3d"), kCube);
    const CheckRun dashed = check(dir.path(), "--verbose -- -odd.b3d");
    EXPECT_EQ(dashed.out, "-odd.b3d: 1 mesh, 6 faces, 0 errors, 0 warnings\n"
                          "1 file checked, 0 files with errors, 0 errors, 0 warnings\n");
    EXPECT_EQ(dashed.exitCode, 0);
}

// Help, version and a wrong use of the viewer itself (not of --check) are answered without a
// display: the window's application object, which would connect to one, is never made.
TEST(ViewerCommandLine, HelpVersionAndWrongUseNeedNoDisplay)
{
    ScratchDir dir;
    const struct {
        const char* arguments;
        int exitCode;
        const char* out;  // part of what is printed on the standard output
        const char* err;  // part of what is printed on the error output
    } cases[] = {
        {"--help", 0, "--check", ""},
        {"-h", 0, "[FILE...]", ""},
        {"--version", 0, "Morvel Viewer ", ""},
        {"-platform offscreen --version", 0, "Morvel Viewer ", ""},  // the toolkit's option is set aside
        {"--bogus", 2, "", "Unknown option 'bogus'"},
        {"--bogus car.b3d", 2, "", "Unknown option 'bogus'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const CheckRun run = check(dir.path(), c.arguments, "");
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_NE(run.out.find(c.out), std::string::npos) << run.out;
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("display"), std::string::npos) << run.err;
        if (*c.out == '\0')
            EXPECT_EQ(run.out, "");
    }
}

}  // namespace
}  // namespace morvel
