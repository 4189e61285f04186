// One mouse move of a running selection in the texture window, on a 6000 x 4000 (a 24-megapixel
// camera picture), a 4096 x 4096 and a 641 x 441 24-bit bitmap: as the window does it (one stat()
// finds the file unchanged, so it is not decoded again, and only the old and new outlines are
// repainted), beside the same move with the file decoded afresh and the whole area repainted.
// Each move includes the repaint it causes. Also the load of each bitmap file on its own.

#include "core/sidetextures.h"
#include "desktop/dialogs.h"
#include "pictures/picturefile.h"
#include "ui/imagearea.h"
#include "ui/tform2.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

// Counts error boxes instead of showing them.
class CountingHost final : public morvel::DialogHost {
public:
    std::optional<QString> askFileName(QWidget*, morvel::FileDialogKind, const QString&, const QStringList&) override
    {
        return {};
    }
    void showMessage(QWidget*, const QString&) override {}
    bool confirm(QWidget*, const QString&) override { return false; }
    void showError(QWidget*, const QString&) override { ++errors; }
    int errors = 0;
};

struct Pictures {
    QTemporaryDir dir;
    QString camera;
    QString large;
    QString small;
};

const Pictures& pictures()
{
    static const std::unique_ptr<Pictures> made = [] {
        auto p = std::make_unique<Pictures>();
        const auto write = [&](const char* name, int width, int height) {
            QImage image(width, height, QImage::Format_RGB888);
            for (int y = 0; y < height; ++y) {
                uchar* line = image.scanLine(y);
                for (int x = 0; x < width * 3; ++x)
                    line[x] = uchar((x ^ y) & 0xff);
            }
            const QString path = p->dir.filePath(QString::fromLatin1(name));
            if (!image.save(path, "BMP"))
                std::abort();
            return path;
        };
        p->camera = write("camera.bmp", 6000, 4000);
        p->large = write("large.bmp", 4096, 4096);
        p->small = write("small.bmp", 641, 441);
        return p;
    }();
    return *made;
}

enum class Size { Camera, Large, Small };

const QString& pictureOf(Size size)
{
    switch (size) {
    case Size::Camera: return pictures().camera;
    case Size::Large: return pictures().large;
    case Size::Small: break;
    }
    return pictures().small;
}

// The window shown with the picture loaded and a selection started at (30, 40).
class Window {
public:
    explicit Window(Size size)
        : path_(pictureOf(size))
    {
        morvel::setDialogHost(&host_);
        SideTextures[0] = tkep{};
        SideTextures[0].PictureName = path_.toStdString();
        CurrentSide = 0;
        form_.show();
        (void)QTest::qWaitForWindowExposed(&form_);
        Selecting = true;
        StartX = 30;
        StartY = 40;
    }
    ~Window() { morvel::setDialogHost(nullptr); }

    void move(int i)
    {
        // Back and forth, so that every move takes one outline away and draws another.
        const int x = (i & 1) ? 400 : 200;
        const int y = (i & 1) ? 300 : 150;
        form_.Image1MouseMove({}, x, y);
        QCoreApplication::processEvents();
    }

    void decodeAgain() { form_.Image1->surface().Assign(morvel::decodePictureFile(path_.toStdString())); }

    void check(benchmark::State& state) const
    {
        if (host_.errors != 0 || form_.Image1->surface().Empty())
            state.SkipWithError("the picture did not load");
    }

private:
    QString path_;
    CountingHost host_;
    TForm2 form_;
};

void BM_SelectionMove(benchmark::State& state, Size size)
{
    Window window(size);
    int i = 0;
    for (auto _ : state)
        window.move(i++);
    window.check(state);
}

// The move as it would be if the file were decoded each time: the freshly decoded picture
// replaces the shown one, so the whole area repaints too.
void BM_SelectionMoveDecodingEachTime(benchmark::State& state, Size size)
{
    Window window(size);
    int i = 0;
    for (auto _ : state) {
        window.decodeAgain();
        window.move(i++);
    }
    window.check(state);
}

// Reading and decoding the file, as "Kép betöltése" does.
void BM_LoadBitmap(benchmark::State& state, Size size)
{
    const std::string path = pictureOf(size).toStdString();
    for (auto _ : state) {
        const morvel::DecodedPicture picture = morvel::decodePictureFile(path);
        benchmark::DoNotOptimize(picture.image.constBits());
    }
}

BENCHMARK_CAPTURE(BM_LoadBitmap, camera_6000x4000, Size::Camera)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadBitmap, large_4096x4096, Size::Large)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SelectionMove, camera_6000x4000, Size::Camera)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SelectionMoveDecodingEachTime, camera_6000x4000, Size::Camera)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SelectionMove, large_4096x4096, Size::Large)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SelectionMoveDecodingEachTime, large_4096x4096, Size::Large)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SelectionMove, small_641x441, Size::Small)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SelectionMoveDecodingEachTime, small_641x441, Size::Small)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
