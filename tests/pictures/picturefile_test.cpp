// Picture files end to end through decodePictureFile: every kind from a small file made here,
// the kind chosen by extension, and every failure message. Metafiles go through the real
// helper program and the real decoders.
#include "pictures/picturefile.h"

#include "pictures/metafile_process.h"
#include "pictures/picture_format.h"
#include "support/testsupport.h"

#include <QBuffer>
#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace morvel {
namespace {

using test::CurrentFolder;
using test::errorOf;
using test::runningAsRoot;
using test::ScratchDir;
using test::writeBytes;

// ---- Little-endian byte building --------------------------------------------------------------

class Bytes {
public:
    Bytes& u8(unsigned v) { text_.push_back(static_cast<char>(v & 0xff)); return *this; }
    Bytes& u16(unsigned v) { return u8(v).u8(v >> 8); }
    Bytes& u32(std::uint32_t v) { return u16(v & 0xffff).u16(v >> 16); }
    Bytes& i16(int v) { return u16(static_cast<std::uint16_t>(v)); }
    Bytes& i32(std::int32_t v) { return u32(static_cast<std::uint32_t>(v)); }
    Bytes& raw(const std::string& s) { text_ += s; return *this; }
    const std::string& str() const { return text_; }

private:
    std::string text_;
};

constexpr QRgb kRed = 0xffff0000;
constexpr QRgb kWhite = 0xffffffff;

// A 2 x 2 picture: red, green / blue, white (top row first).
QImage fourColours()
{
    QImage image(2, 2, QImage::Format_RGB32);
    image.setPixel(0, 0, kRed);
    image.setPixel(1, 0, 0xff00ff00);
    image.setPixel(0, 1, 0xff0000ff);
    image.setPixel(1, 1, kWhite);
    return image;
}

std::string savedAs(const QImage& image, const char* format)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format))
        ADD_FAILURE() << "QImage::save failed for " << format;
    return data.toStdString();
}

// A BMP with a 40-byte info header; rows as given (bottom row first, each padded by the caller).
std::string bitmapBytes(std::int32_t width, std::int32_t height, unsigned bits, const std::string& rows,
                        const std::vector<std::uint32_t>& palette = {})
{
    const std::uint32_t dataOffset = 14 + 40 + static_cast<std::uint32_t>(palette.size()) * 4;
    Bytes b;
    b.raw("BM").u32(dataOffset + static_cast<std::uint32_t>(rows.size())).u32(0).u32(dataOffset);
    b.u32(40).i32(width).i32(height).u16(1).u16(bits).u32(0).u32(static_cast<std::uint32_t>(rows.size()));
    b.u32(2835).u32(2835).u32(static_cast<std::uint32_t>(palette.size())).u32(0);
    for (std::uint32_t colour : palette)
        b.u32(colour);
    return b.str() + rows;
}

// A 3 x 2 picture with a palette of 8-bit indices: red red blue / white red blue.
std::string paletteBitmap()
{
    // Rows of 3 index bytes padded to 4; the bottom row comes first.
    const std::string rows = std::string("\x02\x00\x01\x00", 4) + std::string("\x00\x00\x01\x00", 4);
    return bitmapBytes(3, 2, 8, rows, {0x00ff0000, 0x000000ff, 0x00ffffff});
}

// ---- Enhanced metafile: EMR_HEADER, a red brush, no pen, a rectangle, EMR_EOF -----------------

std::string emfRecord(std::uint32_t type, const std::string& payload)
{
    return Bytes().u32(type).u32(8 + static_cast<std::uint32_t>(payload.size())).raw(payload).str();
}

struct EmfShape {
    // Frame in 0.01 mm: 2645 x 1322 is 100 x 50 pixels at 96 dpi.
    std::int32_t frameRight = 2645, frameBottom = 1322;
    // The rectangle in reference-device pixels (the device here has 96 dpi).
    std::int32_t left = 10, top = 10, right = 60, bottom = 40;
};

// A BITMAPINFOHEADER followed by the pixel rows.
std::string dibBytes(std::int32_t width, std::int32_t height, unsigned bits, std::uint32_t coloursUsed,
                     const std::string& rows)
{
    Bytes b;
    b.u32(40).i32(width).i32(height).u16(1).u16(bits).u32(0).u32(static_cast<std::uint32_t>(rows.size()));
    b.u32(0).u32(0).u32(coloursUsed).u32(0);
    return b.raw(rows).str();
}

// One red pixel, 24 bits, its row padded to 4 bytes.
std::string redPixelDib() { return dibBytes(1, 1, 24, 0, std::string("\x00\x00\xff\x00", 4)); }

