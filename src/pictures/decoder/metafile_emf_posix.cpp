// Enhanced metafiles through libemf2svg and Qt SVG (helper process only, see metafile_render.h).
#include "pictures/decoder/metafile_render.h"
#include "pictures/littleendian.h"

#include <emf2svg.h>

#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace morvel::picture {

namespace {

// Within a range where the decoder's int arithmetic on coordinates cannot overflow.
std::int32_t clampedCoordinate(double value)
{
    constexpr double limit = 1 << 30;
    return static_cast<std::int32_t>(std::clamp(std::round(value), -limit, limit));
}

// EMR_HEADER offsets.
constexpr std::size_t kBounds = 8, kFrame = 24, kDescriptionLength = 60, kDescriptionOffset = 64;
constexpr std::size_t kDevicePixels = 72, kDeviceMillimetres = 80;

// libemf2svg maps the header's bounds (reference-device pixels) onto the picture, while the
// picture's natural size comes from the frame (0.01 mm). Rewrite the bounds as the frame in
// reference-device pixels, so the frame is what fills the picture, as when Windows plays it;
// also give the reference device a sane resolution (96 dpi) where the file's is unusable, and
// drop the description.
void mendHeader(std::string& b)
{
    // The description is never drawn, and libemf2svg reads it without minding where it ends.
    le::putS32(b, kDescriptionLength, 0);
    le::putS32(b, kDescriptionOffset, 0);

    double pixelsPerMmX = 0, pixelsPerMmY = 0;
    const std::int32_t pxX = le::s32(b, kDevicePixels), pxY = le::s32(b, kDevicePixels + 4);
    const std::int32_t mmX = le::s32(b, kDeviceMillimetres), mmY = le::s32(b, kDeviceMillimetres + 4);
    if (pxX > 0 && pxY > 0 && mmX > 0 && mmY > 0) {
        pixelsPerMmX = static_cast<double>(pxX) / mmX;
        pixelsPerMmY = static_cast<double>(pxY) / mmY;
    }
    const auto usable = [](double r) { return r >= 0.01 && r <= 1000; };
    if (!usable(pixelsPerMmX) || !usable(pixelsPerMmY)) {
        le::putS32(b, kDevicePixels, 960);
        le::putS32(b, kDevicePixels + 4, 960);
        le::putS32(b, kDeviceMillimetres, 254);
        le::putS32(b, kDeviceMillimetres + 4, 254);
        pixelsPerMmX = pixelsPerMmY = 960.0 / 254.0;
    }

    std::int32_t left = le::s32(b, kBounds), top = le::s32(b, kBounds + 4);
    std::int32_t right = le::s32(b, kBounds + 8), bottom = le::s32(b, kBounds + 12);
    const double frameLeft = le::s32(b, kFrame), frameTop = le::s32(b, kFrame + 4);
    const double frameRight = le::s32(b, kFrame + 8), frameBottom = le::s32(b, kFrame + 12);
    if (frameRight > frameLeft && frameBottom > frameTop) {
        left = clampedCoordinate(frameLeft * pixelsPerMmX / 100);
        top = clampedCoordinate(frameTop * pixelsPerMmY / 100);
        right = clampedCoordinate(frameRight * pixelsPerMmX / 100);
        bottom = clampedCoordinate(frameBottom * pixelsPerMmY / 100);
    } else {
        left = clampedCoordinate(left);
        top = clampedCoordinate(top);
        right = clampedCoordinate(right);
        bottom = clampedCoordinate(bottom);
    }
    // The decoder divides by the bounds' width and height.
    right = std::max(right, left + 1);
    bottom = std::max(bottom, top + 1);
    le::putS32(b, kBounds, left);
    le::putS32(b, kBounds + 4, top);
    le::putS32(b, kBounds + 8, right);
    le::putS32(b, kBounds + 12, bottom);
}

}  // namespace

Rendered renderEnhancedMetafile(std::string& bytes, const MetafileLayout& layout, Raster& out, int maxSide)
{
    bytes.resize(layout.streamEnd);
    mendHeader(bytes);
    int width = layout.width, height = layout.height;
    fitWithin(maxSide, width, height);

    generatorOptions options{};
    options.nameSpace = nullptr;
    options.verbose = false;
    options.emfplus = false;  // draw the plain EMF records that every EMF+ file carries as well
    options.svgDelimiter = true;
    options.imgWidth = width;
    options.imgHeight = height;
    char* svg = nullptr;
    std::size_t svgLength = 0;
    const int converted = emf2svg(bytes.data(), bytes.size(), &svg, &svgLength, &options);
    const QByteArray document(svg != nullptr ? svg : "", svg != nullptr ? static_cast<qsizetype>(svgLength) : 0);
    std::free(svg);
    if (converted == 0 || document.isEmpty())
        return Rendered::NotValid;

    QSvgRenderer renderer(document);
    if (!renderer.isValid())
        return Rendered::NotValid;
    out.width = width;
    out.height = height;
    out.pixels.assign(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height), 0xffffffffu);
    QImage image(reinterpret_cast<uchar*>(out.pixels.data()), out.width, out.height, out.width * 4,
                 QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, out.width, out.height));
    return painter.end() ? Rendered::Drawn : Rendered::NotValid;
}

}  // namespace morvel::picture
