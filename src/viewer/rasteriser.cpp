#include "viewer/rasteriser.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace morvel {

namespace {

// Along a row, texture coordinates and light are divided by the depth exactly at the ends of
// each run of this many pixels and drawn straight in between: one division per run instead of
// one per pixel, and far too little bend within a run to be seen.
constexpr int RunPixels = 16;

inline float at(const Plane& p, const Triangle& t, float x, float y) { return p.a + p.dx * (x - t.ox) + p.dy * (y - t.oy); }

// a and b mixed, premultiplied, t of 256 parts b: two channels at a time.
Q_ALWAYS_INLINE quint32 lerp(quint32 a, quint32 b, quint32 t)
{
    const quint32 s = 256 - t;
    const quint32 rb = (((a & 0x00ff00ffu) * s + (b & 0x00ff00ffu) * t) >> 8) & 0x00ff00ffu;
    const quint32 ag = (((a >> 8) & 0x00ff00ffu) * s + ((b >> 8) & 0x00ff00ffu) * t) & 0xff00ff00u;
    return rb | ag;
}

// The two texel columns (or rows) around coordinate x of a level side of n texels, and the
// share of the second, 0..256. Texel centres lie at i + 0.5; beyond the edge the picture
// repeats or holds its edge texel. Anything outside (or not a number) is held at the edge.
struct Between {
    int first, second;
    quint32 share;
};
Q_ALWAYS_INLINE Between between(float x, int n, bool repeat)
{
    const float last = float(n);
    x = x >= 0 ? (x <= last ? x : last) : 0;
    // In 256ths, one texel up so that it is never negative: truncation is the floor.
    const int fixed = int(x * 256 + 128);
    int first = (fixed >> 8) - 1;
    int second = first + 1;
    const auto share = quint32(fixed & 255);
    if (repeat) {
        first = first < 0 ? first + n : first;
        second = second >= n ? second - n : second;
    } else {
        first = first < 0 ? 0 : first;
        second = second >= n ? n - 1 : second;
    }
    return {first, second, share};
}

// One level of a picture, and how its texels relate to the full level's.
struct LevelRef {
    const TextureLevel* level = nullptr;
    float scaleU = 1, scaleV = 1;
};

Q_ALWAYS_INLINE quint32 bilinear(const LevelRef& r, float u, float v, bool repeatU, bool repeatV)
{
    const TextureLevel& l = *r.level;
    const Between x = between(u * r.scaleU, l.width, repeatU);
    const Between y = between(v * r.scaleV, l.height, repeatV);
    // The tile arithmetic (TextureLevel::offset) once per row and column.
    const quint32* row0 = l.texels + ((qsizetype(y.first >> 2) * l.tilesAcross) << 4) + ((y.first & 3) << 2);
    const quint32* row1 = l.texels + ((qsizetype(y.second >> 2) * l.tilesAcross) << 4) + ((y.second & 3) << 2);
    const qsizetype c0 = ((x.first >> 2) << 4) | (x.first & 3);
    const qsizetype c1 = ((x.second >> 2) << 4) | (x.second & 3);
    const quint32 top = lerp(row0[c0], row0[c1], x.share);
    if (y.share == 0)
        return top;
    return lerp(top, lerp(row1[c0], row1[c1], x.share), y.share);
}

// The two levels a run of pixels reads at level of detail lod (log2 of texels of the full level
// per pixel), and the share of the second, 0..256: none below the full level's size or beyond
// the last level; a share within 1/32 of either level takes that level alone, half the texels read.
struct Levels {
    LevelRef a, b;
    quint32 share = 0;
};
inline Levels levelsAt(const TextureLevel* levels, int count, float lod)
{
    Levels out;
    const auto ref = [&](int i) {
        return LevelRef{&levels[i], float(levels[i].width) / float(levels[0].width),
                        float(levels[i].height) / float(levels[0].height)};
    };
    if (!(lod > 0)) {
        out.a = {&levels[0], 1, 1};
        return out;
    }
    if (lod >= float(count - 1)) {
        out.a = ref(count - 1);
        return out;
    }
    int i = int(lod);
    auto share = quint32((lod - float(i)) * 256);
    if (share < 8) {
        share = 0;
    } else if (share > 248) {
        share = 0;
        ++i;
    }
    out.a = ref(i);
    if (share != 0) {
        out.b = ref(i + 1);
        out.share = share;
    }
    return out;
}

Q_ALWAYS_INLINE quint32 trilinear(const Levels& l, float u, float v, bool repeatU, bool repeatV)
{
    const quint32 a = bilinear(l.a, u, v, repeatU, repeatV);
    if (l.share == 0)
        return a;
    return lerp(a, bilinear(l.b, u, v, repeatU, repeatV), l.share);
}

// 65536 / a for a premultiplied alpha a: a filtered texel of the opaque faces shown at full colour.
struct Reciprocals {
    quint32 of[256];
    Reciprocals()
    {
        of[0] = 0;
        for (quint32 a = 1; a < 256; ++a)
            of[a] = (255u * 65536u + a / 2) / a;
    }
};
const Reciprocals reciprocals;

inline quint32 opaqueOf(quint32 p)
{
    const quint32 a = p >> 24;
    if (a == 255)
        return p;
    const quint32 k = reciprocals.of[a];
    const quint32 r = std::min(255u, (((p >> 16) & 0xff) * k + 32768) >> 16);
    const quint32 g = std::min(255u, (((p >> 8) & 0xff) * k + 32768) >> 16);
    const quint32 b = std::min(255u, ((p & 0xff) * k + 32768) >> 16);
    return 0xff000000u | (r << 16) | (g << 8) | b;
}

// log2 of the texels of the full level a pixel covers, from the derivatives of u and v (in texels)
// across and down the screen: the larger of the two lengths.
inline float levelOfDetail(float dudx, float dvdx, float dudy, float dvdy)
{
    const float across = dudx * dudx + dvdx * dvdx;
    const float down = dudy * dudy + dvdy * dvdy;
    const float larger = across > down ? across : down;
    return larger > 1 ? 0.5f * std::log2(larger) : 0;
}

inline quint32 div255(quint32 x) { return (x + 128 + ((x + 128) >> 8)) >> 8; }

// Premultiplied src over premultiplied dst, both possibly see-through.
inline quint32 overPremultiplied(quint32 src, quint32 dst)
{
    const quint32 keep = 255 - (src >> 24);
    if (keep == 0)
        return src;
    const quint32 a = (src >> 24) + div255((dst >> 24) * keep);
    const quint32 r = ((src >> 16) & 0xff) + div255(((dst >> 16) & 0xff) * keep);
    const quint32 g = ((src >> 8) & 0xff) + div255(((dst >> 8) & 0xff) * keep);
    const quint32 b = (src & 0xff) + div255((dst & 0xff) * keep);
    return (std::min(a, 255u) << 24) | (std::min(r, 255u) << 16) | (std::min(g, 255u) << 8) | std::min(b, 255u);
}

// Premultiplied src over an opaque dst.
inline quint32 over(quint32 src, quint32 dst)
{
    const quint32 keep = 255 - (src >> 24);
    const quint32 r = ((src >> 16) & 0xff) + div255(((dst >> 16) & 0xff) * keep);
    const quint32 g = ((src >> 8) & 0xff) + div255(((dst >> 8) & 0xff) * keep);
    const quint32 b = (src & 0xff) + div255((dst & 0xff) * keep);
    return 0xff000000u | (std::min(r, 255u) << 16) | (std::min(g, 255u) << 8) | std::min(b, 255u);
}

inline quint32 add(quint32 src, quint32 dst)
{
    const quint32 r = std::min(((src >> 16) & 0xff) + ((dst >> 16) & 0xff), 255u);
    const quint32 g = std::min(((src >> 8) & 0xff) + ((dst >> 8) & 0xff), 255u);
    const quint32 b = std::min((src & 0xff) + (dst & 0xff), 255u);
    return 0xff000000u | (r << 16) | (g << 8) | b;
}

// The same factor on red, green and blue (a white or grey face, most faces), two multiplies in
// all, rounded as scaled() rounds; the pixel comes out opaque.
inline quint32 greyScaled(quint32 p, int factor)
{
    const auto f = quint32(factor);
    const quint32 rb = (((p & 0x00ff00ffu) * f + 0x00800080u) >> 8) & 0x00ff00ffu;
    const quint32 g = (((p & 0x0000ff00u) * f + 0x00008000u) >> 8) & 0x0000ff00u;
    return 0xff000000u | rb | g;
}

template <bool Textured, bool Gouraud, bool Repeat, bool Overlay, Blend B>
void fillSpan(const Triangle& t, const Style& s, quint32* row, float* depth, int xs, int xe, float yc)
{
    const float px = float(xs) + 0.5f;
    const float w0 = at(t.w, t, px, yc);
    const float wdx = t.w.dx;
    [[maybe_unused]] float u0 = 0, udx = 0, v0 = 0, vdx = 0, l0 = 0, ldx = 0;
    [[maybe_unused]] float width = 0, height = 0, perWidth = 0, perHeight = 0;
    if constexpr (Textured) {
        u0 = at(t.u, t, px, yc);
        udx = t.u.dx;
        v0 = at(t.v, t, px, yc);
        vdx = t.v.dx;
        width = float(s.texture->width);
        height = float(s.texture->height);
        perWidth = 1 / width;
        perHeight = 1 / height;
    }
    if constexpr (Gouraud) {
        l0 = at(t.l, t, px, yc);
        ldx = t.l.dx;
    }
    for (int runStart = xs; runStart < xe; runStart += RunPixels) {
        const int runEnd = std::min(runStart + RunPixels, xe);
        // Texture coordinates and light exact at the run's first and last pixel, straight between.
        [[maybe_unused]] float u = 0, du = 0, v = 0, dv = 0, l = 0, dl = 0;
        [[maybe_unused]] Levels levels, overlayLevels;
        if constexpr (Textured || Gouraud) {
            const float ia = float(runStart - xs);
            const float ib = float(runEnd - 1 - xs);
            const float za = 1 / (w0 + wdx * ia);
            const float zb = 1 / (w0 + wdx * ib);
            const int steps = runEnd - 1 - runStart;
            const float perStep = steps == RunPixels - 1 ? 1.0f / (RunPixels - 1) : steps > 0 ? 1.0f / float(steps) : 0;
            if constexpr (Textured) {
                u = (u0 + udx * ia) * za;
                du = ((u0 + udx * ib) * zb - u) * perStep;
                v = (v0 + vdx * ia) * za;
                dv = ((v0 + vdx * ib) * zb - v) * perStep;
                // The level of detail at the run's first pixel, from the planes' derivatives
                // (d(U/W) = (dU - u dW) / W), across and down.
                const float lod = levelOfDetail((t.u.dx - u * t.w.dx) * za, (t.v.dx - v * t.w.dx) * za,
                                                (t.u.dy - u * t.w.dy) * za, (t.v.dy - v * t.w.dy) * za);
                levels = levelsAt(s.texture, s.textureLevels, lod);
                if constexpr (Overlay)
                    overlayLevels = levelsAt(s.overlay, s.overlayLevels, lod + s.overlayLodShift);
            }
            if constexpr (Gouraud) {
                l = (l0 + ldx * ia) * za;
                dl = ((l0 + ldx * ib) * zb - l) * perStep;
            }
        }
        for (int x = runStart; x < runEnd; ++x) {
            // Depth from the span's start, not summed step by step: long spans keep their precision.
            const float w = w0 + wdx * float(x - xs);
            if (!(w > depth[x]))
                continue;
            [[maybe_unused]] const float k = float(x - runStart);
            int fr = s.fr, fg = s.fg, fb = s.fb;
            if constexpr (Gouraud) {
                const float light = l + dl * k;
                fr = int(scaled(quint32(factorOf((s.er + s.cr * light) / 256)), s.fa));
                if (s.grey) {
                    fg = fb = fr;
                } else {
                    fg = int(scaled(quint32(factorOf((s.eg + s.cg * light) / 256)), s.fa));
                    fb = int(scaled(quint32(factorOf((s.eb + s.cb * light) / 256)), s.fa));
                }
            }
            quint32 src;
            if constexpr (Textured) {
                float tu = u + du * k;
                float tv = v + dv * k;
                if constexpr (Repeat) {
                    if (s.repeatU)
                        tu -= width * std::floor(tu * perWidth);
                    if (s.repeatV)
                        tv -= height * std::floor(tv * perHeight);
                }
                quint32 texel = trilinear(levels, tu, tv, s.repeatU, s.repeatV);
                if constexpr (Overlay) {
                    // The night picture over the day picture, as the simulator draws it over at
                    // full night: where it is see-through the day picture shows.
                    const quint32 over = trilinear(overlayLevels, tu * s.overlayScaleU, tv * s.overlayScaleV,
                                                   s.repeatU, s.repeatV);
                    texel = overPremultiplied(over, texel);
                }
                if constexpr (B == Blend::Opaque) {
                    // Opaque faces leave out what is less than half there, and show the rest at
                    // full colour: a see-through edge stays sharp, neither dark nor half shown.
                    if (texel < 0x80000000u)
                        continue;
                    texel = opaqueOf(texel);
                } else if (texel < 0x01000000u) {
                    continue;  // fully see-through
                }
                if constexpr (B == Blend::Opaque)
                    src = !s.grey ? modulate(texel, fr, fg, fb, 256) : fr == 256 ? texel : greyScaled(texel, fr);
                else
                    src = modulate(texel, fr, fg, fb, s.fa);
            } else if constexpr (Gouraud) {
                src = modulate(0xffffffffu, fr, fg, fb, s.fa);
            } else {
                src = s.flatPixel;
            }
            if constexpr (B == Blend::Opaque) {
                row[x] = src | 0xff000000u;
                depth[x] = w;
            } else if constexpr (B == Blend::Alpha) {
                row[x] = over(src, row[x]);
            } else {
                row[x] = add(src, row[x]);
            }
        }
    }
}

template <bool Textured, bool Gouraud, bool Repeat, bool Overlay>
SpanFn spanWithBlend(Blend blend)
{
    switch (blend) {
    case Blend::Opaque:
        return &fillSpan<Textured, Gouraud, Repeat, Overlay, Blend::Opaque>;
    case Blend::Alpha:
        return &fillSpan<Textured, Gouraud, Repeat, Overlay, Blend::Alpha>;
    case Blend::Add:
        break;
    }
    return &fillSpan<Textured, Gouraud, Repeat, Overlay, Blend::Add>;
}

template <bool Gouraud, bool Repeat>
SpanFn texturedSpan(const Style& s)
{
    return s.overlay ? spanWithBlend<true, Gouraud, Repeat, true>(s.blend)
                     : spanWithBlend<true, Gouraud, Repeat, false>(s.blend);
}

}  // namespace

