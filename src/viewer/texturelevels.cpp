#include "viewer/texturelevels.h"

#include <QColor>

#include <algorithm>
#include <cstdint>

namespace morvel {

namespace {

// Room for a level of width x height, its texels starting on a cache line. Left unset: every
// texel within the level is written before it is read, and the tiles' padding never is.
TextureLevel allocate(std::unique_ptr<quint32[]>& storage, std::size_t& bytes, int width, int height)
{
    const int across = (width + 3) / 4;
    const int down = (height + 3) / 4;
    const std::size_t count = std::size_t(across) * std::size_t(down) * 16 + 16;
    storage.reset(new quint32[count]);
    bytes += count * sizeof(quint32);
    const auto address = reinterpret_cast<std::uintptr_t>(storage.get());
    const std::size_t skip = ((64 - address % 64) % 64) / sizeof(quint32);
    return {storage.get() + skip, width, height, across};
}

// Halves a level: each texel the mean of (up to) four. A picture whose alpha is all or nothing
// stays so, its colours the mean of the texels that show, so that see-through edges do not
// darken or turn half-transparent in the distance.
void halve(const TextureLevel& from, const TextureLevel& out, bool allOrNothing)
{
    auto* to = const_cast<quint32*>(out.texels);
    for (int y = 0; y < out.height; ++y) {
        const int y0 = 2 * y;
        const int y1 = std::min(y0 + 1, from.height - 1);
        for (int x = 0; x < out.width; ++x) {
            const int x0 = 2 * x;
            const int x1 = std::min(x0 + 1, from.width - 1);
            const quint32 a = from.at(x0, y0), b = from.at(x1, y0), c = from.at(x0, y1), d = from.at(x1, y1);
            if (!allOrNothing || (a & b & c & d) >= 0xff000000u) {
                // The plain mean, two channels at a time.
                const quint32 rb = ((a & 0x00ff00ffu) + (b & 0x00ff00ffu) + (c & 0x00ff00ffu) + (d & 0x00ff00ffu) +
                                    0x00020002u) >> 2;
                const quint32 ag = (((a >> 8) & 0x00ff00ffu) + ((b >> 8) & 0x00ff00ffu) + ((c >> 8) & 0x00ff00ffu) +
                                    ((d >> 8) & 0x00ff00ffu) + 0x00020002u) >> 2;
                to[out.offset(x, y)] = (rb & 0x00ff00ffu) | ((ag & 0x00ff00ffu) << 8);
                continue;
            }
            quint32 sum[4] = {0, 0, 0, 0};
            int count = 0;
            int shown = 0;
            for (int dy = 0; dy < 2; ++dy) {
                for (int dx = 0; dx < 2; ++dx) {
                    const quint32 p = from.at(dx ? x1 : x0, dy ? y1 : y0);
                    ++count;
                    if (allOrNothing && p < 0x01000000u)
                        continue;
                    ++shown;
                    sum[0] += p >> 24;
                    sum[1] += (p >> 16) & 0xff;
                    sum[2] += (p >> 8) & 0xff;
                    sum[3] += p & 0xff;
                }
            }
            quint32 pixel = 0;
            if (allOrNothing) {
                if (2 * shown >= count)
                    pixel = 0xff000000u | ((sum[1] / quint32(shown)) << 16) | ((sum[2] / quint32(shown)) << 8) |
                            (sum[3] / quint32(shown));
            } else {
                const quint32 n = quint32(count);
                pixel = ((sum[0] + n / 2) / n << 24) | ((sum[1] + n / 2) / n << 16) | ((sum[2] + n / 2) / n << 8) |
                        ((sum[3] + n / 2) / n);
            }
            to[out.offset(x, y)] = pixel;
        }
    }
}

}  // namespace

TextureLevels::TextureLevels(const QImage& picture)
{
    if (picture.isNull())
        return;
    const QImage source = picture.format() == QImage::Format_ARGB32_Premultiplied
                              ? picture
                              : picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (!source.isNull())  // else no memory for the conversion: drawn untextured
        build(source, std::nullopt);
}

TextureLevels::TextureLevels(const QImage& picture, std::optional<QRgb> key)
{
    if (picture.isNull())
        return;
    const bool direct = picture.format() == QImage::Format_RGB32 || picture.format() == QImage::Format_ARGB32;
    const QImage source = direct ? picture : picture.convertToFormat(QImage::Format_ARGB32);
    if (!source.isNull())
        build(source, key ? std::optional<QRgb>(*key | 0xff000000u) : std::nullopt);
}

// The first level from source (premultiplied already when there is no key; ARGB32 or RGB32
// when there is one), then the halved copies.
void TextureLevels::build(const QImage& source, std::optional<QRgb> key)
{
    const bool premultiplied = source.format() == QImage::Format_ARGB32_Premultiplied;
    // A picture beyond the largest level is read every 2^shift texels, its first level taken as
    // that sample; see-through parts stay see-through.
    int shift = 0;
    while ((source.width() >> shift) > MaxSide || (source.height() >> shift) > MaxSide)
        ++shift;
    storage_.emplace_back();
    const TextureLevel full = allocate(storage_.back(), bytes_, std::max(1, source.width() >> shift),
                                       std::max(1, source.height() >> shift));
    auto* texels = const_cast<quint32*>(full.texels);
    const bool opaque = source.format() == QImage::Format_RGB32;
    const bool keying = key.has_value();
    const QRgb keyed = key.value_or(0);
    bool translucent = false;
    for (int y = 0; y < full.height; ++y) {
        const auto* line = reinterpret_cast<const quint32*>(source.constScanLine(y << shift));
        for (int x = 0; x < full.width; ++x) {
            quint32 p = line[x << shift];
            if (opaque) {
                p |= 0xff000000u;
                if (keying && p == keyed)
                    p = 0;
            } else if (!premultiplied) {
                if (keying && p == keyed)
                    p = 0;
                else if ((p >> 24) != 255)
                    p = qPremultiply(p);
            }
            const quint32 a = p >> 24;
            translucent = translucent || (a != 0 && a != 255);
            texels[full.offset(x, y)] = p;
        }
    }
    translucent_ = translucent;
    levels_.push_back(full);
    while (levels_.back().width > 1 || levels_.back().height > 1) {
        const TextureLevel from = levels_.back();
        storage_.emplace_back();
        const TextureLevel half =
            allocate(storage_.back(), bytes_, std::max(1, from.width / 2), std::max(1, from.height / 2));
        halve(from, half, !translucent_);
        levels_.push_back(half);
    }
}

std::size_t TextureLevels::bytes() const { return bytes_; }

}  // namespace morvel
