/*
 * Pins what the body writer puts out and how a run treats its target file. The body helper
 * collects the output of WriteBody in memory, and outline reduces such text to comments, meshes
 * and pictures, so that placement can be compared without the numbers. GenerateBody is tested on
 * real files in a ScratchDir. The order of steps matters throughout: the target is checked before
 * the measures are read, the measures are read before the first quad is written, and a failed run
 * must leave the folder as it was.
 */
#include "core/bodygenerator.h"

#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace morvel {
namespace {

using test::crlfLines;
using test::errorOf;
using test::exampleCarFields;
using test::readBytes;
using test::ScratchDir;
using test::writeBytes;

// Reads raw bytes, so a changed line end or blank also makes a comparison fail. The build has to
// define MORVEL_GOLDEN_DIR as a string.
std::string golden(const char* name) { return readBytes(std::string(MORVEL_GOLDEN_DIR) + "/" + name); }

// If WriteBody throws, the text collected so far is lost with the local output, so tests that look
// at partial output keep a StringOutput of their own.
std::string body(const FieldTexts& fields, const SideTable& table = {})
{
    StringOutput out;
    WriteBody(out, fields, table);
    return out.text();
}

// The file's blocks in order: comment lines as they are, "M" for a mesh block, "T" and the
// picture name for a texture block, joined with "|".
std::string outline(const std::string& text)
{
    std::string result;
    const auto lines = crlfLines(text);
    // Starts at 2 to pass over the head of the file, a generator comment and a blank line, because
    // that comment would otherwise be listed as a block.
    for (std::size_t i = 2; i < lines.size(); ++i) {
        std::string item;
        if (lines[i].starts_with(";"))
            item = lines[i];
        else if (lines[i] == "[Meshbuilder]")
            item = "M";
        else if (lines[i] == "[Texture]")
            item = "T" + lines.at(i + 2).substr(std::string("Load ").size());
        else
            continue;
        result += (result.empty() ? "" : "|") + item;
    }
    return result;
}

SideTable texturedOn(std::initializer_list<int> sides)
{
    SideTable table{};
    for (int s : sides) {
        // The side number serves as the picture name, so outline shows side 4 as T4. The size must
        // not be zero, or writing the coordinates would fail; corners left at zero are fine, as 0
        // / 640 is simply 0.
        table[static_cast<std::size_t>(s)].PictureName = std::to_string(s);
        table[static_cast<std::size_t>(s)].PictureWidth = 640;
        table[static_cast<std::size_t>(s)].PictureHeight = 480;
    }
    return table;
}

TEST(WriteBody, WorkedExampleByteForByte)
{
    EXPECT_EQ(body(exampleCarFields()), golden("worked_example.b3d"));
}

TEST(WriteBody, AllFieldsZeroGivesZeroVertices)
{
    FieldTexts fields;
    fields.texts.fill("0");
    const auto lines = crlfLines(body(fields));
    // Two head lines, nine comments and eleven quads of nine lines each: 2 + 9 + 99 = 110.
    ASSERT_EQ(lines.size(), 110u);
    int vertices = 0;
    for (const auto& line : lines) {
        if (line.starts_with("Vertex")) {
            // Minus half of a zero width must print without a sign.
            EXPECT_EQ(line, "Vertex 0.00, 0.00, 0.00");
            ++vertices;
        }
    }
    EXPECT_EQ(vertices, 44);
}

// A side that has a picture, and the outline expected when no other side has one.
struct PlacementCase {
    int side;
    const char* outline;
};

class TexturePlacement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(TexturePlacement, BlockFollowsTheQuadsOfItsSide)
{
    const PlacementCase& c = GetParam();
    const std::string text = body(exampleCarFields(), texturedOn({c.side}));
    EXPECT_EQ(outline(text), c.outline);
    const std::size_t blocks = c.side <= 1 ? 2 : 1;  // each side wall is written once per facing
    // A texture block has nine lines, so sides 0 and 1 give 110 + 18 = 128 lines and the others
    // 119.
    EXPECT_EQ(crlfLines(text).size(), 110 + 9 * blocks);
}

// The nine comments keep their order wherever the picture sits. Side numbers do not follow the
// file order: after side 4 come 8, 6, 5 and 7. Side 0 goes with the second quad of the first wall
// and the first quad of the second wall, and side 1 the other way round.
INSTANTIATE_TEST_SUITE_P(
    EachSide, TexturePlacement,
    ::testing::Values(
        PlacementCase{0, "; jobb oldal|M|M|T0|; bal oldal|M|T0|M|; motor eleje|M|; motor hazteto|M|; szelvedo|M|"
                         "; hatulja alja|M|; csomagtarto teteje|M|; hatso ablak|M|; teto|M"},
        PlacementCase{1, "; jobb oldal|M|T1|M|; bal oldal|M|M|T1|; motor eleje|M|; motor hazteto|M|; szelvedo|M|"
                         "; hatulja alja|M|; csomagtarto teteje|M|; hatso ablak|M|; teto|M"},
        PlacementCase{2, "; jobb oldal|M|M|; bal oldal|M|M|; motor eleje|M|T2|; motor hazteto|M|; szelvedo|M|"
                         "; hatulja alja|M|; csomagtarto teteje|M|; hatso ablak|M|; teto|M"},
        PlacementCase{3, "; jobb oldal|M|M|; bal oldal|M|M|; motor eleje|M|; motor hazteto|M|T3|; szelvedo|M|"
                         "; hatulja alja|M|; csomagtarto teteje|M|; hatso ablak|M|; teto|M"},
        PlacementCase{4, "; jobb oldal|M|M|; bal oldal|M|M|; motor eleje|M|; motor hazteto|M|; szelvedo|M|T4|"
                         "; hatulja alja|M|; csomagtarto teteje|M|; hatso ablak|M|; teto|M"},
        PlacementCase{5, "; jobb oldal|M|M|; bal oldal|M|M|; motor eleje|M|; motor hazteto|M|; szelvedo|M|"
                         "; hatulja alja|M|; csomagtarto teteje|M|; hatso ablak|M|T5|; teto|M"},
        PlacementCase{6, "; jobb oldal|M|M|; bal oldal|M|M|; motor eleje|M|; motor hazteto|M|; szelvedo|M|"
                         "; hatulja alja|M|; csomagtarto teteje|M|T6|; hatso ablak|M|; teto|M"},
        PlacementCase{7, "; jobb oldal|M|M|; bal oldal|M|M|; motor eleje|M|; motor hazteto|M|; szelvedo|M|"
                         "; hatulja alja|M|; csomagtarto teteje|M|; hatso ablak|M|; teto|M|T7"},
        PlacementCase{8, "; jobb oldal|M|M|; bal oldal|M|M|; motor eleje|M|; motor hazteto|M|; szelvedo|M|"
                         "; hatulja alja|M|T8|; csomagtarto teteje|M|; hatso ablak|M|; teto|M"}));

TEST(WriteBody, LineCounts)
{
    EXPECT_EQ(crlfLines(body(exampleCarFields())).size(), 110u);
    // Nine sides make eleven texture blocks, because sides 0 and 1 are written twice: 110 + 9 * 11
    // = 209.
    EXPECT_EQ(crlfLines(body(exampleCarFields(), texturedOn({0, 1, 2, 3, 4, 5, 6, 7, 8}))).size(), 209u);

    // Only the picture name decides: sizes and corners without a name write nothing.
    SideTable unnamed{};
    for (tkep& t : unnamed)
        t.PictureWidth = 640, t.PictureHeight = 480, t.X3 = 100;
    EXPECT_EQ(crlfLines(body(exampleCarFields(), unnamed)).size(), 110u);
}

TEST(WriteBody, TextureBlockTextInPlace)
{
    SideTable table{};
    table[4] = {"szelvedo.bmp", 640, 480, 10, 10, 220, 10, 220, 150, 10, 150};
    const auto lines = crlfLines(body(exampleCarFields(), table));
    // The list runs on to the next comment, to show that the texture block directly follows its
    // quad and ends with a single blank line.
    const std::vector<std::string> expected = {
        "; szelvedo",    "[Meshbuilder]",           "",
        "Vertex -0.90, 0.30, 1.20", "Vertex -0.90, 0.70, 2.00", "Vertex 0.90, 0.70, 2.00",
        "Vertex 0.90, 0.30, 1.20",  "",                         "Face 0,1,2,3",
        "",              "[Texture]",               "",
        "Load szelvedo.bmp",        "Coordinates 1,0.01,0.02",  "Coordinates 2,0.34,0.02",
        "Coordinates 3,0.34,0.31",  "Coordinates 0,0.01,0.31",  "Transparent 0,0,255",
        "",              "; hatulja alja",
    };
    const auto at = std::find(lines.begin(), lines.end(), "; szelvedo");
    ASSERT_NE(at, lines.end());
    // Checked before the range is copied, since moving an iterator past end() is undefined.
    ASSERT_GE(lines.end() - at, static_cast<std::ptrdiff_t>(expected.size()));
    EXPECT_EQ(std::vector<std::string>(at, at + static_cast<std::ptrdiff_t>(expected.size())), expected);
}

TEST(WriteBody, MeasuresAreNotCheckedForSense)
{
    FieldTexts fields = exampleCarFields();
    fields[Field::Edit1] = "-1,8";  // a negative width puts "; jobb oldal" at positive x
    fields[Field::Edit7] = "0,5";   // a windscreen that ends before it starts
    const auto lines = crlfLines(body(fields));
    // Half of -1,8 is -0.9, and negating it puts the first wall at 0.90.
    EXPECT_EQ(lines[5], "Vertex 0.90, -0.70, 4.20");
    EXPECT_EQ(lines[24], "Vertex -0.90, -0.70, 0.00");  // first vertex of "; bal oldal"
    const auto windscreen = std::find(lines.begin(), lines.end(), "; szelvedo") - lines.begin();
    // Offset 4 is the second vertex, after the comment, [Meshbuilder], a blank line and the first
    // vertex. Its z of 0.50 is smaller than the start at 1.20 and is written unchanged.
    EXPECT_EQ(lines[static_cast<std::size_t>(windscreen) + 4], "Vertex 0.90, 0.70, 0.50");
}

TEST(WriteBody, LargeAndTinyValuesAreWrittenInFull)
{
    FieldTexts fields = exampleCarFields();
    fields[Field::Edit3] = "12345678";  // length
    fields[Field::Edit13] = "0,69999";  // ground clearance a hair below half the height
    const auto lines = crlfLines(body(fields));
    // Seven significant digits are kept, so the last digit of 12345678 is rounded into 12345680.
    EXPECT_EQ(lines[5], "Vertex -0.90, -0.70, 12345680.00");
    const auto front = std::find(lines.begin(), lines.end(), "; motor eleje") - lines.begin();
    // 0.69999 - 0.7 is about -0.00001: two decimals leave nothing but zeros, yet the sign of a
    // value below zero stays.
    EXPECT_EQ(lines[static_cast<std::size_t>(front) + 3], "Vertex -0.90, -0.00, 0.00");
}

TEST(WriteBody, TheFirstRejectedMeasureInReadingOrderIsNamed)
{
    using enum Field;
    // Edit10 is read right after Edit5 and ahead of Edit6. Edit4 is absent because it names the
    // output file and is not a measure.
    const Field readingOrder[] = {Edit1, Edit2, Edit3, Edit5, Edit10, Edit6, Edit7, Edit8, Edit9, Edit11, Edit12, Edit13};
    for (std::size_t p = 0; p < std::size(readingOrder); ++p) {
        SCOPED_TRACE(fieldName(readingOrder[p]));
        FieldTexts fields = exampleCarFields();
        // Measures before position p stay valid and those from p on are bad, so the error names p
        // only if no later one is read first. At p = 0 all twelve are bad, at p = 11 just Edit13.
        for (std::size_t q = p; q < std::size(readingOrder); ++q)
            fields[readingOrder[q]] = "bad " + fieldName(readingOrder[q]);
        StringOutput out;
        EXPECT_EQ(errorOf([&] { WriteBody(out, fields, {}); }),
                  "'bad " + fieldName(readingOrder[p]) + "' is not a valid floating point value");
        // The head is already written when the measures are read, but no comment or quad has been
        // started.
        EXPECT_EQ(out.text(), "; Generated by MRV\r\n\r\n");
    }
}

// Measures take a decimal comma. The message quotes the text with its outer spaces, not a trimmed
// copy.
TEST(WriteBody, DecimalPointIsRejectedWithTheTextAsTyped)
{
    FieldTexts fields = exampleCarFields();
    fields[Field::Edit8] = "1.75";
    EXPECT_EQ(errorOf([&] { body(fields); }), "'1.75' is not a valid floating point value");
    fields[Field::Edit1] = " 1.8 ";  // Edit1 is read first
    EXPECT_EQ(errorOf([&] { body(fields); }), "' 1.8 ' is not a valid floating point value");
}

TEST(WriteBody, OverflowOfMeasuresAndDerivedValues)
{
    // The first case sets the same field twice, because one value alone exceeds the double range
    // of about 1.8E308. In the others both values fit but the derived one does not: 1E308 -
    // (-1E308) = 2E308, and 1.7E308 plus half of 1.7E308 is 2.55E308.
    const struct {
        Field field1;
        const char* text1;
        Field field2;
        const char* text2;
    } cases[] = {
        {Field::Edit1, "1E400", Field::Edit1, "1E400"},
        {Field::Edit3, "1E308", Field::Edit8, "-1E308"},       // L - R1
        {Field::Edit3, "-1E308", Field::Edit9, "1E308"},       // L - R2
        {Field::Edit2, "-1,7E308", Field::Edit13, "1,7E308"},  // ground clearance plus half the height
        {Field::Edit2, "-1,7E308", Field::Edit12, "1,7E308"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fieldName(c.field1) + " " + c.text1 + ", " + fieldName(c.field2) + " " + c.text2);
        FieldTexts fields = exampleCarFields();
        fields[c.field1] = c.text1;
        fields[c.field2] = c.text2;
        StringOutput out;
        EXPECT_EQ(errorOf([&] { WriteBody(out, fields, {}); }), "Floating point overflow");
        // The derived values are worked out before the first quad, so an overflow leaves just the
        // head.
        EXPECT_EQ(out.text(), "; Generated by MRV\r\n\r\n");
    }
}

// A new fixture object is built for each test, so no test sees another's files and the folder can
// be compared with an exact list of names.
class GenerateBodyTest : public ::testing::Test {
protected:
    ScratchDir dir;
};

TEST_F(GenerateBodyTest, WritesTheFileNamedInEdit4)
{
    GenerateBody(exampleCarFields(dir.file("car.b3d")), {});
    EXPECT_EQ(readBytes(dir.file("car.b3d")), golden("worked_example.b3d"));
    EXPECT_EQ(dir.names(), std::set<std::string>{"car.b3d"});
}

TEST_F(GenerateBodyTest, ReplacesAnExistingFileWhole)
{
    // Longer than the body, so writing over the old bytes without dropping the rest would leave a
    // tail of x.
    writeBytes(dir.file("car.b3d"), std::string(20000, 'x'));
    GenerateBody(exampleCarFields(dir.file("car.b3d")), {});
    EXPECT_EQ(readBytes(dir.file("car.b3d")), golden("worked_example.b3d"));
}

TEST_F(GenerateBodyTest, RelativeNameIsTakenAgainstTheCurrentFolder)
{
    test::CurrentFolder inside(dir.path());
    GenerateBody(exampleCarFields("relative.b3d"), {});
    EXPECT_EQ(readBytes(dir.file("relative.b3d")), golden("worked_example.b3d"));
}

TEST_F(GenerateBodyTest, EmptyEdit4CreatesNoFile)
{
    test::CurrentFolder inside(dir.path());
    FieldTexts fields = exampleCarFields("");
    // The measures are valid in this run, so the error stems from the empty name.
    EXPECT_EQ(errorOf([&] { GenerateBody(fields, {}); }), "I/O error 105");
    fields[Field::Edit1] = "bad";  // the target is checked before any measure
    EXPECT_EQ(errorOf([&] { GenerateBody(fields, {}); }), "I/O error 105");
    EXPECT_TRUE(dir.names().empty());
}

TEST_F(GenerateBodyTest, FailedRunLeavesAnExistingFileAsItWas)
{
    const std::string target = dir.file("car.b3d");
    const std::string former = "; former body\r\n";
    writeBytes(target, former);
    ::chmod(target.c_str(), 0640);

    // This run fails while the measures are read, before any quad is written.
    FieldTexts badMeasure = exampleCarFields(target);
    badMeasure[Field::Edit8] = "1.75";
    EXPECT_EQ(errorOf([&] { GenerateBody(badMeasure, {}); }), "'1.75' is not a valid floating point value");
    EXPECT_EQ(readBytes(target), former);

    SideTable zeroSize{};
    zeroSize[5].PictureName = "back.bmp";  // no size: fails in the middle of the file
    // Size and corners are zero, so the first quotient is 0 / 0. By then the quads of the earlier
    // sides have been written, and none of that may reach the target.
    EXPECT_EQ(errorOf([&] { GenerateBody(exampleCarFields(target), zeroSize); }), "Invalid floating point operation");
    EXPECT_EQ(readBytes(target), former);

    if (test::kHasFileModes) {
        // The permission bits must survive a failed run too; this is checked where the platform
        // has them.
        EXPECT_EQ(test::modeOf(target), 0640u);
    }
    EXPECT_EQ(dir.names(), std::set<std::string>{"car.b3d"});  // no temporary file left behind
}

TEST_F(GenerateBodyTest, FailedRunCreatesNoFile)
{
    FieldTexts fields = exampleCarFields(dir.file("new.b3d"));
    // Edit13 is the last measure read, so the eleven before it were accepted and there is still no
    // file.
    fields[Field::Edit13] = "12a";
    EXPECT_EQ(errorOf([&] { GenerateBody(fields, {}); }), "'12a' is not a valid floating point value");
    EXPECT_TRUE(dir.names().empty());
}

// How a target that cannot be written fails is ReplaceFileOutput's (textfile_test); the run
// passes its error on, before any measure is read.
TEST_F(GenerateBodyTest, ReadOnlyTargetIsReportedBeforeTheMeasures)
{
    const std::string target = dir.file("locked.b3d");
    writeBytes(target, "keep\r\n");
    ::chmod(target.c_str(), 0444);
    // The measures are valid in the first run and bad in the second; the same error both times
    // shows that the target is tested first.
    FieldTexts fields = exampleCarFields(target);
    EXPECT_EQ(errorOf([&] { GenerateBody(fields, {}); }), "File access denied");
    fields[Field::Edit1] = "bad";
    EXPECT_EQ(errorOf([&] { GenerateBody(fields, {}); }), "File access denied");
    EXPECT_EQ(readBytes(target), "keep\r\n");
    EXPECT_EQ(test::modeOf(target), 0444u);
    EXPECT_EQ(dir.names(), std::set<std::string>{"locked.b3d"});
}

}  // namespace
}  // namespace morvel
