// Reading a 20,000-face OBJ as an exporter writes it (goal: at least as many bytes a second as the
// B3D reader): a 100 x 100 grid of quads cut into triangles, in four groups with a material each,
// every corner v/vt/vn, the material library and its picture found through the file seam. Beside
// it the same grid as a B3D object (vertices with normals, faces, texture coordinates, a colour
// and a picture) read by the B3D reader, for the figure per byte.
#include "formats/obj/memoryfiles.h"
#include "formats/obj/objreader.h"
#include "formats/objectfiles.h"
#include "support/testsupport.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>

namespace {

using namespace morvel;

// Writes one uneven grid as OBJ text with a material library and as B3D text, then times each
// reader on its own version. Both texts cut the grid into the same four bands of rows and split
// each quad along the same diagonal, so the face counts agree. Texts and picture files are
// prepared before the loops, and each loop throws if the result is not complete. The texts differ
// in length, which is why the figures are compared per byte.
constexpr int kSide = 100;  // quads across and down: 20,000 triangles
constexpr int kGroups = 4;
constexpr int kFaces = 2 * kSide * kSide;

std::string number(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", v);
    return text;
}

// OBJ indices start at 1 and run on through the whole file, so the vertices are written once and
// all four parts refer to them.
std::string objText()
{
    std::string text = "# Blender 3.6.0\n# www.blender.org\nmtllib grid.mtl\n";
    for (int r = 0; r <= kSide; ++r)
        for (int c = 0; c <= kSide; ++c)
            text += "v " + number(c * 0.1) + " " + number(r * 0.1) + " " + number(0.01 * ((r * c) % 7)) + "\n";
    for (int r = 0; r <= kSide; ++r)
        for (int c = 0; c <= kSide; ++c)
            text += "vt " + number(c / double(kSide)) + " " + number(r / double(kSide)) + "\n";
    text += "vn 0.000000 0.000000 1.000000\n";
    for (int g = 0; g < kGroups; ++g) {
        text += "o part" + std::to_string(g) + "\nusemtl paint" + std::to_string(g) + "\ns 0\n";
        // Multiplying before dividing gives bands of 25 rows: 0 to 24, 25 to 49 and so on. kSide
        // should stay a multiple of kGroups for equal parts.
        for (int r = g * kSide / kGroups; r < (g + 1) * kSide / kGroups; ++r)
            for (int c = 0; c < kSide; ++c) {
                // For r = 1, c = 2 the corners are a = 104, b = 105, d = 205, e = 206, giving
                // triangles 104, 105, 206 and 104, 206, 205.
                const std::string a = std::to_string(r * (kSide + 1) + c + 1);
                const std::string b = std::to_string(r * (kSide + 1) + c + 2);
                const std::string d = std::to_string((r + 1) * (kSide + 1) + c + 1);
                const std::string e = std::to_string((r + 1) * (kSide + 1) + c + 2);
                // Positions and texture coordinates are written in the same grid order, so one
                // index serves both; the last 1 is the only normal.
                const auto corner = [](const std::string& i) { return i + "/" + i + "/1"; };
                text += "f " + corner(a) + " " + corner(b) + " " + corner(e) + "\n";
                text += "f " + corner(a) + " " + corner(e) + " " + corner(d) + "\n";
            }
    }
    return text;
}

std::string mtlText()
{
    std::string text = "# Blender MTL File\n";
    // The names must match the usemtl lines of objText. The materials differ in name only and
    // share one picture.
    for (int g = 0; g < kGroups; ++g)
        text += "newmtl paint" + std::to_string(g) + "\nNs 250\nKa 1 1 1\nKd 0.8 0.7 0.6\nKs 0.5 0.5 0.5\n"
                "Ke 0 0 0\nNi 1.45\nd 1\nillum 2\nmap_Kd panel.png\n";
    return text;
}

std::string b3dText()
{
    std::string text = "; the same grid\n";
    for (int g = 0; g < kGroups; ++g) {
        text += "[MeshBuilder]\n";
        const int first = g * kSide / kGroups, last = (g + 1) * kSide / kGroups;
        // The last row is included, because each mesh needs its own copy of the row it shares with
        // the next. That makes 4 x 26 x 101 = 10504 vertices against 10201 in the OBJ.
        for (int r = first; r <= last; ++r)
            for (int c = 0; c <= kSide; ++c)
                text += "Vertex " + number(c * 0.1) + ", " + number(r * 0.1) + ", " + number(0.01 * ((r * c) % 7)) +
                        ", 0, 0, 1\n";
        for (int r = 0; r < last - first; ++r)
            for (int c = 0; c < kSide; ++c) {
                // Indices start at 0 in each mesh, so r counts from the band's first row. For r =
                // 1, c = 2 the corners are 103, 104, 204 and 205.
                const std::string a = std::to_string(r * (kSide + 1) + c);
                const std::string b = std::to_string(r * (kSide + 1) + c + 1);
                const std::string d = std::to_string((r + 1) * (kSide + 1) + c);
                const std::string e = std::to_string((r + 1) * (kSide + 1) + c + 1);
                text += "Face " + a + ", " + b + ", " + e + "\nFace " + a + ", " + e + ", " + d + "\n";
            }
        // This is the Kd 0.8 0.7 0.6 of the OBJ material scaled to 255.
        text += "Color 204, 178, 153\n[Texture]\nLoad panel.png\n";
        // The vertex index is local to the mesh, but the coordinate uses the row in the whole
        // grid, so the picture stretches once over all four meshes.
        for (int r = first; r <= last; ++r)
            for (int c = 0; c <= kSide; ++c)
                text += "Coordinates " + std::to_string((r - first) * (kSide + 1) + c) + ", " +
                        number(c / double(kSide)) + ", " + number(r / double(kSide)) + "\n";
    }
    return text;
}

void BM_ReadObj20000Faces(benchmark::State& state)
{
    // The key grid.mtl must match the mtllib line, and panel.png the map_Kd line; the picture's
    // contents are empty.
    const test::MemoryFiles files{{"grid.mtl", mtlText()}, {"panel.png", ""}};
    const std::string text = objText();
    for (auto _ : state) {
        const ObjectFile object = readObjObject(text, files);
        // A filled texturePath shows that the library was found and its picture resolved. It is
        // tested last, so meshes[0] is reached only once the face count is right.
        if (object.faceCount() != kFaces || !object.problems.empty() || object.meshes[0].texturePath.empty())
            throw std::runtime_error("the OBJ did not read as expected");
        benchmark::DoNotOptimize(object.meshes.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
    state.counters["bytes"] = double(text.size());
}

void BM_ReadB3dOfTheSameGrid(benchmark::State& state)
{
    const test::ScratchDir folder;
    // readObject takes a folder instead of a file table, so the picture has to exist on disk. The
    // temporary stream closes at the end of the statement, before the first read.
    std::ofstream(folder.file("panel.png")) << "";
    const std::string text = b3dText();
    for (auto _ : state) {
        const ObjectFile object = readObject(text, folder.path(), ObjectSyntax::B3d);
        if (object.faceCount() != kFaces || !object.problems.empty())
            throw std::runtime_error("the B3D object did not read as expected");
        benchmark::DoNotOptimize(object.meshes.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
    state.counters["bytes"] = double(text.size());
}

BENCHMARK(BM_ReadObj20000Faces)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadB3dOfTheSameGrid)->Unit(benchmark::kMillisecond);

}  // namespace
