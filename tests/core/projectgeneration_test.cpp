// Generation straight from a project file: the window's file and errors, with the output name
// taken from the project's folder or given by the caller.

#include "support/testsupport.h"

#include "core/projectfile.h"
#include "core/projectgeneration.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace morvel {
namespace {

using test::CurrentFolder;
using test::errorOf;
using test::readBytes;
using test::ScratchDir;
using test::writeBytes;

// The expected output is compared byte for byte, so line ends and number formatting count too.
std::string golden() { return readBytes(std::string(MORVEL_GOLDEN_DIR) + "/worked_example.b3d"); }

// Every test gets a fresh fixture, and with it its own scratch folder. Projects are saved in one
// subfolder while another serves as the current folder or as a target, so a file written against
// the wrong base shows up in the wrong place.
class GenerateFromProjectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directory(dir.file("projects"));
        std::filesystem::create_directory(dir.file("elsewhere"));
    }

    // The example car in projects/NAME, its output named outputName.
    std::string project(const std::string& name, const std::string& outputName, const std::string& width = "1,8")
    {
        Project p;
        p.fields = test::exampleCarFields(outputName);
        // Fields are saved as plain text, so a width such as abc is stored without complaint and
        // fails only when the body is generated.
        p.fields[Field::Edit1] = width;
        const std::string file = dir.file("projects/" + name);
        SaveProject(file, p);
        return file;
    }

    ScratchDir dir;
};

TEST_F(GenerateFromProjectTest, ARelativeOutputNameIsTakenFromTheProjectsFolder)
{
    // The current folder differs from the project's, so an output name resolved against the wrong
    // one would leave a file in elsewhere, which must stay empty.
    CurrentFolder cwd(dir.file("elsewhere"));
    GenerateFromProject(project("car", "car.b3d"), std::nullopt);
    EXPECT_EQ(readBytes(dir.file("projects/car.b3d")), golden());
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("elsewhere")));

    // The project named relative to the current folder.
    project("sub", "sub.b3d");
    // The project's folder must also be found from a relative path: ../projects/sub leads to
    // projects/sub.b3d.
    GenerateFromProject("../projects/sub", std::nullopt);
    EXPECT_EQ(readBytes(dir.file("projects/sub.b3d")), golden());
}

TEST_F(GenerateFromProjectTest, AnAbsoluteOutputNameIsUsedAsItIs)
{
    const std::string target = dir.file("elsewhere/absolute.b3d");
    GenerateFromProject(project("car", target), std::nullopt);
    EXPECT_EQ(readBytes(target), golden());
}

TEST_F(GenerateFromProjectTest, AGivenOutputReplacesTheProjectsOwnAndStaysRelativeToTheCurrentFolder)
{
    CurrentFolder cwd(dir.file("elsewhere"));
    GenerateFromProject(project("car", "car.b3d"), std::string("given.b3d"));
    EXPECT_EQ(readBytes(dir.file("elsewhere/given.b3d")), golden());
    EXPECT_FALSE(std::filesystem::exists(dir.file("projects/car.b3d")));
}

TEST_F(GenerateFromProjectTest, FailuresGiveTheWindowsMessagesAndLeaveAnEarlierFileAsItWas)
{
    const std::string target = dir.file("elsewhere/car.b3d");
    writeBytes(target, "earlier\r\n");
    // Thirteen field lines and a picture name come first, so 12mm stands where the first side's
    // picture width is read as a number.
    writeBytes(dir.file("projects/bad number"), "1,8\r\n1,4\r\n4,2\r\ncar.b3d\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n"
                                                "pic.bmp\r\n12mm\r\n");
    struct Case {
        const char* what;
        std::string projectFile;
        std::optional<std::string> output;
        const char* error;
    };
    // Building the table already writes the project files through project(), before the first case
    // runs. An output of nullopt means the project's own name is used; the bad measure case names
    // target there, which puts the earlier file at stake.
    const Case cases[] = {
        {"missing project", dir.file("projects/missing"), target, "File not found"},
        {"project in a missing folder", dir.file("nofolder/p"), target, "Invalid filename"},
        {"bad number line", dir.file("projects/bad number"), target, "Invalid numeric input"},
        {"bad measure", project("abc", target, "abc"), std::nullopt, "'abc' is not a valid floating point value"},
        {"output in a missing folder", project("car", "car.b3d"), dir.file("nofolder/car.b3d"), "Invalid filename"},
        {"empty output name", project("unnamed", ""), std::nullopt, "I/O error 105"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(errorOf([&] { GenerateFromProject(c.projectFile, c.output); }), c.error);
        // Checked after every case, so the trace names the one that touched the file.
        EXPECT_EQ(readBytes(target), "earlier\r\n");
    }
    // A given output that cannot be written must not make generation fall back to the project's
    // own name.
    EXPECT_FALSE(std::filesystem::exists(dir.file("projects/car.b3d")));
}

}  // namespace
}  // namespace morvel
