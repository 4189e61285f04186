#pragma once
// Building an object mesh by mesh, as every format's reader does once it has read a line: meshes,
// vertices, faces, the cube and the cylinder, the transforms of the vertices made so far, and the
// colours of the faces made so far. It holds the object's limits (kMaxObject...) and a budget of
// work, and lists each problem with the line set last; whatever it is asked, the object it gives
// can be drawn. The syntax and the wording of the format's own messages stay with the format.

#include "core/point3.h"
#include "model/objectmodel.h"

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace morvel {

class MeshBuilder {
public:
    // Work one file may take, counted in lines, vertices and corners moved; the longest real
    // objects need a small fraction of it.
    static constexpr std::size_t kWorkBudget = std::size_t{1} << 24;

    // The line that problems and new meshes and faces are given.
    void setLine(int line) { line_ = line; }
    int line() const { return line_; }

    void problem(std::string message, ProblemSeverity severity = ProblemSeverity::Error);
    void warning(std::string message) { problem(std::move(message), ProblemSeverity::Warning); }

    // Takes n units of the work budget; false (once with a problem, and the builder stops) when
    // it is spent.
    bool spend(std::size_t n);
    // Whether the rest of the file is to be left out (the budget or a limit is spent).
    bool stopped() const { return stopped_; }

    bool hasMeshes() const { return !object_.meshes.empty(); }
    // The mesh being built; without one, a first mesh starts here (a file may begin without
    // naming one) and is dropped again if it stays empty.
    ObjectMesh& mesh();
    // Starts the next mesh; false, with a problem, when the object has as many as it may have
    // (the builder then stops).
    bool startMesh();

    // Whether vertices and face corners this many more fit in the object's limits; false (once
    // with a problem) when not.
    bool roomFor(std::size_t vertices, std::size_t corners);
    // A vertex of the current mesh with the normal its file gave ((0, 0, 0) for none). The caller
    // has asked roomFor.
    void addVertex(const Point3& p, const Point3& normal);
    // A face of the current mesh over its vertices (all valid) in the colours of new faces; each
    // corner takes its vertex's normal. The caller has asked roomFor.
    ObjectFace& addFace(std::vector<int> indices, bool twoSided);

    // A box of half sizes x, y, z round the origin: 8 vertices and 6 faces.
    void cube(double x, double y, double z);
    // n sides (2 .. kMaxCylinderSides) between an upper and a lower circle of height `height`
    // round the origin; a radius above zero closes that end with a cap.
    void cylinder(int n, double upperRadius, double lowerRadius, double height);

    // Transforms of the vertices and face normals made so far: in the current mesh, or (all) in
    // every mesh so far.
    void translate(bool all, const Point3& d);
    void scale(bool all, const Point3& factors);  // no factor zero
    void rotate(bool all, const Point3& axis, double degrees);
    void shear(bool all, const Point3& direction, const Point3& shearAxis, double ratio);
    // Flips of the vertices' x, y, z and of the normals' x, y, z.
    void mirror(bool all, const std::array<bool, 6>& flips);

    // The colour of the faces made so far, in this mesh or (all) in every mesh and in the
    // faces still to come in this mesh.
    void setColor(bool all, const ObjectColor& c);
    void setEmissiveColor(bool all, const ObjectColor& c);

    // The object: faces on far-away vertices left out, problems in line order.
    ObjectFile finish();

    // The last mesh without faces that began without being named is dropped.
    void dropEmptyImplicitMesh();

private:
    template <typename OnVertex, typename OnNormal>
    void transform(bool all, OnVertex&& onVertex, OnNormal&& onNormal, bool flip);
    template <typename Paint>
    void paint(bool all, Paint&& onFace);

    ObjectFile object_;
    int line_ = 0;
    bool implicitMesh_ = false;
    std::vector<Point3> vertexNormals_;  // of the current mesh's vertices, as the file gave them
    ObjectColor newFaceColor_{255, 255, 255, 255};
    ObjectColor newFaceEmissive_{0, 0, 0, 255};
    std::size_t vertexCount_ = 0;
    std::size_t cornerCount_ = 0;
    bool full_ = false;
    std::size_t work_ = kWorkBudget;
    bool stopped_ = false;
    UnlistedProblems unlisted_;
};

}  // namespace morvel
