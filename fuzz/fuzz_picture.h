#pragma once
// Shared body of the picture fuzz targets, all in process: bitmaps and icons through
// decodePicture (the structure check, then Qt's reader), exactly as a file that has been read;
// metafiles through the structure check and then the helper program's own drawing code
// (morvel_metafile_decoders), called directly instead of through the helper process, so that
// each input costs no process start. A morvel::Error, or the decoder's rejection, is the answer
// to bad input; anything else is a crash: another exception, a sanitizer report, a hang, or a
// picture that breaks the loader's promises.
#include "core/error.h"
#include "pictures/decoder/metafile_render.h"
#include "pictures/picture_format.h"
#include "pictures/picturefile.h"

#include <QGuiApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace morvel::fuzz {

inline int decodeAsPicture(PictureKind kind, const std::uint8_t* data, std::size_t size)
{
    QImage image;
    try {
        image = decodePicture(std::string_view(reinterpret_cast<const char*>(data), size), kind);
    } catch (const Error&) {
        return 0;
    }
    if (image.isNull() || !picture::sizeWithinLimits(image.width(), image.height()))
        __builtin_trap();
    return 0;
}

// Text in enhanced metafiles needs Qt's font database, as in the helper program.
inline void startGuiApplication(int* argc, char*** argv)
{
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QGuiApplication application(*argc, *argv);
}

// Pictures are drawn at most this many pixels a side (see metafile_render.h): what is slow at the
// natural size is given up on by the helper's time limit, which has no counterpart in process.
inline constexpr int kMaxDrawnSide = 128;

// What the helper program does with its input, either format told apart by content.
inline int drawAsMetafile(const std::uint8_t* data, std::size_t size)
{
    std::string bytes(reinterpret_cast<const char*>(data), size);
    picture::MetafileLayout layout;
    try {
        layout = picture::inspectMetafile(bytes);
    } catch (const Error&) {
        return 0;
    }
    picture::Raster raster;
    const picture::Rendered rendered = layout.format == picture::MetafileFormat::Enhanced
        ? picture::renderEnhancedMetafile(bytes, layout, raster, kMaxDrawnSide)
        : picture::playWindowsMetafile(bytes, layout, raster, kMaxDrawnSide);
    switch (rendered) {
    case picture::Rendered::Drawn:
        if (!picture::sizeWithinLimits(raster.width, raster.height) || raster.width > kMaxDrawnSide
            || raster.height > kMaxDrawnSide || raster.pixels.size() != static_cast<std::size_t>(raster.width) * static_cast<std::size_t>(raster.height))
            __builtin_trap();
        break;
    case picture::Rendered::NotValid:
    case picture::Rendered::OutOfMemory:
        break;
    case picture::Rendered::DecoderUnusable:
        // libwmf without its fonts draws nothing: fuzzing it would find nothing either.
        std::abort();
    }
    return 0;
}

}  // namespace morvel::fuzz
