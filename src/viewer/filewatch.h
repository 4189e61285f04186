#pragma once
// Tells when a file changes. Morvel replaces its output by renaming a new file onto the old
// name, which ends a watch on the old file; so the folder is watched too, the file is watched
// afresh after each change, and a timer compares the file's size and times in case an event
// was missed. Bursts of events come out as one changed() signal.

#include <QDateTime>
#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

namespace morvel {

class FileWatch : public QObject {
    Q_OBJECT
public:
    explicit FileWatch(QObject* parent = nullptr);

    // Starts watching path (an empty path stops watching).
    void setFile(const QString& path);
    const QString& file() const { return path_; }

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
    static Stamp stampOf(const QString& path);

    void watchPaths();
    void recheck();
    void settle();

    QString path_;
    Stamp stamp_;
    bool fileEvent_ = false;
    QFileSystemWatcher watcher_;
    QTimer recheckTimer_;
    QTimer settleTimer_;
};

}  // namespace morvel
