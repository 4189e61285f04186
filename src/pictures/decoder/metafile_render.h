#pragma once
// Rendering of metafiles (library morvel_metafile_decoders): libemf2svg and libwmf on Linux
// (metafile_*_posix.cpp), GDI on Windows (metafile_gdi_windows.cpp). Morvel runs it only inside
// its helper program morvel-picture-decoder (picture_decoder_main.cpp), never in its own process:
// a broken file may crash or stall these decoders. The fuzzers call it directly. No Qt in this
// header: libwmf's headers define names (U16, U32 ...) that clash with Qt's, so the two Linux
// renderers live in separate files.

#include "pictures/picture_format.h"

#include <cstdint>
#include <string>
#include <vector>

namespace morvel::picture {

// The helper's memory limits under AddressSanitizer, which cannot run with a limit on address
// space: an allocation above 1 GiB fails inside the decoder, as it would under the helper's
// address-space limit, and 2 GiB resident ends the process. The fuzzers bound the decoders so too.
inline constexpr const char* kSanitizerMemoryLimits =
    "hard_rss_limit_mb=2048:max_allocation_size_mb=1024:allocator_may_return_null=1";

// A picture as 32-bit pixels 0xffRRGGBB, row after row.
struct Raster {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

enum class Rendered {
    Drawn,
    NotValid,         // the decoder rejects the file
    OutOfMemory,      // the decoder ran out of memory on it
    DecoderUnusable,  // the decoder cannot draw even a plain picture (libwmf without its fonts)
};

// Each draws a metafile that inspectMetafile accepted (layout is its answer) on white at its
// natural size at 96 pixels per inch, scaled down to fit in maxSide x maxSide where it is larger.
// The helper draws at the natural size; the fuzzers draw small, since the decoders' work grows
// with the picture's size (a pen as wide as the picture is stamped along every line) while what
// they make of the records does not. bytes may be changed (header fields are mended in place).

// Enhanced metafiles: on Linux libemf2svg turns the records into SVG and Qt SVG draws it (needs a
// QGuiApplication for text); on Windows PlayEnhMetaFile draws the frame over the picture.
Rendered renderEnhancedMetafile(std::string& bytes, const MetafileLayout& layout, Raster& out,
                                int maxSide = kMaxSide);

// Windows metafiles: on Linux libwmf plays the records on its gd raster device; on Windows
// PlayMetaFile does, the placeable header's box (or else the file's own window) filling the picture.
Rendered playWindowsMetafile(std::string& bytes, const MetafileLayout& layout, Raster& out, int maxSide = kMaxSide);

// The size width x height scaled down, keeping its shape, to fit in maxSide x maxSide; unchanged
// when it fits. Each side stays at least 1.
void fitWithin(int maxSide, int& width, int& height);

}  // namespace morvel::picture
