// The texture window's drawing surface: loading with the decoded-file memory, drawing, and
// the regions it reports for repainting. Real files in a temporary folder.

#include "core/error.h"
#include "support/testsupport.h"
#include "ui/drawingsurface.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using morvel::DrawingSurface;
using morvel::PictureKind;

// Expected colour of everything the surface draws, as pixel() returns it, alpha included. The test
// pictures are white, blue or green, so a pixel of this colour can only come from a drawing.
constexpr QRgb Red = 0xffff0000;

// Only morvel::Error is turned into text; another exception escapes and fails the test. When
// nothing is thrown the result is "<no error>", so a missing error shows up as a plain mismatch in
// the caller's comparison.
std::string errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const morvel::Error& e) {
        return e.what();
    }
    return "<no error>";
}

// The red pixels of an image, row by row.
std::vector<QPoint> redPixels(const QImage& image)
{
    std::vector<QPoint> pixels;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == Red)
                pixels.emplace_back(x, y);
    return pixels;
}

QImage whiteImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels, so without the fill stray red ones could be counted
    // as drawn.
    image.fill(Qt::white);
    return image;
}

// Lists the border pixels in the same row-by-row order as redPixels, so the two vectors can be
// compared directly. QRect's right() and bottom() are inclusive: a box from 2,3 to 8,6 gives seven
// pixels in each of rows 3 and 6 and two in each of rows 4 and 5, 18 in all.
std::vector<QPoint> outlineOf(QRect box)
{
    std::vector<QPoint> pixels;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            if (x == box.left() || x == box.right() || y == box.top() || y == box.bottom())
                pixels.emplace_back(x, y);
    return pixels;
}

// Gives each test its own folder and an empty surface, and gathers the regions the surface reports
// into one.
class DrawingSurfaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Regions are united, not listed, so a test that looks at a single step first sets changes
        // back to an empty region.
        picture.SetChangeListener([this](const QRegion& region) { changes += region; });
    }

    // Writes a one-colour picture and returns its path. Saving to a name already used overwrites
    // that file, which the tests use to change a picture in place. The check is EXPECT because
    // ASSERT cannot be used in a function that returns a value.
    std::string file(const QString& name, int width, int height, QRgb colour = 0xff2040c0, const char* format = "BMP")
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = dir.filePath(name);
        EXPECT_TRUE(image.save(path, format));
        return path.toStdString();
    }

    // Gives the file another modification time without changing its size or place.
    static void touch(const std::string& path, long nanoseconds)
    {
        // The second is fixed, so two calls with different nanoseconds give times that differ in
        // nothing else.
        morvel::test::setModifiedTime(path, 1'700'000'000, nanoseconds);
    }

    QTemporaryDir dir;
    DrawingSurface picture;
    QRegion changes;
};

TEST_F(DrawingSurfaceTest, AnUnchangedFileIsNotDecodedAgain)
{
    const std::string path = file("car.bmp", 64, 32);
    picture.LoadFromFile(path);
    // Qt gives separately created images different cache keys, while copies sharing the same data
    // have the same one. An equal key after a second load therefore means that the decoded image
    // was kept.
    const qint64 decoded = picture.CleanImage().cacheKey();
    picture.LoadFromFile(path);
    EXPECT_EQ(picture.CleanImage().cacheKey(), decoded);

    // The same file through a bare name in its folder is the same file.
    const QString startFolder = QDir::currentPath();
    // The current folder belongs to the whole process, so it is put back right after the load,
    // before any check.
    QDir::setCurrent(dir.path());
    picture.LoadFromFile("car.bmp");
    QDir::setCurrent(startFolder);
    EXPECT_EQ(picture.CleanImage().cacheKey(), decoded);
}

