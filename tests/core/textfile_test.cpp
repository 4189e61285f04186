#include "core/textfile.h"

#include "core/wholefile.h"

#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <thread>
#include <filesystem>
#include <set>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <termios.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

// Faults of the system calls a save makes, at the moments no real disk can be made to fail on
// demand: this test program's own fsync, close and rename come before the C library's, and pass
// every call on to the system unless a fault is armed.
namespace morvel::test {
enum class SystemFault {
    None,
    FolderSync,   // fsync of a folder fails (EIO)
    FileSync,     // fsync of a regular file fails (EIO)
    FileClose,    // close of a regular file closes it and then reports EIO
    ExitAtRename  // the process ends at once when it renames (a save killed between its steps)
};
std::atomic<SystemFault> armedFault{SystemFault::None};

bool descriptorIs(int fd, mode_t type)
{
    struct stat st {};
    return ::fstat(fd, &st) == 0 && (st.st_mode & S_IFMT) == type;
}
}  // namespace morvel::test

extern "C" int fsync(int fd)
{
    using morvel::test::SystemFault;
    const SystemFault fault = morvel::test::armedFault.load();
    if ((fault == SystemFault::FolderSync && morvel::test::descriptorIs(fd, S_IFDIR)) ||
        (fault == SystemFault::FileSync && morvel::test::descriptorIs(fd, S_IFREG))) {
        errno = EIO;
        return -1;
    }
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

extern "C" int close(int fd)
{
    const bool fails = morvel::test::armedFault.load() == morvel::test::SystemFault::FileClose &&
                       morvel::test::descriptorIs(fd, S_IFREG);
    const long result = ::syscall(SYS_close, fd);
    if (fails && result == 0) {
        errno = EIO;
        return -1;
    }
    return static_cast<int>(result);
}

extern "C" int rename(const char* from, const char* to) noexcept
{
    if (morvel::test::armedFault.load() == morvel::test::SystemFault::ExitAtRename)
        ::_exit(0);
    return static_cast<int>(::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, 0));
}

namespace morvel {
namespace {

using test::armedFault;
using test::SystemFault;

// Arms a fault for the life of the object.
class Armed {
public:
    explicit Armed(SystemFault fault) { armedFault = fault; }
    ~Armed() { armedFault = SystemFault::None; }
    Armed(const Armed&) = delete;
    Armed& operator=(const Armed&) = delete;
};

using test::errorOf;
using test::readBytes;
using test::ScratchDir;
using test::writeBytes;

TEST(TextOutput, EveryLineEndsWithCrLf)
{
    // The empty line yields a bare CR LF, and the accented letters come out as the same UTF-8
    // bytes that went in.
    StringOutput out;
    out.writeLine("a");
    out.writeLine("");
    out.writeLine("Szélesség: 1,8");
    EXPECT_EQ(out.text(), "a\r\n\r\nSzélesség: 1,8\r\n");
}

bool isCharacterDevice(const char* path)
{
    // stat follows links, and a path that does not exist counts as no device, so the result can
    // serve directly as a skip condition.
    struct stat st {};
    return ::stat(path, &st) == 0 && S_ISCHR(st.st_mode);
}

// Whether the folder's file system has unnamed files that can be linked in later (O_TMPFILE).
bool unnamedFilesWork(const std::string& folder)
{
    // With O_TMPFILE the path names the folder, not a file. A file system without the feature
    // fails the open, which is answered with false.
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    struct stat st {};
    // An unnamed file can be given a name through its /proc/self/fd entry, so a system where that
    // path cannot be reached counts as unable even though the open worked.
    const bool linkable = ::stat(("/proc/self/fd/" + std::to_string(fd)).c_str(), &st) == 0;
    ::close(fd);
    return linkable;
}

class ReplaceFileOutputTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so the exact listings from dir.names()
    // see nothing of other tests.
    ScratchDir dir;
};

TEST_F(ReplaceFileOutputTest, CommitWritesTheLinesAndLeavesNothingElse)
{
    const std::string target = dir.file("out.txt");
    {
        // The block ends the output's life before the folder is listed, so a temporary file that
        // outlived the object would show up in the names.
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
    // The mask is fixed because the expected mode depends on it: 0666 without the bits of 022 is
    // 0644. It belongs to the whole process, so the former one is put back before the check.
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
    // The former content is longer than the new one, so overwriting in place without truncation
    // would leave a visible tail. The mode 0640 differs from the 0644 a new file gets under the
    // common mask, so a lost mode shows as well.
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
        // Leaving the block without commit drops the written line. The second block does the same
        // with a name that does not exist yet, which must not come into being.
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

// Every way the writing of a file fails, and when. The generator and the project file only pass
// these on, and test one case each.
TEST_F(ReplaceFileOutputTest, WriteFailures)
{
    const std::string readOnly = dir.file("readonly.txt");
    writeBytes(readOnly, "protected\r\n");
    ::chmod(readOnly.c_str(), 0444);
    std::filesystem::create_directory(dir.file("folder"));
    std::filesystem::create_directory(dir.file("locked"));
    ::chmod(dir.file("locked").c_str(), 0555);
    const std::string fifo = test::makeFifo(dir.file("fifo"));

    const struct {
        const char* what;
        std::string target;
        const char* message;
        bool atOpen;  // fails before a line is written
        bool skip;
    } cases[] = {
        {"empty name", "", "I/O error 105", true, false},
        {"read-only file", readOnly, "File access denied", true, false},
        {"folder", dir.file("folder"), "File access denied", true, false},
        {"missing folder", dir.file("missing/out.txt"), "Invalid filename", true, false},
        {"file as a folder", dir.file("readonly.txt/out.txt"), "Invalid filename", true, false},
        // Root may write into any folder.
        {"protected folder", dir.file("locked/out.txt"), "File access denied", true, test::runningAsRoot()},
        // Opening a pipe without a reader must not wait for one (ENXIO).
        {"pipe without a reader", fifo, "No program reads from the pipe or device", true, false},
        {"full disk", "/dev/full", "Disk full", false, !isCharacterDevice("/dev/full")},
    };
    test::FailIfStuck guard(20);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.skip)
            continue;
        bool opened = false;
        EXPECT_EQ(errorOf([&] {
                      ReplaceFileOutput out(c.target);
                      opened = true;
                      out.writeLine("line");
                      out.commit();
                  }),
                  c.message);
        EXPECT_EQ(opened, !c.atOpen);
    }

    EXPECT_EQ(readBytes(readOnly), "protected\r\n");
    EXPECT_EQ(test::modeOf(readOnly), 0444u);
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("locked")));
    EXPECT_TRUE(isCharacterDevice("/dev/full"));
    EXPECT_EQ(dir.names(), (std::set<std::string>{"fifo", "folder", "locked", "readonly.txt"}));
}

