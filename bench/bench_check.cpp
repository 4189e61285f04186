// `morvel-view --check` of a route's folder of 4000 objects (goal: 10 s at most), as the program
// runs it: every core, no application object. The objects are of the sizes routes hold: half
// B3D, half CSV, 20 to 200 faces each, most with a 64 x 64 picture (PNG or BMP, shared by forty
// objects each) and a transparent colour; one route file among them is skipped.
#include "checkfolder.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>
#include <thread>

namespace {

using namespace morvel;

// The 4000 object texts, their pictures and the route file are written once before the timed loop,
// so the measured time covers only runObjectCheck reading them back.
constexpr int kObjects = 4000;

std::string objectText(int index, bool csv)
{
    std::string text = "; object " + std::to_string(index) + "\n";
    const int meshes = 1 + index % 4;
    const int quads = 5 + index % 20;
    const std::string picture =
        index % 5 != 0 ? "tex" + std::to_string(index % 100) + (index % 2 ? ".png" : ".bmp") : std::string();
    for (int m = 0; m < meshes; ++m) {
        bench::appendStripMesh(text, csv, m, quads, picture);
        text += std::string("Translate") + (csv ? "," : " ") + "0,0,1\n";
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
    bench::writeObjects(folder, kObjects, objectText);
    QFile route(folder.filePath(QStringLiteral("route.csv")));
    if (!route.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write the route");
    route.write("With Route\n.Gauge 1435\n");
    route.close();

    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    std::size_t bytes = 0;
    for (auto _ : state)
        bytes = bench::checkClean(dir.path(), threads);
    state.counters["objects"] = kObjects;
    state.counters["threads"] = threads;
    state.counters["report_chars"] = double(bytes);
}

// A fixed count keeps the library from calling the function repeatedly to find one, which would
// write the whole folder again each time.
BENCHMARK(BM_CheckFolderOf4000Objects)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
