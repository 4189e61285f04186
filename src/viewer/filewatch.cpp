#include "viewer/filewatch.h"

#include <QFileInfo>

namespace morvel {

namespace {

constexpr int RecheckMs = 300;
// Lets a burst of events (a write, then a rename) pass before the file is read.
constexpr int SettleMs = 120;

}  // namespace

FileWatch::FileWatch(QObject* parent) : QObject(parent)
{
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, [this] {
        fileEvent_ = true;
        settleTimer_.start();
    });
    // The folder tells of the rename; other files changing in it leave the stamp alone.
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { settleTimer_.start(); });
    recheckTimer_.setInterval(RecheckMs);
    connect(&recheckTimer_, &QTimer::timeout, this, &FileWatch::recheck);
    settleTimer_.setSingleShot(true);
    settleTimer_.setInterval(SettleMs);
    connect(&settleTimer_, &QTimer::timeout, this, &FileWatch::settle);
}

void FileWatch::setFile(const QString& path)
{
    if (!watcher_.files().isEmpty())
        watcher_.removePaths(watcher_.files());
    if (!watcher_.directories().isEmpty())
        watcher_.removePaths(watcher_.directories());
    settleTimer_.stop();
    fileEvent_ = false;
    path_ = path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
    if (path_.isEmpty()) {
        recheckTimer_.stop();
        return;
    }
    stamp_ = stampOf(path_);
    watchPaths();
    recheckTimer_.start();
}

FileWatch::Stamp FileWatch::stampOf(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    return {true, info.size(), info.lastModified(), info.metadataChangeTime()};
}

void FileWatch::watchPaths()
{
    // A watch on a file that is gone, or was replaced by a rename, has ended by itself.
    if (QFileInfo::exists(path_) && !watcher_.files().contains(path_))
        watcher_.addPath(path_);
    const QString folder = QFileInfo(path_).absolutePath();
    if (QFileInfo(folder).isDir() && !watcher_.directories().contains(folder))
        watcher_.addPath(folder);
}

void FileWatch::recheck()
{
    if (stampOf(path_) != stamp_)
        settleTimer_.start();
    watchPaths();
}

void FileWatch::settle()
{
    if (path_.isEmpty())
        return;
    const Stamp now = stampOf(path_);
    watchPaths();
    // A file written again in place within the clock's resolution keeps its stamp, but its
    // own watch still tells.
    if (now == stamp_ && !fileEvent_)
        return;
    stamp_ = now;
    fileEvent_ = false;
    emit changed();
}

}  // namespace morvel