std::string emfBytes(const EmfShape& shape = {}, const std::string& moreRecords = {})
{
    const std::string records = emfRecord(39, Bytes().u32(1).u32(0).u32(0x000000ff).u32(0).str())  // red brush
        + emfRecord(37, Bytes().u32(1).str())                                                    // select it
        + emfRecord(37, Bytes().u32(0x80000008).str())                                           // NULL_PEN
        + emfRecord(43, Bytes().i32(shape.left).i32(shape.top).i32(shape.right).i32(shape.bottom).str())
        + moreRecords
        + emfRecord(14, Bytes().u32(0).u32(16).u32(20).str());                                   // EMR_EOF
    Bytes header;
    header.u32(1).u32(88);
    header.i32(0).i32(0).i32(99).i32(49);                            // bounds, device pixels
    header.i32(0).i32(0).i32(shape.frameRight).i32(shape.frameBottom);  // frame, 0.01 mm
    header.u32(0x464D4520).u32(0x10000).u32(88 + static_cast<std::uint32_t>(records.size())).u32(6);
    header.u16(2).u16(0).u32(0).u32(0).u32(0);
    header.i32(960).i32(960).i32(254).i32(254);  // reference device: 960 pixels in 254 mm
    return header.str() + records;
}

// EMR_STRETCHDIBITS drawing a 40-byte-header DIB over the whole 100 x 50 picture.
std::string emfStretchDibits(const std::string& dib)
{
    const std::string header = dib.substr(0, 40);
    Bytes b;
    b.i32(0).i32(0).i32(99).i32(49);                 // bounds
    b.i32(0).i32(0).i32(0).i32(0).i32(1).i32(1);     // destination and source corners, source size
    b.u32(80).u32(40).u32(120).u32(static_cast<std::uint32_t>(dib.size() - 40));
    b.u32(0).u32(0x00CC0020).i32(100).i32(50);       // DIB_RGB_COLORS, SRCCOPY, destination size
    return emfRecord(81, b.str() + dib);
}

// ---- Windows metafile: optional placeable header, a red brush, no pen, a rectangle -------------

std::string wmfRecord(std::uint16_t function, std::initializer_list<int> words)
{
    Bytes b;
    b.u32(3 + static_cast<std::uint32_t>(words.size())).u16(function);
    for (int w : words)
        b.i16(w);
    return b.str();
}

struct WmfShape {
    bool placeable = true;
    int boxRight = 100, boxBottom = 50, unitsPerInch = 96;
    int left = 10, top = 10, right = 60, bottom = 40;
};

// META_STRETCHDIB drawing a DIB over the whole 100 x 50 picture, or width x height units of it.
std::string wmfStretchDib(const std::string& dib, int width = 100, int height = 50)
{
    Bytes b;
    b.u32(3 + 11 + static_cast<std::uint32_t>(dib.size() + 1) / 2).u16(0x0F43);
    b.u32(0x00CC0020).u16(0).i16(1).i16(1).i16(0).i16(0).i16(height).i16(width).i16(0).i16(0);
    b.raw(dib);
    if (dib.size() % 2 != 0)
        b.u8(0);
    return b.str();
}

std::string wmfBytes(const WmfShape& shape = {}, const std::string& moreRecords = {})
{
    const std::string records = wmfRecord(0x020B, {0, 0})                          // SETWINDOWORG
        + wmfRecord(0x020C, {shape.boxBottom, shape.boxRight})                      // SETWINDOWEXT
        + wmfRecord(0x02FC, {0, 0x00ff, 0, 0})                                      // red brush
        + wmfRecord(0x012D, {0})                                                    // select it
        + wmfRecord(0x02FA, {5, 0, 0, 0, 0})                                        // null pen
        + wmfRecord(0x012D, {1})                                                    // select it
        + wmfRecord(0x041B, {shape.bottom, shape.right, shape.top, shape.left})     // RECTANGLE
        + moreRecords
        + wmfRecord(0x0000, {});                                                    // META_EOF
    Bytes b;
    if (shape.placeable) {
        Bytes placeable;
        placeable.u32(0x9AC6CDD7).u16(0).i16(0).i16(0).i16(shape.boxRight).i16(shape.boxBottom);
        placeable.u16(static_cast<unsigned>(shape.unitsPerInch)).u32(0);
        std::uint16_t checksum = 0;
        for (std::size_t i = 0; i < 20; i += 2)
            checksum ^= static_cast<std::uint16_t>(static_cast<unsigned char>(placeable.str()[i])
                                                   | static_cast<unsigned char>(placeable.str()[i + 1]) << 8);
        b.raw(placeable.str()).u16(checksum);
    }
    // The header's largest record is left at 8 words whatever follows: the loader must not trust it.
    b.u16(1).u16(9).u16(0x300).u32(static_cast<std::uint32_t>(18 + records.size()) / 2).u16(3).u32(8).u16(0);
    return b.raw(records).str();
}

