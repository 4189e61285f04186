#pragma once
// A writer on a thread of its own for a named pipe made by a test: it gives the text a byte at a
// time with a pause after each, as a slow program would, until the text ends, the reader goes
// or the feeder is destroyed.

#include "support/testsupport.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

namespace morvel::test {

class PipeFeeder {
public:
    PipeFeeder(std::string path, std::string text, std::chrono::milliseconds pause)
        : path_(std::move(path)), text_(std::move(text)), pause_(pause)
    {
        ignoreBrokenPipes();
        thread_ = std::thread([this] { feed(); });
    }
    ~PipeFeeder()
    {
        {
            const std::lock_guard lock(mutex_);
            stop_ = true;
            // A writer still waiting for its reader in the opening gets one here, and goes. Under
            // the lock: a writer whose opening just ended cannot close the pipe before this opens.
            if (!opened_)
                std::ifstream unblock(path_, std::ios::binary);
        }
        wake_.notify_all();
        thread_.join();
    }
    PipeFeeder(const PipeFeeder&) = delete;
    PipeFeeder& operator=(const PipeFeeder&) = delete;

    // How many bytes went into the pipe so far.
    std::size_t written() const { return written_; }

private:
    void feed()
    {
        std::ofstream out(path_, std::ios::binary);  // waits for a reader
        std::unique_lock lock(mutex_);
        opened_ = true;
        for (const char c : text_) {
            if (stop_ || !out.put(c).flush())
                return;
            ++written_;
            if (wake_.wait_for(lock, pause_, [this] { return stop_; }))
                return;
        }
    }

    std::string path_;
    std::string text_;
    std::chrono::milliseconds pause_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    bool opened_ = false;
    std::atomic<std::size_t> written_{0};
    std::thread thread_;
};

}  // namespace morvel::test