TEST_F(DrawingSurfaceTest, AChangedOrReplacedFileIsDecodedAgain)
{
    const std::string path = file("car.bmp", 64, 32);
    // Sets a known time first; the rewrite below then gets the same second and a time only 100
    // nanoseconds later.
    touch(path, 100);
    picture.LoadFromFile(path);
    qint64 decoded = picture.CleanImage().cacheKey();

    // Rewritten in place with the same size; only the time's nanoseconds tell.
    file("car.bmp", 64, 32, 0xff30a050);
    touch(path, 200);
    picture.LoadFromFile(path);
    EXPECT_NE(picture.CleanImage().cacheKey(), decoded);
    EXPECT_EQ(picture.CleanImage().pixel(1, 1), 0xff30a050);
    decoded = picture.CleanImage().cacheKey();

    // Another file moved into its place.
    const std::string other = file("other.bmp", 10, 12);
    std::filesystem::rename(morvel::pathFromUtf8(other), morvel::pathFromUtf8(path));  // replaces it on every system
    picture.LoadFromFile(path);
    EXPECT_NE(picture.CleanImage().cacheKey(), decoded);
    EXPECT_EQ(picture.Width(), 10);
}

TEST_F(DrawingSurfaceTest, AFailedLoadLeavesEverythingAsItWas)
{
    const std::string path = file("car.bmp", 64, 32);
    picture.LoadFromFile(path);
    // With a drawing on the picture, the comparisons below also notice a failed load that keeps
    // the picture but drops its strokes.
    picture.Rectangle(1, 1, 5, 5);
    const QImage before = picture.Composed();
    ASSERT_EQ(std::remove(path.c_str()), 0);
    // Also after the file's decoded picture is remembered: a removed file fails every time.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(errorOf([&] { picture.LoadFromFile(path); }), "Cannot open file " + path);
        EXPECT_EQ(picture.Composed(), before);
    }
    // This file exists and holds a real picture, so the refusal comes from its extension and not
    // from a failure to open it.
    const std::string jpeg = file("car.jpg", 8, 8, 0xff30a050, "JPG");
    EXPECT_EQ(errorOf([&] { picture.LoadFromFile(jpeg); }), "Unknown picture file extension (.jpg)");
    EXPECT_EQ(picture.Composed(), before);
}

TEST_F(DrawingSurfaceTest, DrawingNeedsABitmap)
{
    EXPECT_TRUE(picture.Empty());
    EXPECT_EQ(picture.Width(), 0);
    // On an empty surface this call creates a white 641 x 441 bitmap; on an icon or metafile, as
    // below, it throws and leaves the picture alone.
    picture.RequireBitmap();
    EXPECT_EQ(picture.Kind(), PictureKind::Bitmap);
    EXPECT_EQ(picture.Width(), 641);
    EXPECT_EQ(picture.Height(), 441);
    EXPECT_TRUE(redPixels(picture.Composed()).empty());

    const std::string message = "Can only modify an image if it contains a bitmap";
    for (PictureKind kind : {PictureKind::Icon, PictureKind::Metafile}) {
        SCOPED_TRACE(int(kind));
        picture.Assign(morvel::DecodedPicture{kind, whiteImage(16, 16)});
        const QImage shown = picture.Composed();
        EXPECT_EQ(errorOf([&] { picture.RequireBitmap(); }), message);
        EXPECT_EQ(errorOf([&] { picture.Rectangle(0, 0, 5, 5); }), message);
        EXPECT_EQ(errorOf([&] { picture.MoveTo(1, 1); }), message);
        EXPECT_EQ(errorOf([&] { picture.LineTo(5, 5); }), message);
        EXPECT_EQ(picture.Composed(), shown);
        EXPECT_EQ(picture.Kind(), kind);
    }
    // A refused call must not leave a stroke behind either, even one that would not show in the
    // composed picture.
    EXPECT_TRUE(picture.Strokes().empty());
}

