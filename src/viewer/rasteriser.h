#pragma once
// The rasteriser: fills triangles already placed on the screen into a picture and its depth
// buffer, one band of rows per thread. Each triangle carries 1/depth, texture coordinates and
// light as planes over the screen; its style says how a pixel is made from them (picture, night
// picture, colour, blend). It knows nothing of scenes or cameras.

#include "viewer/texturelevels.h"

#include <QSize>
#include <QtGlobal>

namespace morvel {

enum class Blend { Opaque, Alpha, Add };

struct Triangle;
struct Style;
using SpanFn = void (*)(const Triangle&, const Style&, quint32* row, float* depth, int xs, int xe, float yc);

struct Style {
    // The picture's levels, the full size first (TextureLevels::levels()): each pixel is filtered
    // bilinearly between the texels of the two levels about its own size and between those two
    // levels by how far it lies from each (trilinear), as the simulator's default filter does.
    const TextureLevel* texture = nullptr;
    int textureLevels = 0;
    float texelsU = 0;  // the full level's size, to turn 0..1 into texels
    float texelsV = 0;
    // Drawn over the picture (the night picture), filtered alike: its levels, its full size
    // relative to the picture's, and log2 of that ratio (the level it reads beside the picture's).
    const TextureLevel* overlay = nullptr;
    int overlayLevels = 0;
    float overlayScaleU = 1;
    float overlayScaleV = 1;
    float overlayLodShift = 0;
    Blend blend = Blend::Opaque;
    bool gouraud = false;
    bool repeatU = false;  // texture coordinates beyond 0..1 repeat the picture across
    bool repeatV = false;  // ... and down; otherwise they hold its edge
    bool grey = false;     // the same factor on red, green and blue
    // Flat faces: the colour factor per channel, 0..256, premultiplied by the alpha factor.
    int fr = 256, fg = 256, fb = 256, fa = 256;
    quint32 flatPixel = 0;  // untextured flat faces: the premultiplied pixel
    // Faces lit per corner: colour and emissive colour, 0..256, combined per pixel.
    float cr = 0, cg = 0, cb = 0, er = 0, eg = 0, eb = 0;
    SpanFn span = nullptr;
};

// An attribute over the screen: value at (ox, oy) and its steps per pixel.
struct Plane {
    float a = 0;
    float dx = 0;
    float dy = 0;
};

struct Triangle {
    // Screen corners sorted by y.
    float x0, y0, x1, y1, x2, y2;
    float slope01, slope02, slope12;  // x per row along each edge
    float ox, oy;
    Plane w, u, v, l;  // 1/depth, and texture coordinates and light, each times 1/depth
    int yStart, yEnd;  // rows whose centres lie inside
    int style;
};

// A corner on the screen: u, v in texels of the full level, and u, v and the light times w.
struct ScreenVertex {
    float x, y, w, u, v, l;
};

// The span function for the style's picture, light and blend.
SpanFn spanFor(const Style& style);

// Sets up one triangle; false when it covers no area on the screen or its numbers do not hold.
bool setUp(ScreenVertex a, ScreenVertex b, ScreenVertex c, QSize size, Triangle& t);

// Fills the rows of t that belong to band part of parts (rows go out in bands of BandRows).
void drawTriangle(const Triangle& t, const Style& s, uchar* bits, qsizetype bytesPerLine, float* depth, int width,
                  int part, int parts);

// Rows go to the threads in bands of this height, dealt out in turn, so that each thread gets a
// share of the object wherever it lies on the screen.
inline constexpr int BandRows = 8;

// Premultiplied pixel helpers, shared with the renderer's flat colours.
inline int factorOf(float f)
{
    f = f > 0 ? (f < 1 ? f : 1) : 0;
    return int(f * 256 + 0.5f);
}

// A channel times a factor of 0..256, rounded: a full channel times round(256 k / 255) gives
// k exactly.
inline quint32 scaled(quint32 channel, int factor) { return (channel * quint32(factor) + 128) >> 8; }

inline quint32 modulate(quint32 p, int fr, int fg, int fb, int fa)
{
    const quint32 a = scaled(p >> 24, fa);
    const quint32 r = scaled((p >> 16) & 0xff, fr);
    const quint32 g = scaled((p >> 8) & 0xff, fg);
    const quint32 b = scaled(p & 0xff, fb);
    return (a << 24) | (r << 16) | (g << 8) | b;
}

}  // namespace morvel
