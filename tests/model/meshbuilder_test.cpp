#include "model/meshbuilder.h"

#include <gtest/gtest.h>

namespace morvel {

// Kept outside the unnamed namespace so that argument-dependent lookup finds it from inside
// gtest's comparison templates. Equality is exact, without tolerance.
static bool operator==(const Point3& a, const Point3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

namespace {

// One triangle in a mesh of its own, its vertex normals pointing up the z axis.
MeshBuilder triangle()
{
    MeshBuilder b;
    b.setLine(1);
    b.startMesh();
    for (const Point3& p : {Point3{0, 0, 0}, Point3{1, 0, 0}, Point3{0, 1, 0}})
        b.addVertex(p, {0, 0, 1});
    // Counter-clockwise seen from +z, which agrees with the normals.
    b.addFace({0, 1, 2}, false);
    return b;
}

TEST(MeshBuilder, AnOddNumberOfFlipsReversesTheWindingSoThatTheFaceStillLooksOutwards)
{
    struct Case {
        const char* what;
        void (*apply)(MeshBuilder&);
        std::vector<int> indices;
        Point3 second;  // where vertex 1 went
    };
    // One negative factor turns 0, 1, 2 into 2, 1, 0; two cancel out, so mirroring x and y keeps
    // the order.
    const Case cases[] = {
        {"mirror x", [](MeshBuilder& b) { b.mirror(false, {true, false, false, true, false, false}); }, {2, 1, 0}, {-1, 0, 0}},
        {"mirror x and y", [](MeshBuilder& b) { b.mirror(false, {true, true, false, true, true, false}); }, {0, 1, 2}, {-1, 0, 0}},
        {"scale -2, 1, 1", [](MeshBuilder& b) { b.scale(false, {-2, 1, 1}); }, {2, 1, 0}, {-2, 0, 0}},
        {"translate", [](MeshBuilder& b) { b.translate(false, {1, 2, 3}); }, {0, 1, 2}, {2, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MeshBuilder b = triangle();
        c.apply(b);
        const ObjectFile object = b.finish();
        ASSERT_EQ(object.meshes.size(), 1u);
        EXPECT_EQ(object.meshes[0].faces[0].indices, c.indices);
        EXPECT_EQ(object.meshes[0].vertices[1], c.second);
        EXPECT_TRUE(object.problems.empty());
    }
}

TEST(MeshBuilder, TransformsOfOneMeshLeaveTheEarlierMeshesAndAllTransformsEveryMesh)
{
    MeshBuilder b = triangle();
    b.startMesh();
    b.addVertex({5, 0, 0}, {});
    // Turns only the second mesh, taking (5, 0, 0) to (0, 5, 0); the translation after it lifts
    // both meshes to z = 1.
    b.rotate(false, {0, 0, 1}, 90);
    b.translate(true, {0, 0, 1});
    const ObjectFile object = b.finish();
    ASSERT_EQ(object.meshes.size(), 2u);
    EXPECT_EQ(object.meshes[0].vertices[1], (Point3{1, 0, 1}));
    // A quarter turn computed in floating point may leave a tiny remainder, hence the tolerance.
    EXPECT_NEAR(object.meshes[1].vertices[0].x, 0, 1e-12);
    EXPECT_NEAR(object.meshes[1].vertices[0].y, 5, 1e-12);
    EXPECT_EQ(object.meshes[1].vertices[0].z, 1);
}

TEST(MeshBuilder, FacesSentTooFarAwayAreLeftOutWithAProblemOnTheirLine)
{
    MeshBuilder b = triangle();
    b.setLine(7);
    // Vertex 0 stays at the origin, so vertex 1, now at x = 1e300, is the first one out of range.
    b.scale(false, {1e300, 1e300, 1});
    const ObjectFile object = b.finish();
    EXPECT_TRUE(object.meshes[0].faces.empty());
    ASSERT_EQ(object.problems.size(), 1u);
    EXPECT_EQ(object.problems[0].line, 1);
    EXPECT_EQ(object.problems[0].message, "v1 lies too far away (beyond 1000000000 m) in a face");
}

TEST(MeshBuilder, AMeshThatWasNeverNamedAndStaysEmptyIsDropped)
{
    MeshBuilder b;
    b.mesh();
    b.startMesh();
    b.cube(1, 1, 1);
    const ObjectFile object = b.finish();
    ASSERT_EQ(object.meshes.size(), 1u);
    EXPECT_EQ(object.meshes[0].faces.size(), 6u);
    EXPECT_EQ(object.meshes[0].vertices.size(), 8u);
}

}  // namespace
}  // namespace morvel