TEST_F(ReplaceFileOutputTest, LongestNameStillWorks)
{
    // 255 bytes is the usual limit for one name on Linux, so a temporary name made by adding to
    // this one would be refused. The first pass creates the file, the second replaces it.
    const std::string name(255, 'n');  // the temporary name beside it cannot be longer
    for (const char* text : {"long", "replaced"}) {
        ReplaceFileOutput out(dir.file(name));
        out.writeLine(text);
        out.commit();
    }
    EXPECT_EQ(readBytes(dir.file(name)), "replaced\r\n");
    EXPECT_EQ(dir.names(), std::set<std::string>{name});
}

TEST_F(ReplaceFileOutputTest, ALinkKeepsPointingAtTheReplacedFile)
{
    writeBytes(dir.file("real.txt"), "former\r\n");
    // The link's text is relative, so it is resolved from the link's own folder and not from the
    // working directory. Renaming a new file over the link itself would turn it into a regular
    // file and leave real.txt with its former content.
    std::filesystem::create_symlink("real.txt", dir.file("link.txt"));
    {
        ReplaceFileOutput out(dir.file("link.txt"));
        out.writeLine("new");
        out.commit();
    }
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.txt")));
    EXPECT_EQ(readBytes(dir.file("real.txt")), "new\r\n");
}


TEST_F(ReplaceFileOutputTest, ADanglingLinkCreatesTheFileItNames)
{
    std::filesystem::create_directory(dir.file("sub"));
    std::filesystem::create_symlink("sub/new.txt", dir.file("link.txt"));
    std::filesystem::create_symlink("link.txt", dir.file("chain.txt"));  // a link to that link
    {
        ReplaceFileOutput out(dir.file("chain.txt"));
        out.writeLine("new");
        out.commit();
    }
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("chain.txt")));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.txt")));
    EXPECT_EQ(readBytes(dir.file("sub/new.txt")), "new\r\n");
    EXPECT_EQ(std::filesystem::read_symlink(dir.file("link.txt")), "sub/new.txt");

    // A link into a folder that does not exist, and links that never end.
    std::filesystem::create_symlink("nowhere/lost.txt", dir.file("lost.txt"));
    EXPECT_EQ(errorOf([&] { ReplaceFileOutput out(dir.file("lost.txt")); }), "Invalid filename");
    std::filesystem::create_symlink("loop2", dir.file("loop1"));
    std::filesystem::create_symlink("loop1", dir.file("loop2"));
    EXPECT_EQ(errorOf([&] { ReplaceFileOutput out(dir.file("loop1")); }), "Too many symbolic links in the file name");
    EXPECT_EQ(dir.names(), (std::set<std::string>{"chain.txt", "link.txt", "lost.txt", "loop1", "loop2", "sub"}));
    EXPECT_EQ(readBytes(dir.file("sub/new.txt")), "new\r\n");
}

