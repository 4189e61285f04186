#include "viewer/texturelevels.h"

#include <algorithm>
#include <cstdint>

namespace morvel {

namespace {

// Room for a level of width x height; its texels start on a cache line.
TextureLevel allocate(std::vector<quint32>& storage, int width, int height)
{
    const int across = (width + 3) / 4;
    const int down = (height + 3) / 4;
    storage.assign(std::size_t(across) * std::size_t(down) * 16 + 16, 0);
    const auto address = reinterpret_cast<std::uintptr_t>(storage.data());
    const std::size_t skip = ((64 - address % 64) % 64) / sizeof(quint32);
    return {storage.data() + skip, width, height, across};
}

// Halves a level: each texel the mean of (up to) four. A picture whose alpha is all or nothing
// stays so, its colours the mean of the texels that show, so that see-through edges do not
// darken or turn half-transparent in the distance.
void halve(const TextureLevel& from, const TextureLevel& out, bool allOrNothing)
{
    auto* to = const_cast<quint32*>(out.texels);
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            quint32 sum[4] = {0, 0, 0, 0};
            int count = 0;
            int shown = 0;
            for (int dy = 0; dy < 2; ++dy) {
                for (int dx = 0; dx < 2; ++dx) {
                    const quint32 p = from.at(std::min(2 * x + dx, from.width - 1), std::min(2 * y + dy, from.height - 1));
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
    if (source.isNull())
        return;  // no memory for the conversion: drawn untextured
    // A picture beyond the largest level is read every 2^shift texels, its first level taken as
    // that sample; the picture is already keyed, so see-through parts stay see-through.
    int shift = 0;
    while ((source.width() >> shift) > MaxSide || (source.height() >> shift) > MaxSide)
        ++shift;
    storage_.emplace_back();
    const TextureLevel full =
        allocate(storage_.back(), std::max(1, source.width() >> shift), std::max(1, source.height() >> shift));
    auto* texels = const_cast<quint32*>(full.texels);
    for (int y = 0; y < full.height; ++y) {
        const auto* line = reinterpret_cast<const quint32*>(source.constScanLine(y << shift));
        for (int x = 0; x < full.width; ++x) {
            const quint32 p = line[x << shift];
            const quint32 a = p >> 24;
            translucent_ = translucent_ || (a != 0 && a != 255);
            texels[full.offset(x, y)] = p;
        }
    }
    levels_.push_back(full);
    while (levels_.back().width > 1 || levels_.back().height > 1) {
        const TextureLevel from = levels_.back();
        storage_.emplace_back();
        const TextureLevel half = allocate(storage_.back(), std::max(1, from.width / 2), std::max(1, from.height / 2));
        halve(from, half, !translucent_);
        levels_.push_back(half);
    }
}

std::size_t TextureLevels::bytes() const
{
    std::size_t total = 0;
    for (const auto& s : storage_)
        total += s.size() * sizeof(quint32);
    return total;
}

}  // namespace morvel
