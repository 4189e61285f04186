// The texture window's picture area painting where the system refuses threads: what it shows is
// what it shows with threads to spare. Real files in a test folder; the painting runs in a child
// process under the limit.

#include "support/testsupport.h"
#include "ui/imagearea.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using morvel::test::ScratchDir;

// A 1024 x 1024 palette bitmap: the top half blue, the bottom half green.
std::string paletteBitmap(const ScratchDir& dir)
{
    QImage image(1024, 1024, QImage::Format_Indexed8);
    image.setColorTable({qRgb(0, 0, 255), qRgb(0, 160, 0)});
    for (int y = 0; y < image.height(); ++y)
        std::memset(image.scanLine(y), y < 512 ? 0 : 1, std::size_t(image.width()));
    const std::string path = dir.file("palette.bmp");
    EXPECT_TRUE(image.save(QString::fromStdString(path), "BMP"));
    return path;
}

// The area showing the picture with a long outline and a long slanting line drawn on it,
// painted whole: a digest of its pixels and a few of them by name.
std::string painted(const std::string& path)
{
    ImageArea area;
    area.resize(1024, 1024);
    area.surface().LoadFromFile(path, {});
    area.surface().Rectangle(10, 10, 1000, 1000);
    area.surface().MoveTo(0, 0);
    area.surface().LineTo(300, 1023);
    // Painted onto a deep-colour screen's pixels (10 bits a channel), which Qt's raster engine
    // blends span by span, as a window paints a part uncovered in pieces (the region of an L).
    // The area's own painting only: the window's background is Qt's to paint.
    QImage deep(1024, 1024, QImage::Format_BGR30);
    deep.fill(Qt::black);
    const QRegion region = QRegion(0, 0, 1024, 512) + QRegion(0, 512, 600, 512);
    area.render(&deep, QPoint(), region, QWidget::RenderFlags());
    const QImage& shown = deep;
    std::size_t digest = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            digest = digest * 31 + (shown.pixel(x, y) & 0xffffffu);
    const auto at = [&](int x, int y) { return QColor(shown.pixel(x, y)).name().toStdString(); };
    return std::to_string(shown.width()) + "x" + std::to_string(shown.height()) + " " + at(500, 100) + " " +
           at(800, 900) + " " + at(10, 500) + " " + at(999, 500) + " " + std::to_string(digest);
}

TEST(ImageArea, PaintsAPaletteBitmapWithItsDrawingWhereThreadsAreRefused)
{
    ScratchDir dir;
    const std::string path = paletteBitmap(dir);
    morvel::test::setMode(dir.path(), 0755);
    const std::string expected = painted(path);
    ASSERT_EQ(expected.rfind("1024x1024 #0000ff #000000 #ff0000 #ff0000 ", 0), 0u) << expected;
    for (const int extraThreads : {0, 2}) {
        SCOPED_TRACE(extraThreads);
        const morvel::test::ChildRun run = morvel::test::runWithThreadsRefused(extraThreads, [&](std::string& out) {
            const morvel::test::FailIfStuck stuck(60);  // a wait that never ends fails instead of hanging
            out = painted(path);
            return 0;
        });
        if (run.exitCode == 4)
            GTEST_SKIP() << run.report;
        ASSERT_EQ(run.exitCode, 0) << "the child hung or crashed: " << run.report;
        EXPECT_EQ(run.report, expected);
    }
}

}  // namespace
