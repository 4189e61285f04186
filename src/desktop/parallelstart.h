#pragma once
// Work Qt does on the main thread the first time a window needs it, none of which has to wait for
// the window: the list of the system's fonts, and on Linux the session bus connection that the
// accessibility bridge opens when the first control gets its text (where no bus runs, that is
// an attempt to start one). A ParallelStart made right after the application object begins them
// on threads of their own; the main thread then finds them done, or waits under Qt's own locks
// for the part not yet done. It must end before the application object does
// (parallelstart_posix.cpp, parallelstart_windows.cpp).

#include <thread>
#include <vector>

namespace morvel {

class ParallelStart {
public:
    ParallelStart();
    // Waits for the threads to end.
    ~ParallelStart();
    ParallelStart(const ParallelStart&) = delete;
    ParallelStart& operator=(const ParallelStart&) = delete;

private:
    std::vector<std::thread> threads_;
};

}  // namespace morvel