SpanFn spanFor(const Style& s)
{
    const bool repeat = s.repeatU || s.repeatV;
    if (s.texture) {
        if (s.gouraud)
            return repeat ? texturedSpan<true, true>(s) : texturedSpan<true, false>(s);
        return repeat ? texturedSpan<false, true>(s) : texturedSpan<false, false>(s);
    }
    return s.gouraud ? spanWithBlend<false, true, false, false>(s.blend)
                     : spanWithBlend<false, false, false, false>(s.blend);
}


namespace {

bool finite(const Plane& p) { return std::isfinite(p.a) && std::isfinite(p.dx) && std::isfinite(p.dy); }

}  // namespace

bool setUp(ScreenVertex a, ScreenVertex b, ScreenVertex c, QSize size, Triangle& t)
{
    for (const ScreenVertex* p : {&a, &b, &c}) {
        if (!std::isfinite(p->x) || !std::isfinite(p->y) || !std::isfinite(p->w))
            return false;  // a corner beyond float's range
    }
    if (b.y < a.y)
        std::swap(a, b);
    if (c.y < a.y)
        std::swap(a, c);
    if (c.y < b.y)
        std::swap(b, c);
    const float det = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
    if (!(std::abs(det) > 1e-6f))
        return false;
    const auto plane = [&](float av, float bv, float cv) {
        return Plane{av, ((bv - av) * (c.y - a.y) - (cv - av) * (b.y - a.y)) / det,
                     ((cv - av) * (b.x - a.x) - (bv - av) * (c.x - a.x)) / det};
    };
    t.x0 = a.x, t.y0 = a.y, t.x1 = b.x, t.y1 = b.y, t.x2 = c.x, t.y2 = c.y;
    t.ox = a.x, t.oy = a.y;
    t.slope01 = b.y > a.y ? (b.x - a.x) / (b.y - a.y) : 0;
    t.slope02 = c.y > a.y ? (c.x - a.x) / (c.y - a.y) : 0;
    t.slope12 = c.y > b.y ? (c.x - b.x) / (c.y - b.y) : 0;
    t.w = plane(a.w, b.w, c.w);
    t.u = plane(a.u, b.u, c.u);
    t.v = plane(a.v, b.v, c.v);
    t.l = plane(a.l, b.l, c.l);
    if (!finite(t.w) || !finite(t.u) || !finite(t.v) || !finite(t.l) || !std::isfinite(t.slope01) ||
        !std::isfinite(t.slope02) || !std::isfinite(t.slope12))
        return false;
    // Rows whose centre y + 0.5 lies in [y0, y2).
    const float rows = float(size.height());
    t.yStart = int(std::ceil(std::clamp(a.y - 0.5f, 0.0f, rows)));
    t.yEnd = int(std::ceil(std::clamp(c.y - 0.5f, 0.0f, rows)));
    return t.yStart < t.yEnd;
}

