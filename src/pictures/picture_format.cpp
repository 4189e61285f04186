#include "pictures/picture_format.h"

#include "core/error.h"
#include "core/messages.h"
#include "pictures/littleendian.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace morvel::picture {

namespace {

using le::s16;
using le::s32;
using le::u16;
using le::u32;

std::uint32_t u32BigEndian(std::string_view b, std::size_t at)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value = value << 8 | static_cast<unsigned char>(b[at + i]);
    return value;
}

// True when [offset, offset + length) lies within a file of fileSize bytes (no overflow).
bool fits(std::uint64_t offset, std::uint64_t length, std::uint64_t fileSize)
{
    return offset <= fileSize && length <= fileSize - offset;
}

[[noreturn]] void fail(const char* message) { throw Error(message); }

// Bytes of one row of a DIB: bits padded to whole 32-bit words.
std::uint64_t dibRowBytes(std::uint64_t width, unsigned bitsPerPixel)
{
    return (width * bitsPerPixel + 31) / 32 * 4;
}

bool validDibDepth(unsigned bits)
{
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// Entries in the colour table of a DIB file or icon image: those it says it uses, or all its
// depth allows when it says 0; none above 8 bits. More than 256 fails with notValid.
std::uint64_t dibColours(unsigned bits, std::uint32_t used, const char* notValid)
{
    if (bits > 8)
        return 0;
    const std::uint64_t colours = used != 0 ? used : 1u << bits;
    if (colours > 256)
        fail(notValid);
    return colours;
}

// Natural size in pixels at kPixelsPerInch of a length in units of which unitsPerInch make an
// inch; 0 when out of range. A picture smaller than a pixel still gets one.
std::int64_t pixelsOf(double length, double unitsPerInch)
{
    const double pixels = std::fabs(length) * kPixelsPerInch / unitsPerInch;
    if (!(pixels <= static_cast<double>(kMaxSide) + 0.5))
        return 0;
    return std::max<std::int64_t>(1, std::llround(pixels));
}

// A device-independent bitmap carried by a metafile record, its header at `at` with `room`
// bytes of the record from there: its size and colour claims must be sane and its colour table
// must lie within the record, since decoders allocate by these claims before reading.
bool embeddedBitmapIsSane(std::string_view b, std::size_t at, std::uint64_t room)
{
    if (room < 12)
        return false;
    const std::uint32_t headerSize = u32(b, at);
    std::int64_t width = 0, height = 0;
    unsigned bits = 0;
    std::uint64_t colours = 0, colourBytes = 4;
    if (headerSize == 12) {  // BITMAPCOREHEADER
        width = u16(b, at + 4);
        height = u16(b, at + 6);
        bits = u16(b, at + 10);
        colours = bits <= 8 ? 1u << bits : 0;
        colourBytes = 3;
    } else {
        if (headerSize < 40 || headerSize > room)
            return false;
        width = s32(b, at + 4);
        height = s32(b, at + 8);
        bits = u16(b, at + 14);
        const std::uint32_t used = u32(b, at + 32);
        if (used > 256)
            return false;
        colours = used != 0 ? used : (bits <= 8 ? 1u << bits : 0);
    }
    // A depth of 0 goes with JPEG or PNG contents.
    if ((bits != 0 && !validDibDepth(bits)) || !sizeWithinLimits(width, height < 0 ? -height : height))
        return false;
    return headerSize + colours * colourBytes <= room;
}

constexpr std::uint32_t kEmrHeader = 1;
constexpr std::uint32_t kEmrEof = 14;
constexpr std::uint32_t kEmfSignature = 0x464D4520;  // " EMF"
constexpr std::size_t kEmfHeaderSize = 88;
constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr std::size_t kPlaceableSize = 22;
constexpr std::size_t kMetaHeaderSize = 18;
constexpr double kHundredthsOfMmPerInch = 2540.0;

// The bitmaps of an EMF record that carries any: at `fields` in the record, offBmi, cbBmi,
// offBits and cbBits (offsets from the record's start).
void checkEnhancedBitmap(std::string_view b, std::size_t record, std::uint32_t size, std::size_t fields)
{
    if (size < fields + 16)
        fail(msg::MetafileNotValid);
    const std::uint32_t infoOffset = u32(b, record + fields), infoBytes = u32(b, record + fields + 4);
    const std::uint32_t bitsOffset = u32(b, record + fields + 8), bitsBytes = u32(b, record + fields + 12);
    if (infoBytes != 0
        && (!fits(infoOffset, infoBytes, size) || !embeddedBitmapIsSane(b, record + infoOffset, size - infoOffset)))
        fail(msg::MetafileNotValid);
    if (bitsBytes != 0 && !fits(bitsOffset, bitsBytes, size))
        fail(msg::MetafileNotValid);
}

void checkEnhancedBitmaps(std::string_view b, std::size_t record, std::uint32_t type, std::uint32_t size)
{
    switch (type) {
    case 76:   // EMR_BITBLT
    case 77:   // EMR_STRETCHBLT
    case 114:  // EMR_ALPHABLEND
    case 116:  // EMR_TRANSPARENTBLT
        checkEnhancedBitmap(b, record, size, 84);
        break;
    case 78:  // EMR_MASKBLT: the source, then the mask
        checkEnhancedBitmap(b, record, size, 84);
        checkEnhancedBitmap(b, record, size, 112);
        break;
    case 79:  // EMR_PLGBLT
        checkEnhancedBitmap(b, record, size, 96);
        checkEnhancedBitmap(b, record, size, 124);
        break;
    case 80:  // EMR_SETDIBITSTODEVICE
    case 81:  // EMR_STRETCHDIBITS
        checkEnhancedBitmap(b, record, size, 48);
        break;
    case 93:  // EMR_CREATEMONOBRUSH
    case 94:  // EMR_CREATEDIBPATTERNBRUSHPT
        checkEnhancedBitmap(b, record, size, 16);
        break;
    default:
        break;
    }
}

// The bitmap of a WMF record that carries one, after its other parameters; none in the forms of
// META_DIBBITBLT and META_DIBSTRETCHBLT that are exactly (function >> 8) + 3 words long.
void checkWindowsBitmap(std::string_view b, std::size_t record, std::uint32_t words, std::uint16_t function)
{
    std::size_t before = 0;
    switch (function) {
    case 0x0940: before = 16; break;  // META_DIBBITBLT
    case 0x0B41: before = 20; break;  // META_DIBSTRETCHBLT
    case 0x0F43: before = 22; break;  // META_STRETCHDIB
    case 0x0D33: before = 18; break;  // META_SETDIBTODEV
    case 0x0142: before = 4; break;   // META_DIBCREATEPATTERNBRUSH
    default: return;
    }
    if ((function == 0x0940 || function == 0x0B41) && words == (function >> 8) + 3u)
        return;
    const std::uint64_t parameters = std::uint64_t{words} * 2 - 6;
    if (parameters < before || !embeddedBitmapIsSane(b, record + 6 + before, parameters - before))
        fail(msg::MetafileNotValid);
}

MetafileLayout inspectEnhanced(std::string_view b)
{
    MetafileLayout layout;
    layout.format = MetafileFormat::Enhanced;
    const std::uint32_t headerSize = u32(b, 4);
    const std::uint32_t streamBytes = u32(b, 48);
    if (headerSize < kEmfHeaderSize || headerSize % 4 != 0 || streamBytes < headerSize)
        fail(msg::MetafileNotValid);
    if (streamBytes > b.size())
        fail(msg::StreamReadError);

    // Every record: a type, a size of at least 8 bytes in whole 32-bit words, inside the stream;
    // one header, first; the stream ends with EMR_EOF.
    std::size_t offset = 0;
    bool ended = false;
    while (!ended) {
        if (!fits(offset, 8, streamBytes))
            fail(msg::MetafileNotValid);
        const std::uint32_t type = u32(b, offset);
        const std::uint32_t size = u32(b, offset + 4);
        if (size < 8 || size % 4 != 0 || !fits(offset, size, streamBytes))
            fail(msg::MetafileNotValid);
        if ((type == kEmrHeader) != (offset == 0))
            fail(msg::MetafileNotValid);
        checkEnhancedBitmaps(b, offset, type, size);
        ended = type == kEmrEof;
        offset += size;
    }
    layout.streamEnd = offset;

    // The natural size comes from the frame (0.01 mm units, what the file says the picture
    // measures); a file with an empty frame falls back to its bounds in reference-device pixels.
    const double frameWidth = static_cast<double>(s32(b, 32)) - s32(b, 24);
    const double frameHeight = static_cast<double>(s32(b, 36)) - s32(b, 28);
    std::int64_t width = 0;
    std::int64_t height = 0;
    if (frameWidth > 0 && frameHeight > 0) {
        width = pixelsOf(frameWidth, kHundredthsOfMmPerInch);
        height = pixelsOf(frameHeight, kHundredthsOfMmPerInch);
    } else {
        const double boundsWidth = static_cast<double>(s32(b, 16)) - s32(b, 8) + 1;
        const double boundsHeight = static_cast<double>(s32(b, 20)) - s32(b, 12) + 1;
        const std::int32_t devicePixelsX = s32(b, 72), devicePixelsY = s32(b, 76);
        const std::int32_t deviceMmX = s32(b, 80), deviceMmY = s32(b, 84);
        if (boundsWidth <= 0 || boundsHeight <= 0)
            fail(msg::MetafileNotValid);
        const bool deviceKnown = devicePixelsX > 0 && devicePixelsY > 0 && deviceMmX > 0 && deviceMmY > 0;
        width = pixelsOf(boundsWidth, deviceKnown ? 25.4 * devicePixelsX / deviceMmX : kPixelsPerInch);
        height = pixelsOf(boundsHeight, deviceKnown ? 25.4 * devicePixelsY / deviceMmY : kPixelsPerInch);
    }
    if (!sizeWithinLimits(width, height))
        fail(msg::MetafileNotValid);
    layout.width = static_cast<int>(width);
    layout.height = static_cast<int>(height);
    return layout;
}

MetafileLayout inspectWindows(std::string_view b)
{
    MetafileLayout layout;
    layout.format = MetafileFormat::Windows;
    const bool placeable = b.size() >= 4 && u32(b, 0) == kPlaceableKey;
    if (placeable) {
        if (b.size() < kPlaceableSize)
            fail(msg::StreamReadError);
        const std::uint16_t unitsPerInch = u16(b, 14);
        const double boxWidth = static_cast<double>(s16(b, 10)) - s16(b, 6);
        const double boxHeight = static_cast<double>(s16(b, 12)) - s16(b, 8);
        if (unitsPerInch == 0 || boxWidth == 0 || boxHeight == 0)
            fail(msg::MetafileNotValid);
        const std::int64_t width = pixelsOf(boxWidth, unitsPerInch);
        const std::int64_t height = pixelsOf(boxHeight, unitsPerInch);
        if (!sizeWithinLimits(width, height))
            fail(msg::MetafileNotValid);
        layout.width = static_cast<int>(width);
        layout.height = static_cast<int>(height);
        layout.headerOffset = kPlaceableSize;
        layout.boxLeft = s16(b, 6);
        layout.boxTop = s16(b, 8);
        layout.boxRight = s16(b, 10);
        layout.boxBottom = s16(b, 12);
        layout.unitsPerInch = unitsPerInch;
    }

    // METAHEADER: type 1 (memory) or 2 (disk), a header of 9 words, version 0x100 or 0x300.
    const std::size_t header = layout.headerOffset;
    if (!fits(header, kMetaHeaderSize, b.size()))
        fail(msg::StreamReadError);
    const std::uint16_t type = u16(b, header);
    const std::uint16_t headerWords = u16(b, header + 2);
    const std::uint16_t version = u16(b, header + 4);
    if ((type != 1 && type != 2) || headerWords != 9 || (version != 0x100 && version != 0x300))
        fail(msg::MetafileNotValid);

    // Records: a size in 16-bit words (at least 3: the size and the function) and a function;
    // the stream ends with META_EOF (function 0, 3 words). Running out of bytes first is a file
    // cut short.
    constexpr std::uint16_t setWindowOrg = 0x020B;
    bool originSeen = false;
    std::size_t offset = header + kMetaHeaderSize;
    for (;;) {
        if (!fits(offset, 6, b.size()))
            fail(msg::StreamReadError);
        const std::uint32_t words = u32(b, offset);
        const std::uint16_t function = u16(b, offset + 4);
        if (words < 3 || (function == 0 && words != 3))
            fail(msg::MetafileNotValid);
        if (!fits(offset, std::uint64_t{words} * 2, b.size()))
            fail(msg::StreamReadError);
        checkWindowsBitmap(b, offset, words, function);
        if (function == setWindowOrg && words >= 5 && !originSeen) {
            layout.windowOriginY = s16(b, offset + 6);
            layout.windowOriginX = s16(b, offset + 8);
            originSeen = true;
        }
        layout.largestRecordWords = std::max(layout.largestRecordWords, words);
        offset += std::size_t{words} * 2;
        if (function == 0)
            break;
    }
    layout.streamEnd = offset;
    return layout;
}

}  // namespace

