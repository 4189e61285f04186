// One frame of the viewer at 1280 x 800, from the first view and from close by, for two objects:
// - the generated body, each of its eleven panels with its own 1024 x 1024 picture;
// - a hull of 5000 textured faces: four 1024 x 1024 pictures with see-through windows, every face
//   seen from both sides (so the inside shows through the windows) and lit per corner.
// The renderer shares each frame's rows out over the cores, so the figure that counts is the
// wall-clock time.
#include "objects/objectreader.h"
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

#include <cmath>
#include <cstdlib>
#include <numbers>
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

// A long hull of 100 x 50 faces around and along, a quarter of the way round per picture.
const Scene& hullScene()
{
    static const Scene scene = [] {
        constexpr int Around = 100;
        constexpr int Along = 50;
        constexpr float Length = 20;
        Scene s;
        for (int i = 0; i < 4; ++i) {
            QImage picture = pattern(i).convertToFormat(QImage::Format_ARGB32);
            // The window becomes see-through, as a transparent colour makes it.
            for (int y = 384; y < 640; ++y)
                for (int x = 384; x < 640; ++x)
                    picture.setPixel(x, y, 0);
            s.textures.push_back(picture.convertToFormat(QImage::Format_ARGB32_Premultiplied));
        }
        // A rounded box of cross-section: |x/1.4|^4 + |y/1.8|^4 = 1.
        const auto point = [](int a, int b) {
            const float t = 2 * std::numbers::pi_v<float> * float(a % Around) / Around;
            const float c = std::cos(t), d = std::sin(t);
            const float x = 1.4f * std::copysign(std::sqrt(std::abs(c)), c);
            const float y = 1.8f * std::copysign(std::sqrt(std::abs(d)), d);
            return QVector3D(x, y, Length * float(b) / Along);
        };
        const auto normal = [](int a) {
            const float t = 2 * std::numbers::pi_v<float> * float(a % Around) / Around;
            return QVector3D(std::cos(t), std::sin(t), 0).normalized();
        };
        for (int b = 0; b < Along; ++b) {
            for (int a = 0; a < Around; ++a) {
                SceneFace f;
                f.corners = {point(a, b), point(a, b + 1), point(a + 1, b + 1), point(a + 1, b)};
                f.cornerNormals = {normal(a), normal(a), normal(a + 1), normal(a + 1)};
                QVector3D n;
                QVector3D sum;
                for (qsizetype i = 0; i < 4; ++i) {
                    n += QVector3D::crossProduct(f.corners[i], f.corners[(i + 1) % 4]);
                    sum += f.corners[i];
                }
                f.normal = n.normalized();
                f.center = sum / 4;
                const int quarter = Around / 4;
                f.texture = a / quarter;
                const float u0 = float(a % quarter) / quarter, u1 = float(a % quarter + 1) / quarter;
                const float v0 = float(b) / Along, v1 = float(b + 1) / Along;
                f.cornerTexCoords = {{u0, v0}, {u0, v1}, {u1, v1}, {u1, v0}};
                f.twoSided = true;
                s.faces.push_back(f);
            }
        }
        s.boundsMin = QVector3D(-1.4f, -1.8f, 0);
        s.boundsMax = QVector3D(1.4f, 1.8f, Length);
        if (s.faces.size() != 5000)
            throw std::runtime_error("the hull has the wrong number of faces");
        return s;
    }();
    return scene;
}

// The argument is the number of threads drawing: 0 for the renderer's own choice (every core),
// 1 for one core alone, whose figure holds also on a machine busy with other work.
void frame(benchmark::State& state, const Scene& scene, float zoomSteps)
{
    OrbitCamera camera;
    camera.frame(scene.center(), scene.radius());
    camera.zoom(zoomSteps);
    QImage target(1280, 800, QImage::Format_ARGB32_Premultiplied);
    SceneRenderer renderer;
    if (state.range(0) > 0)
        renderer.setThreadCount(int(state.range(0)));
    const RenderOptions options;
    // Preparing the pictures for the renderer is part of loading, not of a frame.
    renderer.render(target, scene, camera, options);
    for (auto _ : state) {
        renderer.render(target, scene, camera, options);
        benchmark::DoNotOptimize(target.constBits());
    }
}

void BM_BodyFirstView(benchmark::State& state) { frame(state, bodyScene(), 0); }
void BM_BodyClose(benchmark::State& state) { frame(state, bodyScene(), 4); }
void BM_Hull5000FirstView(benchmark::State& state) { frame(state, hullScene(), 0); }
void BM_Hull5000Close(benchmark::State& state) { frame(state, hullScene(), 4); }
void BM_Hull5000Closest(benchmark::State& state) { frame(state, hullScene(), 30); }

#define FRAME_BENCHMARK(name) \
    BENCHMARK(name)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()
FRAME_BENCHMARK(BM_BodyFirstView);
FRAME_BENCHMARK(BM_BodyClose);
FRAME_BENCHMARK(BM_Hull5000FirstView);
FRAME_BENCHMARK(BM_Hull5000Close);
FRAME_BENCHMARK(BM_Hull5000Closest);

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
