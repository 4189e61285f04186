#pragma once
// `morvel-view --check PATH...`: reads object files by their formats and checks that their
// pictures decode, without a window, a GUI application object or a scene to draw, and reports
// their problems the way compilers do, so that editors and build scripts can use the output:
//   FILE:LINE: error: message
//   FILE:LINE: warning: message
//   FILE: 1 mesh, 6 faces, 1 error, 0 warnings
// and a last line summing up every file. A folder is walked for the files of every object
// format (formats/registry.h, any letter case); a file that its format finds is not an object
// (a route's CSV file, say) is skipped and counted. Paths are bytes as the system gives them.

#include "model/objectmodel.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace morvel {

// One file looked at: either checked (read, perhaps with problems), unreadable, or skipped as a
// file that is not an object.
struct ObjectCheck {
    enum class Outcome { Checked, Unreadable, Skipped };
    std::string file;  // as shown: as named, or below the folder named
    Outcome outcome = Outcome::Checked;
    std::string failure;  // why it could not be read
    std::string skipReason;  // why it is not an object
    std::vector<ObjectProblem> problems;
    std::size_t meshes = 0;
    std::size_t faces = 0;
    bool named = true;  // named on the command line, not found in a folder

    std::size_t errors() const;
    std::size_t warnings() const;
};

// The files the paths stand for, in order: a file as named (also when it does not exist, to be
// reported), a folder's object files below it in path order.
struct CheckFile {
    std::string path;
    bool named = true;
};
std::vector<CheckFile> filesToCheck(const std::vector<std::string>& paths);

class PictureChecks;

// Reads one file by its format and checks its pictures. Never throws.
ObjectCheck checkObject(const CheckFile& file, PictureChecks& pictures);

// The lines printed for one file: its problems and its summary line (a skipped file found in a
// folder prints nothing).
std::string reportOf(const ObjectCheck& check);

struct CheckTotals {
    std::size_t checked = 0;  // files read or found unreadable
    std::size_t withErrors = 0;
    std::size_t errors = 0;
    std::size_t warnings = 0;
    std::size_t skipped = 0;

    void add(const ObjectCheck& check);
    // "3 files checked, 1 file with errors, 2 errors, 5 warnings" (and the skipped files).
    std::string summary() const;
};

// Checks the files the paths stand for on up to `threads` threads (fewer when fewer can be
// started: the calling thread always works too), handing each file's report to write in order
// and then the summary line. Returns the exit code: 1 when any file has an error or cannot be
// read, else 0 (warnings alone pass).
int runObjectCheck(const std::vector<std::string>& paths, unsigned threads,
                   const std::function<void(std::string_view)>& write);

// From here on, the toolkit's own messages (its image readers' warnings, libpng's, ...) are
// dropped: the check's output is its report alone.
void dropToolkitMessages();

}  // namespace morvel