// META_CREATEFONTINDIRECT for a font height x width (logical units) turned by escapement
// tenths of a degree, selected as object 2, then META_TEXTOUT of "Hi" at (10, 20).
std::string wmfText(int height, int width, int escapement)
{
    Bytes font;
    font.u32(3 + 25).u16(0x02FB).i16(height).i16(width).i16(escapement).i16(0).i16(400).u32(0).u32(0);
    font.raw(std::string("Arial", 5)).raw(std::string(32 - 5, '\0'));
    return font.str() + wmfRecord(0x012D, {2}) + Bytes().u32(7).u16(0x0521).u16(2).raw("Hi").i16(20).i16(10).str();
}

std::string garbage()
{
    std::string bytes;
    for (int i = 0; i < 300; ++i)
        bytes.push_back(static_cast<char>("garbage!"[i % 8] + i % 3));
    return bytes;
}

std::string cutShort(std::string bytes, std::size_t keep)
{
    bytes.resize(keep);
    return bytes;
}

std::string withUint32(std::string bytes, std::size_t at, std::uint32_t value)
{
    const std::string field = Bytes().u32(value).str();
    bytes.replace(at, 4, field);
    return bytes;
}

// ---- Loading each kind ------------------------------------------------------------------------

struct Pixel {
    int x, y;
    QRgb colour;
};

struct LoadCase {
    const char* name;
    std::function<std::string()> bytes;
    PictureKind kind;
    QSize size;
    std::vector<Pixel> pixels;
};

void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

class LoadsEachKind : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LoadsEachKind, WithItsSizeAndPixels)
{
    const LoadCase& c = GetParam();
    ScratchDir dir;
    writeBytes(dir.file(c.name), c.bytes());
    const DecodedPicture picture = decodePictureFile(dir.file(c.name));
    EXPECT_EQ(picture.kind, c.kind);
    ASSERT_EQ(picture.image.size(), c.size);
    for (const Pixel& p : c.pixels)
        EXPECT_EQ(picture.image.pixel(p.x, p.y), p.colour) << "at " << p.x << ", " << p.y;
}

const Pixel kRectangle[] = {{10, 10, kRed}, {59, 39, kRed}, {30, 25, kRed}, {5, 5, kWhite}, {80, 45, kWhite}};

// A Windows metafile's pen-less rectangle: libwmf fills its last column and row too, GDI leaves
// them out, as it does on the screen.
std::vector<Pixel> wmfRectangle()
{
    std::vector<Pixel> pixels(std::begin(kRectangle), std::end(kRectangle));
    if (test::onWindows())
        pixels[1] = {58, 38, kRed};
    return pixels;
}

// One red pixel stretched over 300 x 600 pictures from the top-left corner: GDI draws what of it
// falls in the picture; libwmf would visit every pixel of it, so it is left out there.
std::vector<Pixel> farStretchedBitmap()
{
    if (test::onWindows())
        return {{5, 5, kRed}, {80, 45, kRed}};
    return wmfRectangle();
}

// Without a placeable header, libwmf sizes the picture by the extent of its drawing; Windows by
// the window the file sets up, one pixel a unit.
QSize bareWmfSize() { return test::onWindows() ? QSize(100, 50) : QSize(68, 41); }