bool sizeWithinLimits(std::int64_t width, std::int64_t height)
{
    return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide
        && width * height * 4 <= kMaxPixelBytes;
}

void checkBitmap(std::string_view b)
{
    constexpr std::size_t fileHeader = 14;
    if (b.size() < fileHeader)
        fail(msg::StreamReadError);
    if (b[0] != 'B' || b[1] != 'M')
        fail(msg::BitmapNotValid);
    if (b.size() < fileHeader + 4)
        fail(msg::StreamReadError);
    const std::uint32_t infoSize = u32(b, fileHeader);
    if (infoSize != 12 && infoSize != 40 && infoSize != 64 && infoSize != 108 && infoSize != 124)
        fail(msg::BitmapNotValid);
    if (!fits(fileHeader, infoSize, b.size()))
        fail(msg::StreamReadError);

    const std::size_t info = fileHeader;
    const bool old = infoSize == 12;
    const std::int64_t width = old ? s16(b, info + 4) : s32(b, info + 4);
    const std::int64_t height = old ? s16(b, info + 6) : s32(b, info + 8);
    const std::uint16_t planes = u16(b, info + (old ? 8 : 12));
    const std::uint16_t bits = u16(b, info + (old ? 10 : 14));
    const std::uint32_t compression = old ? 0 : u32(b, info + 16);
    const std::uint32_t imageSize = old ? 0 : u32(b, info + 20);
    const std::uint32_t coloursUsed = old ? 0 : u32(b, info + 32);

    enum : std::uint32_t { Rgb = 0, Rle8 = 1, Rle4 = 2, BitFields = 3 };
    if (planes != 1 || !validDibDepth(bits))
        fail(msg::BitmapNotValid);
    const bool compressionFits = compression == Rgb || (compression == Rle8 && bits == 8)
        || (compression == Rle4 && bits == 4) || (compression == BitFields && (bits == 16 || bits == 32));
    if (!compressionFits)
        fail(msg::BitmapNotValid);
    const std::int64_t rows = height < 0 ? -height : height;  // a negative height runs top down
    if (!sizeWithinLimits(width, rows))
        fail(msg::BitmapNotValid);

    const std::uint64_t colours = dibColours(bits, coloursUsed, msg::BitmapNotValid);
    const std::uint64_t masks = (infoSize == 40 && compression == BitFields) ? 12 : 0;
    const std::uint64_t tableEnd = fileHeader + infoSize + masks + colours * (old ? 3 : 4);
    if (tableEnd > b.size())
        fail(msg::StreamReadError);

    // The rows start at bfOffBits unless that points back into the headers.
    const std::uint64_t dataStart = std::max<std::uint64_t>(u32(b, 10), tableEnd);
    std::uint64_t dataBytes = 0;
    if (compression == Rle4 || compression == Rle8)
        dataBytes = std::max<std::uint32_t>(imageSize, 2);  // at least the end-of-bitmap code
    else
        dataBytes = dibRowBytes(static_cast<std::uint64_t>(width), bits) * static_cast<std::uint64_t>(rows);
    if (!fits(dataStart, dataBytes, b.size()))
        fail(msg::StreamReadError);
}

