// DDS pictures: each kind written here byte by byte (header and blocks), told by content and
// decoded to the pixels the format defines; broken and cut-short headers give their messages
// without allocating for what they claim.
#include "pictures/dds.h"

#include "core/messages.h"
#include "pictures/littleendian.h"
#include "pictures/picturefile.h"
#include "support/testsupport.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace morvel {
namespace {

using test::errorOf;

// DDS_PIXELFORMAT flags.
constexpr std::uint32_t AlphaPixels = 0x1, AlphaOnly = 0x2, FourCc = 0x4, Rgb = 0x40, Luminance = 0x20000;

struct PixelFormat {
    std::uint32_t flags = FourCc;
    std::string fourCc = "DXT1";
    std::uint32_t bits = 0;
    std::uint32_t r = 0, g = 0, b = 0, a = 0;
};

// "DDS ", the 124-byte header (with one mip level, as most writers set it) and the pixels.
std::string ddsBytes(std::uint32_t width, std::uint32_t height, const PixelFormat& pf, const std::string& pixels)
{
    std::string b(128, '\0');
    b.replace(0, 4, "DDS ");
    le::putU32(b, 4, 124);
    le::putU32(b, 8, 0x1 | 0x2 | 0x4 | 0x1000 | 0x20000);  // caps, height, width, pixel format, mip count
    le::putU32(b, 12, height);
    le::putU32(b, 16, width);
    le::putU32(b, 28, 1);
    le::putU32(b, 76, 32);
    le::putU32(b, 80, pf.flags);
    b.replace(84, 4, (pf.fourCc + std::string(4, '\0')).substr(0, 4));
    le::putU32(b, 88, pf.bits);
    le::putU32(b, 92, pf.r);
    le::putU32(b, 96, pf.g);
    le::putU32(b, 100, pf.b);
    le::putU32(b, 104, pf.a);
    le::putU32(b, 108, 0x1000);  // DDSCAPS_TEXTURE
    return b + pixels;
}

// A "DX10" file: the extended header names the DXGI format, a 2D texture.
std::string dx10Bytes(std::uint32_t width, std::uint32_t height, std::uint32_t dxgiFormat, const std::string& pixels,
                      std::uint32_t dimension = 3)
{
    std::string extended(20, '\0');
    le::putU32(extended, 0, dxgiFormat);
    le::putU32(extended, 4, dimension);
    le::putU32(extended, 12, 1);  // array size
    return ddsBytes(width, height, {FourCc, "DX10"}, extended + pixels);
}

std::string le16(unsigned v) { return {char(v & 0xff), char(v >> 8)}; }
std::string le32(std::uint32_t v) { return le16(v & 0xffff) + le16(v >> 16); }

// A colour block: two 5:6:5 end points and sixteen 2-bit indices, row by row, each row's first
// pixel in the lowest bits.
std::string colourBlock(unsigned c0, unsigned c1, std::uint32_t indices) { return le16(c0) + le16(c1) + le32(indices); }

// Indices 0, 1, 2, 3 across every row.
constexpr std::uint32_t EachIndexAcross = 0xe4e4e4e4u;

// 5:6:5 colours and what each expands to.
constexpr unsigned Red565 = 0xf800, Blue565 = 0x001f, Black565 = 0x0000, DarkRed565 = 0x1000;  // dark red: 16, 0, 0

std::string alphaNibbles(std::vector<unsigned> sixteen)
{
    std::string b;
    for (std::size_t i = 0; i < 16; i += 2)
        b += char(sixteen[i] | sixteen[i + 1] << 4);
    return b;
}

// A DXT5 alpha block: two end points and sixteen 3-bit indices, in two groups of 24 bits.
std::string alphaBlock(unsigned a0, unsigned a1, const std::vector<unsigned>& indices)
{
    std::string b{char(a0), char(a1)};
    for (int group = 0; group < 2; ++group) {
        std::uint32_t bits = 0;
        for (int j = 0; j < 8; ++j)
            bits |= std::uint32_t(indices[std::size_t(group * 8 + j)]) << (3 * j);
        b += {char(bits & 0xff), char((bits >> 8) & 0xff), char((bits >> 16) & 0xff)};
    }
    return b;
}

struct Expected {
    int x, y;
    QRgb argb;  // not premultiplied
};

struct KindCase {
    const char* name;
    std::string bytes;
    int width, height;
    std::vector<Expected> pixels;
};

std::vector<KindCase> kindCases()
{
    const std::string fourColours = colourBlock(Red565, Blue565, EachIndexAcross);
    std::vector<KindCase> cases;
    // c0 > c1: four colours, the two between at a third and two thirds.
    cases.push_back({"Dxt1FourColours", ddsBytes(4, 4, {}, fourColours), 4, 4,
                     {{0, 0, 0xffff0000}, {1, 0, 0xff0000ff}, {2, 0, 0xffaa0055}, {3, 3, 0xff5500aa}}});
    // c0 <= c1: three colours, the one between halfway, and index 3 see-through.
    cases.push_back({"Dxt1SeeThrough", ddsBytes(4, 4, {}, colourBlock(Black565, DarkRed565, EachIndexAcross)), 4, 4,
                     {{0, 0, 0xff000000}, {1, 1, 0xff100000}, {2, 2, 0xff080000}, {3, 0, 0x00000000}}});
    // 5 x 3: two blocks across, one down; the second block's first column is the picture's last.
    cases.push_back({"Dxt1PartBlocks",
                     ddsBytes(5, 3, {}, colourBlock(Red565, Blue565, 0) + colourBlock(Red565, Blue565, 0x55555555u)),
                     5, 3, {{3, 2, 0xffff0000}, {4, 0, 0xff0000ff}, {4, 2, 0xff0000ff}}});
    // Explicit 4-bit alpha, times 17; the colours always four.
    cases.push_back({"Dxt3",
                     ddsBytes(4, 4, {FourCc, "DXT3"},
                              alphaNibbles({0, 15, 8, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 3}) + fourColours),
                     4, 4, {{0, 0, 0x00ff0000}, {1, 0, 0xff0000ff}, {2, 0, 0x88aa0055}, {3, 3, 0x335500aa}}});
    // a0 > a1: eight alphas, six between in sevenths (210 and 0: 180 ... 30).
    const std::vector<unsigned> alphaIndices = {0, 1, 2, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    cases.push_back({"Dxt5", ddsBytes(4, 4, {FourCc, "DXT5"}, alphaBlock(210, 0, alphaIndices) + fourColours), 4, 4,
                     {{0, 0, 0xd2ff0000}, {1, 0, 0x000000ff}, {2, 0, 0xb4aa0055}, {3, 0, 0x1e5500aa}, {3, 3, 0x005500aa}}});
    // a0 <= a1: six alphas, with 0 and 255 for indices 6 and 7.
    cases.push_back({"Dxt5SixAlphas",
                     ddsBytes(4, 4, {FourCc, "DXT5"},
                              alphaBlock(0, 250, {2, 6, 7, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}) + fourColours),
                     4, 4, {{0, 0, 0x32ff0000}, {1, 0, 0x000000ff}, {2, 0, 0xffaa0055}, {3, 0, 0xc85500aa}}});
    // DXT2 holds colours multiplied by their alpha: red 246 at alpha 85 is stored as red 82.
    cases.push_back({"Dxt2Premultiplied",
                     ddsBytes(4, 4, {FourCc, "DXT2"},
                              alphaNibbles(std::vector<unsigned>(16, 5)) + colourBlock(0x5000, 0x5000, 0)),
                     4, 4, {{0, 0, 0x55f60000}}});
    cases.push_back({"Dx10Bc1", dx10Bytes(4, 4, 71, fourColours), 4, 4, {{0, 0, 0xffff0000}, {1, 0, 0xff0000ff}}});
    cases.push_back({"Dx10Bc3", dx10Bytes(4, 4, 77, alphaBlock(210, 0, alphaIndices) + fourColours), 4, 4,
                     {{0, 0, 0xd2ff0000}, {2, 0, 0xb4aa0055}}});
    cases.push_back({"Dx10Rgba8", dx10Bytes(2, 1, 28, std::string("\x10\x20\x30\x40\xff\x00\x00\x80", 8)), 2, 1,
                     {{0, 0, 0x40102030}, {1, 0, 0x80ff0000}}});
    // Uncompressed, by bit masks; rows unpadded.
    cases.push_back({"A8R8G8B8",
                     ddsBytes(2, 1, {Rgb | AlphaPixels, "", 32, 0xff0000, 0xff00, 0xff, 0xff000000u},
                              std::string("\x30\x20\x10\x40\x00\x00\xff\x80", 8)),
                     2, 1, {{0, 0, 0x40102030}, {1, 0, 0x80ff0000}}});
    cases.push_back({"R8G8B8OddWidth",
                     ddsBytes(3, 2, {Rgb, "", 24, 0xff0000, 0xff00, 0xff},
                              std::string("\x00\x00\xff" "\x00\xff\x00" "\xff\x00\x00" "\x01\x02\x03" "\x00\x00\x00"
                                          "\xff\xff\xff", 18)),
                     3, 2, {{0, 0, 0xffff0000}, {2, 0, 0xff0000ff}, {0, 1, 0xff030201}, {2, 1, 0xffffffff}}});
    // 5:6:5: 32 of 63 green is 130 of 255.
    cases.push_back({"R5G6B5", ddsBytes(2, 1, {Rgb, "", 16, 0xf800, 0x07e0, 0x001f}, le16(0xf800) + le16(0x0400)), 2,
                     1, {{0, 0, 0xffff0000}, {1, 0, 0xff008200}}});
    cases.push_back({"A1R5G5B5", ddsBytes(2, 1, {Rgb | AlphaPixels, "", 16, 0x7c00, 0x03e0, 0x001f, 0x8000},
                                          le16(0xfc00) + le16(0x001f)),
                     2, 1, {{0, 0, 0xffff0000}, {1, 0, 0x000000ff}}});
    cases.push_back({"Luminance8", ddsBytes(2, 1, {Luminance, "", 8, 0xff}, "\x80\xff"), 2, 1,
                     {{0, 0, 0xff808080}, {1, 0, 0xffffffff}}});
    cases.push_back({"Alpha8", ddsBytes(1, 1, {AlphaOnly, "", 8, 0, 0, 0, 0xff}, "\x40"), 1, 1, {{0, 0, 0x40000000}}});
    return cases;
}

class DdsKinds : public testing::TestWithParam<KindCase> {};

TEST_P(DdsKinds, DecodeToTheFormatsPixels)
{
    const KindCase& c = GetParam();
    ASSERT_EQ(pictureKindOfContent(c.bytes), PictureKind::Dds);
    const QImage image = decodePicture(c.bytes, PictureKind::Dds).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(image.size(), QSize(c.width, c.height));
    for (const Expected& e : c.pixels) {
        SCOPED_TRACE(testing::Message() << "pixel " << e.x << ", " << e.y);
        const QRgb got = image.pixel(e.x, e.y);
        if (qAlpha(e.argb) == 0)
            EXPECT_EQ(qAlpha(got), 0);
        else
            EXPECT_EQ(QColor::fromRgba(got).name(QColor::HexArgb).toStdString(),
                      QColor::fromRgba(e.argb).name(QColor::HexArgb).toStdString());
    }
}

INSTANTIATE_TEST_SUITE_P(Dds, DdsKinds, testing::ValuesIn(kindCases()),
                         [](const testing::TestParamInfo<KindCase>& info) { return std::string(info.param.name); });

// Only level 0 is read: a file with a mip chain decodes to its first picture, whatever follows.
TEST(Dds, FirstMipLevelIsThePicture)
{
    std::string bytes = ddsBytes(8, 4, {}, colourBlock(Red565, Red565, 0) + colourBlock(Blue565, Blue565, 0)
                                               + colourBlock(0x07e0, 0x07e0, 0) + colourBlock(0x07e0, 0x07e0, 0));
    le::putU32(bytes, 28, 4);
    const QImage image = decodePicture(bytes, PictureKind::Dds).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(image.size(), QSize(8, 4));
    EXPECT_EQ(image.pixel(0, 0), 0xffff0000u);
    EXPECT_EQ(image.pixel(7, 3), 0xff0000ffu);
}

struct BrokenCase {
    const char* name;
    std::function<std::string()> bytes;
    std::string message;
};

std::string withU32(std::string b, std::size_t at, std::uint32_t value)
{
    le::putU32(b, at, value);
    return b;
}

std::vector<BrokenCase> brokenCases()
{
    const std::string dxt1 = ddsBytes(4, 4, {}, colourBlock(Red565, Blue565, 0));
    const std::string notSupported = "DDS picture format is not supported (";
    return {
        {"HeaderOfAnotherSize", [=] { return withU32(dxt1, 4, 100); }, msg::DdsNotValid},
        {"PixelFormatOfAnotherSize", [=] { return withU32(dxt1, 76, 24); }, msg::DdsNotValid},
        {"NoWidth", [=] { return withU32(dxt1, 16, 0); }, msg::DdsNotValid},
        {"NoHeight", [=] { return withU32(dxt1, 12, 0); }, msg::DdsNotValid},
        {"SideBeyondTheLimit", [=] { return withU32(dxt1, 16, 40000); }, msg::DdsNotValid},
        {"SideBeyondAnyNumber", [=] { return withU32(dxt1, 12, 0xffffffffu); }, msg::DdsNotValid},
        // Both sides allowed, too many pixels together.
        {"PixelsBeyondTheLimit", [=] { return withU32(withU32(dxt1, 16, 30000), 12, 30000); }, msg::DdsNotValid},
        // The largest picture allowed, claimed by a header alone: cut short, nothing allocated.
        {"LargestPictureCutShort", [=] { return withU32(withU32(dxt1, 16, 8192), 12, 8192); }, msg::StreamReadError},
        {"HeaderCutShort", [=] { return dxt1.substr(0, 100); }, msg::StreamReadError},
        {"BlocksCutShort", [=] { return dxt1.substr(0, dxt1.size() - 1); }, msg::StreamReadError},
        {"Dx10HeaderCutShort", [=] { return dx10Bytes(4, 4, 71, "").substr(0, 140); }, msg::StreamReadError},
        {"RowsCutShort", [] { return ddsBytes(3, 2, {Rgb, "", 24, 0xff0000, 0xff00, 0xff}, std::string(17, '\0')); },
         msg::StreamReadError},
        {"OtherFourCc", [] { return ddsBytes(4, 4, {FourCc, "ATI2"}, std::string(16, '\0')); },
         notSupported + "FourCC ATI2)"},
        {"UnprintableFourCc", [] { return ddsBytes(4, 4, {FourCc, std::string("\x71\0\0\0", 4)}, ""); },
         notSupported + "FourCC 113)"},
        {"OtherDxgiFormat", [] { return dx10Bytes(4, 4, 98, std::string(16, '\0')); }, notSupported + "DXGI format 98)"},
        {"Dx10NoTexture", [] { return dx10Bytes(4, 4, 71, std::string(8, '\0'), 0); }, msg::DdsNotValid},
        {"NoPixelFormat", [] { return ddsBytes(1, 1, {0, "", 32, 0xff}, std::string(4, '\0')); },
         notSupported + "pixel format flags 0)"},
        {"OddBitCount", [] { return ddsBytes(1, 1, {Rgb, "", 12, 0xf00, 0xf0, 0xf}, std::string(4, '\0')); },
         msg::DdsNotValid},
        {"MasksOverlap", [] { return ddsBytes(1, 1, {Rgb, "", 32, 0xff00, 0xff00, 0xff}, std::string(4, '\0')); },
         msg::DdsNotValid},
        {"MaskBeyondThePixel", [] { return ddsBytes(1, 1, {Rgb, "", 16, 0xff0000, 0xff00, 0xff}, std::string(2, '\0')); },
         msg::DdsNotValid},
        {"MaskWithAGap", [] { return ddsBytes(1, 1, {Rgb, "", 32, 0xf0f000, 0xff, 0}, std::string(4, '\0')); },
         msg::DdsNotValid},
        {"NoMaskAtAll", [] { return ddsBytes(1, 1, {Rgb, "", 32}, std::string(4, '\0')); }, msg::DdsNotValid},
    };
}

class DdsBroken : public testing::TestWithParam<BrokenCase> {};

TEST_P(DdsBroken, GiveTheirMessage)
{
    const BrokenCase& c = GetParam();
    const std::string bytes = c.bytes();
    EXPECT_EQ(errorOf([&] { decodePicture(bytes, PictureKind::Dds); }), c.message);
}

INSTANTIATE_TEST_SUITE_P(Dds, DdsBroken, testing::ValuesIn(brokenCases()),
                         [](const testing::TestParamInfo<BrokenCase>& info) { return std::string(info.param.name); });

// Told by content, never by name: "DDS" elsewhere than at the start is not one, and the four
// bytes alone are a DDS picture cut short.
TEST(Dds, ToldByItsFirstFourBytes)
{
    EXPECT_EQ(pictureKindOfContent("DDS "), PictureKind::Dds);
    EXPECT_NE(pictureKindOfContent("DDS"), PictureKind::Dds);
    EXPECT_NE(pictureKindOfContent(" DDS "), PictureKind::Dds);
    EXPECT_EQ(errorOf([] { decodePicture("DDS ", PictureKind::Dds); }), msg::StreamReadError);
}

}  // namespace
}  // namespace morvel