INSTANTIATE_TEST_SUITE_P(
    PictureFile, LoadsEachKind,
    ::testing::Values(
        LoadCase{"car.bmp", [] { return savedAs(fourColours(), "bmp"); }, PictureKind::Bitmap, {2, 2},
                 {{0, 0, kRed}, {1, 0, 0xff00ff00}, {0, 1, 0xff0000ff}, {1, 1, kWhite}}},
        LoadCase{"CAR.BMP", [] { return savedAs(fourColours(), "bmp"); }, PictureKind::Bitmap, {2, 2},
                 {{0, 0, kRed}, {1, 1, kWhite}}},
        LoadCase{"palette.bmp", paletteBitmap, PictureKind::Bitmap, {3, 2},
                 {{0, 0, kRed}, {2, 0, 0xff0000ff}, {0, 1, kWhite}, {1, 1, kRed}}},
        LoadCase{"car.ico", [] { return savedAs(fourColours(), "ico"); }, PictureKind::Icon, {2, 2},
                 {{0, 0, kRed}, {0, 1, 0xff0000ff}}},
        LoadCase{"car.emf", [] { return emfBytes(); }, PictureKind::Metafile, {100, 50},
                 {std::begin(kRectangle), std::end(kRectangle)}},
        LoadCase{"car.Wmf", [] { return wmfBytes(); }, PictureKind::Metafile, {100, 50}, wmfRectangle()},
        // 200 x 100 units at 192 an inch is still 100 x 50 pixels.
        LoadCase{"fine.wmf", [] { return wmfBytes({true, 200, 100, 192, 20, 20, 120, 80}); },
                 PictureKind::Metafile, {100, 50}, wmfRectangle()},
        // Without a placeable header the drawing's own extent is the picture.
        LoadCase{"bare.wmf", [] { return wmfBytes({false}); }, PictureKind::Metafile, bareWmfSize(),
                 {{34, 20, kRed}}},
        // A huge, thin, turned font overflows FreeType's rasteriser; libwmf then drew from the
        // glyph bitmap that FreeType had not made, and crashed.
        LoadCase{"thin_turned_text.wmf", [] { return wmfBytes({}, wmfText(12095, 25, 450)); }, PictureKind::Metafile,
                 {100, 50}, wmfRectangle()},
        // libwmf fills text and stretches bitmaps over all of their box, none of it clipped to the
        // picture: a font without a size (a box of NaNs) and a bitmap stretched far beyond the
        // picture kept it busy for minutes. They are left out; the rest is drawn.
        LoadCase{"sizeless_text.wmf", [] { return wmfBytes({}, wmfText(0, 0, 0)); }, PictureKind::Metafile,
                 {100, 50}, wmfRectangle()},
        LoadCase{"far_stretched_bitmap.wmf", [] { return wmfBytes({}, wmfStretchDib(redPixelDib(), 30000, 30000)); },
                 PictureKind::Metafile, {100, 50}, farStretchedBitmap()},
        // Either metafile extension takes either format.
        LoadCase{"enhanced.wmf", [] { return emfBytes(); }, PictureKind::Metafile, {100, 50},
                 {{30, 25, kRed}, {80, 45, kWhite}}},
        // A bitmap carried by a metafile, one red pixel stretched over the whole picture.
        LoadCase{"bitmap.emf", [] { return emfBytes({}, emfStretchDibits(redPixelDib())); }, PictureKind::Metafile,
                 {100, 50}, {{50, 25, kRed}, {95, 45, kRed}}},
        LoadCase{"bitmap.wmf", [] { return wmfBytes({}, wmfStretchDib(redPixelDib())); }, PictureKind::Metafile,
                 {100, 50}, {{50, 25, kRed}, {95, 45, kRed}}},
        // libemf2svg read a header's description wherever it pointed, even beyond the file; it
        // is never drawn and is dropped before decoding.
        LoadCase{"description_outside.emf",
                 [] { return withUint32(withUint32(emfBytes(), 60, 200), 64, 0x100000); }, PictureKind::Metafile,
                 {100, 50}, {{30, 25, kRed}}}),
    [](const ::testing::TestParamInfo<LoadCase>& info) {
        std::string name = info.param.name;
        for (char& c : name)
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

TEST(PictureFile, TwentyFourBitBitmapKeepsThirtyTwoBitPixels)
{
    ScratchDir dir;
    writeBytes(dir.file("car.bmp"), savedAs(fourColours(), "bmp"));
    EXPECT_EQ(decodePictureFile(dir.file("car.bmp")).image.format(), QImage::Format_RGB32);
}

TEST(PictureFile, BareNameIsLookedUpInTheCurrentFolder)
{
    ScratchDir dir;
    writeBytes(dir.file("car.bmp"), savedAs(fourColours(), "bmp"));
    CurrentFolder here(dir.path());
    EXPECT_EQ(decodePictureFile("car.bmp").image.size(), QSize(2, 2));
}

TEST(PictureFile, DecoderHelperIsFound)
{
    EXPECT_FALSE(picture::pictureDecoderPath().empty());
}

TEST(PictureFile, ExtensionsNameTheirKinds)
{
    std::vector<std::string> extensions(pictureExtensions().begin(), pictureExtensions().end());
    EXPECT_EQ(extensions, (std::vector<std::string>{"bmp", "ico", "emf", "wmf"}));
    EXPECT_EQ(pictureKindOfExtension("BMP"), PictureKind::Bitmap);
    EXPECT_EQ(pictureKindOfExtension("Ico"), PictureKind::Icon);
    EXPECT_EQ(pictureKindOfExtension("emf"), PictureKind::Metafile);
    EXPECT_EQ(pictureKindOfExtension("wMF"), PictureKind::Metafile);
    for (const char* other : {"", "png", "bmpx", ".bmp", "jpg"})
        EXPECT_EQ(pictureKindOfExtension(other), std::nullopt) << other;
}

// Qt's image readers refuse this under their own default allocation limit (128 MiB): a 6000 x 6000
// picture takes 137 MiB as 32-bit pixels, within Morvel's 256 MiB. (The bytes go in directly: a
// 108 MB file would only make the test slower.)
TEST(PictureFile, PicturesWithinTheSizeLimitsLoad)
{
    const int side = 6000;
    const auto rowBytes = static_cast<std::size_t>(side) * 3;  // a multiple of 4: no padding
    std::string rows(rowBytes * side, '\0');
    for (std::size_t x = 0; x < rowBytes; x += 3)
        rows[x + 2] = '\xff';  // the bottom row red, the rest black
    QImage image;
    ASSERT_EQ(errorOf([&] { image = decodePicture(bitmapBytes(side, side, 24, rows), PictureKind::Bitmap); }),
              "<no error>");
    ASSERT_EQ(image.size(), QSize(side, side));
    EXPECT_EQ(image.pixel(side / 2, side - 1), kRed);
    EXPECT_EQ(image.pixel(side / 2, 0), 0xff000000);
}

// ---- Failures ---------------------------------------------------------------------------------

TEST(PictureFile, UnknownExtensionNamesItAsWritten)
{
    // The kind is decided before the file is opened: none of these files exists.
    const struct {
        const char* name;
        const char* message;
    } cases[] = {
        {"car.jpg", "Unknown picture file extension (.jpg)"},
        {"CAR.Jpg", "Unknown picture file extension (.Jpg)"},
        {"noext", "Unknown picture file extension (.)"},
        {"", "Unknown picture file extension (.)"},
        {"car.", "Unknown picture file extension (.)"},
        {"pics.bmp/noext", "Unknown picture file extension (.)"},
        {"pics.v2\\noext", "Unknown picture file extension (.)"},
        {"car.bmp.txt", "Unknown picture file extension (.txt)"},
        {"car.bmpx", "Unknown picture file extension (.bmpx)"},
        {"car.png", "Unknown picture file extension (.png)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(errorOf([&] { decodePictureFile(c.name); }), c.message);
    }
}

// Only a regular file opens: a folder, a device or a pipe does not, and none of them is waited on.
TEST(PictureFile, FileThatCannotBeOpenedIsNamedAsPassed)
{
    ScratchDir dir;
    std::filesystem::create_directory(dir.file("folder.bmp"));
    std::vector<std::string> names{"missing.bmp", dir.file("missing.ico"), "folder.bmp", "nowhere/car.emf"};
    // Devices and named pipes in the file system are Linux's.
    if (test::hasNamedPipes()) {
        std::filesystem::create_symlink("/dev/zero", dir.file("zero.bmp"));
        test::makeNamedPipe(dir.file("pipe.wmf"));
        names.insert(names.end(), {"zero.bmp", dir.file("pipe.wmf")});
    }
    CurrentFolder here(dir.path());
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(errorOf([&] { decodePictureFile(name); }), "Cannot open file " + name);
    }
}

struct FailureCase {
    const char* what;
    const char* name;
    std::function<std::string()> bytes;
    const char* message;
};

// Writes each case's file into a fresh folder and checks the message its decoding fails with.
template <std::size_t N>
void expectFailures(const FailureCase (&cases)[N])
{
    ScratchDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(dir.file(c.name), c.bytes());
        EXPECT_EQ(errorOf([&] { decodePictureFile(dir.file(c.name)); }), c.message);
    }
}

TEST(PictureFile, ContentFailuresGiveTheKindsMessage)
{
    const std::string bmp = savedAs(fourColours(), "bmp");
    const std::string ico = savedAs(fourColours(), "ico");
    const FailureCase cases[] = {
        {"garbage bitmap", "g.bmp", garbage, "Bitmap image is not valid"},
        {"garbage icon", "g.ico", garbage, "Icon image is not valid"},
        {"garbage enhanced metafile", "g.emf", garbage, "Metafile is not valid"},
        {"garbage windows metafile", "g.wmf", garbage, "Metafile is not valid"},
        {"icon bytes named .bmp", "icon.bmp", [&] { return ico; }, "Bitmap image is not valid"},
        {"bitmap bytes named .ico", "bitmap.ico", [&] { return bmp; }, "Icon image is not valid"},
        {"bitmap bytes named .emf", "bitmap.emf", [&] { return bmp; }, "Metafile is not valid"},
        {"bitmap of 7 bits a pixel", "seven.bmp", [] { return bitmapBytes(1, 1, 7, std::string(4, '\0')); },
         "Bitmap image is not valid"},
        {"EMF without EMR_EOF", "noeof.emf",
         [] { return withUint32(emfBytes(), emfBytes().size() - 20, 70); }, "Metafile is not valid"},
        {"EMF record of size 0", "zero.emf", [] { return withUint32(emfBytes(), 92, 0); }, "Metafile is not valid"},
        {"WMF record of 2 words", "short.wmf", [] { return withUint32(wmfBytes(), 40, 2); }, "Metafile is not valid"},
        {"WMF placeable with 0 units an inch", "inch.wmf", [] { return wmfBytes({true, 100, 50, 0}); },
         "Metafile is not valid"},
        // libwmf allocated a colour table of whatever size a bitmap claimed (7 GB here).
        {"WMF bitmap claiming a huge colour table", "palette.wmf",
         [] { return wmfBytes({}, wmfStretchDib(dibBytes(1, 1, 24, 0xCA000000, std::string(4, '\0')))); },
         "Metafile is not valid"},
        {"WMF bitmap of 100000 x 100000", "huge-bitmap.wmf",
         [] { return wmfBytes({}, wmfStretchDib(dibBytes(100000, 100000, 24, 0, std::string(4, '\0')))); },
         "Metafile is not valid"},
        {"EMF bitmap of 100000 x 100000", "huge-bitmap.emf",
         [] { return emfBytes({}, emfStretchDibits(dibBytes(100000, 100000, 24, 0, std::string(4, '\0')))); },
         "Metafile is not valid"},
        {"EMF bitmap outside its record", "outside.emf",
         [] {
             // The header, then brush, two selections and the rectangle; offBmi at 48 in the record.
             const std::size_t record = 88 + 24 + 12 + 12 + 24;
             return withUint32(emfBytes({}, emfStretchDibits(redPixelDib())), record + 48, 4000);
         },
         "Metafile is not valid"},
    };
    expectFailures(cases);
}

TEST(PictureFile, FileCutShortIsAStreamReadError)
{
    const std::string bmp = savedAs(fourColours(), "bmp");
    const std::string ico = savedAs(fourColours(), "ico");
    const FailureCase cases[] = {
        {"empty bitmap", "empty.bmp", [] { return std::string(); }, "Stream read error"},
        {"bitmap cut in its pixel rows", "rows.bmp", [&] { return cutShort(bmp, bmp.size() - 3); }, "Stream read error"},
        {"bitmap cut in its info header", "info.bmp", [&] { return cutShort(bmp, 30); }, "Stream read error"},
        {"palette bitmap cut in its palette", "palette.bmp", [] { return cutShort(paletteBitmap(), 60); },
         "Stream read error"},
        {"icon cut in its directory", "dir.ico", [&] { return cutShort(ico, 10); }, "Stream read error"},
        {"icon cut in its pixels", "pixels.ico", [&] { return cutShort(ico, ico.size() - 5); }, "Stream read error"},
        {"EMF shorter than its header says", "short.emf", [] { return cutShort(emfBytes(), emfBytes().size() - 4); },
         "Stream read error"},
        {"WMF without its last record", "noeof.wmf", [] { return cutShort(wmfBytes(), wmfBytes().size() - 6); },
         "Stream read error"},
        {"WMF cut inside a record", "record.wmf", [] { return cutShort(wmfBytes(), wmfBytes().size() - 9); },
         "Stream read error"},
        {"placeable header cut short", "placeable.wmf", [] { return cutShort(wmfBytes(), 12); }, "Stream read error"},
    };
    expectFailures(cases);
}

// A header claiming a huge picture fails with the kind's message before anything is allocated
// (each file here is a few hundred bytes, so no decoder could fill such a picture either).
TEST(PictureFile, EnormousClaimsAreNotValid)
{
    std::string pngIcon = savedAs(QImage(2, 2, QImage::Format_ARGB32), "ico");
    const std::string png = savedAs(fourColours(), "png");
    // An icon whose only image is a PNG claiming 100000 x 100000 pixels.
    const std::string hugePngIcon = Bytes().u16(0).u16(1).u16(1).u8(0).u8(0).u8(0).u8(0).u16(1).u16(32)
                                        .u32(static_cast<std::uint32_t>(png.size())).u32(22).str()
        + withUint32(withUint32(png, 16, 0xa0860100), 20, 0xa0860100);  // big-endian 100000
    const FailureCase cases[] = {
        {"bitmap of 100000 x 100000", "huge.bmp", [] { return bitmapBytes(100000, 100000, 24, std::string(64, '\0')); },
         "Bitmap image is not valid"},
        {"bitmap of 32767 x 32767 (too many pixels)", "many.bmp",
         [] { return bitmapBytes(32767, -32767, 24, std::string(64, '\0')); }, "Bitmap image is not valid"},
        {"bitmap of 1 x 40000 (too tall)", "tall.bmp", [] { return bitmapBytes(1, 40000, 8, std::string(64, '\0')); },
         "Bitmap image is not valid"},
        {"bitmap of width 0", "empty.bmp", [] { return bitmapBytes(0, 1, 24, std::string(64, '\0')); },
         "Bitmap image is not valid"},
        {"icon PNG of 100000 x 100000", "huge.ico", [&] { return hugePngIcon; }, "Icon image is not valid"},
        {"EMF frame of 100 m", "huge.emf", [] { return emfBytes({10000000, 10000000}); }, "Metafile is not valid"},
        {"placeable WMF of 30000 inches", "huge.wmf", [] { return wmfBytes({true, 30000, 30000, 1}); },
         "Metafile is not valid"},
    };
    expectFailures(cases);
}

// ---- Metafiles not drawn for a reason other than their content -----------------------------------

// Makes Morvel use another helper program for one test.
class HelperProgram {
public:
    explicit HelperProgram(const std::string& path) { picture::setPictureDecoderPath(path); }
    ~HelperProgram() { picture::setPictureDecoderPath({}); }
    HelperProgram(const HelperProgram&) = delete;
    HelperProgram& operator=(const HelperProgram&) = delete;
};

// A shell script standing in for the helper program.
std::string writeScript(const ScratchDir& dir, const std::string& name, const std::string& body, unsigned mode = 0700)
{
    const std::string path = dir.file(name);
    writeBytes(path, "#!/bin/sh\n" + body + "\n");
    test::setMode(path, mode);
    return path;
}

// The stand-in helpers are shell scripts, which Windows cannot start as programs.
constexpr const char* kNoStandInsOnWindows = "Windows cannot start the shell scripts standing in for the helper";

struct HelperCase {
    const char* what;
    std::function<std::string(const ScratchDir&)> helper;  // the program's path
    std::string message;
};

TEST(PictureFile, MetafileNotDrawnSaysWhy)
{
    if (test::onWindows())
        GTEST_SKIP() << kNoStandInsOnWindows;
    const std::string notInstalled = "Metafile support is not installed (morvel-picture-decoder ";
    const HelperCase cases[] = {
        {"helper missing", [](const ScratchDir& d) { return d.file("nowhere/morvel-picture-decoder"); },
         notInstalled + "is missing)"},
        {"helper not executable", [](const ScratchDir& d) { return writeScript(d, "plain", "exit 0", 0600); },
         notInstalled + "cannot be started)"},
        {"helper crashing", [](const ScratchDir& d) { return writeScript(d, "crash", "kill -SEGV $$"); },
         "Metafile could not be drawn (its decoder crashed)"},
        {"helper ending without a picture", [](const ScratchDir& d) { return writeScript(d, "empty", "exit 0"); },
         notInstalled + "does not work)"},
        {"helper answering wrongly", [](const ScratchDir& d) { return writeScript(d, "wrong", "echo no; exit 0"); },
         notInstalled + "does not work)"},
        {"helper rejecting the file", [](const ScratchDir& d) { return writeScript(d, "reject", "exit 1"); },
         "Metafile is not valid"},
        // The limits are set on the helper's process: no core file, the processor time.
        {"helper under its limits",
         [](const ScratchDir& d) {
             return writeScript(d, "limits",
                                "[ \"$(ulimit -c)\" = 0 ] && [ \"$(ulimit -t)\" = "
                                    + std::to_string(picture::metafileLimits(100, 50).cpuSeconds)
                                    + " ] && exit 1; kill -SEGV $$");
         },
         "Metafile is not valid"},
    };
    ScratchDir dir;
    // Larger than a pipe holds, so that a helper which never reads its input is met too.
    writeBytes(dir.file("car.wmf"), wmfBytes({}, wmfStretchDib(dibBytes(300, 300, 24, 0, std::string(900 * 300, '\x7f')))));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HelperProgram helper(c.helper(dir));
        EXPECT_EQ(errorOf([&] { decodePictureFile(dir.file("car.wmf")); }), c.message);
    }
}

