#pragma once
// Work that may wait on another program (a project file that is a pipe or a device, read or
// written within the file layer's deadline) runs on a thread of its own while the window goes on
// painting and answering the window system; user input stays queued until the work is done, so
// no second command can start meanwhile. The work's exception reaches the caller as if the work
// had run here. A regular file, read or written at once, is not worth a thread: it runs here.

#include <exception>
#include <functional>
#include <string>

namespace morvel {

// Whether fileName names something other than a regular file or nothing at all (a pipe, a
// device): what may keep the work waiting.
bool mayKeepWaiting(const std::string& fileName);

// Runs work, on another thread with the busy cursor when mayKeepWaiting(fileName), else here.
void runWithoutFreezing(const std::string& fileName, const std::function<void()>& work);

}  // namespace morvel
