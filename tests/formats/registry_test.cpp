// The one list of formats: each file name finds its format by extension in any letter case, the
// dialog filter and the help text name every format, and a file no format reads is refused with
// one message saying why.
#include "formats/objectfiles.h"
#include "formats/registry.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <string>

namespace morvel {
namespace {

using test::ScratchDir;

std::string upper(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

TEST(FormatRegistry, EveryExtensionIsInTheFilterTheHelpTextAndTheFolderWalk)
{
    ASSERT_FALSE(objectFormats().empty());
    const std::string patterns = objectFilePatterns();
    const std::string names = objectFormatNames();
    for (const ObjectFormat* format : objectFormats()) {
        SCOPED_TRACE(std::string(format->name()));
        EXPECT_NE(names.find(format->name()), std::string::npos) << names;
        for (const std::string_view extension : format->extensions()) {
            EXPECT_NE(patterns.find("*." + std::string(extension)), std::string::npos) << patterns;
            for (const std::string& name : {"a." + std::string(extension), "x/y/A." + upper(extension)}) {
                EXPECT_EQ(formatOfFile(name), format) << name;
                EXPECT_TRUE(isObjectFileName(name)) << name;
                EXPECT_FALSE(unreadKindOf(name)) << name;
                EXPECT_EQ(whyNotRead(name), "");
            }
        }
    }
    EXPECT_EQ(std::string(formatOfFile("y.CsV")->name()), "CSV");
    EXPECT_EQ(std::string(formatOfFile("x/y.b3d")->name()), "B3D");
    for (const char* name : {"x.csv/y", "readme.txt", "b3d", ".b3d", "picture.png"}) {
        EXPECT_EQ(formatOfFile(name), nullptr) << name;
        EXPECT_FALSE(isObjectFileName(name)) << name;
        EXPECT_TRUE(whyNotRead(name).starts_with("not an object file (Morvel reads ")) << name;
    }
}

TEST(FormatRegistry, TheSimulatorsOtherObjectFilesAreNamedAsNotReadYet)
{
    for (const char* name : {"bogie.animated", "Train/BOGIE.Animated"}) {
        ASSERT_TRUE(unreadKindOf(name)) << name;
        EXPECT_TRUE(isObjectFileName(name)) << name;
        EXPECT_EQ(whyNotRead(name), "an animated object: not read yet");
    }
}

TEST(FormatRegistry, AFileNoFormatReadsIsRefusedWithOneMessage)
{
    ScratchDir dir;
    test::writeBytes(dir.file("bogie.animated"), "[Object]\nStates = bogie.b3d\n");
    test::writeBytes(dir.file("notes.txt"), "[MeshBuilder]\nCube 1\n");
    EXPECT_EQ(test::errorOf([&] { readObjectFile(dir.file("bogie.animated")); }),
              "This is an animated object: not read yet");
    EXPECT_EQ(test::errorOf([&] { readObjectFile(dir.file("notes.txt")); }),
              "This is not an object file (Morvel reads " + objectFormatNames(" and ") + " objects)");
    // A missing file of a format says what is wrong with it.
    EXPECT_EQ(test::errorOf([&] { readObjectFile(dir.file("none.b3d")); }), "File not found");
}

}  // namespace
}  // namespace morvel
