/*
 * Chooses between running a piece of work in place and running it on a thread while a local event
 * loop keeps the window alive, then hands back an exception the work threw.
 */
#include "desktop/responsivewait.h"

#include "core/utf8path.h"
#include "desktop/busycursor.h"

#include <QEventLoop>
#include <QMetaObject>

#include <filesystem>
#include <thread>

namespace morvel {

bool mayKeepWaiting(const std::string& fileName)
{
    std::error_code ec;
    const auto status = std::filesystem::status(pathFromUtf8(fileName), ec);
    return !ec && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status) &&
           !std::filesystem::is_directory(status);
}

void runWithoutFreezing(const std::string& fileName, const std::function<void()>& work)
{
    if (!mayKeepWaiting(fileName)) {
        work();
        return;
    }
    const BusyCursor busy;
    QEventLoop loop;
    std::exception_ptr failure;
    // The quit is queued, so it is not lost when the work ends before the loop starts.
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The join comes before failure is read and before loop goes away: quit tells only that the
    // work is over, while the thread itself may still be running.
    worker.join();
    if (failure)
        std::rethrow_exception(failure);
}

}  // namespace morvel
