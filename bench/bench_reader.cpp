// Reading an object of 5000 faces (goal: 20 ms at most), in each syntax: ten meshes of a grid
// of 500 textured quads with vertex normals and texture coordinates, a colour and a picture that
// is looked up on disk; and an object naming one missing picture on 2,000 lines in a large folder.
#include "formats/objectfiles.h"
#include "support/testsupport.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace {

using namespace morvel;

constexpr int kMeshes = 10;
constexpr int kColumns = 100;  // quads across each mesh
constexpr int kRows = 5;       // quads down: 500 a mesh

std::string objectText(ObjectSyntax syntax)
{
    const bool csv = syntax == ObjectSyntax::Csv;
    const std::string sep = csv ? "," : " ";
    std::string text = "; generated for the benchmark\n";
    const auto number = [](double v) { return std::to_string(v).substr(0, 8); };
    for (int m = 0; m < kMeshes; ++m) {
        text += csv ? "CreateMeshBuilder\n" : "[MeshBuilder]\n";
        for (int r = 0; r <= kRows; ++r)
            for (int c = 0; c <= kColumns; ++c)
                text += (csv ? "AddVertex" : "Vertex") + sep + number(c * 0.1) + ", " + number(r * 0.2) + ", " +
                        number(m * 0.5) + ", 0, 0, -1\n";
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kColumns; ++c) {
                const int a = r * (kColumns + 1) + c;
                const int b = a + kColumns + 1;
                text += (csv ? "AddFace" : "Face") + sep + std::to_string(a) + ", " + std::to_string(b) + ", " +
                        std::to_string(b + 1) + ", " + std::to_string(a + 1) + "\n";
            }
        text += (csv ? "SetColor" : "Color") + sep + "200, 180, 160\n";
        text += csv ? "LoadTexture,panel.png\n" : "[Texture]\nLoad panel.png\n";
        text += (csv ? "SetDecalTransparentColor" : "Transparent") + sep + "0, 0, 255\n";
        for (int r = 0; r <= kRows; ++r)
            for (int c = 0; c <= kColumns; ++c)
                text += (csv ? "SetTextureCoordinates" : "Coordinates") + sep +
                        std::to_string(r * (kColumns + 1) + c) + ", " + number(c / double(kColumns)) + ", " +
                        number(r / double(kRows)) + "\n";
    }
    return text;
}

void read(benchmark::State& state, ObjectSyntax syntax)
{
    // A folder holding the picture the object names, removed at the end.
    const test::ScratchDir folder;
    std::ofstream(folder.file("Panel.png")) << "";
    const std::string text = objectText(syntax);
    for (auto _ : state) {
        const ObjectFile object = readObject(text, folder.path(), syntax);
        if (object.faceCount() != kMeshes * kColumns * kRows || !object.problems.empty())
            throw std::runtime_error("the object did not read as expected");
        benchmark::DoNotOptimize(object.meshes.data());
    }
    state.counters["faces"] = kMeshes * kColumns * kRows;
    state.counters["bytes"] = double(text.size());
}

void BM_ReadB3d5000Faces(benchmark::State& state) { read(state, ObjectSyntax::B3d); }
void BM_ReadCsv5000Faces(benchmark::State& state) { read(state, ObjectSyntax::Csv); }

// 2,000 Load lines naming a missing picture, beside 20,000 files (28 s when every line listed
// the folder again).
void BM_ReadB3d2000MissingPicturesBeside20000Files(benchmark::State& state)
{
    const test::ScratchDir folder;
    for (int i = 0; i < 20000; ++i)
        std::ofstream(folder.file("f" + std::to_string(i) + ".png")) << "";
    std::string text = "[MeshBuilder]\nCube 1\n";
    for (int i = 0; i < 2000; ++i)
        text += "Load Missing.png\n";
    for (auto _ : state) {
        const ObjectFile object = readObject(text, folder.path(), ObjectSyntax::B3d);
        if (object.problems.size() != 2000)
            throw std::runtime_error("the object did not read as expected");
    }
}

BENCHMARK(BM_ReadB3d5000Faces)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadB3d2000MissingPicturesBeside20000Files)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadCsv5000Faces)->Unit(benchmark::kMillisecond);

}  // namespace
