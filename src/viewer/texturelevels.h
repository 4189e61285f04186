#pragma once
// Texture levels: a picture made ready for the rasteriser. Its texels are retiled in 4 x 4 tiles
// (one cache line each), followed by a chain of halved copies, so that a face seen small reads a
// level of about its own size: no shimmer, and far fewer cache misses. Made once per picture,
// on any thread; a made set never changes, so frames on several threads share it.

#include <QImage>
#include <QtGlobal>

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

namespace morvel {

// One level: texels in tiles of 4 x 4, tile rows one after the other, so that a row of the screen
// running down the picture reads a new cache line at every fourth texel, not at every one.
struct TextureLevel {
    const quint32* texels = nullptr;
    int width = 0;
    int height = 0;
    int tilesAcross = 0;

    qsizetype offset(int x, int y) const
    {
        return ((qsizetype(y >> 2) * tilesAcross + (x >> 2)) << 4) | ((y & 3) << 2) | (x & 3);
    }
    quint32 at(int x, int y) const { return texels[offset(x, y)]; }
};

class TextureLevels {
public:
    // No side of the first level is longer than this: a larger picture is drawn from a halved
    // copy (as graphics cards limit their textures), which keeps an enormous picture's levels in
    // bounds however large the picture file is.
    static constexpr int MaxSide = 4096;

    // From a picture in any format; a null picture gives no levels.
    explicit TextureLevels(const QImage& picture);
    // From a decoded picture, every pixel of colour key (0xffRRGGBB) made see-through on the
    // way: one pass from the decoder's pixels to the tiles.
    TextureLevels(const QImage& picture, std::optional<QRgb> key);

    const std::vector<TextureLevel>& levels() const { return levels_; }
    bool empty() const { return levels_.empty(); }
    // Some alpha between 0 and 255: drawn with the blended faces. Pictures whose only see-through
    // parts are fully see-through (a transparent colour) are drawn with the opaque faces, their
    // see-through pixels left out.
    bool translucent() const { return translucent_; }
    // The bytes the levels hold.
    std::size_t bytes() const;
    // The bytes the levels of a picture of this size will hold, before they are made.
    static std::size_t bytesFor(QSize pictureSize);

private:
    void build(const QImage& source, std::optional<QRgb> key);

    // Every level's texels in one block of texel memory (texelmemory.h).
    struct Release {
        std::size_t bytes;
        void operator()(quint32* texels) const noexcept;
    };
    std::unique_ptr<quint32[], Release> storage_;
    std::size_t bytes_ = 0;
    std::vector<TextureLevel> levels_;
    bool translucent_ = false;
};

}  // namespace morvel
