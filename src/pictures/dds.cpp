/*
 * Turns the bytes of a DDS file into a QImage in two steps. inspectDds reads the header and sums
 * it up in a DdsLayout, with readDx10 filling in the encoding when the FourCC is "DX10". decodeDds
 * calls inspectDds itself, then sends mask layouts to decodeMasks and block layouts to libsquish.
 * Header problems are thrown as Error, while an image that cannot be allocated comes back as a
 * null QImage. Nothing is kept between calls; the layout is all that passes from one step to the
 * next.
 */
#include "pictures/dds.h"

#include "core/error.h"
#include "core/messages.h"
#include "pictures/littleendian.h"
#include "pictures/picture_format.h"

#include <squish.h>

#include <bit>
#include <string>

namespace morvel::picture {

namespace {

using le::u32;

// The file: "DDS ", then a 124-byte DDS_HEADER whose pixel format (DDS_PIXELFORMAT, 32 bytes)
// starts at 76; a "DX10" FourCC adds a 20-byte DDS_HEADER_DXT10 before the pixels.
constexpr std::size_t kHeaderEnd = 128;
constexpr std::size_t kDx10HeaderEnd = kHeaderEnd + 20;
constexpr std::size_t kFormatAt = 76;

// DDS_PIXELFORMAT flags.
constexpr std::uint32_t kAlphaPixels = 0x1;
constexpr std::uint32_t kAlphaOnly = 0x2;
constexpr std::uint32_t kFourCc = 0x4;
constexpr std::uint32_t kRgb = 0x40;
constexpr std::uint32_t kLuminance = 0x20000;

// Packs the first character into the lowest byte, matching the little-endian u32 the code is
// compared with: "DXT1" becomes 0x31545844. The array of 5 is four characters and the closing
// null, so a literal of another length does not compile.
constexpr std::uint32_t fourCc(const char (&code)[5])
{
    return std::uint32_t(std::uint8_t(code[0])) | std::uint32_t(std::uint8_t(code[1])) << 8
           | std::uint32_t(std::uint8_t(code[2])) << 16 | std::uint32_t(std::uint8_t(code[3])) << 24;
}

[[noreturn]] void notValid() { throw Error(msg::DdsNotValid); }

[[noreturn]] void notSupported(const std::string& what)
{
    throw Error("DDS picture format is not supported (" + what + ")");
}

// A FourCC as text where it is printable, else its number.
std::string fourCcText(std::uint32_t code)
{
    // Characters are taken from the lowest byte up, the reverse of fourCc. One unprintable byte
    // turns the whole code into a decimal number: 36 starts with a printable "$", but its second
    // byte is 0, so the result is "FourCC 36".
    std::string text;
    for (int i = 0; i < 4; ++i) {
        const char c = char((code >> (8 * i)) & 0xff);
        if (c < 0x20 || c > 0x7e)
            return "FourCC " + std::to_string(code);
        text += c;
    }
    return "FourCC " + text;
}

void setBlocks(DdsLayout& layout, DdsEncoding encoding)
{
    layout.encoding = encoding;
    // Blocks cover 4x4 pixels, and a partly used block is stored whole, so both sides round up. A
    // 5x5 picture takes 2x2 blocks: 32 bytes as Dxt1, 64 as Dxt3 or Dxt5.
    const std::uint64_t blocks = std::uint64_t((layout.width + 3) / 4) * std::uint64_t((layout.height + 3) / 4);
    layout.dataBytes = std::size_t(blocks * (encoding == DdsEncoding::Dxt1 ? 8 : 16));
}

void setMasks(DdsLayout& layout, unsigned bits, std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a)
{
    layout.encoding = DdsEncoding::Masks;
    layout.bitsPerPixel = bits;
    layout.redMask = r, layout.greenMask = g, layout.blueMask = b, layout.alphaMask = a;
}

// The DXGI formats of a DX10 header that are DXT blocks or 8-bit RGBA in another name.
void readDx10(std::string_view b, DdsLayout& layout)
{
    // inspectDds has only made sure of the first 128 bytes, so the 20 bytes of the extension need
    // a length test of their own before they are read.
    if (b.size() < kDx10HeaderEnd)
        throw Error(msg::StreamReadError);
    const std::uint32_t format = u32(b, kHeaderEnd);
    const std::uint32_t dimension = u32(b, kHeaderEnd + 4);
    // 1D, 2D or 3D (its first slice); anything else is no picture.
    if (dimension < 2 || dimension > 4)
        notValid();
    layout.dataOffset = kDx10HeaderEnd;
    switch (format) {
    case 71: case 72: setBlocks(layout, DdsEncoding::Dxt1); break;   // BC1
    case 74: case 75: setBlocks(layout, DdsEncoding::Dxt3); break;   // BC2
    case 77: case 78: setBlocks(layout, DdsEncoding::Dxt5); break;   // BC3
    case 28: case 29: setMasks(layout, 32, 0xff, 0xff00, 0xff0000, 0xff000000u); break;  // R8G8B8A8
    case 87: case 91: setMasks(layout, 32, 0xff0000, 0xff00, 0xff, 0xff000000u); break;  // B8G8R8A8
    // With an alpha mask of 0 the fourth byte is ignored and decodeMasks makes the picture opaque.
    case 88: case 93: setMasks(layout, 32, 0xff0000, 0xff00, 0xff, 0); break;            // B8G8R8X8
    default: notSupported("DXGI format " + std::to_string(format));
    }
}

// Each mask one run of bits within the pixel, no two overlapping.
bool masksFit(const DdsLayout& l)
{
    const std::uint64_t room = l.bitsPerPixel == 32 ? 0xffffffffull : (1ull << l.bitsPerPixel) - 1;
    std::uint32_t seen = 0;
    for (const std::uint32_t m : {l.redMask, l.greenMask, l.blueMask, l.alphaMask}) {
        // An absent channel is allowed. It must be skipped before the shift below, since
        // countr_zero(0) is 32 and shifting a 32-bit value by that is undefined.
        if (m == 0)
            continue;
        // Shifted down, an unbroken run is one less than a power of two, so it shares no bit with
        // itself plus one. Mask 0x7e0 gives 0x3f, and 0x3f & 0x40 is 0; mask 0x5 has a gap, and 5
        // & 6 is 4. A full 32-bit run wraps to 0 and passes too.
        const std::uint32_t run = m >> std::countr_zero(m);
        if (m > room || (run & (run + 1)) != 0 || (seen & m) != 0)
            return false;
        seen |= m;
    }
    // Masks that are all zero describe no channel, so they are refused as well.
    return seen != 0;
}

// One channel of an uncompressed pixel, scaled to 0..255; `absent` where there is no mask.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint32_t top = 0;  // the largest value of the channel
    std::uint32_t absent = 0;

