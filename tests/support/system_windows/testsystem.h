#pragma once
// The system's part of the test helpers (testsupport.h), Windows. CMake puts this folder or
// system_posix/ on the tests' include path.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>

namespace morvel::test {

// For tests that only hold on one system: its name for the skip message, and what it has.
inline constexpr const char* kSystemName = "Windows";
inline constexpr bool kHasFileModes = false;  // POSIX permission bits that a file keeps
inline constexpr bool kHasFifos = false;      // named pipes in the file system (mkfifo)

// A new, empty folder under the system's temporary folder.
inline std::string makeTempFolder()
{
    std::random_device seed;
    std::mt19937 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto path = std::filesystem::temp_directory_path() / ("morvel-test-" + std::to_string(random()));
        if (std::filesystem::create_directory(path))
            return path.string();
    }
    throw std::runtime_error("no temporary folder could be made");
}

// Nobody on Windows writes past a read-only attribute the way root does on Linux.
inline bool runningAsRoot() { return false; }

// Named pipes of the file system (mkfifo) are a POSIX thing; tests that use them are not built here.
inline std::string makeFifo(const std::string& path)
{
    throw std::runtime_error("no named pipes in the file system on Windows: " + path);
}

// A write into a pipe whose reader has gone fails there already.
inline void ignoreBrokenPipes() {}

// Ends the whole test program when a block takes longer than the given seconds, so a call that
// waits forever fails the run instead of hanging it.
class FailIfStuck {
public:
    explicit FailIfStuck(unsigned seconds)
        : watchdog_([this, seconds] {
              std::unique_lock lock(mutex_);
              if (!done_.wait_for(lock, std::chrono::seconds(seconds), [this] { return finished_; })) {
                  std::fputs("a test took too long; stopping\n", stderr);
                  std::_Exit(14);
              }
          })
    {
    }
    ~FailIfStuck()
    {
        {
            std::lock_guard lock(mutex_);
            finished_ = true;
        }
        done_.notify_one();
        watchdog_.join();
    }
    FailIfStuck(const FailIfStuck&) = delete;
    FailIfStuck& operator=(const FailIfStuck&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    std::thread watchdog_;
};

inline bool onWindows() { return true; }
inline bool hasNamedPipes() { return kHasFifos; }
inline void makeNamedPipe(const std::string& path) { makeFifo(path); }

// Sets a file's permission bits; Windows keeps only the owner's write bit (read-only).
inline void setMode(const std::string& path, unsigned mode)
{
    std::filesystem::permissions(path, std::filesystem::perms(mode & 0777), std::filesystem::perm_options::replace);
}

// Sets or removes an environment variable of the test program.
inline void setVariable(const std::string& name, const std::string& value) { ::_putenv_s(name.c_str(), value.c_str()); }
inline void unsetVariable(const std::string& name) { ::_putenv_s(name.c_str(), ""); }

}  // namespace morvel::test
