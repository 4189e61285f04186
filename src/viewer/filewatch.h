#pragma once
// Tells when any of a set of files changes: an object file and the pictures it uses. Morvel
// replaces its output by renaming a new file onto the old name, which ends a watch on the old
// file; so each file's folder is watched too, a file is watched afresh after each change, and a
// timer compares the files' sizes and times in case an event was missed. A file that does not
// exist yet is watched for its coming. Bursts of events come out as one changed() signal.

#include <QDateTime>
#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <vector>

namespace morvel {

class FileWatch : public QObject {
    Q_OBJECT
public:
    explicit FileWatch(QObject* parent = nullptr);

    // Starts watching these files (none stops watching). A file watched before keeps the state
    // it was last seen in, so that a change made while the list was being worked out still tells.
    void setFiles(const QStringList& paths);
    void setFile(const QString& path) { setFiles(path.isEmpty() ? QStringList() : QStringList{path}); }
    QStringList files() const;

signals:
    void changed();

private:
    struct Stamp {
        bool exists = false;
        qint64 size = 0;
        QDateTime modified;
        QDateTime metadataChanged;
        bool operator==(const Stamp&) const = default;
    };
    struct Watched {
        QString path;
        Stamp stamp;
    };
    static Stamp stampOf(const QString& path);

    void watchPaths();
    bool anyChanged() const;
    void recheck();
    void settle();

    std::vector<Watched> files_;
    bool fileEvent_ = false;
    QFileSystemWatcher watcher_;
    QTimer recheckTimer_;
    QTimer settleTimer_;
};

}  // namespace morvel
