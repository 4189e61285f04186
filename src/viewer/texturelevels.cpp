#include "viewer/texturelevels.h"

#include "viewer/texelmemory.h"

#include <QColor>

#include <algorithm>
#include <cstdint>

namespace morvel {

namespace {

// The texels of a level of width x height: whole tiles, so a multiple of 16 and so of a cache
// line. Left unset: every texel within the level is written before it is read, and the tiles'
// padding never is.
std::size_t texelsOf(int width, int height)
{
    return std::size_t((width + 3) / 4) * std::size_t((height + 3) / 4) * 16;
}

// The first texel of row y of a level, and where texel x of a row lies from it: the tile
// arithmetic of a row done once.
const quint32* rowOf(const TextureLevel& level, int y)
{
    return level.texels + ((qsizetype(y >> 2) * level.tilesAcross) << 4) + ((y & 3) << 2);
}

qsizetype column(int x) { return qsizetype(((x >> 2) << 4) | (x & 3)); }

// Halves a level: each texel the mean of (up to) four. A picture whose alpha is all or nothing
// stays so, its colours the mean of the texels that show, so that see-through edges do not
// darken or turn half-transparent in the distance.
void halve(const TextureLevel& from, const TextureLevel& out, bool allOrNothing)
{
    const int fromWidth = from.width;
    const int fromHeight = from.height;
    const int width = out.width;
    const int height = out.height;
    for (int y = 0; y < height; ++y) {
        const quint32* row0 = rowOf(from, 2 * y);
        const quint32* row1 = rowOf(from, std::min(2 * y + 1, fromHeight - 1));
        quint32* to = const_cast<quint32*>(rowOf(out, y));
        for (int x = 0; x < width; ++x) {
            const qsizetype x0 = column(2 * x);
            const qsizetype x1 = column(std::min(2 * x + 1, fromWidth - 1));
            const quint32 a = row0[x0], b = row0[x1], c = row1[x0], d = row1[x1];
            if (!allOrNothing || (a & b & c & d) >= 0xff000000u) {
                // The plain mean, two channels at a time.
                const quint32 rb = ((a & 0x00ff00ffu) + (b & 0x00ff00ffu) + (c & 0x00ff00ffu) + (d & 0x00ff00ffu) +
                                    0x00020002u) >> 2;
                const quint32 ag = (((a >> 8) & 0x00ff00ffu) + ((b >> 8) & 0x00ff00ffu) + ((c >> 8) & 0x00ff00ffu) +
                                    ((d >> 8) & 0x00ff00ffu) + 0x00020002u) >> 2;
                to[column(x)] = (rb & 0x00ff00ffu) | ((ag & 0x00ff00ffu) << 8);
                continue;
            }
            // Some of the four see-through: the mean of those that show, shown when at least half do.
            quint32 sum[3] = {0, 0, 0};
            quint32 shown = 0;
            for (const quint32 p : {a, b, c, d}) {
                if (p < 0x01000000u)
                    continue;
                ++shown;
                sum[0] += (p >> 16) & 0xff;
                sum[1] += (p >> 8) & 0xff;
                sum[2] += p & 0xff;
            }
            to[column(x)] = 2 * shown >= 4 ? 0xff000000u | ((sum[0] / shown) << 16) | ((sum[1] / shown) << 8) |
                                                 (sum[2] / shown)
                                           : 0;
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
    // The sizes of all the levels first, so that they take one block.
    std::vector<TextureLevel> sizes;
    std::size_t total = 0;
    for (int width = std::max(1, source.width() >> shift), height = std::max(1, source.height() >> shift);;
         width = std::max(1, width / 2), height = std::max(1, height / 2)) {
        sizes.push_back({nullptr, width, height, (width + 3) / 4});
        total += texelsOf(width, height);
        if (width == 1 && height == 1)
            break;
    }
    storage_ = std::unique_ptr<quint32[], Release>(static_cast<quint32*>(texelmemory::take(total * sizeof(quint32))),
                                                   Release{total * sizeof(quint32)});
    bytes_ = total * sizeof(quint32);
    quint32* next = storage_.get();
    for (TextureLevel& level : sizes) {
        level.texels = next;
        next += texelsOf(level.width, level.height);
    }
    const TextureLevel& full = sizes.front();
    const int width = full.width;
    const int height = full.height;
    const bool opaque = source.format() == QImage::Format_RGB32;
    const bool keying = key.has_value();
    const QRgb keyed = key.value_or(0);
    // Each form of source in a loop of its own, the test of the form out of the texel loop.
    bool translucent = false;
    const auto copy = [&](auto texel) {
        for (int y = 0; y < height; ++y) {
            const auto* line = reinterpret_cast<const quint32*>(source.constScanLine(y << shift));
            auto* to = const_cast<quint32*>(rowOf(full, y));
            for (int x = 0; x < width; ++x)
                to[column(x)] = texel(line[x << shift]);
        }
    };
    if (opaque) {
        copy([&](quint32 p) {
            p |= 0xff000000u;
            return keying && p == keyed ? 0u : p;
        });
    } else {
        copy([&](quint32 p) {
            if (!premultiplied) {
                if (keying && p == keyed)
                    p = 0;
                else if ((p >> 24) != 255)
                    p = qPremultiply(p);
            }
            const quint32 a = p >> 24;
            translucent = translucent || (a != 0 && a != 255);
            return p;
        });
    }
    translucent_ = translucent;
    levels_.push_back(full);
    for (std::size_t i = 1; i < sizes.size(); ++i) {
        halve(levels_.back(), sizes[i], !translucent_);
        levels_.push_back(sizes[i]);
    }
}

void TextureLevels::Release::operator()(quint32* texels) const noexcept { texelmemory::give(texels, bytes); }

std::size_t TextureLevels::bytes() const { return bytes_; }

}  // namespace morvel
