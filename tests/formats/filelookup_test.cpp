#include "formats/filelookup.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace morvel {
namespace {

using test::ScratchDir;

TEST(FileLookup, NamesResolveAsTheSimulatorResolvesThem)
{
    // <root>/objects holds the object; pictures beside it, below it and in a sibling folder.
    ScratchDir root;
    namespace fs = std::filesystem;
    for (const char* folder : {"objects/Textures/Sub", "Other", "objects/sbb"})
        fs::create_directories(root.file(folder));
    for (const char* file : {"objects/Mast_R.png", "objects/Textures/Sub/a.BMP", "Other/Sign.png",
                             "objects/sbb/Mast.png", "objects/A.png", "objects/a.png",
                             "objects/\xC3\x9C" "ber \xD0\x9A" "a.png" /* Über Кa.png */})
        test::writeBytes(root.file(file), "");
    fs::create_directories(root.file("objects/folder.png"));
    const std::string folder = root.file("objects");

    struct Case {
        std::string name;
        std::optional<std::string> found;  // below root
    };
    const std::vector<Case> cases = {
        {"Mast_R.png", "objects/Mast_R.png"},
        {"mast_r.png", "objects/Mast_R.png"},
        {"MAST_R.PNG", "objects/Mast_R.png"},
        {"textures\\sub\\A.bmp", "objects/Textures/Sub/a.BMP"},
        {"Textures/Sub/a.BMP", "objects/Textures/Sub/a.BMP"},
        {"textures//SUB\\\\a.bmp", "objects/Textures/Sub/a.BMP"},
        {"..\\other\\SIGN.PNG", "Other/Sign.png"},
        {"..\\objects\\..\\Other\\Sign.png", "Other/Sign.png"},
        {".\\SBB\\mast.png", "objects/sbb/Mast.png"},
        {"\\Mast_R.png", "objects/Mast_R.png"},  // a leading separator stays in the folder
        {"/Mast_R.png", "objects/Mast_R.png"},
        {"A.png", "objects/A.png"},  // the exact name first
        {"a.png", "objects/a.png"},
        {"a.PNG", "objects/A.png"},  // else the first in byte order
        {"\xC3\xBC" "BER \xD0\xBA" "A.PNG", "objects/\xC3\x9C" "ber \xD0\x9A" "a.png"},
        {"missing.png ?? mast_r.png", "objects/Mast_R.png"},
        {"Mast_R.png??missing.png", "objects/Mast_R.png"},
        {"missing.png", std::nullopt},
        {"Textures", std::nullopt},      // a folder
        {"folder.png", std::nullopt},    // a folder too
        {"..", std::nullopt},
        {"nowhere\\Mast_R.png", std::nullopt},
        {"C:\\objects\\Mast_R.png", std::nullopt},
        {"Mast|R.png", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<std::string> found = findNamedFile(folder, c.name);
        if (!c.found) {
            EXPECT_FALSE(found.has_value()) << *found;
            continue;
        }
        ASSERT_TRUE(found.has_value());
        EXPECT_TRUE(fs::equivalent(pathFromUtf8(*found), pathFromUtf8(root.file(*c.found))));
        // Where the file system ignores case, the name as given opens the file as well as its
        // own spelling does, and the same file is all that counts.
        if (!test::kNamesIgnoreCase)
            EXPECT_EQ(utf8FromPath(pathFromUtf8(*found).filename()), utf8FromPath(pathFromUtf8(*c.found).filename()));
    }
}

TEST(FileLookup, AnEmptyFolderIsTheCurrentFolder)
{
    ScratchDir dir;
    test::writeBytes(dir.file("Pic.bmp"), "");
    test::CurrentFolder current(dir.path());
    const auto found = findNamedFile("", "pic.BMP");
    ASSERT_TRUE(found.has_value());
    EXPECT_TRUE(std::filesystem::equivalent(*found, dir.file("Pic.bmp")));
}

TEST(FileLookup, LetterCaseOfLatinGreekAndCyrillic)
{
    EXPECT_TRUE(sameIgnoringCase("Mast_R.png", "mast_r.PNG"));
    EXPECT_TRUE(sameIgnoringCase("\xC3\x84\xC3\x96\xC3\x9C\xC3\x89", "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\xA9"));  // ÄÖÜÉ
    EXPECT_TRUE(sameIgnoringCase("\xC5\x81\xC3\xB3\xC5\xBA", "\xC5\x82\xC3\x93\xC5\xB9"));                  // Łóź
    EXPECT_TRUE(sameIgnoringCase("\xCE\xA3\xCE\x91", "\xCF\x83\xCE\xB1"));                                  // ΣΑ
    EXPECT_TRUE(sameIgnoringCase("\xD0\x81\xD0\x96", "\xD1\x91\xD0\xB6"));                                  // ЁЖ
    EXPECT_FALSE(sameIgnoringCase("a.png", "a.png2"));
    EXPECT_FALSE(sameIgnoringCase("\xC3\x9F", "ss"));  // ß is not SS here
    EXPECT_FALSE(sameIgnoringCase("a\xFF", "a\xFE"));  // bytes that are not UTF-8 match only themselves
    EXPECT_TRUE(sameIgnoringCase("A\xFF", "a\xFF"));
}

// A line may hold any number of alternatives: they are tried one after another, never by
// recursion (90,000 of them once overflowed the stack).
TEST(FileLookup, AnyNumberOfAlternativesIsTriedInOrder)
{
    ScratchDir dir;
    test::writeBytes(dir.file("Last.png"), "");
    std::string name;
    for (int i = 0; i < 90000; ++i)
        name += "m" + std::to_string(i % 7) + ".png ?? ";
    const std::optional<std::string> found = findNamedFile(dir.path(), name + "last.PNG");
    ASSERT_TRUE(found.has_value());
    EXPECT_TRUE(std::filesystem::equivalent(*found, dir.file("Last.png")));
    EXPECT_FALSE(findNamedFile(dir.path(), name + "none.png").has_value());
    EXPECT_FALSE(findNamedFile(dir.path(), std::string(180000, '?')).has_value());
}

// One read lists each folder once and looks each name up once, however many lines name it: the
// work counted stays near the folder's size plus one a look-up, never their product.
TEST(FileLookup, OneReadListsEachFolderOnceAndCountsTheWork)
{
    ScratchDir dir;
    std::filesystem::create_directories(dir.file("Textures"));
    constexpr std::size_t kFiles = 3000;
    for (std::size_t i = 0; i < kFiles; ++i)
        test::writeBytes(dir.file("Textures/t" + std::to_string(i) + ".png"), "");
    FolderFiles files(dir.path());
    constexpr std::size_t kLookups = 2000;
    for (std::size_t i = 0; i < kLookups; ++i) {
        EXPECT_FALSE(files.find("textures\\Missing.png").has_value());
        EXPECT_FALSE(files.find("Textures/missing" + std::to_string(i) + ".png").has_value());
    }
    const auto found = files.find("TEXTURES/T17.PNG");
    ASSERT_TRUE(found.has_value());
    EXPECT_TRUE(std::filesystem::equivalent(*found, dir.file("Textures/t17.png")));
    EXPECT_GE(files.work(), kFiles);
    EXPECT_LT(files.work(), 2 * kFiles + 10 * kLookups);
}

TEST(FileLookup, IllegalCharacters)
{
    EXPECT_TRUE(hasIllegalPathCharacters("a|b"));
    EXPECT_TRUE(hasIllegalPathCharacters(std::string("a\tb")));
    EXPECT_TRUE(hasIllegalPathCharacters(std::string("a\0b", 3)));
    EXPECT_FALSE(hasIllegalPathCharacters("..\\a b\\c.png"));
}

}  // namespace
}  // namespace morvel
