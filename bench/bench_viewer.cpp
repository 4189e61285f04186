// One frame of the viewer at 1280 x 800, from the first view and from close by, for two objects:
// - the generated body, each of its eleven panels with its own 1024 x 1024 picture;
// - a hull of 5000 textured faces: four 1024 x 1024 pictures with see-through windows, every face
//   seen from both sides (so the inside shows through the windows) and lit per corner.
// The renderer shares each frame's rows out over the cores, so the figure that counts is the
// wall-clock time.
// Loading, as the window loads, to the first textured frame: an object of 41 quads, each with a
// 512 x 512 PNG of its own, from a cold start (nothing prepared) and after a reload where no
// picture changed, each with the time of its steps (reading the object, the pictures, the frame)
// and the page faults of a cold load; beside them, decoding the 41 pictures alone and preparing
// them alone, the two parts of the pictures' step. And an object naming one 1 KB run-length-
// encoded 8192 x 8192 bitmap with 32 transparent colours: its time and the process's peak memory.
// A frame's animation of a 6-car train, each car an animated object of 16 parts (doors sliding
// by the door state, wheels turning with time and speed, a pantograph, signs switching state by
// the plugin state, a texture-shifted destination blind): every function evaluated and every
// animated face placed again, without drawing.
#include "formats/objectfiles.h"
#include "core/bodygenerator.h"
#include "viewer/animatedscene.h"
#include "viewer/orbitcamera.h"
#include "viewer/scene.h"
#include "viewer/scenerenderer.h"
#include "viewer/texturelevels.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>
#include <type_traits>
#include <utility>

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
        Scene s = buildScene(readObject(text, dir.path().toStdString(), ObjectSyntax::B3d));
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
    renderer.render(target, scene, camera.renderCamera(), options);
    for (auto _ : state) {
        renderer.render(target, scene, camera.renderCamera(), options);
        benchmark::DoNotOptimize(target.constBits());
    }
}

void BM_BodyFirstView(benchmark::State& state) { frame(state, bodyScene(), 0); }
void BM_BodyClose(benchmark::State& state) { frame(state, bodyScene(), 4); }
void BM_Hull5000FirstView(benchmark::State& state) { frame(state, hullScene(), 0); }
void BM_Hull5000Close(benchmark::State& state) { frame(state, hullScene(), 4); }
void BM_Hull5000Closest(benchmark::State& state) { frame(state, hullScene(), 30); }

// The 41-picture object, written once into a scratch folder.
const QString& fortyOneObject()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        std::string text;
        for (int i = 0; i < 41; ++i) {
            const QString name = QString("picture%1.png").arg(i);
            if (!pattern(i % 8).scaled(512, 512).save(dir.filePath(name)))
                throw std::runtime_error("cannot write a picture");
            const float x = float(i % 7) * 2.2f;
            const float y = float(i / 7) * 2.2f;
            const auto v = [&](float dx, float dy) {
                return "Vertex " + std::to_string(x + dx) + ", " + std::to_string(y + dy) + ", 0\n";
            };
            text += "[MeshBuilder]\n" + v(0, 0) + v(0, 2) + v(2, 2) + v(2, 0) + "Face 0,1,2,3\n[Texture]\nLoad " +
                    name.toStdString() +
                    "\nCoordinates 0,0,1\nCoordinates 1,0,0\nCoordinates 2,1,0\nCoordinates 3,1,1\nTransparent 0,0,255\n";
        }
        const QString file = dir.filePath("forty-one.b3d");
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(text.data(), qint64(text.size())) != qint64(text.size()))
            throw std::runtime_error("cannot write the object");
        return file;
    }();
    return path;
}

// Wall and process CPU time of each step of a load, summed over the iterations.
struct LoadSteps {
    struct Step {
        double wallMs = 0;
        double cpuMs = 0;
    };
    Step start, finish, frame;
};

double processCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Runs step, adding its times to into.
template <typename F>
auto timed(LoadSteps::Step& into, F&& step)
{
    const auto wall = std::chrono::steady_clock::now();
    const double cpu = processCpuMs();
    const auto add = [&] {
        into.wallMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall).count();
        into.cpuMs += processCpuMs() - cpu;
    };
    if constexpr (std::is_void_v<decltype(step())>) {
        step();
        add();
    } else {
        auto result = step();
        add();
        return result;
    }
}

// Loads as the window does (the object, then every picture decoded and prepared in parallel)
// and draws the first frame.
std::shared_ptr<Scene> loadAndDraw(PictureCache& cache, SceneRenderer& renderer, QImage& target, LoadSteps& steps)
{
    PendingScene pending = timed(steps.start, [&] { return startScene(fortyOneObject(), cache); });
    std::shared_ptr<Scene> scene =
        pending.complete ? pending.scene : timed(steps.finish, [&] { return finishScene(pending, cache); });
    OrbitCamera camera;
    camera.frame(scene->center(), scene->radius());
    timed(steps.frame, [&] { renderer.render(target, *scene, camera.renderCamera(), RenderOptions{}); });
    return scene;
}

// Pages the process has been given so far (each a fault on first use).
long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Each step's mean per load, wall and CPU, as counters beside the whole.
void reportSteps(benchmark::State& state, const LoadSteps& steps)
{
    const double n = double(state.iterations());
    if (n == 0)
        return;
    const std::pair<const char*, const LoadSteps::Step*> named[] = {
        {"start", &steps.start}, {"finish", &steps.finish}, {"frame", &steps.frame}};
    for (const auto& [name, step] : named) {
        state.counters[std::string(name) + "_ms"] = step->wallMs / n;
        state.counters[std::string(name) + "_cpu_ms"] = step->cpuMs / n;
    }
}

void BM_FortyOnePicturesColdLoadToFirstFrame(benchmark::State& state)
{
    fortyOneObject();  // written before the clock starts
    QImage target(1280, 800, QImage::Format_ARGB32_Premultiplied);
    LoadSteps steps;
    const long faultsBefore = minorFaults();
    for (auto _ : state) {
        PictureCache cache;
        SceneRenderer renderer;
        const std::shared_ptr<Scene> scene = loadAndDraw(cache, renderer, target, steps);
        if (scene->levels.size() != 41 || !scene->problems.empty())
            state.SkipWithError("the object did not load as expected");
        benchmark::DoNotOptimize(target.constBits());
    }
    reportSteps(state, steps);
    state.counters["page_faults"] = double(minorFaults() - faultsBefore) / double(std::max<benchmark::IterationCount>(1, state.iterations()));
}

void BM_FortyOnePicturesReloadToFirstFrame(benchmark::State& state)
{
    QImage target(1280, 800, QImage::Format_ARGB32_Premultiplied);
    PictureCache cache;
    SceneRenderer renderer;
    LoadSteps first;
    std::shared_ptr<Scene> shown = loadAndDraw(cache, renderer, target, first);
    LoadSteps steps;
    for (auto _ : state) {
        // The scene shown until the reload is done holds the prepared pictures, as in the window.
        std::shared_ptr<Scene> next = loadAndDraw(cache, renderer, target, steps);
        shown = std::move(next);
        benchmark::DoNotOptimize(target.constBits());
    }
    reportSteps(state, steps);
}

// The floor under the cold load: only decoding the 41 pictures, one after the other on one
// thread, into one reused picture, as Qt's reader does it for the loader.
void BM_FortyOnePicturesDecodeOnly(benchmark::State& state)
{
    const QString folder = QFileInfo(fortyOneObject()).path();
    QImage image;
    for (auto _ : state) {
        for (int i = 0; i < 41; ++i) {
            QImageReader reader(folder + QString("/picture%1.png").arg(i));
            if (!reader.read(&image))
                state.SkipWithError("a picture did not decode");
        }
        benchmark::DoNotOptimize(image.constBits());
    }
}

