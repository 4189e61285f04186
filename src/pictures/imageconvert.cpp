/*
 * Converts a picture strip by strip, each small enough for Qt to handle on the calling thread, and
 * premultiplies alpha with a plain pixel loop instead of Qt's converters.
 */
#include "pictures/imageconvert.h"

#include <algorithm>
#include <cstring>

namespace morvel::picture {

QImage convertedImage(const QImage& source, QImage::Format format)
{
    if (source.isNull() || source.format() == format)
        return source;
    const int width = source.width();
    const int height = source.height();
    QImage out(width, height, format);
    if (out.isNull())
        return out;
    // At a width of 1000, 131071 / 1000 gives bands of 131 rows, or 131000 pixels. A row wider
    // than 131071 pixels would give 0, and the loop below would never advance, hence the minimum
    // of 1.
    const int rows = int(std::max<qsizetype>(1, kUnsplitPixels / width));
    const QList<QRgb> colours = source.colorTable();
    for (int y = 0; y < height; y += rows) {
        const int n = std::min(rows, height - y);
        // The band reads the source's own rows: no copy of them is made.
        QImage band(source.constScanLine(y), width, n, source.bytesPerLine(), source.format());
        // A band made from raw bytes has no colour table of its own, and indexed pixels mean
        // nothing without one.
        if (!colours.isEmpty())
            band.setColorTable(colours);
        const QImage piece = band.convertToFormat(format);
        if (piece.isNull())
            return QImage();
        const std::size_t lineBytes = std::size_t(std::min(piece.bytesPerLine(), out.bytesPerLine()));
        for (int r = 0; r < n; ++r)
            std::memcpy(out.scanLine(y + r), piece.constScanLine(r), lineBytes);
    }
    out.setDotsPerMeterX(source.dotsPerMeterX());
    out.setDotsPerMeterY(source.dotsPerMeterY());
    return out;
}

void premultiplyInPlace(QImage& picture)
{
    if (picture.format() != QImage::Format_ARGB32)
        return;
    for (int y = 0; y < picture.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb p = line[x];
            if (qAlpha(p) != 255)
                line[x] = qPremultiply(p);
        }
    }
    // Only the format label changes here, so the pixels must already be premultiplied.
    picture.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
}

}  // namespace morvel::picture
