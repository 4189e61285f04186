/*
 * Bookkeeping for object files that have been read: it caps and orders the problem list, removes
 * faces that cannot be drawn, and adds up faces and states. A reader passes each problem through
 * list while it works and calls close once at the end. Whatever dropFarFaces reports has to be
 * listed before close, or it misses the sort and the tally.
 */
#include "model/objectmodel.h"

#include "model/animatedmodel.h"

#include <algorithm>
#include <cmath>

namespace morvel {

std::size_t ObjectFile::faceCount() const
{
    std::size_t count = 0;
    for (const auto& mesh : meshes)
        count += mesh.faces.size();
    return count;
}

void UnlistedProblems::list(std::vector<ObjectProblem>& problems, ObjectProblem problem)
{
    if (problems.size() < kMaxListedProblems)
        problems.push_back(std::move(problem));
    else if (problem.severity == ProblemSeverity::Error)
        ++errors;
    else
        ++warnings;
}

void UnlistedProblems::close(std::vector<ObjectProblem>& problems) const
{
    // Sorting comes first so that the closing entry can take the highest line and still stand
    // last.
    std::stable_sort(problems.begin(), problems.end(),
                     [](const ObjectProblem& a, const ObjectProblem& b) { return a.line < b.line; });
    if (errors + warnings > 0)
        problems.push_back({problems.empty() ? 0 : problems.back().line,
                            std::to_string(errors) + " more errors and " + std::to_string(warnings) +
                                " more warnings are not listed",
                            errors > 0 ? ProblemSeverity::Error : ProblemSeverity::Warning});
}

void dropFarFaces(std::vector<ObjectMesh>& meshes, const std::function<void(int line, std::string message)>& problem)
{
    // The test is negated because NaN fails each comparison, so a NaN coordinate counts as far
    // away too.
    const auto farAway = [](const Point3& p) {
        return !(std::fabs(p.x) <= kFarAway && std::fabs(p.y) <= kFarAway && std::fabs(p.z) <= kFarAway);
    };
    for (ObjectMesh& m : meshes) {
        // Only faces go; the vertices stay, so the indices of the remaining faces still hold. The
        // first far corner settles a face, giving one problem per face.
        std::erase_if(m.faces, [&](const ObjectFace& f) {
            for (std::size_t j = 0; j < f.indices.size(); ++j) {
                if (farAway(m.vertices[static_cast<std::size_t>(f.indices[j])])) {
                    problem(f.line, "v" + std::to_string(j) + " lies too far away (beyond " +
                                        std::to_string(static_cast<long long>(kFarAway)) + " m) in a face");
                    return true;
                }
            }
            return false;
        });
        for (ObjectFace& f : m.faces)
            for (Point3& n : f.normals)
                if (!std::isfinite(n.x) || !std::isfinite(n.y) || !std::isfinite(n.z))
                    n = {};
    }
}

std::size_t AnimatedObjectFile::faceCount() const
{
    std::size_t count = 0;
    // A state without an object adds no faces here, yet stateCount still counts it.
    for (const AnimatedPart& part : parts)
        for (const AnimatedState& state : part.states)
            count += state.object ? state.object->faceCount() : 0;
    return count;
}

std::size_t AnimatedObjectFile::stateCount() const
{
    std::size_t count = 0;
    for (const AnimatedPart& part : parts)
        count += part.states.size();
    return count;
}

}  // namespace morvel
