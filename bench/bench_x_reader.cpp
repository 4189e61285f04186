// Reading an X object of 5000 faces, the same as bench_reader.cpp's B3D object (ten meshes of a
// grid of 500 textured quads with normals and texture coordinates, a colour and a picture looked
// up on disk), in text and in binary. bytes_per_second compares with BM_ReadB3d5000Faces: X must
// be read at least as fast per byte.
#include "formats/x/xreader.h"
#include "formats/filelookup.h"
#include "support/testsupport.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>

namespace {

using namespace morvel;

// Builds the same grid object twice in memory, as X text and as X binary tokens, and times
// readXObject on each. Both builders walk the same constants in the same order, so a change to one
// belongs in the other too. Each byte string is finished before read enters its timed loop, which
// parses it afresh on every iteration and throws unless all the faces arrive without a problem.
// The picture's name resolves through FolderFiles in a scratch folder made for the run.
constexpr int kMeshes = 10;
constexpr int kColumns = 100;
constexpr int kRows = 5;

// Names resolve in one folder on disk, as the viewer resolves them.
class FolderFiles final : public ReferencedFiles {
public:
    explicit FolderFiles(std::string folder) : folder_(std::move(folder)) {}
    std::optional<std::string> find(std::string_view name) const override { return findNamedFile(folder_, name); }
    // Gives empty contents for whatever path, so no picture data enters the timing through this
    // class.
    std::string read(const std::string&) const override { return {}; }

private:
    std::string folder_;
};

std::string number(double v) { return std::to_string(v).substr(0, 8); }

std::string textObject()
{
    std::string text = "xof 0303txt 0032\n// generated for the benchmark\n";
    for (int m = 0; m < kMeshes; ++m) {
        const int vertices = (kRows + 1) * (kColumns + 1);
        text += "Mesh {\n " + std::to_string(vertices) + ";\n";
        for (int r = 0; r <= kRows; ++r)
            for (int c = 0; c <= kColumns; ++c)
                text += " " + number(c * 0.1) + ";" + number(r * 0.2) + ";" + number(m * 0.5) + ";,\n";
        text += " " + std::to_string(kRows * kColumns) + ";\n";
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kColumns; ++c) {
                // Rows hold kColumns + 1 vertices, so b lies one row on from a. For r = 1, c = 2
                // the face is 103, 204, 205, 104.
                const int a = r * (kColumns + 1) + c;
                const int b = a + kColumns + 1;
                text += " 4;" + std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(b + 1) + "," +
                        std::to_string(a + 1) + (r == kRows - 1 && c == kColumns - 1 ? ";;\n" : ";,\n");
            }
        // One material and one face index serve all 500 faces of the mesh; read accepts no
        // problem, so the reader has to take this short list.
        text += " MeshMaterialList { 1; 1; 0;;\n  Material { 0.784;0.706;0.627;1.0;; 0.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;;\n"
                "   TextureFilename { \"panel.png\"; } } }\n";
        // A single normal is shared: every corner of every face names index 0.
        text += " MeshNormals { 1; 0.0;0.0;-1.0;; " + std::to_string(kRows * kColumns) + ";\n";
        for (int f = 0; f < kRows * kColumns; ++f)
            text += f == kRows * kColumns - 1 ? " 4;0,0,0,0;;\n" : " 4;0,0,0,0;,\n";
        text += " }\n MeshTextureCoords { " + std::to_string(vertices) + ";\n";
        for (int r = 0; r <= kRows; ++r)
            for (int c = 0; c <= kColumns; ++c)
                text += " " + number(c / double(kColumns)) + ";" + number(r / double(kRows)) + ";,\n";
        text += " }\n}\n";
    }
    return text;
}