    Channel(std::uint32_t m, std::uint32_t missing) : mask(m), absent(missing)
    {
        // For a zero mask, top stays 0; of() returns early in that case and so never divides by
        // it.
        if (m != 0) {
            shift = std::countr_zero(m);
            top = m >> shift;
        }
    }
    std::uint32_t of(std::uint32_t pixel) const
    {
        if (mask == 0)
            return absent;
        // Adding half of top rounds to the nearest value. A 5-bit channel has top 31, so 16
        // becomes (4080 + 15) / 31 = 132, and 31 becomes exactly 255. The product needs 64 bits
        // because a mask may be up to 32 bits wide.
        return std::uint32_t((std::uint64_t((pixel & mask) >> shift) * 255 + top / 2) / top);
    }
};

QImage decodeMasks(std::string_view b, const DdsLayout& l)
{
    const bool alpha = l.alphaMask != 0;
    QImage image(l.width, l.height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (image.isNull())
        return image;
    // A luminance picture reads its one mask three times, giving grey. Missing colours count as 0
    // and missing alpha as 255, so an alpha-only picture comes out black with varying opacity.
    const Channel red(l.redMask, 0), green(l.luminance ? l.redMask : l.greenMask, 0),
        blue(l.luminance ? l.redMask : l.blueMask, 0), alphaChannel(l.alphaMask, 255);
    const std::size_t bytesPerPixel = l.bitsPerPixel / 8;
    const std::size_t rowBytes = std::size_t(l.width) * bytesPerPixel;
    for (int y = 0; y < l.height; ++y) {
        const char* row = b.data() + l.dataOffset + std::size_t(y) * rowBytes;
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < l.width; ++x) {
            std::uint32_t p = 0;
            // The pixel is put together byte by byte, lowest first, so 3-byte pixels and unaligned
            // rows work on any byte order.
            for (std::size_t k = 0; k < bytesPerPixel; ++k)
                p |= std::uint32_t(std::uint8_t(row[std::size_t(x) * bytesPerPixel + k])) << (8 * k);
            out[x] = qRgba(int(red.of(p)), int(green.of(p)), int(blue.of(p)), int(alphaChannel.of(p)));
        }
    }
    return image;
}

}  // namespace