// A run killed in the middle of writing leaves the folder as it was: no temporary file, and a
// former target byte for byte.
TEST_F(ReplaceFileOutputTest, AKilledRunLeavesNothingBehind)
{
    // An unnamed file vanishes when its last descriptor closes, which the kernel does for a killed
    // process too. A named one has nobody left to delete it, so the promise tested here cannot
    // hold there.
    if (!unnamedFilesWork(dir.path()))
        GTEST_SKIP() << "this file system has no unnamed files; a named temporary file stays after a kill";
    const std::string former = "; former body\r\n";
    writeBytes(dir.file("old.b3d"), former);

    // The first pass has a former target to preserve, the second has none, and new.b3d must not
    // appear at all.
    for (const char* name : {"old.b3d", "new.b3d"}) {
        SCOPED_TRACE(name);
        // The pipe tells the parent when the child has written its lines, so the kill needs no
        // guessed delay.
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child must leave through the kill or _exit. Returning into GoogleTest would run the
        // remaining tests twice and let its copy of the fixture delete the folder the parent still
        // uses; the catch below keeps exceptions from taking that way.
        if (child == 0) {
            ::close(ready[0]);
            try {
                ReplaceFileOutput out(dir.file(name));
                // Well past the buffer, so that the file really holds data when the kill comes.
                for (int i = 0; i < 20000; ++i)
                    out.writeLine("Vertex 0.90, 0.20, 4.20");
                const char written = 'w';
                // After the byte is sent the child sleeps with the output still open and
                // uncommitted, so the kill strikes before its destructor can tidy up.
                if (::write(ready[1], &written, 1) == 1)
                    ::pause();
            } catch (...) {
            }
            ::_exit(1);
        }
        ::close(ready[1]);
        char signal = 0;
        // Blocks until the byte comes. The parent has closed its own write end, so a child that
        // dies early gives end of file and 0 here instead of a wait without end.
        const ssize_t got = ::read(ready[0], &signal, 1);
        ::close(ready[0]);
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        // Checked only after the child has been killed and waited for, because a failed ASSERT
        // returns at once and would leave it running.
        ASSERT_EQ(got, 1) << "the child did not get to write";
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

        EXPECT_EQ(dir.names(), std::set<std::string>{"old.b3d"});
        EXPECT_EQ(readBytes(dir.file("old.b3d")), former);
    }
}

// A FAT file system, as on USB sticks, mounted from an image in a test's folder: through the
// kernel's vfat driver where it has one, through fusefat otherwise. path() is empty, and why()
// says why, where neither can be mounted.
class FatFolder {
public:
    // Failure to mount is no exception: the constructor returns early with why_ set and mounted_
    // still false, so the caller can skip the test.
    explicit FatFolder(const std::string& scratch)
        : image_(scratch + "/fat.img"), mountPoint_(scratch + "/fat")
    {
        if (!test::runningAsRoot()) {
            why_ = "mounting a FAT image needs root";
            return;
        }
        std::filesystem::create_directory(mountPoint_);
        { std::ofstream(image_, std::ios::binary); }
        // resize_file needs an existing file, hence the empty one made just before. The image
        // becomes 64 MiB (67108864 bytes) long, on most file systems as a hole that takes hardly
        // any space.
        std::filesystem::resize_file(image_, 64 << 20);
        if (!run("mkfs.vfat -F 16 '" + image_ + "'")) {
            why_ = "mkfs.vfat is missing (package dosfstools)";
            return;
        }
        // fusefat is started only if the kernel mount failed. mounted_ is set after a success
        // alone, so the destructor does not unmount what was never mounted.
        if (run("mount -t vfat -o loop '" + image_ + "' '" + mountPoint_ + "'") ||
            run("fusefat -o rw+ '" + image_ + "' '" + mountPoint_ + "'")) {
            mounted_ = true;
            return;
        }
        why_ = "this system mounts no FAT image: no vfat in the kernel, and fusefat is missing or FUSE unusable";
    }
    ~FatFolder()
    {
        // Lazily: a file a failed test left open must not keep the mount, or the scratch
        // folder's removal would go into the image.
        if (mounted_)
            run("umount -l '" + mountPoint_ + "'");
    }
    // A copy would unmount the same folder a second time, and the first to be destroyed would take
    // the mount from the other.
    FatFolder(const FatFolder&) = delete;
    FatFolder& operator=(const FatFolder&) = delete;

