#include "pictures/metafile_process.h"

#include "pictures/descriptor_io.h"
#include "pictures/picture_format.h"

#include <QtGlobal>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace morvel::picture {

namespace {

// Long enough for a large, busy picture; short enough that a stalled decoder is given up on
// before anyone (the fuzzing run, which allows ten seconds an input, included) thinks Morvel hung.
constexpr auto kTimeLimit = std::chrono::seconds(8);

// Starts the helper with input as its standard input and output as its standard output
// (standard error goes nowhere); 0 when it cannot be started.
pid_t startHelper(const std::string& path, int input, int output, int nothing)
{
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return 0;
    posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, nothing, STDERR_FILENO);
    std::string program = path;
    char* argv[] = {program.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ) != 0)
        pid = 0;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Waits for the helper to end, at most kTimeLimit; a helper still running then is killed.
// True when it ended by itself with status 0.
bool helperSucceeded(pid_t pid)
{
    const auto deadline = std::chrono::steady_clock::now() + kTimeLimit;
    auto pause = std::chrono::microseconds(200);
    for (;;) {
        int status = 0;
        const pid_t ended = ::waitpid(pid, &status, WNOHANG);
        if (ended == pid)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (ended < 0 && errno != EINTR)
            return false;
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return false;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(10));
    }
}

QImage readPicture(int output)
{
    struct stat st {};
    std::int32_t size[2] = {0, 0};
    if (::fstat(output, &st) != 0 || !readAllAt(output, size, sizeof size, 0))
        return {};
    if (!sizeWithinLimits(size[0], size[1]))
        return {};
    const auto pixelBytes = static_cast<std::size_t>(size[0]) * static_cast<std::size_t>(size[1]) * 4;
    if (static_cast<std::uint64_t>(st.st_size) != sizeof size + pixelBytes)
        return {};
    QImage image(size[0], size[1], QImage::Format_RGB32);
    if (image.isNull() || static_cast<std::size_t>(image.sizeInBytes()) != pixelBytes)
        return {};
    if (!readAllAt(output, image.bits(), pixelBytes, sizeof size))
        return {};
    return image;
}

}  // namespace

std::string pictureDecoderPath()
{
    static const std::string found = [] {
        std::vector<std::filesystem::path> candidates;
        std::error_code ec;
        const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
        if (!ec) {
            candidates.push_back(program.parent_path() / MORVEL_PICTURE_DECODER_NAME);
            candidates.push_back(program.parent_path() / MORVEL_PICTURE_DECODER_FROM_BINDIR);
        }
        candidates.emplace_back(MORVEL_PICTURE_DECODER_BUILT);
        for (const auto& candidate : candidates) {
            if (::access(candidate.c_str(), X_OK) == 0)
                return candidate.lexically_normal().string();
        }
        qWarning("morvel: the helper program %s is missing; metafiles cannot be shown", MORVEL_PICTURE_DECODER_NAME);
        return std::string();
    }();
    return found;
}

QImage renderMetafileInHelper(std::string_view bytes)
{
    const std::string helper = pictureDecoderPath();
    if (helper.empty())
        return {};
    // The bytes go in, and the pixels come back, through files in memory: no pipe to keep
    // flowing while waiting, and the helper's output is all there once it has ended.
    const FileDescriptor input(::memfd_create("morvel-metafile", MFD_CLOEXEC));
    const FileDescriptor output(::memfd_create("morvel-picture", MFD_CLOEXEC));
    const FileDescriptor nothing(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    if (!input.valid() || !output.valid() || !nothing.valid())
        return {};
    if (!writeAll(input.get(), bytes.data(), bytes.size()) || ::lseek(input.get(), 0, SEEK_SET) != 0)
        return {};

    const pid_t pid = startHelper(helper, input.get(), output.get(), nothing.get());
    if (pid == 0 || !helperSucceeded(pid))
        return {};
    return readPicture(output.get());
}

}  // namespace morvel::picture
