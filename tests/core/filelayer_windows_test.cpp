// The file layer on Windows (textfile_windows.cpp, wholefile_windows.cpp), run under Wine in the
// cross build. The pipe, fork and signal tests of textfile_test.cpp and wholefile_test.cpp, and
// the C library locale switch of numbertext_test.cpp, are POSIX-only and built on Linux alone.
#include "core/projectfile.h"
#include "core/textfile.h"
#include "core/wholefile.h"

#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <windows.h>

namespace morvel {
namespace {

using test::errorOf;
using test::ScratchDir;

// On Windows a path built straight from a narrow string is read in the active code page, which
// would garble accented UTF-8 names; the tests therefore convert here first.
std::filesystem::path utf8Path(const std::string& name) { return pathFromUtf8(name); }

// Bytes of a file named in UTF-8, read through the standard library's own wide path.
std::string bytesOf(const std::string& name)
{
    // Binary mode keeps CR LF pairs; text mode would reduce them to LF and the byte comparisons
    // would fail. A file that cannot be opened reads as an empty string.
    std::ifstream in(utf8Path(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeUtf8Named(const std::string& name, const std::string& bytes)
{
    std::ofstream out(utf8Path(name), std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Returns the names as UTF-8 in a set, so a comparison does not depend on the order in which the
// folder lists them, and a leftover temporary file shows up as an extra name.
std::set<std::string> namesIn(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(utf8Path(folder))) {
        names.insert(utf8FromPath(entry.path().filename()));
    }
    return names;
}

TEST(WindowsFiles, AProjectInAFolderWithAccentsSavesAndLoads)
{
    ScratchDir dir;
    const std::string folder = dir.file("J\xC3\xA1rm\xC5\xB1vek");
    std::filesystem::create_directory(utf8Path(folder));
    const std::string project = folder + "\\aut\xC3\xB3.mrv";

    Project saved;
    // The literal is split before the "d" because a hex escape takes in every hex digit that
    // follows: "\xA9d" would be read as one number too large for a char.
    saved.fields = test::exampleCarFields("sz\xC3\xA9lv\xC3\xA9" "d\xC5\x91.b3d");
    saved.sides[2].PictureName = "\xC3\xBCveg.bmp";
    saved.sides[2].X2 = 17;
    SaveProject(project, saved);
    EXPECT_EQ(LoadProject(project), saved);

    // Saved again over itself: the old file is replaced, no temporary file stays.
    saved.sides[2].X2 = 18;
    SaveProject(project, saved);
    EXPECT_EQ(LoadProject(project), saved);
    EXPECT_EQ(namesIn(folder), std::set<std::string>{"aut\xC3\xB3.mrv"});
    // The first line holds the first field, so five bytes cover "1,8" and its CR LF.
    EXPECT_EQ(bytesOf(project).substr(0, 5), "1,8\r\n");
}

TEST(WindowsFiles, ErrorsAreWindowsOwnNumbers)
{
    ScratchDir dir;
    EXPECT_EQ(errorOf([&] { LoadProject(dir.file("missing.mrv")); }), "File not found");
    // A missing folder is told apart from a missing file: Windows reports error 3 for the first
    // and 2 for the second.
    EXPECT_EQ(errorOf([&] { LoadProject(dir.file("missing\\in.mrv")); }), "Invalid filename");
    EXPECT_EQ(errorOf([&] { ReplaceFileOutput out(dir.file("missing\\out.b3d")); out.commit(); }), "Invalid filename");
    // Construction alone must fail when the target is a folder, before a line is written; the
    // read-only file below is refused at the same point.
    EXPECT_EQ(errorOf([&] { ReplaceFileOutput out(dir.path()); }), "File access denied");

    const std::string readOnly = dir.file("locked.b3d");
    writeUtf8Named(readOnly, "kept\r\n");
    ::SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(errorOf([&] { ReplaceFileOutput out(readOnly); }), "File access denied");
    ::SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(bytesOf(readOnly), "kept\r\n");
}

TEST(WindowsFiles, WithoutCommitTheTargetStaysAsItWas)
{
    ScratchDir dir;
    const std::string target = dir.file("keep.b3d");
    writeUtf8Named(target, "former\r\n");
    {
        // The inner scope destroys the output without a commit, so the written line must be
        // dropped and the temporary copy must be gone before the folder is listed.
        ReplaceFileOutput out(target);
        out.writeLine("never");
    }
    EXPECT_EQ(bytesOf(target), "former\r\n");
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"keep.b3d"});
}

TEST(WindowsFiles, ASaveRemovesStaleCopiesButNotOneStillOpen)
{
    ScratchDir dir;
    const std::string target = dir.file("car.mrv");
    writeUtf8Named(target, "old\r\n");
    // Of the four hidden files only this one may go: it has the target's name, a six-character
    // ending of letters and digits, and no open handle.
    writeUtf8Named(dir.file(".car.mrv.Ab3dE9"), "left by a killed save");
    writeUtf8Named(dir.file(".bus.mrv.Ab3dE9"), "another target's");
    writeUtf8Named(dir.file(".car.mrv.toolong"), "not the pattern");
    writeUtf8Named(dir.file(".car.mrv.Opened"), "still being written");
    // The handle shares deletion but neither reading nor writing. A plain delete would therefore
    // go through, so the save has to notice by other means that this copy is in use.
    const HANDLE open = ::CreateFileA(dir.file(".car.mrv.Opened").c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(open, INVALID_HANDLE_VALUE);
    // The error is kept in a string and checked after the handle is closed, so a failing save does
    // not leave the file open.
    const std::string error = errorOf([&] {
        ReplaceFileOutput out(target);
        out.writeLine("new");
        out.commit();
    });
    ::CloseHandle(open);
    EXPECT_EQ(error, "<no error>");
    EXPECT_EQ(bytesOf(target), "new\r\n");
    EXPECT_EQ(namesIn(dir.path()),
              (std::set<std::string>{".bus.mrv.Ab3dE9", ".car.mrv.Opened", ".car.mrv.toolong", "car.mrv"}));
}

TEST(WindowsFiles, ANamedPipeThatGivesNothingFailsWithinTheDeadline)
{
    // The process id keeps test programs that run at the same time from using the same pipe name.
    const std::string name = "\\\\.\\pipe\\morvel-test-" + std::to_string(::GetCurrentProcessId());
    // The server end exists but never writes, so the load can open the pipe and then gets no data.
    const HANDLE server = ::CreateNamedPipeA(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096,
                                             4096, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    test::FailIfStuck guard(20);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(errorOf([&] { LoadProject(name); }), "File took too long to read");
    const auto took = std::chrono::steady_clock::now() - start;
    ::CloseHandle(server);
    // The lower bound shows that the load waited out the deadline instead of failing at once; the
    // upper one allows two seconds for giving up.
    EXPECT_GE(took, kFileDeadline);
    EXPECT_LT(took, kFileDeadline + std::chrono::seconds(2));
}

TEST(WindowsFiles, PosixOnlyTests)
{
    // The skip makes the test report itself name what does not run on Windows.
    GTEST_SKIP() << "on Windows: textfile_test.cpp, wholefile_test.cpp (file-system pipes, fork, signals, modes) "
                    "and numbertext_test.cpp (the C library's locale switch) run on Linux only";
}

}  // namespace
}  // namespace morvel