    // The mount point's folder can exist although nothing is mounted on it. Returning its name
    // then would make tests run on the wrong file system without notice.
    std::string path() const { return mounted_ ? mountPoint_ : std::string(); }
    const std::string& why() const { return why_; }

private:
    // True only for exit status 0. A missing program makes the shell return a non-zero status, so
    // it reads as a plain failure, and the redirection keeps its message out of the test log.
    static bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

    std::string image_;
    std::string mountPoint_;
    std::string why_;
    bool mounted_ = false;
};

// The hidden temporary copies in a folder: names starting with a dot.
std::set<std::string> hiddenNames(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = utf8FromPath(entry.path().filename());
        if (name.starts_with("."))
            names.insert(name);
    }
    return names;
}

// The clean-up of stale temporary copies, on the test folder's own file system (ext4 here) and on
// FAT, which has no unnamed files, so that every save goes through a named one.
class StaleCopies : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        // Any parameter other than "fat" means the scratch folder itself. A skip raised in SetUp
        // keeps the test body from running, so the tests can rely on folder_ being set.
        if (std::string(GetParam()) == "fat") {
            fat_ = std::make_unique<FatFolder>(dir_.path());
            if (fat_->path().empty())
                GTEST_SKIP() << fat_->why();
            folder_ = fat_->path();
        } else {
            folder_ = dir_.path();
        }
    }
    void TearDown() override { fat_.reset(); }  // before dir_ goes

    // The image and its mount point lie inside this folder, so it has to outlive fat_.
    ScratchDir dir_;
    std::unique_ptr<FatFolder> fat_;
    std::string folder_;
};

