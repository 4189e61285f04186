#include "core/textfile.h"

#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <sys/stat.h>

namespace morvel {
namespace {

using test::errorOf;
using test::readBytes;
using test::ScratchDir;
using test::writeBytes;

TEST(TextOutput, EveryLineEndsWithCrLf)
{
    StringOutput out;
    out.writeLine("a");
    out.writeLine("");
    out.writeLine("Szélesség: 1,8");
    EXPECT_EQ(out.text(), "a\r\n\r\nSzélesség: 1,8\r\n");
}

class ReplaceFileOutputTest : public ::testing::Test {
protected:
    ScratchDir dir;
};

TEST_F(ReplaceFileOutputTest, CommitWritesTheLinesAndLeavesNothingElse)
{
    const std::string target = dir.file("out.txt");
    {
        ReplaceFileOutput out(target);
        out.writeLine("one");
        out.writeLine("");
        // Nothing reaches the target before the commit.
        EXPECT_FALSE(std::filesystem::exists(target));
        out.commit();
    }
    EXPECT_EQ(readBytes(target), "one\r\n\r\n");
    EXPECT_EQ(dir.names(), std::set<std::string>{"out.txt"});
}

TEST_F(ReplaceFileOutputTest, NewFileGetsTheUsualPermissions)
{
    const mode_t old = ::umask(022);
    {
        ReplaceFileOutput out(dir.file("new.txt"));
        out.commit();
    }
    ::umask(old);
    EXPECT_EQ(test::modeOf(dir.file("new.txt")), 0644u);
}

TEST_F(ReplaceFileOutputTest, ReplacingKeepsTheFormerPermissions)
{
    const std::string target = dir.file("old.txt");
    writeBytes(target, "a much longer former content\r\n");
    ::chmod(target.c_str(), 0640);
    {
        ReplaceFileOutput out(target);
        out.writeLine("x");
        out.commit();
    }
    EXPECT_EQ(readBytes(target), "x\r\n");
    EXPECT_EQ(test::modeOf(target), 0640u);
}

TEST_F(ReplaceFileOutputTest, WithoutCommitTheTargetStaysAsItWas)
{
    const std::string target = dir.file("keep.txt");
    writeBytes(target, "former\r\n");
    {
        ReplaceFileOutput out(target);
        out.writeLine("new");
    }
    EXPECT_EQ(readBytes(target), "former\r\n");
    EXPECT_EQ(dir.names(), std::set<std::string>{"keep.txt"});

    {
        ReplaceFileOutput out(dir.file("never.txt"));
        out.writeLine("new");
    }
    EXPECT_EQ(dir.names(), std::set<std::string>{"keep.txt"});
}

TEST_F(ReplaceFileOutputTest, TargetsThatCannotBeWrittenFailAtOnce)
{
    const std::string readOnly = dir.file("readonly.txt");
    writeBytes(readOnly, "protected\r\n");
    ::chmod(readOnly.c_str(), 0444);
    std::filesystem::create_directory(dir.file("folder"));

    EXPECT_EQ(errorOf([] { ReplaceFileOutput out(""); }), "I/O error 105");
    EXPECT_EQ(errorOf([&] { ReplaceFileOutput out(readOnly); }), "File access denied");
    EXPECT_EQ(errorOf([&] { ReplaceFileOutput out(dir.file("folder")); }), "File access denied");
    EXPECT_EQ(errorOf([&] { ReplaceFileOutput out(dir.file("missing/out.txt")); }), "Invalid filename");
    EXPECT_EQ(errorOf([&] { ReplaceFileOutput out(dir.file("readonly.txt/out.txt")); }), "Invalid filename");

    EXPECT_EQ(readBytes(readOnly), "protected\r\n");
    EXPECT_EQ(test::modeOf(readOnly), 0444u);
    EXPECT_EQ(dir.names(), (std::set<std::string>{"folder", "readonly.txt"}));
}

TEST_F(ReplaceFileOutputTest, ProtectedFolderIsAccessDenied)
{
    if (test::runningAsRoot())
        GTEST_SKIP() << "root may write into any folder";
    const std::string folder = dir.file("locked");
    std::filesystem::create_directory(folder);
    ::chmod(folder.c_str(), 0555);
    EXPECT_EQ(errorOf([&] { ReplaceFileOutput out(folder + "/out.txt"); }), "File access denied");
}

TEST_F(ReplaceFileOutputTest, LongestNameStillWorks)
{
    const std::string name(255, 'n');  // the temporary name beside it cannot be longer
    {
        ReplaceFileOutput out(dir.file(name));
        out.writeLine("long");
        out.commit();
    }
    EXPECT_EQ(readBytes(dir.file(name)), "long\r\n");
    EXPECT_EQ(dir.names(), std::set<std::string>{name});
}

TEST_F(ReplaceFileOutputTest, ALinkKeepsPointingAtTheReplacedFile)
{
    writeBytes(dir.file("real.txt"), "former\r\n");
    std::filesystem::create_symlink("real.txt", dir.file("link.txt"));
    {
        ReplaceFileOutput out(dir.file("link.txt"));
        out.writeLine("new");
        out.commit();
    }
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.txt")));
    EXPECT_EQ(readBytes(dir.file("real.txt")), "new\r\n");
}

bool isCharacterDevice(const char* path)
{
    struct stat st {};
    return ::stat(path, &st) == 0 && S_ISCHR(st.st_mode);
}

TEST(ReplaceFileOutputDevice, ADeviceIsWrittenIntoNotReplaced)
{
    if (!isCharacterDevice("/dev/null"))
        GTEST_SKIP() << "no /dev/null";
    {
        ReplaceFileOutput out("/dev/null");
        out.writeLine("nothing");
        out.commit();
    }
    EXPECT_TRUE(isCharacterDevice("/dev/null"));
}

TEST(ReplaceFileOutputDevice, AFullDiskIsAnIoError)
{
    if (!isCharacterDevice("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    EXPECT_EQ(errorOf([] {
                  ReplaceFileOutput out("/dev/full");
                  out.writeLine("no room");
                  out.commit();
              }),
              "I/O error 28");
    EXPECT_TRUE(isCharacterDevice("/dev/full"));
}

TEST(TextInputLines, CrLfAndLfEndLinesAlike)
{
    TextInput in("one\r\ntwo\nthree\r\n\r\nlast");
    EXPECT_EQ(in.readLine(), "one");
    EXPECT_EQ(in.readLine(), "two");
    EXPECT_EQ(in.readLine(), "three");
    EXPECT_EQ(in.readLine(), "");
    EXPECT_EQ(in.readLine(), "last");
    EXPECT_TRUE(in.atEnd());
    // Past the end every line is empty and every number 0.
    EXPECT_EQ(in.readLine(), "");
    EXPECT_EQ(in.readInteger(), 0);
    EXPECT_EQ(in.readLine(), "");
}

TEST(TextInputLines, ALineOfAnyLengthIsReadWhole)
{
    const std::string longLine(100000, 'x');
    TextInput in("  blanks kept  \r\n" + longLine + "\r\n");
    EXPECT_EQ(in.readLine(), "  blanks kept  ");
    EXPECT_EQ(in.readLine(), longLine);
}

TEST(TextInputNumbers, NumberLinesTakeTheFirstRun)
{
    const struct {
        const char* line;
        std::int32_t value;
    } cases[] = {
        {"12", 12},        {"12 mm", 12},     {" -7", -7},        {"+7", 7},       {"\t42\t", 42},
        {"0", 0},          {"-0", 0},         {"007", 7},         {"-2147483648", INT32_MIN},
        {"2147483647", INT32_MAX},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        TextInput in(std::string(c.line) + "\r\nnext\r\n");
        EXPECT_EQ(in.readInteger(), c.value);
        EXPECT_EQ(in.readLine(), "next");  // the rest of the number's line is skipped
    }
}

TEST(TextInputNumbers, AnythingElseIsInvalidNumericInput)
{
    for (const char* line : {"1.5", "12mm", "2147483648", "-2147483649", "abc", "+", "-", "--1", "$FF", "0x10",
                             "1,5", "99999999999999999999999999999999"}) {
        SCOPED_TRACE(line);
        TextInput in(std::string(line) + "\r\n");
        EXPECT_EQ(errorOf([&] { in.readInteger(); }), "Invalid numeric input");
    }
}

TEST(TextInputNumbers, EmptyLinesAndControlCharactersBeforeANumberArePassedOver)
{
    TextInput in("\r\n\r\n \t\x01\r\n  5\r\nafter\r\n");
    EXPECT_EQ(in.readInteger(), 5);
    EXPECT_EQ(in.readLine(), "after");
}

TEST(TextInputNumbers, TheRunStopsAfterThirtyTwoCharacters)
{
    // 32 zeros are the run; the 7 after them belongs to the skipped rest of the line.
    TextInput in(std::string(32, '0') + "7\r\n" + std::string(31, '0') + "7\r\n");
    EXPECT_EQ(in.readInteger(), 0);
    EXPECT_EQ(in.readInteger(), 7);
}

TEST(TextInputNumbers, ANumberOnTheLastLineWithoutLineEnd)
{
    TextInput in("13");
    EXPECT_EQ(in.readInteger(), 13);
    EXPECT_TRUE(in.atEnd());
    EXPECT_EQ(in.readInteger(), 0);
}

TEST(TextInputFile, ReadsTheFileByteForByte)
{
    ScratchDir dir;
    writeBytes(dir.file("in.txt"), "\xEF\xBB\xBFwith bom\r\n\xC5\x91\r\n");
    TextInput in = TextInput::fromFile(dir.file("in.txt"));
    EXPECT_EQ(in.readLine(), "\xEF\xBB\xBFwith bom");  // no byte-order mark is taken away either
    EXPECT_EQ(in.readLine(), "\xC5\x91");
}

TEST(TextInputFile, OpenFailures)
{
    ScratchDir dir;
    writeBytes(dir.file("plain.txt"), "x\r\n");
    EXPECT_EQ(errorOf([&] { TextInput::fromFile(dir.file("missing.txt")); }), "File not found");
    EXPECT_EQ(errorOf([&] { TextInput::fromFile(dir.file("missing/in.txt")); }), "Invalid filename");
    EXPECT_EQ(errorOf([&] { TextInput::fromFile(dir.file("plain.txt/in.txt")); }), "Invalid filename");
    EXPECT_EQ(errorOf([&] { TextInput::fromFile(dir.path()); }), "File access denied");
}

TEST(TextInputFile, UnreadableFileIsAccessDenied)
{
    if (test::runningAsRoot())
        GTEST_SKIP() << "root may read any file";
    ScratchDir dir;
    writeBytes(dir.file("secret.txt"), "x\r\n");
    ::chmod(dir.file("secret.txt").c_str(), 0200);
    EXPECT_EQ(errorOf([&] { TextInput::fromFile(dir.file("secret.txt")); }), "File access denied");
}

}  // namespace
}  // namespace morvel