TEST_F(DrawingSurfaceTest, RectanglesCoverTheOldPlatformsPixels)
{
    struct Case {
        int x1, y1, x2, y2;
        QRect box;  // the outline's pixels, inclusive; empty for none
    };
    // The right and bottom edges lie one pixel before the larger coordinates: 2,3 to 9,7 covers
    // columns 2 to 8 and rows 3 to 6, whichever corners are given. Equal x values leave no width,
    // so nothing is drawn. In the last case only column 2 crosses the 12 x 16 picture, giving 16
    // red pixels.
    const Case cases[] = {
        {2, 3, 9, 7, QRect(QPoint(2, 3), QPoint(8, 6))},    {9, 7, 2, 3, QRect(QPoint(2, 3), QPoint(8, 6))},
        {9, 3, 2, 7, QRect(QPoint(2, 3), QPoint(8, 6))},    {4, 4, 5, 9, QRect(QPoint(4, 4), QPoint(4, 8))},
        {4, 4, 9, 5, QRect(QPoint(4, 4), QPoint(8, 4))},    {4, 4, 4, 9, QRect()},
        {-5, -5, 3, 30, QRect(QPoint(-5, -5), QPoint(2, 29))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2);
        // Assigning a new picture drops the strokes of the case before.
        picture.Assign(morvel::DecodedPicture{PictureKind::Bitmap, whiteImage(12, 16)});
        picture.Rectangle(c.x1, c.y1, c.x2, c.y2);
        std::vector<QPoint> expected;
        if (!c.box.isEmpty())
            for (const QPoint& p : outlineOf(c.box))
                if (QRect(0, 0, 12, 16).contains(p))  // only the part inside the picture is seen
                    expected.push_back(p);
        EXPECT_EQ(redPixels(picture.Composed()), expected);
    }
}

TEST_F(DrawingSurfaceTest, AClosedOutlineHasEveryCornerAndAZeroLineDrawsNothing)
{
    // The last line returns to 2,3, so each corner is the start of one line and the end of
    // another. Unlike a Rectangle call, the lines reach column 12 and row 9 themselves.
    picture.Assign(morvel::DecodedPicture{PictureKind::Bitmap, whiteImage(20, 20)});
    picture.MoveTo(2, 3);
    picture.LineTo(12, 3);
    picture.LineTo(12, 9);
    picture.LineTo(2, 9);
    picture.LineTo(2, 3);
    EXPECT_EQ(redPixels(picture.Composed()), outlineOf(QRect(QPoint(2, 3), QPoint(12, 9))));

    picture.Assign(morvel::DecodedPicture{PictureKind::Bitmap, whiteImage(20, 20)});
    picture.MoveTo(5, 5);
    picture.LineTo(5, 5);
    EXPECT_TRUE(redPixels(picture.Composed()).empty());

    // Corners far beyond any picture are taken without overflow.
    picture.MoveTo(-2147483647 - 1, 10);
    // The ends are 4294967295 apart, more than an int holds, so the line has to be cut to the
    // picture without subtracting them as ints.
    picture.LineTo(2147483647, 10);
    picture.Rectangle(-2147483647 - 1, -2147483647 - 1, 2147483647, 2147483647);
    const std::vector<QPoint> red = redPixels(picture.Composed());
    // The line fills row 10 across all 20 columns; the huge rectangle's edges lie outside the
    // picture and add nothing to that row.
    EXPECT_EQ(std::count_if(red.begin(), red.end(), [](QPoint p) { return p.y() == 10; }), 20);
}

TEST_F(DrawingSurfaceTest, AMovingOutlineRepaintsOnlyTheOldAndNewOutlines)
{
    const std::string path = file("big.bmp", 600, 400);
    picture.LoadFromFile(path);
    // An empty xor means that the two regions are equal; the first load reports the whole picture.
    EXPECT_TRUE(changes.xored(QRegion(0, 0, 600, 400)).isEmpty());
    picture.Rectangle(10, 10, 110, 60);

    changes = QRegion();
    // Loading the unchanged file removes the first outline. Only that outline may be reported, not
    // the whole picture, or the region compared below would be too large.
    picture.LoadFromFile(path);
    picture.Rectangle(10, 10, 210, 160);
    QRegion expected;
    for (const QRect& box : {QRect(QPoint(10, 10), QPoint(109, 59)), QRect(QPoint(10, 10), QPoint(209, 159))}) {
        for (const QPoint& p : outlineOf(box))
            expected += QRect(p, QSize(1, 1));
    }
    EXPECT_TRUE(changes.xored(expected).isEmpty());
    // The reload discarded the first rectangle's stroke, so only the second is left.
    EXPECT_EQ(picture.Strokes().size(), 1u);

    // A new picture repaints both the old and the new extent.
    changes = QRegion();
    picture.LoadFromFile(file("small.bmp", 50, 700));
    EXPECT_TRUE(changes.xored(QRegion(0, 0, 600, 400) + QRegion(0, 0, 50, 700)).isEmpty());
}

