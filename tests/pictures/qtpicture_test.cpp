// Pictures for Qt's readers: the reader is chosen by the bytes, the decoding runs in the helper,
// and a program that quits does not wait for a decode. Real pictures written by Qt, the real
// helper program.

#include "core/error.h"
#include "pictures/imageconvert.h"
#include "pictures/metafile_process.h"
#include "pictures/qtpicture.h"
#include "support/testsupport.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace morvel::picture {
namespace {

// Qt writes no TGA: the halves by hand, 32 bits a pixel (BGRA), rows from the top, as TGA 2.0.
std::string tgaHalves()
{
    std::string b(18, '\0');
    b[2] = 2;  // true colour, uncompressed
    b[12] = 4;
    b[14] = 2;
    b[16] = 32;
    b[17] = 0x28;  // 8 bits of alpha, the first row at the top
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            b += x < 2 ? std::string("\x00\x00\xff\xff", 4) : std::string("\xff\x00\x00\x80", 4);
    // The footer of TGA 2.0, which Qt's reader requires.
    return b + std::string(8, '\0') + std::string("TRUEVISION-XFILE.\0", 18);
}

std::string written(const QImage& image, const char* format)
{
    if (std::string(format) == "tga")
        return tgaHalves();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format)) << format;
    return bytes.toStdString();
}

QImage halves()
{
    QImage image(4, 2, QImage::Format_ARGB32);
    image.fill(qRgba(255, 0, 0, 255));
    for (int y = 0; y < 2; ++y)
        for (int x = 2; x < 4; ++x)
            image.setPixel(x, y, qRgba(0, 0, 255, 128));
    return image;
}

// Each format Qt writes is told by its bytes and decoded by the helper; anything else (an SVG
// among them, which Qt's plugin would take if asked to guess) is no picture.
TEST(QtPicture, TheReaderIsChosenByTheBytesAndTheHelperDecodes)
{
    struct Case {
        const char* format;
        const char* told;
    };
    for (const Case& c : {Case{"png", "png"}, Case{"jpeg", "jpeg"}, Case{"tiff", "tiff"}, Case{"webp", "webp"},
                          Case{"tga", "tga"}}) {
        SCOPED_TRACE(c.format);
        if (!QImageReader::supportedImageFormats().contains(c.told))
            continue;  // not every system's Qt has every reader (Windows builds have no TIFF)
        const std::string bytes = written(halves(), c.format);
        ASSERT_STREQ(qtFormatOfContent(bytes), c.told);
        std::string said;
        std::int64_t asked = 0;
        QImage image;
        EXPECT_EQ(test::errorOf([&] {
                      image = decodeQtPicture(bytes, c.told, said, [&](std::int64_t n) {
                          asked = n;
                          return true;
                      });
                  }),
                  "<no error>");
        ASSERT_EQ(image.size(), QSize(4, 2));
        EXPECT_EQ(asked, 4 * 2 * 4);
        EXPECT_TRUE(image.format() == QImage::Format_ARGB32 || image.format() == QImage::Format_RGB32);
        EXPECT_GT(qRed(image.pixel(0, 0)), 200);
        EXPECT_GT(qBlue(image.pixel(3, 1)), 200);
    }
    for (const std::string& other : {std::string("<svg xmlns=\"http://www.w3.org/2000/svg\"/>"),
                                     std::string("plain text"), std::string()}) {
        SCOPED_TRACE(other);
        EXPECT_EQ(qtFormatOfContent(other), nullptr);
    }
}

// A conversion of a picture large enough for Qt to split gives what Qt's own gives.
TEST(QtPicture, ConversionsInBandsGiveWhatQtGives)
{
    QImage palette(700, 500, QImage::Format_Indexed8);
    palette.setColorTable({qRgba(255, 0, 0, 255), qRgba(0, 255, 0, 100), qRgb(1, 2, 3)});
    for (int y = 0; y < palette.height(); ++y)
        for (int x = 0; x < palette.width(); ++x)
            palette.scanLine(y)[x] = uchar((x + y) % 3);
    for (const QImage& source : {palette, palette.convertToFormat(QImage::Format_RGB16),
                                 palette.convertToFormat(QImage::Format_ARGB32), QImage(1, 200000, QImage::Format_RGB888)}) {
        for (const QImage::Format to :
             {QImage::Format_RGB32, QImage::Format_ARGB32, QImage::Format_ARGB32_Premultiplied}) {
            SCOPED_TRACE(int(source.format()) * 100 + int(to));
            EXPECT_EQ(convertedImage(source, to), source.convertToFormat(to));
        }
    }
}

// A program that quits gives up a decode under way at once, and every later one, instead of
// waiting out the time limit. In a child, as giving up is for good.
TEST(QtPicture, AQuittingProgramDoesNotWaitForADecode)
{
    MORVEL_SKIP_UNDER_ADDRESS_SANITIZER();
    if (!test::kCanLimitChildAddressSpace)
        GTEST_SKIP() << "no child process is forked on " << test::kSystemName;
    // A progressive JPEG whose last scan is repeated: a minute's work for the decoder.
    QImage flat(2000, 2000, QImage::Format_RGB32);
    flat.fill(qRgb(90, 120, 150));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    ASSERT_TRUE(writer.write(flat));
    const qsizetype lastScan = jpeg.lastIndexOf(QByteArray("\xff\xda", 2));
    const qsizetype end = jpeg.lastIndexOf(QByteArray("\xff\xd9", 2));
    ASSERT_GT(end, lastScan);
    const QByteArray scan = jpeg.mid(lastScan, end - lastScan);
    QByteArray slow = jpeg.left(end);
    for (int i = 0; i < 40000; ++i)
        slow += scan;
    slow += jpeg.mid(end);
    const std::string bytes = slow.toStdString();

    const std::optional<test::ChildRun> run = test::runWithAddressLimit(std::size_t{1} << 40, [&](std::string& out) {
        std::thread quit([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            abandonHelpers();
        });
        const auto start = std::chrono::steady_clock::now();
        std::string said;
        out = test::errorOf([&] { decodeQtPicture(bytes, "jpeg", said, [](std::int64_t) { return true; }); });
        const auto took = std::chrono::steady_clock::now() - start;
        quit.join();
        out += took < std::chrono::seconds(3) ? " (soon)" : " (late)";
        out += " | " + test::errorOf([&] { decodeQtPicture(bytes, "jpeg", said, [](std::int64_t) { return true; }); });
        return 0;
    });
    ASSERT_TRUE(run);
    ASSERT_EQ(run->exitCode, 0) << run->report;
    EXPECT_EQ(run->report, "The picture took too long to decode (soon) | The picture took too long to decode");
}

}  // namespace
}  // namespace morvel::picture
