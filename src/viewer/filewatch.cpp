#include "viewer/filewatch.h"

#include "formats/filelookup.h"

#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace morvel {

namespace {

constexpr int RecheckMs = 300;
// Lets a burst of events (a write, then a rename) pass before the files are read.
constexpr int SettleMs = 120;

}  // namespace

FileWatch::FileWatch(QObject* parent) : QObject(parent)
{
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, [this] {
        fileEvent_ = true;
        settleTimer_.start();
    });
    // The folder tells of the rename; other files changing in it leave the stamps alone.
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { settleTimer_.start(); });
    recheckTimer_.setInterval(RecheckMs);
    connect(&recheckTimer_, &QTimer::timeout, this, &FileWatch::recheck);
    settleTimer_.setSingleShot(true);
    settleTimer_.setInterval(SettleMs);
    connect(&settleTimer_, &QTimer::timeout, this, &FileWatch::settle);
}

void FileWatch::setFiles(const QStringList& paths, const std::vector<Awaited>& awaited)
{
    std::vector<Watched> next;
    QSet<QString> seen;
    for (const QString& path : paths) {
        if (path.isEmpty())
            continue;
        const QString absolute = QFileInfo(path).absoluteFilePath();
        if (seen.contains(absolute))
            continue;
        seen.insert(absolute);
        // An awaited file just found keeps its state too, now watched by its path.
        const auto old = std::find_if(files_.begin(), files_.end(), [&](const Watched& w) { return w.path == absolute; });
        next.push_back(old != files_.end() ? Watched{absolute, old->stamp, {}, {}}
                                           : Watched{absolute, stampOf(absolute), {}, {}});
    }
    for (const Awaited& a : awaited) {
        if (a.name.empty())
            continue;
        const QString folder = QFileInfo(a.folder.isEmpty() ? QStringLiteral(".") : a.folder).absoluteFilePath();
        const auto same = [&](const Watched& w) { return w.awaited() && w.folder == folder && w.name == a.name; };
        if (std::any_of(next.begin(), next.end(), same))
            continue;
        const auto old = std::find_if(files_.begin(), files_.end(), same);
        if (old != files_.end()) {
            next.push_back(*old);
        } else {
            Watched w{{}, {}, folder, a.name};
            w.path = currentPath(w);
            w.stamp = stampOf(w.path);
            next.push_back(std::move(w));
        }
    }
    files_ = std::move(next);

    if (!watcher_.files().isEmpty())
        watcher_.removePaths(watcher_.files());
    if (!watcher_.directories().isEmpty())
        watcher_.removePaths(watcher_.directories());
    if (files_.empty()) {
        settleTimer_.stop();
        recheckTimer_.stop();
        fileEvent_ = false;
        return;
    }
    watchPaths();
    recheckTimer_.start();
}

QStringList FileWatch::files() const
{
    QStringList paths;
    for (const Watched& w : files_) {
        if (!w.awaited())
            paths << w.path;
    }
    return paths;
}

std::vector<std::string> FileWatch::awaited() const
{
    std::vector<std::string> names;
    for (const Watched& w : files_) {
        if (w.awaited())
            names.push_back(w.name);
    }
    return names;
}

QString FileWatch::currentPath(const Watched& w)
{
    if (!w.awaited())
        return w.path;
    const std::optional<std::string> found = findNamedFile(w.folder.toStdString(), w.name);
    return found ? QFileInfo(QString::fromStdString(*found)).absoluteFilePath() : QString();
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
    const QStringList files = watcher_.files();
    const QStringList folders = watcher_.directories();
    QStringList add;
    for (const Watched& w : files_) {
        // A watch on a file that is gone, or was replaced by a rename, has ended by itself.
        if (!w.path.isEmpty() && QFileInfo::exists(w.path) && !files.contains(w.path) && !add.contains(w.path))
            add << w.path;
        // An awaited file's folder tells of its coming (one in a folder still to come is seen
        // by the timer).
        const QString folder = w.path.isEmpty() ? w.folder : QFileInfo(w.path).absolutePath();
        if (QFileInfo(folder).isDir() && !folders.contains(folder) && !add.contains(folder))
            add << folder;
    }
    if (!add.isEmpty())
        watcher_.addPaths(add);
}

bool FileWatch::anyChanged() const
{
    return std::any_of(files_.begin(), files_.end(), [](const Watched& w) { return stampOf(w) != w.stamp; });
}

void FileWatch::recheck()
{
    if (anyChanged())
        settleTimer_.start();
    watchPaths();
}

void FileWatch::settle()
{
    if (files_.empty())
        return;
    bool differs = fileEvent_;
    for (Watched& w : files_) {
        w.path = currentPath(w);
        const Stamp now = stampOf(w.path);
        differs = differs || now != w.stamp;
        w.stamp = now;
    }
    watchPaths();
    // A file written again in place within the clock's resolution keeps its stamp, but its
    // own watch still tells.
    if (!differs)
        return;
    fileEvent_ = false;
    emit changed();
}

}  // namespace morvel
