#include "core/wholefile.h"

#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvel {
namespace {

using test::errorOf;
using test::FailIfStuck;
using test::makeFifo;
using test::ScratchDir;
using test::writeBytes;

// A device this user may read (some containers keep /dev/zero to root).
bool readableDevice(const char* path)
{
    struct stat st {};
    return ::stat(path, &st) == 0 && S_ISCHR(st.st_mode) && ::access(path, R_OK) == 0;
}

TEST(ReadWholeFile, RegularFilesUpToTheLimit)
{
    ScratchDir dir;
    // The length 4 is given because the bytes start with a NUL, at which a plain C string would
    // end. With the 200000 letters the file has 200004 bytes.
    const std::string bytes = std::string("\0\r\n\xFF", 4) + std::string(200000, 'b');
    writeBytes(dir.file("in"), bytes);

    WholeFile file = readWholeFile(dir.file("in"), bytes.size(), FileKinds::RegularOnly);
    EXPECT_EQ(file.status, WholeFileStatus::Read);
    EXPECT_EQ(file.bytes, bytes);

    // One byte below the size is already too large, and the part that would have fitted is not
    // handed out.
    file = readWholeFile(dir.file("in"), bytes.size() - 1, FileKinds::Any);
    EXPECT_EQ(file.status, WholeFileStatus::TooLarge);
    EXPECT_TRUE(file.bytes.empty());

    writeBytes(dir.file("empty"), "");
    // A limit of 0 still admits an empty file, so Read with no bytes is a success and differs from
    // a failure only by the status.
    file = readWholeFile(dir.file("empty"), 0, FileKinds::RegularOnly);
    EXPECT_EQ(file.status, WholeFileStatus::Read);
    EXPECT_TRUE(file.bytes.empty());
}

TEST(ReadWholeFile, OpenFailuresCarryTheirErrno)
{
    ScratchDir dir;
    writeBytes(dir.file("plain"), "x");
    // The first two cases share ENOENT, so a caller that wants to tell a missing file from a
    // missing folder has to look further than this error.
    const struct {
        std::string name;
        int error;
    } cases[] = {
        {dir.file("missing"), ENOENT},
        {dir.file("missing/in"), ENOENT},
        {dir.file("plain/in"), ENOTDIR},
        {"", ENOENT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const WholeFile file = readWholeFile(c.name, 100, FileKinds::Any);
        EXPECT_EQ(file.status, WholeFileStatus::OpenFailed);
        EXPECT_EQ(file.error, c.error);
    }
}

TEST(ReadWholeFile, OnlyRegularFilesWhenAskedSo)
{
    ScratchDir dir;
    const std::string fifo = makeFifo(dir.file("fifo"));
    FailIfStuck guard(10);
    EXPECT_EQ(readWholeFile(dir.path(), 100, FileKinds::RegularOnly).status, WholeFileStatus::NotRegular);
    // The pipe has no writer, so a blocking open would hang before its kind could be looked at.
    EXPECT_EQ(readWholeFile(fifo, 100, FileKinds::RegularOnly).status, WholeFileStatus::NotRegular);
    if (readableDevice("/dev/zero")) {
        EXPECT_EQ(readWholeFile("/dev/zero", 100, FileKinds::RegularOnly).status, WholeFileStatus::NotRegular);
    }

    // Read as any kind, a folder fails at its first read.
    const WholeFile folder = readWholeFile(dir.path(), 100, FileKinds::Any);
    EXPECT_EQ(folder.status, WholeFileStatus::ReadFailed);
    EXPECT_EQ(folder.error, EISDIR);
}

TEST(ReadWholeFile, AnEndlessDeviceStopsAtTheLimit)
{
    if (!readableDevice("/dev/zero") || !readableDevice("/dev/null"))
        GTEST_SKIP() << "no readable /dev/zero and /dev/null";
    FailIfStuck guard(10);
    EXPECT_EQ(readWholeFile("/dev/zero", 300000, FileKinds::Any).status, WholeFileStatus::TooLarge);
    // This device ends at its first read, which makes it an empty source and not an error.
    const WholeFile none = readWholeFile("/dev/null", 300000, FileKinds::Any);
    EXPECT_EQ(none.status, WholeFileStatus::Read);
    EXPECT_TRUE(none.bytes.empty());
}

// An endless device costs no more memory than the limit: growing one string by doubling held
// three times the limit for a moment (543 MB for the object reader's 256 MiB) before failing.
// A pipe's content, read in the same blocks, comes back whole.
TEST(ReadWholeFile, AnEndlessDeviceCostsNoMoreThanTheLimit)
{
    if (!readableDevice("/dev/zero"))
        GTEST_SKIP() << "no readable /dev/zero";
    if (!test::kCanLimitChildAddressSpace)
        GTEST_SKIP() << "this system cannot limit a child's address space";
    FailIfStuck guard(20);
    constexpr std::size_t kLimit = std::size_t{96} << 20;
    const std::optional<test::ChildRun> run =
        test::runWithAddressLimit(test::addressSpaceBytes() + kLimit + (std::size_t{32} << 20), [&](std::string& report) {
            const WholeFile file = readWholeFile("/dev/zero", kLimit, FileKinds::Any);
            report = file.status == WholeFileStatus::TooLarge ? "too large" : "status " + std::to_string(int(file.status));
            return 0;
        });
    ASSERT_TRUE(run.has_value());
    EXPECT_EQ(run->exitCode, 0) << run->report;
    EXPECT_EQ(run->report, "too large");
    EXPECT_EQ(errorOf([] { throwWholeFileError(readWholeFile("/dev/zero", 1000, FileKinds::Any), "/dev/zero"); }),
              "File too large");

    // Content across several blocks, from a pipe, byte for byte.
    ScratchDir dir;
    const std::string fifo = makeFifo(dir.file("fifo"));
    std::string content((std::size_t{5} << 20) / 2, '\0');
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i * 131 / 7);
    std::thread feeder([&] {
        const int fd = ::open(fifo.c_str(), O_WRONLY);
        for (std::size_t done = 0; fd >= 0 && done < content.size();) {
            const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
            if (n <= 0)
                break;
            done += std::size_t(n);
        }
        ::close(fd);
    });
    const WholeFile piped = readWholeFile(fifo, content.size(), FileKinds::Any);
    feeder.join();
    EXPECT_EQ(piped.status, WholeFileStatus::Read);
    EXPECT_TRUE(piped.bytes == content) << piped.bytes.size() << " bytes";
}

// Reads fifo while feed() writes into it from another thread; the time the read took.
template <typename Feed>
std::chrono::steady_clock::duration readWhileFeeding(const std::string& fifo, WholeFile& file, Feed feed)
{
    // The feeder runs at the same time because its open for writing waits for a reader. Only the
    // calling thread touches file.
    std::thread feeder(feed);
    const auto start = std::chrono::steady_clock::now();
    file = readWholeFile(fifo, 100, FileKinds::Any);
    // Taken before the join, so time the feeder spends after the reader has gone is not counted.
    // The join has to come before the return, as the feeder uses variables of the caller.
    const auto took = std::chrono::steady_clock::now() - start;
    feeder.join();
    return took;
}

TEST(ReadWholeFile, APipeGivesAllOfItsContentWithinTheDeadlineOrNothing)
{
    ScratchDir dir;
    const std::string fifo = makeFifo(dir.file("fifo"));
    FailIfStuck guard(30);
    const auto deadline = std::chrono::duration_cast<std::chrono::steady_clock::duration>(kFileDeadline);

    // A writer that writes and goes away: what it wrote.
    WholeFile file;
    readWhileFeeding(fifo, file, [&] {
        const int writer = ::open(fifo.c_str(), O_WRONLY);  // waits for the reader
        ASSERT_GE(writer, 0);
        ASSERT_EQ(::write(writer, "sent\n", 5), 5);
        // The writer stays open for a while after its bytes, so the reader must go on to the end
        // of the pipe and not stop at a pause.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ::close(writer);
    });
    EXPECT_EQ(file.status, WholeFileStatus::Read);
    EXPECT_EQ(file.bytes, "sent\n");

    // No writer yet: a source that could not be read, not an empty file.
    auto took = readWhileFeeding(fifo, file, [] {});
    EXPECT_EQ(file.status, WholeFileStatus::ReadFailed);
    EXPECT_EQ(file.error, kDeadlinePassed);
    EXPECT_GE(took, deadline);
    EXPECT_LT(took, deadline + std::chrono::seconds(2));

    // A byte every 0.9 s: never a per-byte wait that each byte renews, one deadline for all.
    // The feeder stops at its first write after the reader has gone (EPIPE, SIGPIPE ignored).
    const auto oldPipeAction = ::signal(SIGPIPE, SIG_IGN);
    took = readWhileFeeding(fifo, file, [&] {
        const int writer = ::open(fifo.c_str(), O_WRONLY);
        ASSERT_GE(writer, 0);
        // At most 10 bytes in about 9 seconds, so the feeder ends by itself even if the reader
        // never leaves.
        for (int i = 0; i < 10 && ::write(writer, "x", 1) == 1; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(900));
        ::close(writer);
    });
    ::signal(SIGPIPE, oldPipeAction);
    EXPECT_EQ(file.status, WholeFileStatus::ReadFailed);
    EXPECT_EQ(file.error, kDeadlinePassed);
    // Bytes did arrive before the deadline, but a partial content is dropped and not passed off as
    // the whole.
    EXPECT_TRUE(file.bytes.empty());
    EXPECT_LT(took, deadline + std::chrono::seconds(2));
}

TEST(ReadWholeDescriptor, ReadsAPipeToItsEndWithinTheLimit)
{
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    // 40000 bytes fit into a Linux pipe of the default 64 KiB, so the write finishes with nobody
    // reading yet. The write end is closed before the read, which gives the reader its end of
    // file.
    const std::string bytes(40000, 'p');
    ASSERT_EQ(::write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(ends[1]);
    const WholeFile file = readWholeDescriptor(ends[0], bytes.size());
    ::close(ends[0]);
    EXPECT_EQ(file.status, WholeFileStatus::Read);
    EXPECT_EQ(file.bytes, bytes);

    // The first read emptied its pipe, so the limit one byte lower needs a new one with the same
    // content.
    ASSERT_EQ(::pipe(ends), 0);
    ASSERT_EQ(::write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(ends[1]);
    EXPECT_EQ(readWholeDescriptor(ends[0], bytes.size() - 1).status, WholeFileStatus::TooLarge);
    ::close(ends[0]);
}

}  // namespace
}  // namespace morvel
