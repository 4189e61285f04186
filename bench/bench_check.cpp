// `morvel-view --check` of a route's folder of 4000 objects (goal: 10 s at most), as the program
// runs it: every core, no application object. The objects are of the sizes routes hold: half
// B3D, half CSV, 20 to 200 faces each, most with a 64 x 64 picture (PNG or BMP, shared by forty
// objects each) and a transparent colour; one route file among them is skipped.
#include "lint/objectcheck.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>
#include <thread>

namespace {

using namespace morvel;

constexpr int kObjects = 4000;

std::string objectText(int index, bool csv)
{
    const std::string sep = csv ? "," : " ";
    std::string text = "; object " + std::to_string(index) + "\n";
    const int meshes = 1 + index % 4;
    const int quads = 5 + index % 20;
    for (int m = 0; m < meshes; ++m) {
        text += csv ? "CreateMeshBuilder\n" : "[MeshBuilder]\n";
        for (int q = 0; q <= quads; ++q) {
            text += (csv ? "AddVertex" : "Vertex") + sep + std::to_string(q * 0.5) + ",0," + std::to_string(m) + "\n";
            text += (csv ? "AddVertex" : "Vertex") + sep + std::to_string(q * 0.5) + ",2," + std::to_string(m) + "\n";
        }
        for (int q = 0; q < quads; ++q)
            text += (csv ? "AddFace" : "Face") + sep + std::to_string(2 * q) + "," + std::to_string(2 * q + 1) + "," +
                    std::to_string(2 * q + 3) + "," + std::to_string(2 * q + 2) + "\n";
        if (index % 5 != 0) {
            text += (csv ? "LoadTexture" : "Load") + sep + "tex" + std::to_string(index % 100) +
                    (index % 2 ? ".png" : ".bmp") + "\n";
            text += (csv ? "SetDecalTransparentColor" : "Transparent") + sep + "0,0,255\n";
            for (int v = 0; v < 2 * (quads + 1); ++v)
                text += (csv ? "SetTextureCoordinates" : "Coordinates") + sep + std::to_string(v) + "," +
                        std::to_string((v / 2) % 2) + "," + std::to_string(v % 2) + "\n";
        }
        text += (csv ? "Translate" : "Translate") + sep + "0,0,1\n";
    }
    return text;
}

void BM_CheckFolderOf4000Objects(benchmark::State& state)
{
    dropToolkitMessages();
    QTemporaryDir dir;
    QDir folder(dir.path());
    folder.mkpath(QStringLiteral("Objects"));
    for (int t = 0; t < 100; ++t) {
        QImage image(64, 64, QImage::Format_RGB32);
        image.fill(qRgb(t, 128, 255 - t));
        image.save(folder.filePath(QStringLiteral("Objects/tex%1.%2").arg(t).arg(t % 2 ? "png" : "bmp")));
    }
    for (int i = 0; i < kObjects; ++i) {
        const bool csv = i % 2 == 0;
        QFile file(folder.filePath(QStringLiteral("Objects/o%1.%2").arg(i).arg(csv ? "csv" : "b3d")));
        if (!file.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write the objects");
        file.write(QByteArray::fromStdString(objectText(i, csv)));
    }
    QFile route(folder.filePath(QStringLiteral("route.csv")));
    if (!route.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write the route");
    route.write("With Route\n.Gauge 1435\n");
    route.close();

    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    std::size_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        const int code = runObjectCheck({dir.path().toStdString()}, threads, [&](std::string_view text) { bytes += text.size(); });
        if (code != 0)
            throw std::runtime_error("the objects did not check clean");
    }
    state.counters["objects"] = kObjects;
    state.counters["threads"] = threads;
    state.counters["report_chars"] = double(bytes);
}

BENCHMARK(BM_CheckFolderOf4000Objects)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
