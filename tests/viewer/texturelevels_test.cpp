// Texture levels: the tiles hold the picture's texels, each halved level follows the rule for
// its kind of picture, and the memory under them is shared out and given back whole.
#include "viewer/texelmemory.h"
#include "viewer/texturelevels.h"

#include <QImage>

#include <gtest/gtest.h>

#include "support/testsupport.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

namespace morvel {
namespace {

// A picture of width x height whose every pixel differs, opaque.
QImage distinctPixels(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(17 * x, 29 * y, (x * 7 + y * 13) & 0xff));
    return image;
}

// Every size down to 1 x 1, each texel of the first level the picture's pixel, wherever it lies
// in its tile, for sizes that fill whole tiles and sizes that do not.
TEST(TextureLevels, FirstLevelHoldsThePictureAndEachLevelHalvesItsSize)
{
    struct Case {
        int width, height;
        std::vector<std::pair<int, int>> sizes;
    };
    const Case cases[] = {
        {8, 8, {{8, 8}, {4, 4}, {2, 2}, {1, 1}}},
        {9, 6, {{9, 6}, {4, 3}, {2, 1}, {1, 1}}},
        {1, 5, {{1, 5}, {1, 2}, {1, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const QImage picture = distinctPixels(c.width, c.height);
        const TextureLevels levels(picture, std::nullopt);
        ASSERT_EQ(levels.levels().size(), c.sizes.size());
        for (std::size_t i = 0; i < c.sizes.size(); ++i) {
            EXPECT_EQ(levels.levels()[i].width, c.sizes[i].first);
            EXPECT_EQ(levels.levels()[i].height, c.sizes[i].second);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(levels.levels()[i].texels) % 64, 0u);
        }
        const TextureLevel& full = levels.levels().front();
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                ASSERT_EQ(full.at(x, y), picture.pixel(x, y)) << x << ", " << y;
        EXPECT_FALSE(levels.translucent());
    }
}

// One halving of a 2 x 2 picture, by the kind of picture: the plain rounded mean where every
// texel shows or the alpha varies; where a transparent colour cut holes, the mean of the texels
// that show when at least half do, else nothing.
TEST(TextureLevels, HalvingTakesTheMeanOfWhatShows)
{
    const QRgb key = qRgb(0, 0, 255);
    struct Case {
        const char* name;
        QImage::Format format;
        QRgb pixels[4];
        QRgb expected;
    };
    const Case cases[] = {
        {"all shown", QImage::Format_RGB32,
         {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 0), qRgb(1, 2, 3)}, qRgb(64, 64, 1)},
        {"one cut out", QImage::Format_RGB32, {qRgb(255, 0, 0), qRgb(255, 0, 0), key, qRgb(0, 255, 0)},
         qRgb(170, 85, 0)},
        {"two cut out", QImage::Format_RGB32, {key, qRgb(200, 100, 0), key, qRgb(100, 0, 51)}, qRgb(150, 50, 25)},
        {"three cut out", QImage::Format_RGB32, {key, key, qRgb(9, 9, 9), key}, 0},
        {"translucent", QImage::Format_ARGB32,
         {qRgba(255, 255, 255, 255), qRgba(255, 0, 0, 128), 0, qRgba(0, 0, 0, 255)},
         // Premultiplied texels, each channel the rounded mean: (255 + 128 + 0 + 255 + 2) / 4 = 160 alpha.
         qRgba(96, 64, 64, 160)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage picture(2, 2, c.format);
        for (int i = 0; i < 4; ++i)
            picture.setPixel(i % 2, i / 2, c.pixels[i]);
        const TextureLevels levels(picture, key);
        ASSERT_EQ(levels.levels().size(), 2u);
        const QRgb half = levels.levels()[1].at(0, 0);
        EXPECT_EQ(half, c.expected) << std::hex << half;
        EXPECT_EQ(levels.translucent(), c.format == QImage::Format_ARGB32);
    }
}

// An opaque picture (a decoded PNG or bitmap without alpha) and the same picture with an alpha
// channel that is all 255 take different ways to their levels; every texel of every level
// comes out the same, holes cut by the transparent colour included.
TEST(TextureLevels, OpaquePicturesGiveTheSameLevelsWhateverTheirFormat)
{
    const QRgb key = qRgb(0, 0, 255);
    for (const auto& [width, height] : {std::pair{9, 6}, {33, 17}, {64, 64}, {2, 7}}) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        QImage picture = distinctPixels(width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if ((x * 3 + y * 5) % 7 < 3)
                    picture.setPixel(x, y, key);
        const TextureLevels opaque(picture, key);
        const TextureLevels withAlpha(picture.convertToFormat(QImage::Format_ARGB32), key);
        ASSERT_EQ(opaque.levels().size(), withAlpha.levels().size());
        for (std::size_t i = 0; i < opaque.levels().size(); ++i) {
            const TextureLevel& a = opaque.levels()[i];
            const TextureLevel& b = withAlpha.levels()[i];
            ASSERT_EQ(a.width, b.width);
            ASSERT_EQ(a.height, b.height);
            for (int y = 0; y < a.height; ++y)
                for (int x = 0; x < a.width; ++x)
                    ASSERT_EQ(a.at(x, y), b.at(x, y)) << "level " << i << " at " << x << ", " << y;
        }
        EXPECT_EQ(opaque.levels().front().at(0, 0), 0u);  // (0, 0) is cut out
    }
}

// Blocks of many sizes at once never overlap, start on a cache line, and once all are given
// back the memory under them goes back to the system.
TEST(TexelMemory, BlocksAreApartAlignedAndGivenBackWhole)
{
    const std::size_t before = texelmemory::reserved();
    const std::size_t sizes[] = {4, 64, 1000, std::size_t{1} << 20, 3 << 20, std::size_t{40} << 20, 12345};
    std::vector<std::pair<unsigned char*, std::size_t>> blocks;
    for (int round = 0; round < 3; ++round) {
        for (const std::size_t size : sizes) {
            auto* block = static_cast<unsigned char*>(texelmemory::take(size));
            ASSERT_NE(block, nullptr);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 64, 0u);
            std::memset(block, int(blocks.size() & 0xff), size);
            blocks.emplace_back(block, size);
        }
        // Every other block back, so that later ones go into the gaps.
        for (std::size_t i = blocks.size() - std::size(sizes); i < blocks.size(); i += 2) {
            texelmemory::give(blocks[i].first, blocks[i].second);
            blocks[i].first = nullptr;
        }
    }
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (!blocks[i].first)
            continue;
        for (std::size_t k = 0; k < blocks[i].second; k += 997)
            ASSERT_EQ(blocks[i].first[k], i & 0xff) << "block " << i;
    }
    for (const auto& [block, size] : blocks)
        if (block)
            texelmemory::give(block, size);
    EXPECT_EQ(texelmemory::reserved(), before);
}

// A block given back while its neighbour is still taken gives its memory back to the system at
// once, not only when the whole region is free.
TEST(TexelMemory, AGapGivesItsMemoryBack)
{
    constexpr std::size_t Block = std::size_t{8} << 20;
    auto* kept = static_cast<unsigned char*>(texelmemory::take(Block));
    if (texelmemory::reserved() == 0) {
        texelmemory::give(kept, Block);
        GTEST_SKIP() << "blocks come from the ordinary heap here";
    }
    auto* gone = static_cast<unsigned char*>(texelmemory::take(Block));
    std::memset(kept, 1, Block);
    std::memset(gone, 2, Block);
    const std::size_t before = test::residentBytes();
    texelmemory::give(gone, Block);
    EXPECT_LE(test::residentBytes() + Block - (std::size_t{4} << 20), before);
    EXPECT_EQ(kept[Block - 1], 1);
    texelmemory::give(kept, Block);
}

}  // namespace
}  // namespace morvel
