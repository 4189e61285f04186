#include "viewer/texturelevels.h"

#include "viewer/texelmemory.h"

#include "pictures/imageconvert.h"

#include <QColor>

#include <algorithm>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// One texel of a halved level from the four it covers. A picture whose alpha is all or nothing
// stays so, its colours the mean of the texels that show, so that see-through edges do not
// darken or turn half-transparent in the distance.
inline quint32 meanOf(quint32 a, quint32 b, quint32 c, quint32 d, bool allOrNothing)
{
    if (!allOrNothing || (a & b & c & d) >= 0xff000000u) {
        // The plain mean, two channels at a time.
        const quint32 rb =
            ((a & 0x00ff00ffu) + (b & 0x00ff00ffu) + (c & 0x00ff00ffu) + (d & 0x00ff00ffu) + 0x00020002u) >> 2;
        const quint32 ag = (((a >> 8) & 0x00ff00ffu) + ((b >> 8) & 0x00ff00ffu) + ((c >> 8) & 0x00ff00ffu) +
                            ((d >> 8) & 0x00ff00ffu) + 0x00020002u) >> 2;
        return (rb & 0x00ff00ffu) | ((ag & 0x00ff00ffu) << 8);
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
    return 2 * shown >= 4 ? 0xff000000u | ((sum[0] / shown) << 16) | ((sum[1] / shown) << 8) | (sum[2] / shown) : 0;
}

// Halves a level: each texel the mean of (up to) four, a texel beyond the edge of an odd size
// taken again from the edge.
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
            to[column(x)] = meanOf(row0[x0], row0[x1], row1[x0], row1[x1], allOrNothing);
        }
    }
}

// Writes one tile (a cache line) that is not read again soon: past the cache where the
// processor allows it, which spares reading the fresh line in before writing it.
inline void writeTile(quint32* to, const quint32* tile)
{
#if defined(__SSE2__)
    for (int i = 0; i < 16; i += 4)
        _mm_stream_si128(reinterpret_cast<__m128i*>(to + i), _mm_load_si128(reinterpret_cast<const __m128i*>(tile + i)));
#else
    std::copy(tile, tile + 16, to);
#endif
}

// The first two levels of an opaque picture (every alpha all or nothing) in one pass over it,
// tile by tile: the second level from the first's tile while it is at hand, so the first is
// written once and never read back. Both sides at least 2; no sampling (shift 0).
void firstTwoLevels(const QImage& source, const TextureLevel& full, const TextureLevel& half,
                    std::optional<QRgb> key)
{
    const int width = full.width;
    const int height = full.height;
    const int halfWidth = half.width;
    const int halfHeight = half.height;
    const bool keying = key.has_value();
    const QRgb keyed = key.value_or(0);
    alignas(64) quint32 tile[16] = {};
#if defined(__SSE2__)
    const __m128i alpha = _mm_set1_epi32(int(0xff000000u));
    const __m128i keyRow = _mm_set1_epi32(int(keyed));
#endif
    auto* to = const_cast<quint32*>(full.texels);
    for (int ty = 0; ty * 4 < height; ++ty) {
        const quint32* lines[4];
        for (int r = 0; r < 4; ++r)
            lines[r] = reinterpret_cast<const quint32*>(source.constScanLine(std::min(ty * 4 + r, height - 1)));
        for (int tx = 0; tx * 4 < width; ++tx, to += 16) {
            const int x0 = tx * 4;
            const int across = std::min(4, width - x0);
#if defined(__SSE2__)
            if (across == 4) {
                // A row of the tile at a time, the same as the loop below.
                for (int r = 0; r < 4; ++r) {
                    __m128i p = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(lines[r] + x0)), alpha);
                    if (keying)
                        p = _mm_andnot_si128(_mm_cmpeq_epi32(p, keyRow), p);
                    _mm_store_si128(reinterpret_cast<__m128i*>(tile + r * 4), p);
                    _mm_stream_si128(reinterpret_cast<__m128i*>(to + r * 4), p);
                }
            } else
#endif
            {
                for (int r = 0; r < 4; ++r) {
                    for (int c = 0; c < across; ++c) {
                        quint32 p = lines[r][x0 + c] | 0xff000000u;
                        tile[r * 4 + c] = keying && p == keyed ? 0u : p;
                    }
                }
                writeTile(to, tile);
            }
            // The 2 x 2 texels of the second level this tile covers; no edge to repeat, as a
            // side of n halves to n / 2 rounded down.
            for (int r = 0; r < 2; ++r) {
                const int y = ty * 2 + r;
                if (y >= halfHeight)
                    break;
                quint32* row = const_cast<quint32*>(rowOf(half, y));
                for (int c = 0; c < 2; ++c) {
                    const int x = tx * 2 + c;
                    if (x >= halfWidth)
                        break;
                    const quint32* t = tile + r * 8 + c * 2;
                    row[column(x)] = meanOf(t[0], t[1], t[4], t[5], true);
                }
            }
        }
    }
#if defined(__SSE2__)
    _mm_sfence();  // the streamed tiles are in memory before the levels are handed on
#endif
}

}  // namespace

TextureLevels::TextureLevels(const QImage& picture)
{
    if (picture.isNull())
        return;
    const QImage source = picture::convertedImage(picture, QImage::Format_ARGB32_Premultiplied);
    if (!source.isNull())  // else no memory for the conversion: drawn untextured
        build(source, std::nullopt);
}

TextureLevels::TextureLevels(const QImage& picture, std::optional<QRgb> key)
{
    if (picture.isNull())
        return;
    const bool direct = picture.format() == QImage::Format_RGB32 || picture.format() == QImage::Format_ARGB32;
    const QImage source = direct ? picture : picture::convertedImage(picture, QImage::Format_ARGB32);
    if (!source.isNull())
        build(source, key ? std::optional<QRgb>(*key | 0xff000000u) : std::nullopt);
}

// The sides of the first level of a picture of width x height, and how far its texels are sampled.
struct FirstLevel {
    int width;
    int height;
    int shift;
};
static FirstLevel firstLevelOf(int width, int height)
{
    int shift = 0;
    while ((width >> shift) > TextureLevels::MaxSide || (height >> shift) > TextureLevels::MaxSide)
        ++shift;
    return {std::max(1, width >> shift), std::max(1, height >> shift), shift};
}

std::size_t TextureLevels::bytesFor(QSize pictureSize)
{
    if (pictureSize.isEmpty())
        return 0;
    const FirstLevel first = firstLevelOf(pictureSize.width(), pictureSize.height());
    std::size_t total = 0;
    for (int width = first.width, height = first.height;; width = std::max(1, width / 2), height = std::max(1, height / 2)) {
        total += texelsOf(width, height);
        if (width == 1 && height == 1)
            break;
    }
    return total * sizeof(quint32);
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
    std::size_t made = 1;
    if (opaque && shift == 0 && width >= 2 && height >= 2) {
        firstTwoLevels(source, full, sizes[1], key);
        made = 2;
    } else if (opaque) {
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
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        if (i >= made)
            halve(levels_.back(), sizes[i], !translucent_);
        levels_.push_back(sizes[i]);
    }
}

void TextureLevels::Release::operator()(quint32* texels) const noexcept { texelmemory::give(texels, bytes); }

std::size_t TextureLevels::bytes() const { return bytes_; }

}  // namespace morvel