std::string fromHex(const std::string& hex)
{
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// A 154-byte Windows metafile on which libwmf spun for minutes (found by fuzz_wmf): a 1 x 4
// pixel picture with "Hi" far outside it in a font without a size.
const char* const kSpinningMetafile =
    "d7cdc69a00000000000264003200602f0000000027570100090000034200000004001c0000000000050000000b02"
    "00000000050000000c02320064001c000000fb02000000000002640032000000000000000000417269000000"
    "3b00cdd764000000000000000000000000000000000000000000040000002d06005c050000000902ff000000"
    "0700000021050200486914000a26030000000000";

// A helper that stalls, or spins until its processor time runs out, is given up on within the
// time limit for the picture's size (3 s of processor time, 4 s of waiting for these small ones;
// the process is killed), and the message says so.
TEST(PictureFile, SlowMetafileIsGivenUpOnWithinTheTimeLimit)
{
    if (test::onWindows())
        GTEST_SKIP() << kNoStandInsOnWindows;
    ScratchDir dir;
    writeBytes(dir.file("car.emf"), emfBytes());
    const struct {
        const char* what;
        const char* script;  // a stand-in for the helper
        const char* file;
    } cases[] = {
        {"sleeping", "exec sleep 60", "car.emf"},
        {"spinning", "while :; do :; done", "car.emf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HelperProgram helper(writeScript(dir, c.what, c.script));
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(errorOf([&] { decodePictureFile(dir.file(c.file)); }), "Metafile took too long to draw");
        const auto waited = std::chrono::steady_clock::now() - start;
        EXPECT_LT(waited, picture::metafileLimits(100, 50).time + std::chrono::seconds(2));
    }
}

// The real helper draws what kept libwmf busy for minutes, leaving out the text it could not
// size, well within its time limit.
// A damaged metafile (found by fuzzing) on which libwmf divides by zero: the helper that draws it
// dies, and the picture says so; Morvel goes on.
const char* const kMetafileThatCrashesLibwmf =
    "d7cdc69a0000000000006400320060000000000027570100090000034800000004000a0000000000050000000b020000"
    "0000050000000c023200640007000000fc020000ff000000000004000000f001000008000000fa020500000000000000"
    "0000040000002d0101000a0000002403030005000500320005000000000005000000130231006300030000000000";

TEST(PictureFile, MetafileThatCrashesLibwmfIsAProblemNotACrash)
{
    if (test::onWindows())
        GTEST_SKIP() << "Windows draws metafiles with GDI, not libwmf";
    ScratchDir dir;
    writeBytes(dir.file("crash.wmf"), fromHex(kMetafileThatCrashesLibwmf));
    EXPECT_EQ(errorOf([&] { decodePictureFile(dir.file("crash.wmf")); }),
              "Metafile could not be drawn (its decoder crashed)");
}

TEST(PictureFile, MetafileThatSpunLibwmfIsDrawn)
{
    if (test::onWindows())
        GTEST_SKIP() << "Windows draws metafiles with GDI, not libwmf";
    ScratchDir dir;
    writeBytes(dir.file("spin.wmf"), fromHex(kSpinningMetafile));
    const DecodedPicture picture = decodePictureFile(dir.file("spin.wmf"));
    EXPECT_EQ(picture.kind, PictureKind::Metafile);
    EXPECT_FALSE(picture.image.isNull());
}

// libwmf fails every file, even a plain rectangle, when it finds no fonts: the real helper, run
// with the URW fonts hidden, tells that apart from a broken file.
TEST(PictureFile, LibwmfWithoutFontsIsAnInstallationProblem)
{
    if (test::onWindows())
        GTEST_SKIP() << "Windows draws metafiles with GDI, not libwmf";
    const std::string fonts = "/usr/share/fonts/type1/urw-base35";
    if (!runningAsRoot() || !std::filesystem::is_directory(fonts)
        || std::system("unshare --mount true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs root and mount namespaces to hide the fonts";
    ScratchDir dir;
    std::filesystem::create_directory(dir.file("nofonts"));
    const std::string realHelper = picture::pictureDecoderPath();
    HelperProgram helper(writeScript(dir, "without-fonts",
                                     "exec unshare --mount sh -c 'mount --bind " + dir.file("nofonts") + " " + fonts
                                         + " && exec " + realHelper + "'"));
    writeBytes(dir.file("car.wmf"), wmfBytes());
    writeBytes(dir.file("car.emf"), emfBytes());
    EXPECT_EQ(errorOf([&] { decodePictureFile(dir.file("car.wmf")); }),
              "Metafile support is not installed (libwmf finds no fonts; fonts-urw-base35 is missing)");
    // Enhanced metafiles are drawn by Qt, which falls back on other fonts.
    EXPECT_EQ(decodePictureFile(dir.file("car.emf")).image.size(), QSize(100, 50));
}

}  // namespace
}  // namespace morvel
