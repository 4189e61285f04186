#include "core/projectfile.h"

#include "core/bodygenerator.h"

#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <sys/stat.h>

namespace morvel {
namespace {

using test::crlfLines;
using test::errorOf;
using test::readBytes;
using test::ScratchDir;
using test::writeBytes;

// The main window's texts right after start-up: "0" everywhere but the empty file name.
Project startUp()
{
    Project p;
    p.fields.fill("0");
    p.fields[3] = "";
    return p;
}

// A project whose every value differs from its neighbours', so a shifted line shows.
Project distinct()
{
    Project p;
    for (std::size_t n = 0; n < p.fields.size(); ++n)
        p.fields[n] = "field " + std::to_string(n + 1);
    for (std::size_t s = 0; s < SideCount; ++s) {
        tkep& t = p.sides[s];
        const int base = 100 * static_cast<int>(s + 1);
        t = {"side" + std::to_string(s) + ".bmp", base + 1, base + 2, base + 3, base + 4, base + 5,
             base + 6,  base + 7,                 base + 8, base + 9, base + 10};
    }
    return p;
}

std::string projectText(const Project& p)
{
    StringOutput out;
    writeProject(out, p);
    return out.text();
}

Project readText(const std::string& text)
{
    TextInput in(text);
    return readProject(in);
}

std::string joinLines(const std::vector<std::string>& lines, const char* end = "\r\n")
{
    std::string text;
    for (const auto& line : lines)
        text += line + end;
    return text;
}

TEST(ProjectFile, StartUpStateLineByLine)
{
    const std::string text = projectText(startUp());
    ASSERT_FALSE(text.starts_with("\xEF\xBB\xBF"));
    const auto lines = crlfLines(text);
    ASSERT_EQ(lines.size(), 112u);
    for (std::size_t n = 1; n <= 13; ++n)
        EXPECT_EQ(lines[n - 1], n == 4 ? "" : "0") << "line " << n;
    for (std::size_t s = 0; s < SideCount; ++s) {
        EXPECT_EQ(lines[13 + 11 * s], "") << "name of side " << s;
        for (std::size_t k = 1; k <= 10; ++k)
            EXPECT_EQ(lines[13 + 11 * s + k], "0") << "side " << s << " value " << k;
    }
}

TEST(ProjectFile, EveryValueOnItsLine)
{
    const auto lines = crlfLines(projectText(distinct()));
    ASSERT_EQ(lines.size(), 112u);
    for (std::size_t n = 1; n <= 13; ++n)
        EXPECT_EQ(lines[n - 1], "field " + std::to_string(n));
    for (std::size_t s = 0; s < SideCount; ++s) {
        const std::size_t first = 14 + 11 * s;  // line number of the picture name
        EXPECT_EQ(lines[first - 1], "side" + std::to_string(s) + ".bmp");
        // PictureWidth, PictureHeight, X1, Y1, X2, Y2, X3, Y3, X4, Y4
        for (std::size_t k = 1; k <= 10; ++k)
            EXPECT_EQ(lines[first - 1 + k], std::to_string(100 * (s + 1) + k)) << "line " << first + k;
    }
}

TEST(ProjectFile, AwkwardValuesSurviveARoundTrip)
{
    Project p = distinct();
    p.fields[0] = "";
    p.fields[1] = "  1,8";
    p.fields[2] = "4,2  ";
    p.fields[3] = "C:\\Járművek\\" + std::string(300, 'a') + ".b3d";
    p.fields[4] = "Szélesség: árvíztűrő tükörfúrógép ŐŰ";
    p.fields[5] = "\t tab \t";
    p.fields[6] = "12 mm";
    p.sides[0] = {"", -1, -2, INT32_MIN, INT32_MAX, 0, -0, -640, -480, 7, -7};
    p.sides[4].PictureName = " kép szélvédő.bmp ";
    p.sides[8].PictureName = std::string(1000, 'z');

    EXPECT_EQ(readText(projectText(p)), p);

    ScratchDir dir;
    SaveProject(dir.file("awkward.mrv"), p);
    EXPECT_EQ(LoadProject(dir.file("awkward.mrv")), p);
    EXPECT_EQ(readBytes(dir.file("awkward.mrv")), projectText(p));
}

TEST(ProjectFile, LfLineEndsLoadLikeCrLf)
{
    const auto lines = crlfLines(projectText(distinct()));
    EXPECT_EQ(readText(joinLines(lines, "\n")), distinct());
    // Also when the last line has no end at all.
    std::string text = joinLines(lines, "\n");
    text.pop_back();
    EXPECT_EQ(readText(text), distinct());
}

TEST(ProjectFile, AShortFileEmptiesAndZeroesWhatIsMissing)
{
    auto lines = crlfLines(projectText(distinct()));
    lines.resize(13);
    Project expected = distinct();
    expected.sides = {};
    EXPECT_EQ(readText(joinLines(lines)), expected);

    // Ending inside side 1: its name and first three numbers are there.
    lines = crlfLines(projectText(distinct()));
    lines.resize(28);
    expected = distinct();
    expected.sides[1] = {"side1.bmp", 201, 202, 203};
    for (std::size_t s = 2; s < SideCount; ++s)
        expected.sides[s] = {};
    EXPECT_EQ(readText(joinLines(lines)), expected);

    EXPECT_EQ(readText(""), Project{});
}

TEST(ProjectFile, EmptyLineBeforeANumberIsPassedOver)
{
    // An empty line in front of side 0's PictureWidth: every later value comes from one line
    // further down, and the last one from line 113.
    auto lines = crlfLines(projectText(distinct()));
    lines.insert(lines.begin() + 14, "");
    EXPECT_EQ(readText(joinLines(lines)), distinct());

    // In front of a picture name the empty line is the name, and the name line then fails as a number.
    lines = crlfLines(projectText(distinct()));
    lines.insert(lines.begin() + 24, "");
    EXPECT_EQ(errorOf([&] { readText(joinLines(lines)); }), "Invalid numeric input");

    // Two values on shifted lines; the displaced last value is simply not read.
    lines = crlfLines(projectText(distinct()));
    lines.insert(lines.begin() + 15, "");
    lines.insert(lines.begin() + 15, " \t ");
    lines.resize(112);
    Project expected = distinct();
    EXPECT_EQ(readText(joinLines(lines)).sides[0], expected.sides[0]);
}

TEST(ProjectFile, LinesAfterTheLastAreNeverRead)
{
    const std::string text = projectText(distinct()) + "not a number\r\n\x01\x02garbage";
    EXPECT_EQ(readText(text), distinct());
}

TEST(ProjectFile, NumberLines)
{
    const struct {
        const char* line;
        std::int32_t value;
    } accepted[] = {
        {"12 mm", 12}, {" -7", -7}, {"+7", 7}, {"-2147483648", INT32_MIN}, {"2147483647", INT32_MAX}, {"0", 0},
    };
    const std::string head = joinLines(std::vector<std::string>(13, "t")) + "name\r\n";
    for (const auto& c : accepted) {
        SCOPED_TRACE(c.line);
        const Project p = readText(head + c.line + "\r\n5\r\n");
        EXPECT_EQ(p.sides[0].PictureWidth, c.value);
        EXPECT_EQ(p.sides[0].PictureHeight, 5);
    }
    for (const char* line : {"1.5", "12mm", "2147483648", "-2147483649", "abc", "$FF", "-"}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(errorOf([&] { readText(head + line + "\r\n"); }), "Invalid numeric input");
    }
}

TEST(SaveProject, ReplacesAnExistingFileAndKeepsNothingElse)
{
    ScratchDir dir;
    const std::string target = dir.file("car.mrv");
    writeBytes(target, std::string(50000, 'x'));
    ::chmod(target.c_str(), 0640);
    SaveProject(target, startUp());
    EXPECT_EQ(readBytes(target), projectText(startUp()));
    EXPECT_EQ(test::modeOf(target), 0640u);
    EXPECT_EQ(dir.names(), std::set<std::string>{"car.mrv"});
}

TEST(SaveProject, EmptyNameWritesNothing)
{
    ScratchDir dir;
    test::CurrentFolder inside(dir.path());
    EXPECT_NO_THROW(SaveProject("", distinct()));
    EXPECT_TRUE(dir.names().empty());
}

TEST(SaveProject, RelativeNameIsTakenAgainstTheCurrentFolder)
{
    ScratchDir dir;
    test::CurrentFolder inside(dir.path());
    SaveProject("relative.mrv", distinct());
    EXPECT_EQ(LoadProject(dir.file("relative.mrv")), distinct());
    EXPECT_EQ(LoadProject("relative.mrv"), distinct());
}

// How a file that cannot be written fails is ReplaceFileOutput's (textfile_test); saving passes
// its error on and leaves the file as it was.
TEST(SaveProject, ARefusedFileIsPassedOnAndKept)
{
    ScratchDir dir;
    const std::string readOnly = dir.file("locked.mrv");
    writeBytes(readOnly, "former\r\n");
    ::chmod(readOnly.c_str(), 0444);

    EXPECT_EQ(errorOf([&] { SaveProject(readOnly, distinct()); }), "File access denied");
    EXPECT_EQ(readBytes(readOnly), "former\r\n");
    EXPECT_EQ(test::modeOf(readOnly), 0444u);
    EXPECT_EQ(dir.names(), std::set<std::string>{"locked.mrv"});
}

TEST(LoadProject, Failures)
{
    ScratchDir dir;
    EXPECT_EQ(errorOf([&] { LoadProject(dir.file("missing.mrv")); }), "File not found");
    EXPECT_EQ(errorOf([&] { LoadProject(dir.file("missing/car.mrv")); }), "Invalid filename");

    // A bad number on the very last line still fails the whole load.
    auto lines = crlfLines(projectText(distinct()));
    lines[111] = "12mm";
    writeBytes(dir.file("bad.mrv"), joinLines(lines));
    EXPECT_EQ(errorOf([&] { LoadProject(dir.file("bad.mrv")); }), "Invalid numeric input");
}

TEST(LoadProject, UnreadableFileIsAccessDenied)
{
    if (test::runningAsRoot())
        GTEST_SKIP() << "root may read any file";
    ScratchDir dir;
    SaveProject(dir.file("secret.mrv"), distinct());
    ::chmod(dir.file("secret.mrv").c_str(), 0200);
    EXPECT_EQ(errorOf([&] { LoadProject(dir.file("secret.mrv")); }), "File access denied");
}

// A project file from the program's earlier Windows build, in Windows-1250.
TEST(LoadProject, OldWindowsFilesKeepTheirAccents)
{
    ScratchDir dir;
    const std::string target = dir.file("car.b3d");
    const FieldTexts fields = test::exampleCarFields(target);
    auto lines = crlfLines(projectText(Project{fields, {}}));
    lines[5] = "Sz\xE9lv\xE9" "d\xF5 1";  // Edit6 holds no number here, only text to keep
    lines[13 + 11 * 4] = "k\xE9p.bmp";    // the windscreen's picture
    lines[13 + 11 * 4 + 1] = "640";
    lines[13 + 11 * 4 + 2] = "480";
    writeBytes(dir.file("old.mrv"), joinLines(lines));

    Project loaded = LoadProject(dir.file("old.mrv"));
    EXPECT_EQ(loaded.fields[5], "Szélvédő 1");
    EXPECT_EQ(loaded.sides[4].PictureName, "kép.bmp");
    EXPECT_EQ(loaded.fields[0], "1,8");  // the ASCII lines as they were

    // Saved again, it is UTF-8.
    SaveProject(dir.file("new.mrv"), loaded);
    const auto saved = crlfLines(readBytes(dir.file("new.mrv")));
    EXPECT_EQ(saved[5], "Sz\xC3\xA9lv\xC3\xA9" "d\xC5\x91 1");
    EXPECT_EQ(saved[13 + 11 * 4], "k\xC3\xA9p.bmp");

    // And the B3D file loads the picture by its UTF-8 name.
    loaded.fields[5] = "1,2";
    GenerateBody(loaded.fields, loaded.sides);
    const auto b3d = crlfLines(readBytes(target));
    EXPECT_NE(std::find(b3d.begin(), b3d.end(), "Load k\xC3\xA9p.bmp"), b3d.end());
}

TEST(LoadProject, Utf8LinesLoadByteForByteEachLineOnItsOwn)
{
    auto lines = crlfLines(projectText(distinct()));
    lines[0] = "Szélesség ő \xF0\x9F\x9A\x97";  // UTF-8, a four-byte character included
    lines[1] = "Magass\xE1g";                  // Windows-1250
    lines[13] = "\xC3\xA9";                    // UTF-8 "é", though Windows-1250 could read it as "Ă©"
    const Project p = readText(joinLines(lines));
    EXPECT_EQ(p.fields[0], lines[0]);
    EXPECT_EQ(p.fields[1], "Magasság");
    EXPECT_EQ(p.sides[0].PictureName, "é");
}

TEST(LoadProject, TheLargestProjectLoadsALargerFileIsRefused)
{
    ScratchDir dir;
    // Every text at the most an edit field takes, in four-byte characters: more than the program
    // can have written.
    std::string widest;
    for (std::size_t i = 0; i < kMaxFieldCharacters; ++i)
        widest += "\xF0\x9F\x9A\x97";
    Project big = distinct();
    for (std::string& text : big.fields)
        text = widest;
    for (tkep& t : big.sides)
        t.PictureName = widest;
    SaveProject(dir.file("big.mrv"), big);
    EXPECT_LE(std::filesystem::file_size(dir.file("big.mrv")), kMaxProjectFileBytes);
    EXPECT_EQ(LoadProject(dir.file("big.mrv")), big);

    writeBytes(dir.file("huge.mrv"), projectText(distinct()) + std::string(kMaxProjectFileBytes, '\n'));
    EXPECT_EQ(errorOf([&] { LoadProject(dir.file("huge.mrv")); }), "Project file is too large");
    writeBytes(dir.file("edge.mrv"), std::string(kMaxProjectFileBytes + 1, '\n'));
    EXPECT_EQ(errorOf([&] { LoadProject(dir.file("edge.mrv")); }), "Project file is too large");
    writeBytes(dir.file("edge.mrv"), std::string(kMaxProjectFileBytes, '\n'));
    EXPECT_EQ(LoadProject(dir.file("edge.mrv")), Project{});
}

TEST(LoadProject, SpecialFilesNeverLoadHalfway)
{
    ScratchDir dir;
    const std::string fifo = test::makeFifo(dir.file("fifo.mrv"));
    test::FailIfStuck guard(20);
    struct stat st {};
    if (::stat("/dev/zero", &st) == 0 && S_ISCHR(st.st_mode) && ::access("/dev/zero", R_OK) == 0) {
        EXPECT_EQ(errorOf([] { LoadProject("/dev/zero"); }), "Project file is too large");
    }
    // A pipe without a writer is a source that could not be read, never an empty project.
    EXPECT_EQ(errorOf([&] { LoadProject(fifo); }), "File took too long to read");
}

}  // namespace
}  // namespace morvel