// Preparing one of those pictures once decoded: its texture levels, transparent colour applied,
// in fresh memory each time, as in a cold load. Each iteration makes 41, one load's worth.
void BM_FortyOnePicturesPrepareOnly(benchmark::State& state)
{
    QImage decoded;
    if (!QImageReader(QFileInfo(fortyOneObject()).path() + "/picture0.png").read(&decoded))
        throw std::runtime_error("the picture did not decode");
    for (auto _ : state) {
        std::vector<std::unique_ptr<TextureLevels>> made;
        for (int i = 0; i < 41; ++i)
            made.push_back(std::make_unique<TextureLevels>(decoded, qRgb(0, 0, 255)));
        benchmark::DoNotOptimize(made.back()->levels().data());
    }
}

// A bitmap of 8192 x 8192 in 8-bit run-length encoding whose runs stop at once: 80 bytes.
std::string rleBomb()
{
    std::string b;
    const auto u16 = [&](int v) { b += char(v & 0xff); b += char((v >> 8) & 0xff); };
    const auto u32 = [&](std::uint32_t v) { u16(int(v & 0xffff)); u16(int(v >> 16)); };
    const std::string runs("\xff\x01\xff\x00\x00\x01", 6);
    b += "BM";
    u32(62 + 6);
    u32(0);
    u32(62);
    u32(40);
    u32(8192);
    u32(8192);
    u16(1);
    u16(8);
    u32(1);
    u32(6);
    u32(2835);
    u32(2835);
    u32(2);
    u32(0);
    u32(0x000000ff);
    u32(0x00ff0000);
    return b + runs;
}

void BM_OneBitmapWith32TransparentColours(benchmark::State& state)
{
    QTemporaryDir dir;
    QFile bitmap(dir.filePath("huge.bmp"));
    const std::string bytes = rleBomb();
    if (!bitmap.open(QIODevice::WriteOnly) || bitmap.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()))
        throw std::runtime_error("cannot write the bitmap");
    bitmap.close();
    std::string text;
    for (int i = 0; i < 32; ++i)
        text += "[MeshBuilder]\nVertex 0,0,0\nVertex 1,0,0\nVertex 0,1,0\nFace 0,1,2\nLoad huge.bmp\nTransparent " +
                std::to_string(i) + ",0,0\n";
    QFile object(dir.filePath("bomb.b3d"));
    if (!object.open(QIODevice::WriteOnly) || object.write(text.data(), qint64(text.size())) != qint64(text.size()))
        throw std::runtime_error("cannot write the object");
    object.close();
    std::size_t problems = 0;
    for (auto _ : state) {
        const Scene scene = loadScene(dir.filePath("bomb.b3d"));
        problems = scene.problems.size();
        benchmark::DoNotOptimize(scene.textures.data());
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_MB"] = double(usage.ru_maxrss) / 1024;
    state.counters["problems"] = double(problems);
    state.counters["file_bytes"] = double(bytes.size() + text.size());
}

// A ring of segments quads around the x axis, radius r, from x0 to x0 + width: a wheel.
std::string ringObject(int segments, double r, double width)
{
    std::ostringstream out;
    out << "[MeshBuilder]\n";
    for (int i = 0; i < segments; ++i) {
        const double a = 2 * std::numbers::pi * i / segments;
        out << "Vertex 0, " << r * std::cos(a) << ", " << r * std::sin(a) << "\n";
        out << "Vertex " << width << ", " << r * std::cos(a) << ", " << r * std::sin(a) << "\n";
    }
    for (int i = 0; i < segments; ++i) {
        const int j = (i + 1) % segments;
        out << "Face " << 2 * i << ", " << 2 * j << ", " << 2 * j + 1 << ", " << 2 * i + 1 << "\n";
    }
    return out.str();
}