// A repaint of any part shows what painting the whole shows there: slanting lines keep their
// pixels however the part cuts them, and on a scaled screen parts whose edges fall inside a
// device pixel leave no device row or column unpainted between them.
TEST_F(DrawingSurfaceTest, PartsPaintedOneByOneShowWhatTheWholePaintingShows)
{
    const QSize size(90, 70);
    picture.Assign(morvel::DecodedPicture{PictureKind::Bitmap, whiteImage(size.width(), size.height())});
    picture.MoveTo(3, 2);
    picture.LineTo(80, 67);
    picture.LineTo(11, 50);
    picture.LineTo(60, 5);
    picture.LineTo(-40, 100);
    picture.Rectangle(5, 9, 77, 61);
    // Neighbouring cuts such as 13 and 14 make parts one pixel wide. At ratio 1.25 they fall at
    // device positions 16.25 and 17.5, inside device pixels.
    const int columns[] = {0, 13, 14, 41, 90};
    const int rows[] = {0, 5, 6, 23, 37, 38, 69, 70};
    for (const qreal ratio : {1.0, 1.25, 1.5, 2.0}) {
        SCOPED_TRACE(testing::Message() << "at ratio " << ratio);
        // The size is cut to whole device pixels: at ratio 1.25, 90 x 70 becomes 112 x 87.
        QImage whole(QSize(int(size.width() * ratio), int(size.height() * ratio)), QImage::Format_RGB32);
        whole.setDevicePixelRatio(ratio);
        QImage inParts = whole;
        // Black occurs in neither the white picture nor its red strokes, so a device pixel left
        // unpainted stands out.
        whole.fill(Qt::black);
        inParts.fill(Qt::black);
        {
            QPainter painter(&whole);
            picture.Paint(painter, QRect(QPoint(0, 0), size));
        }
        for (int row = 0; row + 1 < int(std::size(rows)); ++row)
            for (int column = 0; column + 1 < int(std::size(columns)); ++column) {
                QPainter painter(&inParts);
                // A QRect made from two points includes both, hence the minus one: the first part
                // covers columns 0 to 12 and the next begins at 13, without overlap or gap.
                picture.Paint(painter, QRect(QPoint(columns[column], rows[row]),
                                             QPoint(columns[column + 1] - 1, rows[row + 1] - 1)));
            }
        // Returns the first mismatch only, so a shifted line gives one message instead of
        // thousands.
        const auto firstDifference = [&]() -> std::string {
            for (int y = 0; y < whole.height(); ++y)
                for (int x = 0; x < whole.width(); ++x)
                    if (inParts.pixel(x, y) != whole.pixel(x, y))
                        return "device pixel " + std::to_string(x) + ", " + std::to_string(y);
            return "";
        };
        EXPECT_EQ(firstDifference(), "");
        // And the whole is the picture with its drawings: the device pixel under a picture
        // pixel's middle shows that pixel.
        const QImage composed = picture.Composed();
        std::string differs;
        // Picture pixel 3 has its middle at 3.5; at ratio 1.25 that is 4.375, so device pixel 4 is
        // compared with it.
        for (int y = 0; y < size.height() && differs.empty(); ++y)
            for (int x = 0; x < size.width() && differs.empty(); ++x)
                if (whole.pixel(int((x + 0.5) * ratio), int((y + 0.5) * ratio)) != composed.pixel(x, y))
                    differs = "picture pixel " + std::to_string(x) + ", " + std::to_string(y);
        EXPECT_EQ(differs, "");
    }
}

}  // namespace
