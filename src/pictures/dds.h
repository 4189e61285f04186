#pragma once
// DirectDraw Surface (DDS) pictures, as route and train folders hold them for textures: the
// block formats DXT1, DXT2/DXT3 and DXT4/DXT5 (also behind a "DX10" header as BC1, BC2, BC3),
// decoded by libsquish, and uncompressed pixels described by bit masks (RGB with or without
// alpha, luminance, alpha only). Only the first picture is read: mip level 0 of the first face
// or slice, which is where every file's pixels begin.
//
// The structure is checked before any pixel is decoded, as for the other pictures
// (picture_format.h):
//   "DDS picture is not valid"         a header of the wrong size, a size of 0 or beyond the
//                                      limits, masks that do not fit the bit count
//   "DDS picture format is not supported (...)"  a FourCC or DXGI format it does not decode
//   "Stream read error"                the file ends before the first picture does

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace morvel {

namespace msg {
inline constexpr const char* DdsNotValid = "DDS picture is not valid";
}  // namespace msg

namespace picture {

enum class DdsEncoding {
    Dxt1,
    Dxt3,
    Dxt5,
    Masks,  // uncompressed: bitsPerPixel bits a pixel, each channel a contiguous mask
};

struct DdsLayout {
    DdsEncoding encoding = DdsEncoding::Dxt1;
    int width = 0;
    int height = 0;
    // The first picture: bytes [dataOffset, dataOffset + dataBytes) of the file.
    std::size_t dataOffset = 0;
    std::size_t dataBytes = 0;
    // DXT2 and DXT4 hold colours already multiplied by their alpha.
    bool premultiplied = false;
    // Masks only: bits a pixel (8, 16, 24 or 32) and the channels' masks; a luminance picture
    // has its mask in red and none in green and blue.
    unsigned bitsPerPixel = 0;
    bool luminance = false;
    std::uint32_t redMask = 0, greenMask = 0, blueMask = 0, alphaMask = 0;
};

// True when bytes begin as a DDS file does ("DDS ").
bool looksLikeDds(std::string_view bytes);

// The layout of the file's first picture. Throws Error with one of the messages above.
DdsLayout inspectDds(std::string_view bytes);

// The first picture, RGBA or ARGB in 32 bits; a null picture when there is no memory for it.
// Throws Error as inspectDds does.
QImage decodeDds(std::string_view bytes);

}  // namespace picture
}  // namespace morvel