TEST_P(StaleCopies, ASaveRemovesOnlyUnlockedCopiesOfItsOwnTarget)
{
    // A stale copy is a regular file named with a dot, the target's name, a dot and six letters or
    // digits. "toolong" has seven, "a-b_cd" has other characters, and "Folder" fits the pattern
    // but is a directory, so these three must stay.
    const std::string target = folder_ + "/car.mrv";
    writeBytes(target, "old\r\n");
    writeBytes(folder_ + "/.car.mrv.Ab3dE9", "left by a killed save");
    writeBytes(folder_ + "/.car.mrv.zzzzzz", "left by another");
    writeBytes(folder_ + "/.car.mrv.Locked", "still being written");
    writeBytes(folder_ + "/.bus.mrv.Ab3dE9", "another target's");
    writeBytes(folder_ + "/.car.mrv.toolong", "not the pattern");
    writeBytes(folder_ + "/.car.mrv.a-b_cd", "not the pattern");
    std::filesystem::create_directory(folder_ + "/.car.mrv.Folder");

    // Held locked as a save that is still writing holds its copy.
    const int held = ::open((folder_ + "/.car.mrv.Locked").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    // A flock belongs to the open file description, not to the process. The save opens the copy
    // anew and so meets this lock as a stranger's, although both run in the same process.
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    // The message is kept and asserted after held is closed, because an ASSERT that returned
    // earlier would leave the descriptor open on the mount.
    const std::string error = errorOf([&] {
        ReplaceFileOutput out(target);
        out.writeLine("new");
        out.commit();
    });
    ::close(held);
    ASSERT_EQ(error, "<no error>");
    EXPECT_EQ(readBytes(target), "new\r\n");
    // Only the copies ending in Ab3dE9 and zzzzzz of car.mrv are gone. The bus.mrv copy has the
    // same ending and stays, so the target's name is part of the match.
    EXPECT_EQ(hiddenNames(folder_), (std::set<std::string>{".bus.mrv.Ab3dE9", ".car.mrv.Folder", ".car.mrv.Locked",
                                                           ".car.mrv.a-b_cd", ".car.mrv.toolong"}));
    EXPECT_EQ(readBytes(folder_ + "/.car.mrv.Locked"), "still being written");
}

// Saves killed at random moments, over and over: the target always holds one whole version, a
// killed save's copy is gone after the next save, and none is ever left beside a finished one.
TEST_P(StaleCopies, KilledSavesLeaveNoStrayCopies)
{
    constexpr int kKills = 150;
    constexpr int kLines = 4000;
    const std::string target = folder_ + "/car.b3d";
    // All lines of a version carry the same number, so a text cut short or mixed from two saves
    // equals no version.
    const auto version = [](int generation) {
        std::string text;
        for (int i = 0; i < kLines; ++i)
            text += "Vertex " + std::to_string(generation) + ", 0.20, 4.20\r\n";
        return text;
    };
    const auto isWholeVersion = [&](const std::string& text) {
        // The number is taken from the first line and the whole text rebuilt from it. In "Vertex
        // 3005, 0.20" the space is at 6 and the comma at 11, so four characters from 7 give 3005.
        // An empty file has neither and is rejected.
        const auto space = text.find(' '), comma = text.find(',');
        return space != std::string::npos && comma != std::string::npos &&
               text == version(std::stoi(text.substr(space + 1, comma - space - 1)));
    };
    writeBytes(target, version(0));

    // The fixed seed repeats the same series of delays in each run; where in a save a kill lands
    // still depends on the machine.
    std::mt19937 random(19);
    int straysAfterKills = 0;
    std::size_t mostAtOnce = 0;
    for (int kill = 1; kill <= kKills; ++kill) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Child 3 writes 3000, 3001 and so on without end, so the numbers in the target grow
            // and differ between children. The loop stops by the kill, or by _exit(2) when a save
            // throws.
            for (int generation = kill * 1000;; ++generation) {
                try {
                    ReplaceFileOutput out(target);
                    for (int i = 0; i < kLines; ++i)
                        out.writeLine("Vertex " + std::to_string(generation) + ", 0.20, 4.20");
                    out.commit();
                } catch (...) {
                    ::_exit(2);
                }
            }
        }
        // Waits 0 to 29999 microseconds, so a kill can come before the first save, in the middle
        // of one or between two.
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 30000));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        // A child that ended by _exit(2) was not signalled, so a failing save shows here and is
        // not mistaken for a kill. After waitpid the child's descriptors are closed and its locks
        // released, which lets the next save take its copy for stale.
        ASSERT_TRUE(WIFSIGNALED(status)) << "a save failed in the child";
        ASSERT_TRUE(isWholeVersion(readBytes(target))) << "after kill " << kill;
        const std::size_t stray = hiddenNames(folder_).size();
        // The comparison adds 0 or 1, so this counts kills that left something, not the copies. It
        // is printed and not checked, since it depends on timing.
        straysAfterKills += stray > 0;
        mostAtOnce = std::max(mostAtOnce, stray);
    }
    // One save that ends takes what the last kill left.
    {
        ReplaceFileOutput out(target);
        out.writeLine("done");
        out.commit();
    }
    EXPECT_EQ(hiddenNames(folder_), std::set<std::string>{});
    // Had a save left older copies alone, they would add up over the 150 kills and this maximum
    // would rise above 1.
    EXPECT_LE(mostAtOnce, 1u) << "each save removes what the kills before it left";
    std::cout << "[ " << GetParam() << " ] " << kKills << " saves killed: a copy was left after " << straysAfterKills
              << ", never more than " << mostAtOnce << " at once, none after the next save\n";
}

// A save whose last steps fail once the new file has taken the earlier one's place has
// succeeded: the target holds the new file, and nothing says the earlier one was kept. A fault
// before that point fails the save and keeps the earlier file.
TEST_P(StaleCopies, AFailureAfterTheNewFileIsInPlaceIsNoFailedSave)
{
    const struct {
        const char* what;
        SystemFault fault;
        const char* error;
        bool replaced;
    } cases[] = {
        {"the folder's sync", SystemFault::FolderSync, "<no error>", true},
        {"the file's close", SystemFault::FileClose, "<no error>", true},
        {"the file's sync, before the rename", SystemFault::FileSync, "I/O error 5", false},
    };
    for (const auto& c : cases) {
        for (const bool existing : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (existing ? ", replacing a file" : ", a new file"));
            const std::string target = folder_ + "/car.b3d";
            std::filesystem::remove(target);
            if (existing)
                writeBytes(target, "earlier\r\n");
            const std::string error = errorOf([&] {
                ReplaceFileOutput out(target);
                out.writeLine("new");
                const Armed armed(c.fault);
                out.commit();
            });
            EXPECT_EQ(error, c.error);
            if (c.replaced)
                EXPECT_EQ(readBytes(target), "new\r\n");
            else if (existing)
                EXPECT_EQ(readBytes(target), "earlier\r\n");
            else
                EXPECT_FALSE(std::filesystem::exists(target));
            EXPECT_EQ(hiddenNames(folder_), std::set<std::string>{});
        }
    }
}

