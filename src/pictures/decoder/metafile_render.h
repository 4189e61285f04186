#pragma once
// Rendering of metafiles by the libraries from elsewhere, used only inside the helper program
// morvel-picture-decoder (picture_decoder_main.cpp), never in Morvel's own process: a broken
// file may crash or stall these decoders. No Qt in this header: libwmf's headers define names
// (U16, U32 ...) that clash with Qt's, so the two renderers live in separate files.

#include "pictures/picture_format.h"

#include <cstdint>
#include <string>
#include <vector>

namespace morvel::picture {

// A picture as 32-bit pixels 0xffRRGGBB, row after row.
struct Raster {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

// Each draws a metafile that inspectMetafile accepted (layout is its answer) on white at its
// natural size at 96 pixels per inch. bytes may be changed (header fields are mended in place).
// Return false when the decoder rejects the file.

// Enhanced metafiles: libemf2svg turns the records into SVG, Qt SVG draws it. Needs a
// QGuiApplication for text.
bool renderEnhancedMetafile(std::string& bytes, const MetafileLayout& layout, Raster& out);

// Windows metafiles: libwmf plays the records on its gd raster device.
bool playWindowsMetafile(std::string& bytes, const MetafileLayout& layout, Raster& out);

}  // namespace morvel::picture
