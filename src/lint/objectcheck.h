#pragma once
// `morvel-view --check PATH...`: reads object files by their formats and checks that their
// pictures decode, without a window, a GUI application object or a scene to draw, and reports
// their problems the way compilers do, so that editors and build scripts can use the output:
//   FILE:LINE: error: message
//   FILE:LINE: warning: message
//   FILE: not read: not an object file (...)
//   FILE: 1 mesh, 6 faces, 1 error, 0 warnings          (with verbose only)
//   FILE: 3 states, 40 faces, 0 errors, 1 warning       (an animated object, verbose only)
//   FOLDER: 6 cars, 9000 faces, 0 errors, 0 warnings    (a train, verbose only)
// and a last line summing up every file. A folder is walked for every file of the simulator's
// object kinds (formats/registry.h, any letter case). Every file named or found is either read
// by its format or listed with the reason it was not (a route's CSV file is not an object file);
// one named that is not read is an error. An animated object is read with every file it names,
// and a folder that holds a train.dat is a train: train.dat, then train.xml or extensions.cfg as
// the simulator takes them, and each car's objects. Every file an animated object or a train
// names is checked once in the whole run, its problems under its own name. Paths are bytes as
// the system gives them.

#include "model/objectmodel.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace morvel {

// One file looked at: either checked (read, perhaps with problems), unreadable, or not read
// (no format reads it, or its format finds it is not an object).
struct ObjectCheck {
    // WalkProblem: a folder that cannot be read, a link to nothing; an error, but no file.
    enum class Outcome { Checked, Unreadable, NotRead, WalkProblem };
    std::string file;  // as shown: as named, or below the folder named
    Outcome outcome = Outcome::Checked;
    std::string failure;  // why it could not be read
    // Not read: why ("not an object file (...)", "an animated object: not read yet"), and the
    // kind it is counted as in the last line.
    std::string notReadReason;
    std::string notReadOne = "not an object file";
    std::string notReadMany = "not object files";
    std::vector<ObjectProblem> problems;
    // What was read: a plain object, an animated one, a train (its folder), or one of a train's
    // files (train.dat, extensions.cfg, train.xml: problems only, no line of its own).
    enum class Kind { Object, Animated, Train, TrainFile };
    Kind kind = Kind::Object;
    std::size_t meshes = 0;
    std::size_t faces = 0;
    std::size_t states = 0;  // of an animated object: over every part, included ones too
    std::size_t cars = 0;    // of a train
    bool named = true;  // named on the command line, not found in a folder
    // The files it names that are checked with it (each once in a run), reported before it.
    std::vector<ObjectCheck> referenced;

    std::size_t errors() const;
    std::size_t warnings() const;
};

// The files the paths stand for, in order: a file as named (also when it does not exist, to be
// reported), a folder's object files below it in path order, and in that order too each folder
// that cannot be read and each link to nothing found on the way (a problem of its own). Linked
// folders are not followed.
struct CheckFile {
    std::string path;
    bool named = true;
    std::string walkProblem;  // what is wrong with the entry; empty for a file to read
    bool train = false;       // path is a train's folder
};
std::vector<CheckFile> filesToCheck(const std::vector<std::string>& paths);

class PictureChecks;
class CheckedFiles;

// Reads one file by its format and checks its pictures, and those of every file it names. Never
// throws. checked: the files of the whole run, so that each named file is reported once (none:
// every named file is reported with this one).
ObjectCheck checkObject(const CheckFile& file, PictureChecks& pictures, CheckedFiles* checked = nullptr);

// The lines printed for one file: its problems, or why it was not read, and with verbose its
// summary line.
std::string reportOf(const ObjectCheck& check, bool verbose);

struct CheckTotals {
    std::size_t checked = 0;  // files read or found unreadable
    std::size_t withErrors = 0;
    std::size_t errors = 0;  // a named file that is not read counts as one
    std::size_t warnings = 0;
    std::size_t notRead = 0;
    // Of the files not read, how many of each kind, in the order the kinds first came.
    struct Kind {
        std::string one, many;
        std::size_t count = 0;
    };
    std::vector<Kind> notReadKinds;

    void add(const ObjectCheck& check);
    // "3 files checked, 1 file with errors, 2 errors, 5 warnings" and, when some were not read,
    // ", 3 files not read (1 not an object file, 2 animated objects not read yet)".
    std::string summary() const;
};

// Checks the files the paths stand for on up to `threads` threads (fewer when fewer can be
// started: the calling thread always works too), handing each file's report to write in order
// and then the summary line. Returns the exit code: 1 when any file has an error, cannot be read
// or was named and not read, else 0 (warnings alone pass).
int runObjectCheck(const std::vector<std::string>& paths, unsigned threads,
                   const std::function<void(std::string_view)>& write, bool verbose = false);

// From here on, the toolkit's own messages (its image readers' warnings, libpng's, ...) are
// dropped: the check's output is its report alone.
void dropToolkitMessages();

}  // namespace morvel
