#include "desktop/parallelstart.h"

#include <QDBusConnection>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QString>

#include <system_error>

namespace morvel {

namespace {

// The platforms whose accessibility bridge speaks over the session bus.
bool bridgeUsesTheSessionBus()
{
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("xcb") || platform.startsWith(QLatin1String("wayland"));
}

}  // namespace

ParallelStart::ParallelStart()
{
    try {
        // Qt keeps one font list for all threads, filled under its own lock.
        threads_.emplace_back([] { QFontDatabase::families(); });
        // Qt keeps the session bus connection, or the failure to make one, for the whole
        // program: the bridge finds it made.
        if (bridgeUsesTheSessionBus())
            threads_.emplace_back([] { QDBusConnection::sessionBus(); });
    } catch (const std::system_error&) {
        // No thread to be had: the main thread does it all when it comes to it, as it would anyway.
    }
}

ParallelStart::~ParallelStart()
{
    for (std::thread& thread : threads_)
        thread.join();
}

}  // namespace morvel
