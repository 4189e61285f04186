#pragma once
// Structure checks made on a picture file's bytes before any decoder sees them. A decoder from
// elsewhere trusts sizes and offsets it reads; these checks make sure that every size a header
// claims is sane and that every byte it points at is in the file, so that enormous claims fail
// without allocating and a file cut short is told apart from a broken one.
// Plain C++ (no Qt): the metafile helper process runs the same checks.

#include <cstdint>
#include <string_view>

namespace morvel::picture {

// Limits of a decoded picture: each side at most 32767 pixels, and at most 256 MiB at four
// bytes a pixel.
inline constexpr std::int64_t kMaxSide = 32767;
inline constexpr std::int64_t kMaxPixelBytes = std::int64_t{256} << 20;

// Metafiles are rendered at this many pixels per inch.
inline constexpr int kPixelsPerInch = 96;

bool sizeWithinLimits(std::int64_t width, std::int64_t height);

// A BMP file as Qt's bmp reader reads it: a BITMAPFILEHEADER, an info header of 12, 40, 64,
// 108 or 124 bytes, bit masks, a colour table and the pixel rows. Throws Error with
// msg::BitmapNotValid or msg::StreamReadError.
void checkBitmap(std::string_view bytes);

// An ICO file as Qt's ico reader reads its first image: the icon directory, then at the first
// entry's offset a PNG or a 40-byte DIB header with colours, colour rows and the mask rows.
// Throws Error with msg::IconNotValid or msg::StreamReadError.
void checkIcon(std::string_view bytes);

enum class MetafileFormat { Enhanced, Windows };

// Where a metafile's parts lie and how large it is at kPixelsPerInch.
struct MetafileLayout {
    MetafileFormat format = MetafileFormat::Enhanced;
    // Natural size in pixels; 0 x 0 for a Windows metafile without a placeable header, whose
    // size only its drawing tells.
    int width = 0;
    int height = 0;
    // Enhanced: the record stream is bytes [0, streamEnd) (the header's nBytes).
    // Windows: the METAHEADER starts at headerOffset (22 after a placeable header, else 0),
    // the records run up to and including the META_EOF record that ends at streamEnd, and the
    // largest record is largestRecordWords 16-bit words long.
    std::size_t headerOffset = 0;
    std::size_t streamEnd = 0;
    std::uint32_t largestRecordWords = 0;
    // Windows, placeable header only: the picture's box in logical units, how many of them make
    // an inch, and the window origin set by the first META_SETWINDOWORG record (0, 0 if none).
    int boxLeft = 0, boxTop = 0, boxRight = 0, boxBottom = 0;
    int unitsPerInch = 0;
    int windowOriginX = 0, windowOriginY = 0;
};

// Either metafile format, told apart by content (so a .wmf holding an EMF still loads): an
// EMR_HEADER with the " EMF" signature, a placeable header, or a bare METAHEADER. Every record
// must lie within the file, the stream must end with its end-of-file record, and every bitmap a
// record carries must claim a sane size and lie within its record.
// Throws Error with msg::MetafileNotValid or msg::StreamReadError.
MetafileLayout inspectMetafile(std::string_view bytes);

}  // namespace morvel::picture
