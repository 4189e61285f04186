#pragma once
// Tells when any of a set of files changes: an object file and the pictures it uses. Morvel
// replaces its output by renaming a new file onto the old name, which ends a watch on the old
// file; so each file's folder is watched too, a file is watched afresh after each change, and a
// timer compares the files' sizes and times in case an event was missed. A file that does not
// exist yet is watched for its coming, and so is a picture the object names that was not found,
// looked for as the object's reader looks for it. Bursts of events come out as one changed() signal.

#include <QDateTime>
#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <string>
#include <vector>

namespace morvel {

class FileWatch : public QObject {
    Q_OBJECT
public:
    explicit FileWatch(QObject* parent = nullptr);

    // A file an object names that is not there: its name as written, relative to folder, found
    // as the reader finds it (objects/filelookup.h: either separator, any letter case).
    struct Awaited {
        QString folder;
        std::string name;
    };

    // Starts watching these files, and for the awaited ones to appear (none stops watching). A
    // file watched before keeps the state it was last seen in, so that a change made while the
    // list was being worked out still tells.
    void setFiles(const QStringList& paths, const std::vector<Awaited>& awaited = {});
    void setFile(const QString& path) { setFiles(path.isEmpty() ? QStringList() : QStringList{path}); }
    QStringList files() const;
    // The awaited files' names, as given, in the order given.
    std::vector<std::string> awaited() const;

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
        QString path;  // absolute; for an awaited file, where it was found last (empty: not yet)
        Stamp stamp;
        QString folder;    // awaited files only: the folder the name is relative to
        std::string name;  // awaited files only: the name as the object writes it
        bool awaited() const { return !name.empty(); }
    };
    static Stamp stampOf(const QString& path);
    // Where the file lies now (an awaited one looked up again), empty when it is not there.
    static QString currentPath(const Watched& w);
    static Stamp stampOf(const Watched& w) { return stampOf(currentPath(w)); }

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