// Names of 248 to 255 bytes leave no room for ".<name>.XXXXXX": the temporary name of such a
// target still tells whose it is, and a save killed before its rename leaves one that the next
// save of that target removes (and no other target's save).
TEST_P(StaleCopies, TemporariesOfLongNamesAreRemovedByTheNextSave)
{
    const std::string other = folder_ + "/" + std::string(250, 'n') + "x";
    writeBytes(other, "other\r\n");
    for (const std::size_t length : {std::size_t{8}, std::size_t{247}, std::size_t{248}, std::size_t{251}, std::size_t{255}}) {
        SCOPED_TRACE(length);
        const std::string target = folder_ + "/" + std::string(length - 4, 'n') + ".b3d";
        writeBytes(target, "earlier\r\n");
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            try {
                ReplaceFileOutput out(target);
                out.writeLine("killed");
                armedFault = SystemFault::ExitAtRename;
                out.commit();
            } catch (...) {
            }
            ::_exit(3);  // the save failed before its rename
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's save never reached its rename";
        ASSERT_EQ(hiddenNames(folder_).size(), 1u) << "the killed save left its temporary file";
        EXPECT_EQ(readBytes(target), "earlier\r\n");

        // Another target's save leaves it; the next save of this one removes it.
        {
            ReplaceFileOutput out(other);
            out.writeLine("other");
            out.commit();
        }
        EXPECT_EQ(hiddenNames(folder_).size(), 1u);
        {
            ReplaceFileOutput out(target);
            out.writeLine("saved");
            out.commit();
        }
        EXPECT_EQ(readBytes(target), "saved\r\n");
        EXPECT_EQ(hiddenNames(folder_), std::set<std::string>{});
        std::filesystem::remove(target);
    }
}

// The parameter is also the last part of the test's name, so one file system can be picked with a
// filter.
INSTANTIATE_TEST_SUITE_P(FileSystems, StaleCopies, ::testing::Values("tmp", "fat"),
                         [](const auto& info) { return std::string(info.param); });

TEST_F(ReplaceFileOutputTest, APipeWhoseReaderNeverReadsFailsWithinTheDeadline)
{
    const std::string fifo = test::makeFifo(dir.file("fifo"));
    test::FailIfStuck guard(20);
    // Without O_NONBLOCK this open would wait for a writer. Holding the read end lets the output's
    // open succeed, so the failure comes later, from the full pipe.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);  // never reads
    ASSERT_GE(reader, 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(errorOf([&] {
                  ReplaceFileOutput out(fifo);
                  for (int i = 0; i < 10000; ++i)  // 250 KB, well past what the pipe holds
                      out.writeLine("Vertex 0.90, 0.20, 4.20");
                  out.commit();
              }),
              "File took too long to write");
    const auto took = std::chrono::steady_clock::now() - start;
    ::close(reader);
    // The lower bound shows that the writer used the whole deadline and did not give up at the
    // first full pipe; the upper one that the time is not renewed by partial writes.
    EXPECT_GE(took, kFileDeadline);
    EXPECT_LT(took, kFileDeadline + std::chrono::seconds(2));
    EXPECT_EQ(dir.names(), std::set<std::string>{"fifo"});
}

TEST_F(ReplaceFileOutputTest, APipeWithAReaderIsWrittenInto)
{
    const std::string fifo = test::makeFifo(dir.file("fifo"));
    test::FailIfStuck guard(10);
    // The reader has to be there first, as a pipe without one is refused at opening.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    {
        ReplaceFileOutput out(fifo);
        out.writeLine("through");
        out.commit();
    }
    char buffer[64] = {};
    // The output is closed by now, but the bytes stay in the pipe as long as the read end is open.
    const ssize_t n = ::read(reader, buffer, sizeof buffer);
    ::close(reader);
    // A failed read gives -1, which as a length would become a huge number, so it is turned into
    // an empty string.
    EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0), "through\r\n");
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    EXPECT_EQ(dir.names(), std::set<std::string>{"fifo"});
}