bool looksLikeDds(std::string_view bytes) { return bytes.size() >= 4 && bytes.substr(0, 4) == "DDS "; }

DdsLayout inspectDds(std::string_view b)
{
    if (!looksLikeDds(b))
        notValid();
    // Comes after the signature test, so a short file that does not start with "DDS " is reported
    // as not valid rather than as a read error.
    if (b.size() < kHeaderEnd)
        throw Error(msg::StreamReadError);
    if (u32(b, 4) != 124 || u32(b, kFormatAt) != 32)
        notValid();
    const std::uint32_t height = u32(b, 12);
    const std::uint32_t width = u32(b, 16);
    // Tested while the sizes are still unsigned, before they are narrowed to int.
    if (width == 0 || height == 0 || !sizeWithinLimits(width, height))
        notValid();
    DdsLayout layout;
    layout.width = int(width);
    layout.height = int(height);
    layout.dataOffset = kHeaderEnd;

    const std::uint32_t flags = u32(b, kFormatAt + 4);
    const std::uint32_t code = u32(b, kFormatAt + 8);
    // The FourCC flag wins: when it is set, the bit count and masks are not looked at.
    if (flags & kFourCc) {
        if (code == fourCc("DXT1")) {
            setBlocks(layout, DdsEncoding::Dxt1);
        } else if (code == fourCc("DXT2") || code == fourCc("DXT3")) {
            setBlocks(layout, DdsEncoding::Dxt3);
            // DXT2 has the same blocks as DXT3; only this flag, which later picks the image
            // format, tells them apart.
            layout.premultiplied = code == fourCc("DXT2");
        } else if (code == fourCc("DXT4") || code == fourCc("DXT5")) {
            setBlocks(layout, DdsEncoding::Dxt5);
            layout.premultiplied = code == fourCc("DXT4");
        } else if (code == fourCc("DX10")) {
            readDx10(b, layout);
        } else {
            notSupported(fourCcText(code));
        }
    } else if (flags & (kRgb | kLuminance | kAlphaOnly)) {
        const unsigned bits = u32(b, kFormatAt + 12);
        if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
            notValid();
        // Without an alpha flag the mask field is ignored, whatever it holds, and the picture is
        // opaque.
        const std::uint32_t alpha = (flags & (kAlphaPixels | kAlphaOnly)) ? u32(b, kFormatAt + 28) : 0;
        if (flags & kRgb)
            setMasks(layout, bits, u32(b, kFormatAt + 16), u32(b, kFormatAt + 20), u32(b, kFormatAt + 24), alpha);
        else if (flags & kLuminance)
            setMasks(layout, bits, u32(b, kFormatAt + 16), 0, 0, alpha);
        else
            setMasks(layout, bits, 0, 0, 0, alpha);
        // Follows the order of the branches above: when both flags are set, RGB wins and the three
        // colour masks are used separately.
        layout.luminance = (flags & (kRgb | kLuminance)) == kLuminance;
        if (!masksFit(layout))
            notValid();
        // Rows of whole pixels, unpadded, whatever the pitch field says (writers disagree on it).
        layout.dataBytes = std::size_t(width) * std::size_t(height) * (bits / 8);
    } else {
        notSupported("pixel format flags " + std::to_string(flags));
    }
    if (layout.dataOffset > b.size() || layout.dataBytes > b.size() - layout.dataOffset)
        throw Error(msg::StreamReadError);
    return layout;
}

QImage decodeDds(std::string_view bytes)
{
    const DdsLayout layout = inspectDds(bytes);
    if (layout.encoding == DdsEncoding::Masks)
        return decodeMasks(bytes, layout);
    // libsquish writes bytes in the order R, G, B, A, which is what the RGBA8888 formats hold. For
    // premultiplied pictures only the format differs; the colours are not changed here.
    QImage image(layout.width, layout.height,
                 layout.premultiplied ? QImage::Format_RGBA8888_Premultiplied : QImage::Format_RGBA8888);
    if (image.isNull())
        return image;
    const int flags = layout.encoding == DdsEncoding::Dxt1   ? squish::kDxt1
                      : layout.encoding == DdsEncoding::Dxt3 ? squish::kDxt3
                                                             : squish::kDxt5;
    squish::DecompressImage(image.bits(), layout.width, layout.height, int(image.bytesPerLine()),
                            bytes.data() + layout.dataOffset, flags);
    return image;
}

}  // namespace morvel::picture
