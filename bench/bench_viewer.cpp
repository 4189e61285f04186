// One redraw of the generated body in the viewer: 1280 x 800, each of the eleven panels with
// its own 1024 x 1024 picture, seen from the first view and from close by. Qt's raster engine
// may spread large fills over threads, so the figure that counts is the wall-clock time.
#include "core/b3dreader.h"
#include "core/bodygenerator.h"
#include "viewer/orbitcamera.h"
#include "viewer/scene.h"
#include "viewer/scenerenderer.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace {

using namespace morvel;

QImage pattern(int index)
{
    QImage image(1024, 1024, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = ((x / 64 + y / 64) % 2) ? qRgb(40 + 20 * index, x / 4, y / 4) : qRgb(230, 230, 230 - 20 * index);
    }
    // A see-through window in the middle.
    QPainter(&image).fillRect(384, 384, 256, 256, QColor(0, 0, 255));
    return image;
}

// The body with every panel textured, each of its eleven quads loading a picture of its own.
const Scene& bodyScene()
{
    static QTemporaryDir dir;
    static const Scene scene = [] {
        FieldTexts fields{"1,8", "1,4", "4,2", "out.b3d", "0,9", "1,2", "2", "0,8", "1,2", "1", "0,9", "1", "0,3"};
        SideTable table;
        for (tkep& t : table)
            t = {"side.bmp", 1024, 1024, 0, 0, 1023, 0, 1023, 1023, 0, 1023};
        StringOutput out;
        WriteBody(out, fields, table);

        std::istringstream lines(out.text());
        std::string text;
        int quad = 0;
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("Load ", 0) == 0) {
                const QString name = QString("panel%1.png").arg(quad);
                if (!pattern(quad).save(dir.filePath(name)))
                    throw std::runtime_error("cannot write a picture");
                line = "Load " + name.toStdString();
                ++quad;
            }
            text += line + "\n";
        }
        Scene s = buildScene(readB3d(text, dir.path().toStdString()));
        if (s.textures.size() != 11 || !s.problems.empty())
            throw std::runtime_error("the body did not load as expected");
        return s;
    }();
    return scene;
}

void redraw(benchmark::State& state, float zoomSteps)
{
    const Scene& scene = bodyScene();
    OrbitCamera camera;
    camera.frame(scene.center(), scene.radius());
    camera.zoom(zoomSteps);
    QImage target(1280, 800, QImage::Format_ARGB32_Premultiplied);
    const RenderOptions options;
    for (auto _ : state) {
        QPainter painter(&target);
        renderScene(painter, target.size(), scene, camera, options);
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}

void BM_RedrawFirstView(benchmark::State& state) { redraw(state, 0); }
void BM_RedrawClose(benchmark::State& state) { redraw(state, 4); }

BENCHMARK(BM_RedrawFirstView)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_RedrawClose)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