TEST_F(ReplaceFileOutputTest, AReaderThatGoesAwayFailsTheWriteNotTheProgram)
{
    const std::string fifo = test::makeFifo(dir.file("fifo"));
    test::FailIfStuck guard(10);
    sigset_t before;
    ::pthread_sigmask(SIG_SETMASK, nullptr, &before);

    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(errorOf([&] {
                  ReplaceFileOutput out(fifo);
                  ::close(reader);
                  out.writeLine("into nothing");
                  out.commit();
              }),
              "The program reading from the pipe has stopped");

    // The signal mask is as it was, and no SIGPIPE waits to be delivered.
    sigset_t after;
    ::pthread_sigmask(SIG_SETMASK, nullptr, &after);
    EXPECT_EQ(sigismember(&before, SIGPIPE), sigismember(&after, SIGPIPE));
    sigset_t pending;
    ::sigpending(&pending);
    EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
}

// A file-size limit (ulimit -f) makes the write fail with a message; it does not end the program
// (SIGXFSZ), and the earlier file is kept.
TEST_F(ReplaceFileOutputTest, AFileSizeLimitIsAMessageNotTheEnd)
{
    const std::string target = dir.file("car.b3d");
    writeBytes(target, "earlier\r\n");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const std::string error = errorOf([&] {
            ReplaceFileOutput out(target);
            for (int i = 0; i < 1000; ++i)
                out.writeLine("Vertex 1.0, 2.0, 3.0");
            out.commit();
        });
        ::_exit(error == "File too large" ? 0 : 3);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the save did not fail with \"File too large\"";
    EXPECT_EQ(readBytes(target), "earlier\r\n");
    EXPECT_EQ(dir.names(), std::set<std::string>{"car.b3d"});
}

