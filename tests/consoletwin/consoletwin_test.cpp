// The console twins (morvel.com, morvel-view.com) run through cmd as a user types them: what the
// window program beside each prints reaches cmd's output, and its exit code is cmd's.
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <string>

namespace morvel {
namespace {

using test::ScratchDir;

struct TwinRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs the program with the scratch folder as its current folder, so the relative names in the
// arguments mean the files a test wrote there. The two output streams are kept apart, because the
// tests check which one a message reaches.
TwinRun twin(const ScratchDir& dir, const char* program, const std::string& arguments)
{
    TwinRun run;
    run.exitCode = test::runProgram(dir.path(), program, arguments, run.out, run.err);
    return run;
}

TEST(ConsoleTwin, MorvelPrintsWhatTheWindowProgramPrintsAndReturnsItsExitCode)
{
    ScratchDir dir;
    test::writeBytes(dir.file("car.mrv"), test::readBytes(MORVEL_EXAMPLE_PROJECT));

    const TwinRun generated = twin(dir, MORVEL_COM, "--generate car.mrv");
    EXPECT_EQ(generated.exitCode, 0) << generated.err;
    // The command line names no output file; car.b3d must appear in the scratch folder and match
    // the golden file byte for byte.
    EXPECT_EQ(test::readBytes(dir.file("car.b3d")), test::readBytes(MORVEL_GOLDEN_DIR "/worked_example.b3d"));

    const TwinRun missing = twin(dir, MORVEL_COM, "--generate missing.mrv");
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err, "File not found.\n");

    const TwinRun version = twin(dir, MORVEL_COM, "--version");
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "Morvel " MORVEL_VERSION "\n");
}

TEST(ConsoleTwin, MorvelViewChecksAndReturnsOneForAnError)
{
    ScratchDir dir;
    test::writeBytes(dir.file("good.b3d"), "[MeshBuilder]\r\nVertex 0,0,0\r\nVertex 1,0,0\r\nVertex 1,1,0\r\nFace 0,1,2\r\n");
    // The face uses vertices 0 to 2 but the mesh has none. It stands on the file's second line,
    // hence the 2 in the expected "broken.b3d:2: error: ".
    test::writeBytes(dir.file("broken.b3d"), "[MeshBuilder]\r\nFace 0,1,2\r\n");

    const TwinRun good = twin(dir, MORVEL_VIEW_COM, "--check --verbose good.b3d");
    EXPECT_EQ(good.exitCode, 0) << good.out;
    EXPECT_EQ(good.out, "good.b3d: 1 mesh, 1 face, 0 errors, 0 warnings\n"
                        "1 file checked, 0 files with errors, 0 errors, 0 warnings\n");

    const TwinRun broken = twin(dir, MORVEL_VIEW_COM, "--check broken.b3d");
    EXPECT_EQ(broken.exitCode, 1);
    EXPECT_NE(broken.out.find("broken.b3d:2: error: "), std::string::npos) << broken.out;

    const TwinRun wrong = twin(dir, MORVEL_VIEW_COM, "--check --colour good.b3d");
    // A wrong option returns 2, so a caller can tell it from the 1 that a file with errors gives,
    // even though good.b3d itself has no errors.
    EXPECT_EQ(wrong.exitCode, 2);
    EXPECT_NE(wrong.err.find("unknown option --colour"), std::string::npos) << wrong.err;
}

}  // namespace
}  // namespace morvel
