// Enhanced metafiles through libemf2svg and Qt SVG (helper process only, see metafile_render.h).
#include "pictures/decoder/metafile_render.h"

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

std::int32_t readInt32(const std::string& b, std::size_t at)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + i])) << (8 * i);
    return static_cast<std::int32_t>(value);
}

void writeInt32(std::string& b, std::size_t at, std::int32_t value)
{
    const auto bits = static_cast<std::uint32_t>(value);
    for (std::size_t i = 0; i < 4; ++i)
        b[at + i] = static_cast<char>((bits >> (8 * i)) & 0xff);
}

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
    writeInt32(b, kDescriptionLength, 0);
    writeInt32(b, kDescriptionOffset, 0);

    double pixelsPerMmX = 0, pixelsPerMmY = 0;
    const std::int32_t pxX = readInt32(b, kDevicePixels), pxY = readInt32(b, kDevicePixels + 4);
    const std::int32_t mmX = readInt32(b, kDeviceMillimetres), mmY = readInt32(b, kDeviceMillimetres + 4);
    if (pxX > 0 && pxY > 0 && mmX > 0 && mmY > 0) {
        pixelsPerMmX = static_cast<double>(pxX) / mmX;
        pixelsPerMmY = static_cast<double>(pxY) / mmY;
    }
    const auto usable = [](double r) { return r >= 0.01 && r <= 1000; };
    if (!usable(pixelsPerMmX) || !usable(pixelsPerMmY)) {
        writeInt32(b, kDevicePixels, 960);
        writeInt32(b, kDevicePixels + 4, 960);
        writeInt32(b, kDeviceMillimetres, 254);
        writeInt32(b, kDeviceMillimetres + 4, 254);
        pixelsPerMmX = pixelsPerMmY = 960.0 / 254.0;
    }

    std::int32_t left = readInt32(b, kBounds), top = readInt32(b, kBounds + 4);
    std::int32_t right = readInt32(b, kBounds + 8), bottom = readInt32(b, kBounds + 12);
    const double frameLeft = readInt32(b, kFrame), frameTop = readInt32(b, kFrame + 4);
    const double frameRight = readInt32(b, kFrame + 8), frameBottom = readInt32(b, kFrame + 12);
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
    writeInt32(b, kBounds, left);
    writeInt32(b, kBounds + 4, top);
    writeInt32(b, kBounds + 8, right);
    writeInt32(b, kBounds + 12, bottom);
}

}  // namespace

bool renderEnhancedMetafile(std::string& bytes, const MetafileLayout& layout, Raster& out)
{
    bytes.resize(layout.streamEnd);
    mendHeader(bytes);

    generatorOptions options{};
    options.nameSpace = nullptr;
    options.verbose = false;
    options.emfplus = false;  // draw the plain EMF records that every EMF+ file carries as well
    options.svgDelimiter = true;
    options.imgWidth = layout.width;
    options.imgHeight = layout.height;
    char* svg = nullptr;
    std::size_t svgLength = 0;
    const int converted = emf2svg(bytes.data(), bytes.size(), &svg, &svgLength, &options);
    const QByteArray document(svg != nullptr ? svg : "", svg != nullptr ? static_cast<qsizetype>(svgLength) : 0);
    std::free(svg);
    if (converted == 0 || document.isEmpty())
        return false;

    QSvgRenderer renderer(document);
    if (!renderer.isValid())
        return false;
    out.width = layout.width;
    out.height = layout.height;
    out.pixels.assign(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height), 0xffffffffu);
    QImage image(reinterpret_cast<uchar*>(out.pixels.data()), out.width, out.height, out.width * 4,
                 QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, out.width, out.height));
    return painter.end();
}

}  // namespace morvel::picture
