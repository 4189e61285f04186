#pragma once
// Whether each picture an object names decodes, as the viewer would decode it, without keeping
// its texels: the check needs the verdict and the picture's size, not a picture to draw. Each
// file is decoded once for the whole check, however many objects name it.

#include "model/objectmodel.h"

#include <QImage>

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace morvel {

// What one object's pictures may take, as the viewer's scene allows them (viewer/scene.h,
// PictureBudget): decoded bytes (each file once, and a copy for each further transparent colour
// it is used with) and time drawing metafiles.
struct LintPictureBudget {
    std::int64_t bytes = std::int64_t{384} << 20;
    std::chrono::milliseconds metafileTime{10000};
};

// One picture file's verdict: the decoded picture's bytes (four a pixel), or why it does not load.
struct PictureVerdict {
    bool ok = false;
    std::string failure;
    std::int64_t bytes = 0;
    bool metafile = false;
    std::int64_t drawingMs = 0;  // time the metafile took to draw
};

// The verdicts of a whole check, shared by its threads.
class PictureChecks {
public:
    // Decodes the file the first time it is asked for; the same verdict afterwards.
    PictureVerdict verdict(const std::string& path);

private:
    std::mutex mutex_;
    std::map<std::string, PictureVerdict> done_;
};

// The problems of the object's pictures, as the viewer lists them ("Cannot load the texture
// "name": why"), each on its Load line, within the budget.
std::vector<ObjectProblem> pictureProblems(const ObjectFile& object, PictureChecks& checks,
                                           const LintPictureBudget& budget = {});

}  // namespace morvel
