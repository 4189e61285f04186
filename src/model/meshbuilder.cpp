/*
 * Builds an object's meshes from a run of drawing commands: geometry is appended to the last mesh,
 * and transforms and colours change either that mesh or every mesh so far. Vertices and faces go
 * through addVertex and addFace, after roomFor has checked totals that run over the whole object.
 * Transforms and painting pay for each mesh through spend before touching it. The flags stopped_
 * and full_ outlive a single command, so each limit is reported once. Problems and new items carry
 * line_, and finish must come last, because it moves the object out.
 */
#include "model/meshbuilder.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace morvel {

namespace {

double dot(const Point3& a, const Point3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Point3 scaled(const Point3& a, double f) { return {a.x * f, a.y * f, a.z * f}; }
Point3 plus(const Point3& a, const Point3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Point3 minus(const Point3& a, const Point3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Point3 cross(const Point3& a, const Point3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
bool isZero(const Point3& a) { return a.x == 0 && a.y == 0 && a.z == 0; }

// The vector at length 1; the zero vector stays as it is.
Point3 normalized(const Point3& a)
{
    const double length = std::sqrt(dot(a, a));
    // A non-zero vector whose squared length overflows or underflows also becomes zero, so callers
    // only need to test isZero: {1e200, 0, 0} squares to infinity and gives {0, 0, 0}.
    if (length == 0 || !std::isfinite(length))
        return isZero(a) ? a : Point3{};
    return scaled(a, 1 / length);
}

// Turns p about the unit axis by angle (radians), right-handed.
Point3 rotated(const Point3& p, const Point3& axis, double cosine, double sine)
{
    // Rodrigues' formula; an axis not of length 1 would distort p. A quarter turn of {1, 0, 0}
    // about {0, 1, 0} gives {0, 0, -1}.
    return plus(plus(scaled(p, cosine), scaled(cross(axis, p), sine)), scaled(axis, dot(axis, p) * (1 - cosine)));
}

}  // namespace

void MeshBuilder::problem(std::string message, ProblemSeverity severity)
{
    unlisted_.list(object_.problems, {line_, std::move(message), severity});
}

// All or nothing: a charge that does not fit takes nothing from work_ but sets stopped_, after
// which even a smaller charge is refused without a second message.
bool MeshBuilder::spend(std::size_t n)
{
    if (stopped_)
        return false;
    if (n <= work_) {
        work_ -= n;
        return true;
    }
    problem("The object needs too much work to read; the rest of it is left out");
    stopped_ = true;
    return false;
}

// Geometry that comes before any startMesh gets a mesh made for it here. The reference lasts only
// until startMesh adds another mesh, which may move them all.
ObjectMesh& MeshBuilder::mesh()
{
    if (object_.meshes.empty()) {
        ObjectMesh first;
        first.line = line_;
        object_.meshes.push_back(std::move(first));
        implicitMesh_ = true;
    }
    return object_.meshes.back();
}

bool MeshBuilder::startMesh()
{
    // Comes before the count, so that an unused implicit mesh does not take up a place.
    dropEmptyImplicitMesh();
    if (object_.meshes.size() >= kMaxObjectMeshes) {
        // Each mesh costs memory even when empty: a file of nothing but "[MeshBuilder]" lines
        // would otherwise take many times its size.
        problem("The object has more than " + std::to_string(kMaxObjectMeshes) + " meshes; the rest of it is left out");
        stopped_ = true;
        return false;
    }
    ObjectMesh next;
    next.line = line_;
    object_.meshes.push_back(std::move(next));
    implicitMesh_ = false;
    // Vertex indices start again at 0 in each mesh, so the normals of the previous one must go.
    vertexNormals_.clear();
    newFaceColor_ = ObjectColor{255, 255, 255, 255};
    newFaceEmissive_ = ObjectColor{0, 0, 0, 255};
    return true;
}

// Clearing the flag even when the mesh stays means that a mesh once kept is not dropped later.
void MeshBuilder::dropEmptyImplicitMesh()
{
    if (implicitMesh_ && object_.meshes.size() == 1 && object_.meshes[0].vertices.empty() &&
        object_.meshes[0].faces.empty())
        object_.meshes.clear();
    implicitMesh_ = false;
}

// Only asks: the counts grow in addVertex and addFace, which check nothing themselves, so call
// this before adding a shape.
bool MeshBuilder::roomFor(std::size_t vertices, std::size_t corners)
{
    if (vertexCount_ + vertices <= kMaxObjectVertices && cornerCount_ + corners <= kMaxObjectFaceCorners)
        return true;
    if (!full_)
        problem("The object is too large (more than " + std::to_string(kMaxObjectVertices) + " vertices or " +
                std::to_string(kMaxObjectFaceCorners) + " face corners); the rest of its geometry is left out");
    full_ = true;
    return false;
}

// vertices, texCoords and vertexNormals_ run in parallel by index and must grow together.
void MeshBuilder::addVertex(const Point3& p, const Point3& normal)
{
    ObjectMesh& m = mesh();
    m.vertices.push_back(p);
    m.texCoords.emplace_back();
    vertexNormals_.push_back(normal);
    ++vertexCount_;
}

// Each index must already have an entry in vertexNormals_; it is not checked here. The returned
// reference holds until the next face is added to the mesh.
ObjectFace& MeshBuilder::addFace(std::vector<int> indices, bool twoSided)
{
    ObjectFace f;
    f.normals.reserve(indices.size());
    for (const int index : indices)
        f.normals.push_back(vertexNormals_[static_cast<std::size_t>(index)]);
    f.indices = std::move(indices);
    f.twoSided = twoSided;
    f.color = newFaceColor_;
    f.emissive = newFaceEmissive_;
    f.line = line_;
    // Counts f.indices because indices has been moved from by now.
    cornerCount_ += f.indices.size();
    ObjectMesh& m = mesh();
    m.faces.push_back(std::move(f));
    return m.faces.back();
}

// The sizes are half extents: 1, 2, 3 gives a box 2 by 4 by 6 centred on the origin.
void MeshBuilder::cube(double x, double y, double z)
{
    ObjectMesh& m = mesh();
    if (!roomFor(8, 24))
        return;
    // The mesh may already hold vertices, so the face tables below are offset by v.
    const int v = static_cast<int>(m.vertices.size());
    for (const Point3& p : {Point3{x, y, -z}, Point3{x, -y, -z}, Point3{-x, -y, -z}, Point3{-x, y, -z},
                            Point3{x, y, z}, Point3{x, -y, z}, Point3{-x, -y, z}, Point3{-x, y, z}})
        addVertex(p, {});
    // With positive sizes, the cross product of successive edges points out of the box for each
    // face; keep that order when editing the table.
    const int faces[6][4] = {{0, 1, 2, 3}, {0, 4, 5, 1}, {0, 3, 7, 4}, {6, 5, 4, 7}, {6, 7, 3, 2}, {6, 2, 1, 5}};
    for (const auto& f : faces)
        addFace({v + f[0], v + f[1], v + f[2], v + f[3]}, false);
}

// A radius's sign only chooses whether that end is capped; its absolute value gives the size.
void MeshBuilder::cylinder(int n, double upper, double lower, double height)
{
    const bool upperCap = upper > 0;
    const bool lowerCap = lower > 0;
    upper = std::fabs(upper);
    lower = std::fabs(lower);
    ObjectMesh& m = mesh();
    const std::size_t sides = static_cast<std::size_t>(n);
    // Four corners a side and one per side for each cap: 6 sides with both caps need 12 vertices
    // and 36 corners.
    if (!roomFor(2 * sides, 4 * sides + (upperCap ? sides : 0) + (lowerCap ? sides : 0)))
        return;
    if (!spend(4 * sides))
        return;

    const int v = static_cast<int>(m.vertices.size());
    const double half = height / 2;
    // The side's normal leans up where the cylinder narrows upwards; inwards when the height is
    // negative, where the faces are seen from inside.
    const double slantLength = std::hypot(height, lower - upper);
    std::vector<Point3> normals(2 * sides);
    for (std::size_t i = 0; i < sides; ++i) {
        const double angle = 2 * std::numbers::pi * static_cast<double>(i) / n;
        const double dx = std::cos(angle), dz = std::sin(angle);
        addVertex({dx * upper, half, dz * upper}, {});
        addVertex({dx * lower, -half, dz * lower}, {});
        Point3 normal{dx, 0, dz};
        // With lower 2, upper 1 and height 1 the slant is 1.41, so the normal is {0.71 dx, 0.71,
        // 0.71 dz}. At height 0 it stays radial.
        if (slantLength > 0 && height != 0)
            normal = {dx * height / slantLength, (lower - upper) / slantLength, dz * height / slantLength};
        normals[2 * i] = normals[2 * i + 1] = normal;
    }
    const int count = 2 * n;
    for (int i = 0; i < n; ++i) {
        // Even offsets are upper vertices, odd ones lower. The remainder joins the last side to
        // the first: with n = 6 and i = 5 the corners are 0, 1, 11, 10.
        const int corners[4] = {(2 * i + 2) % count, (2 * i + 3) % count, 2 * i + 1, 2 * i};
        ObjectFace& f = addFace({v + corners[0], v + corners[1], v + corners[2], v + corners[3]}, false);
        for (std::size_t k = 0; k < 4; ++k)
            f.normals[k] = normals[static_cast<std::size_t>(corners[k])];
    }
    if (n >= 3 && lowerCap) {
        std::vector<int> cap;
        for (int j = 0; j < n; ++j)
            cap.push_back(v + 2 * j + 1);
        addFace(std::move(cap), false);
    }
    if (n >= 3 && upperCap) {
        std::vector<int> cap;
        // Runs backwards, against the lower cap's order, so that the two caps face opposite ways.
        for (int j = 0; j < n; ++j)
            cap.push_back(v + 2 * (n - j - 1));
        addFace(std::move(cap), false);
    }
}

template <typename OnVertex, typename OnNormal>
void MeshBuilder::transform(bool all, OnVertex&& onVertex, OnNormal&& onNormal, bool flip)
{
    if (object_.meshes.empty())
        return;
    const std::size_t first = all ? 0 : object_.meshes.size() - 1;
    for (std::size_t i = first; i < object_.meshes.size(); ++i) {
        ObjectMesh& m = object_.meshes[i];
        std::size_t corners = 0;
        for (const ObjectFace& f : m.faces)
            corners += f.indices.size();
        // Paid before any change, so a refused mesh is left whole, though meshes before it are
        // already transformed.
        if (!spend(m.vertices.size() + corners))
            return;
        for (Point3& p : m.vertices)
            p = onVertex(p);
        for (ObjectFace& f : m.faces) {
            for (Point3& n : f.normals)
                n = onNormal(n);
            if (flip) {
                std::reverse(f.indices.begin(), f.indices.end());
                std::reverse(f.normals.begin(), f.normals.end());
            }
        }
    }
}

void MeshBuilder::translate(bool all, const Point3& d)
{
    transform(all, [&](const Point3& p) { return plus(p, d); }, [](const Point3& n) { return n; }, false);
}

void MeshBuilder::scale(bool all, const Point3& s)
{
    // Normals go with the inverse scale, keeping their length.
    transform(
        all, [&](const Point3& p) { return Point3{p.x * s.x, p.y * s.y, p.z * s.z}; },
        [&](const Point3& n) {
            const Point3 m{n.x / s.x, n.y / s.y, n.z / s.z};
            const double length = std::sqrt(dot(m, m));
            // Scaling {0.6, 0.8, 0} by {2, 1, 1} gives {0.3, 0.8, 0}, stretched back to {0.35,
            // 0.94, 0}. A zero normal, or a zero factor that makes the length infinite or not a
            // number, leaves n as it was.
            return length > 0 && std::isfinite(length) ? scaled(m, std::sqrt(dot(n, n)) / length) : n;
        },
        s.x * s.y * s.z < 0);
}

void MeshBuilder::rotate(bool all, const Point3& axisGiven, double degrees)
{
    const Point3 axis = normalized(isZero(axisGiven) ? Point3{1, 0, 0} : axisGiven);
    // The axis can still be zero here when its length could not be computed; the mesh then stays
    // unturned and no work is charged.
    if (degrees == 0 || isZero(axis))
        return;
    const double radians = degrees * std::numbers::pi / 180;
    const double c = std::cos(radians), s = std::sin(radians);
    const auto turn = [&](const Point3& p) { return rotated(p, axis, c, s); };
    transform(all, turn, turn, false);
}

// Points move along shearAxis by r times their distance along direction: with direction y, axis x
// and r = 0.5, {0, 2, 0} goes to {1, 2, 0}. Normals take the opposite correction with the axes
// swapped, and come out at length 1.
void MeshBuilder::shear(bool all, const Point3& direction, const Point3& shearAxis, double r)
{
    const Point3 d = normalized(direction);
    const Point3 s = normalized(shearAxis);
    transform(
        all, [&](const Point3& p) { return plus(p, scaled(s, r * dot(d, p))); },
        [&](const Point3& n) { return isZero(n) ? n : normalized(minus(n, scaled(d, r * dot(s, n)))); }, false);
}

// The first three flags flip positions and the last three normals, independently. Only an odd
// number of position flips reverses the corner order, since two flips amount to a half turn.
void MeshBuilder::mirror(bool all, const std::array<bool, 6>& flips)
{
    const auto apply = [](const Point3& p, bool x, bool y, bool z) {
        return Point3{x ? -p.x : p.x, y ? -p.y : p.y, z ? -p.z : p.z};
    };
    transform(
        all, [&](const Point3& p) { return apply(p, flips[0], flips[1], flips[2]); },
        [&](const Point3& n) { return apply(n, flips[3], flips[4], flips[5]); },
        (int(flips[0]) + int(flips[1]) + int(flips[2])) % 2 == 1);
}

template <typename Paint>
void MeshBuilder::paint(bool all, Paint&& onFace)
{
    if (object_.meshes.empty())
        return;
    for (std::size_t i = all ? 0 : object_.meshes.size() - 1; i < object_.meshes.size(); ++i) {
        if (!spend(object_.meshes[i].faces.size()))
            return;
        for (ObjectFace& f : object_.meshes[i].faces)
            onFace(f);
    }
}

void MeshBuilder::setColor(bool all, const ObjectColor& c)
{
    paint(all, [&](ObjectFace& f) { f.color = c; });
    // Faces added later to the current mesh take this colour too, until startMesh resets it to
    // white.
    if (all)
        newFaceColor_ = c;
}

void MeshBuilder::setEmissiveColor(bool all, const ObjectColor& c)
{
    paint(all, [&](ObjectFace& f) { f.emissive = c; });
    if (all)
        newFaceEmissive_ = c;
}

ObjectFile MeshBuilder::finish()
{
    dropEmptyImplicitMesh();
    // May still report problems, each under the line it is handed, so it must run before unlisted_
    // is closed.
    dropFarFaces(object_.meshes, [&](int line, std::string message) {
        line_ = line;
        problem(std::move(message));
    });
    unlisted_.close(object_.problems);
    return std::move(object_);
}

}  // namespace morvel
