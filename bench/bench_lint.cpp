// `morvel-view --check` on one thread (the figure per core) of a folder of textured objects as
// routes hold them: half B3D, half CSV, 20 to 200 faces and two meshes each, each mesh with its
// own 256 x 256 picture (PNG or BMP) and a transparent colour; a picture is shared by three
// objects, as the pictures of a route's objects are.
#include "checkfolder.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>

namespace {

using namespace morvel;

constexpr int kObjects = 300;
constexpr int kPictures = 200;

std::string objectText(int index, bool csv)
{
    std::string text = "; object " + std::to_string(index) + "\n";
    const int quads = 10 + index % 90;
    for (int m = 0; m < 2; ++m) {
        const int picture = (2 * index + m) % kPictures;
        bench::appendStripMesh(text, csv, m, quads, "tex" + std::to_string(picture) + (picture % 4 ? ".png" : ".bmp"));
    }
    return text;
}

void BM_CheckTexturedObjectsOnOneThread(benchmark::State& state)
{
    dropToolkitMessages();
    QTemporaryDir dir;
    QDir folder(dir.path());
    folder.mkpath(QStringLiteral("Objects"));
    for (int t = 0; t < kPictures; ++t) {
        // Gradients and shapes, so that PNG has something to compress, as real textures do.
        QImage image(256, 256, QImage::Format_RGB32);
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
                image.setPixel(x, y, qRgb((x + t) & 255, (y * 3 + t) & 255, ((x ^ y) + 2 * t) & 255));
        QPainter painter(&image);
        painter.fillRect(20 + t % 50, 30, 80, 60, QColor(0, 0, 255));
        painter.end();
        image.save(folder.filePath(QStringLiteral("Objects/tex%1.%2").arg(t).arg(t % 4 ? "png" : "bmp")));
    }
    bench::writeObjects(folder, kObjects, objectText);
    std::size_t chars = 0;
    for (auto _ : state)
        chars = bench::checkClean(dir.path(), 1);
    state.counters["objects"] = kObjects;
    state.counters["pictures"] = kPictures;
    state.counters["report_chars"] = double(chars);
}

BENCHMARK(BM_CheckTexturedObjectsOnOneThread)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