void checkIcon(std::string_view b)
{
    constexpr std::size_t dirSize = 6, entrySize = 16, dibHeader = 40;
    if (b.size() < dirSize)
        fail(msg::StreamReadError);
    const std::uint16_t count = u16(b, 4);
    if (u16(b, 0) != 0 || u16(b, 2) != 1 || count == 0)
        fail(msg::IconNotValid);
    if (!fits(dirSize, std::uint64_t{count} * entrySize, b.size()))
        fail(msg::StreamReadError);

    const std::size_t entry = dirSize;
    const unsigned entryWidth = static_cast<unsigned char>(b[entry]);
    const unsigned entryHeight = static_cast<unsigned char>(b[entry + 1]);
    const std::uint16_t entryBits = u16(b, entry + 6);
    const std::uint32_t resourceBytes = u32(b, entry + 8);
    const std::uint32_t offset = u32(b, entry + 12);

    // The entry's resourceBytes bytes at offset hold the image.
    static constexpr char pngSignature[] = "\x89PNG\r\n\x1a\n";
    if (!fits(offset, std::max<std::uint32_t>(resourceBytes, 8), b.size()))
        fail(msg::StreamReadError);
    if (std::memcmp(b.data() + offset, pngSignature, 8) == 0) {
        // A PNG image: its IHDR chunk gives the size.
        if (!fits(offset, 33, b.size()))
            fail(msg::StreamReadError);
        if (b.substr(offset + 12, 4) != "IHDR")
            fail(msg::IconNotValid);
        if (!sizeWithinLimits(u32BigEndian(b, offset + 16), u32BigEndian(b, offset + 20)))
            fail(msg::IconNotValid);
        return;
    }

    if (!fits(offset, dibHeader, b.size()))
        fail(msg::StreamReadError);
    const std::uint32_t headerSize = u32(b, offset);
    const std::int32_t dibWidth = s32(b, offset + 4);
    const std::int32_t dibHeight = s32(b, offset + 8);
    const std::uint16_t dibBits = u16(b, offset + 14);
    const std::uint32_t coloursUsed = u32(b, offset + 32);
    if (headerSize != dibHeader)
        fail(msg::IconNotValid);
    // As the reader does: the header's depth unless zero; the entry's size unless zero (256),
    // then the header's (whose height counts the colour rows and the mask rows).
    const unsigned bits = dibBits != 0 ? dibBits : entryBits;
    if (!validDibDepth(bits) || bits == 16)
        fail(msg::IconNotValid);
    const std::int64_t width = entryWidth != 0 ? entryWidth : dibWidth;
    const std::int64_t height = entryHeight != 0 ? entryHeight : dibHeight / 2;
    if (width <= 0 || height <= 0 || width > 256 || height > 256)
        fail(msg::IconNotValid);
    const std::uint64_t colours = dibColours(bits, coloursUsed, msg::IconNotValid);
    const auto w = static_cast<std::uint64_t>(width);
    const auto h = static_cast<std::uint64_t>(height);
    std::uint64_t needed = dibHeader + colours * 4 + dibRowBytes(w, bits) * h;
    if (bits < 24)
        needed += dibRowBytes(w, 1) * h;  // the AND mask; 24- and 32-bit images go without
    if (!fits(offset, needed, b.size()))
        fail(msg::StreamReadError);
}

MetafileLayout inspectMetafile(std::string_view b)
{
    if (b.size() >= kEmfHeaderSize && u32(b, 0) == kEmrHeader && u32(b, 40) == kEmfSignature)
        return inspectEnhanced(b);
    return inspectWindows(b);
}

}  // namespace morvel::picture