void BM_SixCarTrainAnimationFrame(benchmark::State& state)
{
    QTemporaryDir dir;
    const auto write = [&](const QString& name, const std::string& text) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), qint64(text.size())) != qint64(text.size()))
            throw std::runtime_error("cannot write " + name.toStdString());
    };
    write("wheel.b3d", ringObject(24, 0.43, 0.14));
    write("door.b3d", ringObject(12, 0.9, 1.3));
    write("sign.b3d", ringObject(8, 0.3, 1));
    std::ostringstream animated;
    for (int w = 0; w < 8; ++w)
        animated << "[Object]\nStates = wheel.b3d\nPosition = " << (w % 2 ? 0.7 : -0.85) << ", 0.43, "
                 << (w / 2) * 4 - 6 << "\nRotateXFunction = value + delta * speed / 0.43\n";
    for (int d = 0; d < 4; ++d)
        animated << "[Object]\nStates = door.b3d\nPosition = " << (d % 2 ? 1.4 : -1.4) << ", 1.5, " << d * 5 - 7
                 << "\nTranslateZFunction = " << (d % 2 ? "rightDoors" : "leftDoors") << " * 0.6\n";
    animated << "[Object]\nStates = sign.b3d, sign.b3d, door.b3d\nStateFunction = pluginState[20] + if[carNumber == 0, 1, 0]\n"
                "[Object]\nStates = sign.b3d\nTextureShiftXFunction = mod[time * 0.1, 1]\n"
                "[Object]\nStates = door.b3d\nPosition = 0, 3.8, 0\nRotateXFunction = if[pluginState[22] > 0, 0.4, 0]\n"
                "RotateXDamping = 2, 0.7\n"
                "[Object]\nStates = wheel.b3d\nRotateYFunction = time * 0.3\nScaleXFunction = 1 + 0.1 * sin[time]\n";
    write("car.animated", animated.str());
    write("train.dat", "OPENBVE\n#CAR\n40\n3\n30\n3\n20\n1\n");
    std::ostringstream cfg;
    for (int c = 0; c < 6; ++c)
        cfg << "[Car" << c << "]\nObject = car.animated\nLength = 20\n" << (c == 5 ? "Reversed = true\n" : "");
    write("extensions.cfg", cfg.str());

    PictureCache cache;
    const PendingScene pending = startAnimatedScene(dir.path(), cache);
    SceneAnimator animator(std::make_shared<Scene>(*pending.scene));
    TrainState train;
    train.speed = 20;
    train.leftDoors = 0.5;
    train.pluginState[20] = 1;
    train.pluginState[22] = 1;
    for (auto _ : state) {
        train.time += 1.0 / 60;
        animator.update(train, 1.0 / 60);
        benchmark::DoNotOptimize(animator.scene()->faces.front().corners.front());
    }
    state.counters["instances"] = double(animator.instances().size());
    state.counters["animated_faces"] = double(animator.scene()->animatedFaces.size());
}

#define FRAME_BENCHMARK(name) \
    BENCHMARK(name)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()
FRAME_BENCHMARK(BM_BodyFirstView);
FRAME_BENCHMARK(BM_BodyClose);
FRAME_BENCHMARK(BM_Hull5000FirstView);
FRAME_BENCHMARK(BM_Hull5000Close);
FRAME_BENCHMARK(BM_Hull5000Closest);
BENCHMARK(BM_FortyOnePicturesColdLoadToFirstFrame)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_FortyOnePicturesReloadToFirstFrame)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_FortyOnePicturesDecodeOnly)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_FortyOnePicturesPrepareOnly)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_SixCarTrainAnimationFrame)->Unit(benchmark::kMillisecond);
// Run alone for its peak memory: --benchmark_filter=BM_OneBitmap
BENCHMARK(BM_OneBitmapWith32TransparentColours)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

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
