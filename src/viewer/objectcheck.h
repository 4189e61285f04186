#pragma once
// `morvel-view --check PATH...`: reads object files and their pictures as the viewer does, without
// a window and without a GUI application object, and reports their problems the way compilers
// do, so that editors and build scripts can use the output:
//   FILE:LINE: error: message
//   FILE:LINE: warning: message
//   FILE: 1 mesh, 6 faces, 1 error, 0 warnings
// and a last line summing up every file. A folder is walked for .b3d and .csv files (any letter
// case); a CSV file that is not an object (a route file, say) is skipped and counted.

#include "formats/objectfiles.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <functional>
#include <vector>

namespace morvel {

// One file looked at: either checked (read, perhaps with problems), unreadable, or skipped as a
// CSV file that is not an object.
struct ObjectCheck {
    enum class Outcome { Checked, Unreadable, Skipped };
    QString file;  // as shown: as named, or below the folder named
    Outcome outcome = Outcome::Checked;
    QString failure;  // why it could not be read
    std::vector<ObjectProblem> problems;
    std::size_t meshes = 0;
    std::size_t faces = 0;
    bool named = true;  // named on the command line, not found in a folder

    std::size_t errors() const;
    std::size_t warnings() const;
};

// The files the paths stand for, in order: a file as named (also when it does not exist, to be
// reported), a folder's .b3d and .csv files below it in path order.
struct CheckFile {
    QString path;
    bool named = true;
};
std::vector<CheckFile> filesToCheck(const QStringList& paths);

// Whether a CSV file holds an object: the simulator takes it as one when "MeshBuilder" appears
// in its first 100 lines. Files that cannot be read count as objects (the check then says why).
bool csvHoldsAnObject(const QString& path);

// Reads one file and its pictures (morvel::loadScene). Never throws.
ObjectCheck checkObject(const CheckFile& file);

// The lines printed for one file: its problems and its summary line (a skipped file found in a
// folder prints nothing).
QString reportOf(const ObjectCheck& check);

struct CheckTotals {
    std::size_t checked = 0;  // files read or found unreadable
    std::size_t withErrors = 0;
    std::size_t errors = 0;
    std::size_t warnings = 0;
    std::size_t skipped = 0;

    void add(const ObjectCheck& check);
    // "3 files checked, 1 file with errors, 2 errors, 5 warnings" (and the skipped CSV files).
    QString summary() const;
};

// Checks the files the paths stand for on `threads` threads, handing each file's report to
// write in order and then the summary line. Returns the exit code: 1 when any file has an error
// or cannot be read, else 0 (warnings alone pass).
int runObjectCheck(const QStringList& paths, unsigned threads, const std::function<void(const QString&)>& write);

// From here on, the toolkit's own messages (its image readers' warnings, libpng's, ...) are
// dropped: the check's output is its report alone.
void dropToolkitMessages();

}  // namespace morvel