void drawTriangle(const Triangle& t, const Style& s, uchar* bits, qsizetype bytesPerLine, float* depth, int width, int part,
             int parts)
{
    const float columns = float(width);
    for (int y = t.yStart; y < t.yEnd; ++y) {
        if ((y / BandRows) % parts != part) {
            y = (y / BandRows + 1) * BandRows - 1;  // on to the next band
            continue;
        }
        const float yc = float(y) + 0.5f;
        float xa = t.x0 + (yc - t.y0) * t.slope02;
        float xb = yc < t.y1 ? t.x0 + (yc - t.y0) * t.slope01 : t.x1 + (yc - t.y1) * t.slope12;
        if (xb < xa)
            std::swap(xa, xb);
        // Columns whose centre x + 0.5 lies in [xa, xb): two faces sharing an edge share out
        // its pixels, none drawn twice and none left out.
        const int xs = int(std::ceil(std::clamp(xa - 0.5f, 0.0f, columns)));
        const int xe = int(std::ceil(std::clamp(xb - 0.5f, 0.0f, columns)));
        if (xs < xe)
            s.span(t, s, reinterpret_cast<quint32*>(bits + qsizetype(y) * bytesPerLine),
                   depth + qsizetype(y) * width, xs, xe, yc);
    }
}

}  // namespace morvel