// A pipe or a terminal named through the links the system resolves itself (/dev/stdout is
// /proc/self/fd/1, which names "pipe:[...]" or /dev/pts/N) is written into.
TEST(ReplaceFileOutputDevice, APipeOrTerminalNamedThroughFdLinksIsWrittenInto)
{
    test::FailIfStuck guard(20);
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(::grantpt(terminal), 0);
    ASSERT_EQ(::unlockpt(terminal), 0);
    const int terminalSide = ::open(::ptsname(terminal), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminalSide, 0);
    struct termios raw {};
    ::tcgetattr(terminalSide, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(terminalSide, TCSANOW, &raw);

    const struct {
        std::string name;
        int readFrom;
    } cases[] = {
        {"/dev/fd/" + std::to_string(pipeFds[1]), pipeFds[0]},
        {"/proc/self/fd/" + std::to_string(pipeFds[1]), pipeFds[0]},
        {"/proc/self/fd/" + std::to_string(terminalSide), terminal},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(errorOf([&] {
                      ReplaceFileOutput out(c.name);
                      out.writeLine("into it");
                      out.commit();
                  }),
                  "<no error>");
        char buffer[64] = {};
        const ssize_t n = ::read(c.readFrom, buffer, sizeof buffer);
        EXPECT_EQ(std::string(buffer, n > 0 ? std::size_t(n) : 0), "into it\r\n");
    }
    for (const int fd : {pipeFds[0], pipeFds[1], terminal, terminalSide})
        ::close(fd);
}

TEST(ReplaceFileOutputDevice, ADeviceIsWrittenIntoNotReplaced)
{
    if (!isCharacterDevice("/dev/null"))
        GTEST_SKIP() << "no /dev/null";
    {
        // Run as root, a rename over this path would put a regular file in the device's place for
        // the whole system.
        ReplaceFileOutput out("/dev/null");
        out.writeLine("nothing");
        out.commit();
    }
    EXPECT_TRUE(isCharacterDevice("/dev/null"));
}

TEST(TextInputLines, CrLfAndLfEndLinesAlike)
{
    // The two line ends in a row after "three" make one empty line, and "last" counts as a line
    // although nothing ends it.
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
    // 100000 characters are meant to exceed a fixed line buffer, and reading must not split or cut
    // the line.
    const std::string longLine(100000, 'x');
    TextInput in("  blanks kept  \r\n" + longLine + "\r\n");
    EXPECT_EQ(in.readLine(), "  blanks kept  ");
    EXPECT_EQ(in.readLine(), longLine);
}

TEST(TextInputNumbers, NumberLinesTakeTheFirstRun)
{
    // Blanks and tabs before the number are skipped and the run ends at the next one, so "12 mm"
    // gives 12. Both ends of the 32-bit range are still accepted.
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
    // The whole run up to a blank has to be a decimal integer: "12mm" fails where "12 mm" passes.
    // 2147483648 and -2147483649 lie one beyond the range and must be refused, not wrapped.
    for (const char* line : {"1.5", "12mm", "2147483648", "-2147483649", "abc", "+", "-", "--1", "$FF", "0x10",
                             "1,5", "99999999999999999999999999999999"}) {
        SCOPED_TRACE(line);
        TextInput in(std::string(line) + "\r\n");
        EXPECT_EQ(errorOf([&] { in.readInteger(); }), "Invalid numeric input");
    }
}

TEST(TextInputNumbers, EmptyLinesAndControlCharactersBeforeANumberArePassedOver)
{
    // Three lines without a number come first, the third holding a blank, a tab and a control
    // character. The search crosses their line ends, then takes 5 and skips the rest of that line.
    TextInput in("\r\n\r\n \t\x01\r\n  5\r\nafter\r\n");
    EXPECT_EQ(in.readInteger(), 5);
    EXPECT_EQ(in.readLine(), "after");
}

TEST(TextInputNumbers, TheRunStopsAfterThirtyTwoCharacters)
{
    // 32 zeros are the run; the 7 after them belongs to the skipped rest of the line.
    TextInput in(std::string(32, '0') + "7\r\n" + std::string(31, '0') + "7\r\n");
    EXPECT_EQ(in.readInteger(), 0);
    // Here 31 zeros and the 7 make exactly 32 characters, so the 7 is still inside the run.
    EXPECT_EQ(in.readInteger(), 7);
}

TEST(TextInputNumbers, ANumberOnTheLastLineWithoutLineEnd)
{
    TextInput in("13");
    // The end of the text closes the number as a blank would. The next request finds nothing left
    // and gives 0 instead of an error.
    EXPECT_EQ(in.readInteger(), 13);
    EXPECT_TRUE(in.atEnd());
    EXPECT_EQ(in.readInteger(), 0);
}

TEST(TextInputFile, ReadsTheFileByteForByte)
{
    ScratchDir dir;
    // A hex escape runs on through all hex digits that follow. The text after \xBF starts with w,
    // which is none, so the escape ends there.
    writeBytes(dir.file("in.txt"), "\xEF\xBB\xBFwith bom\r\n\xC5\x91\r\n");
    TextInput in = TextInput::fromFile(dir.file("in.txt"));
    EXPECT_EQ(in.readLine(), "\xEF\xBB\xBFwith bom");  // no byte-order mark is taken away either
    EXPECT_EQ(in.readLine(), "\xC5\x91");
}

TEST(TextInputFile, OpenFailures)
{
    ScratchDir dir;
    writeBytes(dir.file("plain.txt"), "x\r\n");
    // A missing file in an existing folder and a path through a missing folder are told apart by
    // message, although open reports ENOENT for both.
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

TEST(TextInputFile, AFileAboveTheLimitIsNotRead)
{
    ScratchDir dir;
    writeBytes(dir.file("in.txt"), std::string(1000, 'x'));
    EXPECT_EQ(TextInput::fromFile(dir.file("in.txt"), 1000).readLine(), std::string(1000, 'x'));
    EXPECT_EQ(errorOf([&] { TextInput::fromFile(dir.file("in.txt"), 999, "Too large"); }), "Too large");
    EXPECT_EQ(errorOf([&] { TextInput::fromFile(dir.file("in.txt"), 999); }), "File too large");
}

TEST(TextInputFile, PipesAndDevicesNeverMakeItWaitForever)
{
    ScratchDir dir;
    const std::string fifo = test::makeFifo(dir.file("fifo"));
    // The two pipe reads below each wait out the full deadline, so the guard's time has to cover
    // both together.
    test::FailIfStuck guard(20);

    // A pipe without a writer, or with one that stays silent, is a file that could not be read.
    EXPECT_EQ(errorOf([&] { TextInput::fromFile(fifo); }), "File took too long to read");
    // On Linux a pipe opened for reading and writing does not wait for a partner and counts as a
    // writer. The reader then sees neither data nor an end of file.
    const int silent = ::open(fifo.c_str(), O_RDWR);
    ASSERT_GE(silent, 0);
    EXPECT_EQ(errorOf([&] { TextInput::fromFile(fifo); }), "File took too long to read");
    ::close(silent);

    if (isCharacterDevice("/dev/zero") && ::access("/dev/zero", R_OK) == 0) {
        // The device has no end and no useful size, so the limit must be applied to the bytes as
        // they arrive.
        EXPECT_EQ(errorOf([] { TextInput::fromFile("/dev/zero", 100000, "Too large"); }), "Too large");
    }
}

}  // namespace
}  // namespace morvel