// Appends binary tokens to the header. Lists carry their own count, so callers pass values only.
// u16 writes the low byte first, while i32 and floats copy the machine's own byte order.
struct Binary {
    std::string out = "xof 0303bin 0032";
    void u16(unsigned v) { out += static_cast<char>(v & 0xFF); out += static_cast<char>(v >> 8); }
    void i32(std::int32_t v) { char b[4]; std::memcpy(b, &v, 4); out.append(b, 4); }
    void name(const std::string& n) { u16(1); i32(static_cast<std::int32_t>(n.size())); out += n; }
    void ints(const std::vector<std::int32_t>& v) { u16(6); i32(static_cast<std::int32_t>(v.size())); for (auto x : v) i32(x); }
    void floats(const std::vector<float>& v)
    {
        u16(7);
        i32(static_cast<std::int32_t>(v.size()));
        for (float f : v) { char b[4]; std::memcpy(b, &f, 4); out.append(b, 4); }
    }
};

std::string binaryObject()
{
    Binary b;
    for (int m = 0; m < kMeshes; ++m) {
        const int vertices = (kRows + 1) * (kColumns + 1);
        b.name("Mesh"); b.u16(10);
        b.ints({vertices});
        std::vector<float> xyz, uv;
        for (int r = 0; r <= kRows; ++r)
            for (int c = 0; c <= kColumns; ++c) {
                xyz.insert(xyz.end(), {float(c * 0.1), float(r * 0.2), float(m * 0.5)});
                uv.insert(uv.end(), {float(c / double(kColumns)), float(r / double(kRows))});
            }
        b.floats(xyz);
        // The braces make a vector of one element, the face count 500, and not 500 zeros. With
        // five numbers per face the list ends up 2501 long.
        std::vector<std::int32_t> faces{kRows * kColumns}, normals{kRows * kColumns};
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kColumns; ++c) {
                const int a = r * (kColumns + 1) + c;
                const int bb = a + kColumns + 1;
                faces.insert(faces.end(), {4, a, bb, bb + 1, a + 1});
                normals.insert(normals.end(), {4, 0, 0, 0, 0});
            }
        b.ints(faces);
        b.name("MeshMaterialList"); b.u16(10); b.ints({1, 1, 0});
        b.name("Material"); b.u16(10); b.floats({0.784f, 0.706f, 0.627f, 1, 0, 0, 0, 0, 0, 0, 0});
        // The 9 is the length of panel.png and must change with the name. The closing 11 ends
        // TextureFilename; the two on the next line end Material and MeshMaterialList.
        b.name("TextureFilename"); b.u16(10); b.u16(2); b.i32(9); b.out += "panel.png"; b.u16(20); b.u16(11);
        b.u16(11); b.u16(11);
        b.name("MeshNormals"); b.u16(10); b.ints({1}); b.floats({0, 0, -1}); b.ints(normals); b.u16(11);
        b.name("MeshTextureCoords"); b.u16(10); b.ints({vertices}); b.floats(uv); b.u16(11);
        b.u16(11);
    }
    return b.out;
}

void read(benchmark::State& state, const std::string& bytes)
{
    const test::ScratchDir folder;
    // The capital P differs from the name in the object, so on a case-sensitive file system an
    // exact path would miss the file.
    std::ofstream(folder.file("Panel.png")) << "";
    const FolderFiles files(folder.path());
    for (auto _ : state) {
        const ObjectFile object = readXObject(bytes, files);
        // Checked on every iteration, so a reader that drops faces or lists problems ends the run
        // instead of posting a good time.
        if (object.faceCount() != kMeshes * kColumns * kRows || !object.problems.empty())
            throw std::runtime_error("the object did not read as expected");
        benchmark::DoNotOptimize(object.meshes.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    state.counters["faces"] = kMeshes * kColumns * kRows;
    state.counters["bytes"] = double(bytes.size());
}

void BM_ReadXText5000Faces(benchmark::State& state) { read(state, textObject()); }
void BM_ReadXBinary5000Faces(benchmark::State& state) { read(state, binaryObject()); }

BENCHMARK(BM_ReadXText5000Faces)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadXBinary5000Faces)->Unit(benchmark::kMillisecond);

}  // namespace
