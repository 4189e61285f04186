#include "viewer/rasteriser.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

#if defined(__SSE2__)
// A texel being filtered: its four channels in 32-bit lanes, made a pixel once at the end, so
// that the two levels of a trilinear filter mix without packing each. Every x86-64 has SSE2.
using Mixed = __m128i;

// Four texels mixed bilinearly, fx of 256 parts the right ones and fy the lower ones: the top
// and bottom pairs first, then the two; each step truncated as lerp() truncates, so that both
// forms give the same pixel. Each channel of a left texel lies beside the same channel of its
// right one, 16 bits each, so that one multiply-add (pmaddwd) weighs a pair in all four
// channels; then once more with the two rows side by side.
// across and down: the weights (256 - fx) | fx << 16 and (256 - fy) | fy << 16 in every lane.
Q_ALWAYS_INLINE Mixed mix4(quint32 p00, quint32 p01, quint32 p10, quint32 p11, __m128i across, __m128i down)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i top =
        _mm_unpacklo_epi8(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(p00)), _mm_cvtsi32_si128(int(p01))), zero);
    const __m128i bottom =
        _mm_unpacklo_epi8(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(p10)), _mm_cvtsi32_si128(int(p11))), zero);
    const __m128i rows = _mm_or_si128(_mm_srli_epi32(_mm_madd_epi16(top, across), 8),
                                      _mm_slli_epi32(_mm_srli_epi32(_mm_madd_epi16(bottom, across), 8), 16));
    return _mm_srli_epi32(_mm_madd_epi16(rows, down), 8);
}

Q_ALWAYS_INLINE Mixed mix4(quint32 p00, quint32 p01, quint32 p10, quint32 p11, quint32 fx, quint32 fy)
{
    return mix4(p00, p01, p10, p11, _mm_set1_epi32(int((fx << 16) | (256 - fx))),
                _mm_set1_epi32(int((fy << 16) | (256 - fy))));
}

// a and b mixed, t of 256 parts b, truncated as lerp() does.
Q_ALWAYS_INLINE Mixed mix2(Mixed a, Mixed b, quint32 t)
{
    return _mm_srli_epi32(_mm_madd_epi16(_mm_or_si128(a, _mm_slli_epi32(b, 16)), _mm_set1_epi32(int((t << 16) | (256 - t)))), 8);
}

Q_ALWAYS_INLINE quint32 pixelOf(Mixed p)
{
    p = _mm_packs_epi32(p, p);
    return quint32(_mm_cvtsi128_si32(_mm_packus_epi16(p, p)));
}

#else
using Mixed = quint32;
Q_ALWAYS_INLINE Mixed mix4(quint32 p00, quint32 p01, quint32 p10, quint32 p11, quint32 fx, quint32 fy)
{
    return lerp(lerp(p00, p01, fx), lerp(p10, p11, fx), fy);
}
Q_ALWAYS_INLINE Mixed mix2(Mixed a, Mixed b, quint32 t) { return lerp(a, b, t); }
Q_ALWAYS_INLINE quint32 pixelOf(Mixed p) { return p; }
#endif

// The first texel of row y of a level, and where texel x of a row lies from it: the tile
// arithmetic of TextureLevel::offset split by row and column.
Q_ALWAYS_INLINE const quint32* rowOf(const TextureLevel& l, int y)
{
    return l.texels + ((qsizetype(y >> 2) * l.tilesAcross) << 4) + ((y & 3) << 2);
}
Q_ALWAYS_INLINE qsizetype columnOf(int x) { return qsizetype(((x >> 2) << 4) | (x & 3)); }

// One level of a picture, and how its texels relate to the full level's.
struct LevelRef {
    const TextureLevel* level = nullptr;
    float scaleU = 1, scaleV = 1;
};

Q_ALWAYS_INLINE Mixed bilinear(const LevelRef& r, float u, float v, bool repeatU, bool repeatV)
{
    const TextureLevel& l = *r.level;
    const Between x = between(u * r.scaleU, l.width, repeatU);
    const Between y = between(v * r.scaleV, l.height, repeatV);
    const quint32* row0 = rowOf(l, y.first);
    const quint32* row1 = rowOf(l, y.second);
    const qsizetype c0 = columnOf(x.first);
    const qsizetype c1 = columnOf(x.second);
    return mix4(row0[c0], row0[c1], row1[c0], row1[c1], x.share, y.share);
}

// The two levels a run of pixels reads at level of detail lod (log2 of texels of the full level
// per pixel), and the share of the second, 0..256: none below the full level's size or beyond
// the last level; a share within 1/32 of either level takes that level alone, half the texels read.
struct Levels {
    LevelRef a, b;
    quint32 share = 0;
};
// perWidth and perHeight: 1 over the full level's sides, found once per span, as this runs once
// per run of pixels.
inline Levels levelsAt(const TextureLevel* levels, int count, float lod, float perWidth, float perHeight)
{
    Levels out;
    const auto ref = [&](int i) {
        return LevelRef{&levels[i], float(levels[i].width) * perWidth, float(levels[i].height) * perHeight};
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

Q_ALWAYS_INLINE Mixed trilinear(const Levels& l, float u, float v, bool repeatU, bool repeatV)
{
    const Mixed a = bilinear(l.a, u, v, repeatU, repeatV);
    if (l.share == 0)
        return a;
    return mix2(a, bilinear(l.b, u, v, repeatU, repeatV), l.share);
}

// A run's texel coordinates in one level in 16.16 fixed point, half a texel back, so that the
// whole part is the first of the two texels around a pixel and the top 8 bits of the fraction
// the share of the second, as between() finds them: per pixel an add and shifts instead of
// float conversions and clamps of floats.
struct LevelWalk {
    const TextureLevel* level = nullptr;
    qint32 x = 0, dx = 0, y = 0, dy = 0;
    qsizetype tileRow = 0;  // texels from a row of tiles to the next
    bool inside = false;    // every pixel's four texels inside the level: no edge to hold or repeat
#if defined(__SSE2__)
    __m128i dx4 = _mm_setzero_si128(), dy4 = _mm_setzero_si128();  // 0, 1, 2 and 3 steps
#endif
};

// Coordinates up to this many texels fit 16.16 with room for a run's steps; beyond (enormous
// texture coordinates on a face that holds the edge) the run takes the float form.
constexpr float FixedLimit = 16384;

Q_ALWAYS_INLINE bool walkOf(const LevelRef& r, float u, float du, float v, float dv, int steps, LevelWalk& w)
{
    const float x = u * r.scaleU - 0.5f, dx = du * r.scaleU;
    const float y = v * r.scaleV - 0.5f, dy = dv * r.scaleV;
    const float xEnd = x + dx * float(steps), yEnd = y + dy * float(steps);
    // Written so that a coordinate that is not a number fails too.
    if (!(std::abs(x) < FixedLimit && std::abs(xEnd) < FixedLimit && std::abs(y) < FixedLimit &&
          std::abs(yEnd) < FixedLimit))
        return false;
    w = {r.level, qint32(x * 65536), qint32(dx * 65536), qint32(y * 65536), qint32(dy * 65536),
         qsizetype(r.level->tilesAcross) << 4, false};
    // The first texel column and row at both ends (and so all between) 0 .. side - 2.
    const auto inside = [&](qint32 f, qint32 df, int n) {
        const int first = f >> 16, last = (f + df * steps) >> 16;
        return std::min(first, last) >= 0 && std::max(first, last) <= n - 2;
    };
    w.inside = inside(w.x, w.dx, r.level->width) && inside(w.y, w.dy, r.level->height);
#if defined(__SSE2__)
    w.dx4 = _mm_setr_epi32(0, w.dx, 2 * w.dx, 3 * w.dx);
    w.dy4 = _mm_setr_epi32(0, w.dy, 2 * w.dy, 3 * w.dy);
#endif
    return true;
}

// The two texel columns (or rows) of side n about fixed-point coordinate f: repeated by a mask
// (the fixed form repeats only sides of a power of two, whose levels are too), else held at
// the edge.
Q_ALWAYS_INLINE void texelsAbout(qint32 f, int n, bool repeat, int& first, int& second)
{
    first = f >> 16;  // arithmetic shift: the floor, also below 0
    second = first + 1;
    if (repeat) {
        first &= n - 1;
        second &= n - 1;
    } else {
        first = std::clamp(first, 0, n - 1);
        second = std::clamp(second, 0, n - 1);
    }
}

// The four texels about pixel k of a walk inside its level: the next row and column found from
// the first without the tile arithmetic again.
Q_ALWAYS_INLINE Mixed insideAt(const LevelWalk& w, int k)
{
    const qint32 x = w.x + w.dx * k;
    const qint32 y = w.y + w.dy * k;
    const int ix = x >> 16, iy = y >> 16;
    const quint32* row0 = w.level->texels + qsizetype(iy >> 2) * w.tileRow + ((iy & 3) << 2);
    const quint32* row1 = row0 + ((iy & 3) == 3 ? w.tileRow - 12 : 4);
    const qsizetype c0 = columnOf(ix);
    const qsizetype c1 = c0 + ((ix & 3) == 3 ? 13 : 1);
    return mix4(row0[c0], row0[c1], row1[c0], row1[c1], quint32(x >> 8) & 255, quint32(y >> 8) & 255);
}

#if defined(__SSE2__)
// The tile row times the texels of a row of tiles is one 16-bit multiply (pmaddwd, as SSE2 has
// no 32-bit one): both fit, as no level is wider than this.
static_assert(TextureLevels::MaxSide <= 4096);

// Four pixels being filtered together, their channels in 16-bit lanes: pixels 0 and 1 in lo,
// 2 and 3 in hi. A multiply (pmullw) then weighs eight channels at once.
struct Quad {
    __m128i lo, hi;
};

// a and b mixed, s and t (256 - t) of 256 parts each, truncated as lerp() truncates: products
// and sums stay below 65536, so 16-bit lanes hold them.
Q_ALWAYS_INLINE __m128i mix16(__m128i a, __m128i b, __m128i s, __m128i t)
{
    return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(a, s), _mm_mullo_epi16(b, t)), 8);
}

Q_ALWAYS_INLINE Quad mix2(const Quad& a, const Quad& b, quint32 share)
{
    const __m128i t = _mm_set1_epi16(short(share));
    const __m128i s = _mm_set1_epi16(short(256 - share));
    return {mix16(a.lo, b.lo, s, t), mix16(a.hi, b.hi, s, t)};
}

Q_ALWAYS_INLINE void storePixels(quint32* to, const Quad& p)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_packus_epi16(p.lo, p.hi));
}

// Pixels k .. k + 3 of a walk inside its level, filtered as insideAt() filters them: the offsets
// and weights of their texels found for the four at once, a pixel per 32-bit lane, then the
// texels gathered a corner at a time and mixed with the channels of two pixels per register.
Q_ALWAYS_INLINE Quad insideQuad(const LevelWalk& w, int k)
{
    const __m128i x = _mm_add_epi32(_mm_set1_epi32(w.x + w.dx * k), w.dx4);
    const __m128i y = _mm_add_epi32(_mm_set1_epi32(w.y + w.dy * k), w.dy4);
    const __m128i ix = _mm_srai_epi32(x, 16);
    const __m128i iy = _mm_srai_epi32(y, 16);
    const __m128i three = _mm_set1_epi32(3);
    const __m128i ixInTile = _mm_and_si128(ix, three);
    const __m128i iyInTile = _mm_and_si128(iy, three);
    const __m128i rows = _mm_add_epi32(_mm_madd_epi16(_mm_srai_epi32(iy, 2), _mm_set1_epi32(int(w.tileRow))),
                                       _mm_slli_epi32(iyInTile, 2));
    const __m128i first = _mm_add_epi32(rows, _mm_or_si128(_mm_slli_epi32(_mm_srai_epi32(ix, 2), 4), ixInTile));
    // The next column is in the next tile after a tile's last; the next row in the next row of tiles.
    const __m128i right =
        _mm_add_epi32(_mm_set1_epi32(1), _mm_and_si128(_mm_cmpeq_epi32(ixInTile, three), _mm_set1_epi32(12)));
    const __m128i down = _mm_add_epi32(
        _mm_set1_epi32(4), _mm_and_si128(_mm_cmpeq_epi32(iyInTile, three), _mm_set1_epi32(int(w.tileRow) - 16)));
    alignas(16) quint32 o00[4], o01[4], o10[4], o11[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(o00), first);
    _mm_store_si128(reinterpret_cast<__m128i*>(o01), _mm_add_epi32(first, right));
    _mm_store_si128(reinterpret_cast<__m128i*>(o10), _mm_add_epi32(first, down));
    _mm_store_si128(reinterpret_cast<__m128i*>(o11), _mm_add_epi32(_mm_add_epi32(first, right), down));
    const quint32* t = w.level->texels;
    const auto gather = [t](const quint32* o) {
        return _mm_setr_epi32(int(t[o[0]]), int(t[o[1]]), int(t[o[2]]), int(t[o[3]]));
    };
    const __m128i p00 = gather(o00), p01 = gather(o01), p10 = gather(o10), p11 = gather(o11);
    // Each pixel's share, 0..255, in the four lanes of its channels; and 256 less it.
    const __m128i byte = _mm_set1_epi32(255);
    const __m128i c256 = _mm_set1_epi16(256);
    const auto spread = [](__m128i f, __m128i& lo, __m128i& hi) {
        const __m128i pairs = _mm_unpacklo_epi16(_mm_packs_epi32(f, f), _mm_packs_epi32(f, f));
        lo = _mm_unpacklo_epi32(pairs, pairs);
        hi = _mm_unpackhi_epi32(pairs, pairs);
    };
    __m128i txLo, txHi, tyLo, tyHi;
    spread(_mm_and_si128(_mm_srli_epi32(x, 8), byte), txLo, txHi);
    spread(_mm_and_si128(_mm_srli_epi32(y, 8), byte), tyLo, tyHi);
    const __m128i sxLo = _mm_sub_epi16(c256, txLo), sxHi = _mm_sub_epi16(c256, txHi);
    const __m128i zero = _mm_setzero_si128();
    const __m128i topLo = mix16(_mm_unpacklo_epi8(p00, zero), _mm_unpacklo_epi8(p01, zero), sxLo, txLo);
    const __m128i topHi = mix16(_mm_unpackhi_epi8(p00, zero), _mm_unpackhi_epi8(p01, zero), sxHi, txHi);
    const __m128i bottomLo = mix16(_mm_unpacklo_epi8(p10, zero), _mm_unpacklo_epi8(p11, zero), sxLo, txLo);
    const __m128i bottomHi = mix16(_mm_unpackhi_epi8(p10, zero), _mm_unpackhi_epi8(p11, zero), sxHi, txHi);
    return {mix16(topLo, bottomLo, _mm_sub_epi16(c256, tyLo), tyLo), mix16(topHi, bottomHi, _mm_sub_epi16(c256, tyHi), tyHi)};
}
#endif

Q_ALWAYS_INLINE Mixed bilinearAt(const LevelWalk& w, int k, bool repeatU, bool repeatV)
{
    const TextureLevel& l = *w.level;
    const qint32 x = w.x + w.dx * k;
    const qint32 y = w.y + w.dy * k;
    int x0, x1, y0, y1;
    texelsAbout(x, l.width, repeatU, x0, x1);
    texelsAbout(y, l.height, repeatV, y0, y1);
    const quint32* row0 = rowOf(l, y0);
    const quint32* row1 = rowOf(l, y1);
    const qsizetype c0 = columnOf(x0);
    const qsizetype c1 = columnOf(x1);
    return mix4(row0[c0], row0[c1], row1[c0], row1[c1], quint32(x >> 8) & 255, quint32(y >> 8) & 255);
}

inline bool powerOfTwo(int n) { return (n & (n - 1)) == 0; }

// Where the pixels of a run read one picture: its level or two, and each pixel's texel
// coordinates, stepped in fixed point where they fit (nearly always), else in floats.
struct RunSampler {
    Levels levels;
    LevelWalk a, b;
    bool fixed = false;
    // The float form: coordinates in texels of the picture's full level at the run's first
    // pixel and their steps, and the repeat in texels of the full level of the face's picture.
    float u = 0, du = 0, v = 0, dv = 0;
    float scaleU = 1, scaleV = 1;  // from the face's picture's texels to this picture's
    float width = 0, height = 0, perWidth = 0, perHeight = 0;
    float perFullWidth = 1, perFullHeight = 1;  // 1 over this picture's full level's sides
    bool repeatU = false, repeatV = false;

    // At level of detail lod; u, v and their steps in texels of the face's picture's full level,
    // steps the pixels of the run after its first. fixedAllowed: the picture's repeating sides
    // are powers of two.
    void start(const TextureLevel* pictureLevels, int count, float lod, float u0, float du0, float v0,
               float dv0, int steps, bool fixedAllowed)
    {
        levels = levelsAt(pictureLevels, count, lod, perFullWidth, perFullHeight);
        u = u0, du = du0, v = v0, dv = dv0;
        fixed = false;
        if (!fixedAllowed)
            return;
        // A repeating axis taken back into the picture at the run's first pixel, so that the
        // fixed-point coordinates stay small; the mask repeats the rest.
        float fu = u0, fv = v0;
        if (repeatU)
            fu -= width * std::floor(fu * perWidth);
        if (repeatV)
            fv -= height * std::floor(fv * perHeight);
        fu *= scaleU, fv *= scaleV;
        const float fdu = du0 * scaleU, fdv = dv0 * scaleV;
        b.inside = false;
        fixed = walkOf(levels.a, fu, fdu, fv, fdv, steps, a) &&
                (levels.share == 0 || walkOf(levels.b, fu, fdu, fv, fdv, steps, b));
    }

    // The run's forms, fastest first: every texel inside its level(s), one level or two; then
    // any run in fixed point, then in floats.
    enum class Form { InsideOne, InsideTwo, Any };
    Form form() const
    {
        if (fixed && a.inside && levels.share == 0)
            return Form::InsideOne;
        if (fixed && a.inside && b.inside)
            return Form::InsideTwo;
        return Form::Any;
    }

    // The pixels 0 .. n - 1 of a run of form InsideOne or InsideTwo into out: four at a time
    // where there are four (the last four ending at the run's end, some pixels twice).
    template <Form F>
    void filter(int n, quint32* out) const
    {
#if defined(__SSE2__)
        if (n >= 4) {
            for (int q = 0; q < n; q += 4) {
                const int k = std::min(q, n - 4);
                if constexpr (F == Form::InsideTwo)
                    storePixels(out + k, mix2(insideQuad(a, k), insideQuad(b, k), levels.share));
                else
                    storePixels(out + k, insideQuad(a, k));
            }
            return;
        }
#endif
        for (int k = 0; k < n; ++k)
            out[k] = at<F>(k);
    }

    template <Form F>
    Q_ALWAYS_INLINE quint32 at(int k) const
    {
        if constexpr (F == Form::InsideOne)
            return pixelOf(insideAt(a, k));
        if constexpr (F == Form::InsideTwo)
            return pixelOf(mix2(insideAt(a, k), insideAt(b, k), levels.share));
        if (fixed) {
            const Mixed first = bilinearAt(a, k, repeatU, repeatV);
            return pixelOf(levels.share == 0 ? first : mix2(first, bilinearAt(b, k, repeatU, repeatV), levels.share));
        }
        float tu = u + du * float(k);
        float tv = v + dv * float(k);
        if (repeatU)
            tu -= width * std::floor(tu * perWidth);
        if (repeatV)
            tv -= height * std::floor(tv * perHeight);
        return pixelOf(trilinear(levels, tu * scaleU, tv * scaleV, repeatU, repeatV));
    }
};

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

// log2 of x > 0 within 1e-5, from the float's exponent and a short series in its mantissa: once
// per run of pixels, where the library's log2 cost as much as the run's filtering. The error
// moves a level blend by far less than its 1/256 steps.
inline float fastLog2(float x)
{
    const auto bits = std::bit_cast<quint32>(x);
    int exponent = int(bits >> 23) - 127;
    float m = std::bit_cast<float>((bits & 0x007fffffu) | 0x3f800000u);  // 1 <= m < 2
    if (m > 1.41421356f) {
        m *= 0.5f;
        ++exponent;
    }
    // ln m = 2 atanh((m - 1) / (m + 1)), whose series needs three terms with |s| < 0.18.
    const float q = (m - 1) / (m + 1);
    const float q2 = q * q;
    return float(exponent) + 2.88539008f * q * (1 + q2 * (1.0f / 3 + q2 * (1.0f / 5)));
}

// log2 of the texels of the full level a pixel covers, from the derivatives of u and v (in texels)
// across and down the screen: the larger of the two lengths.
inline float levelOfDetail(float dudx, float dvdx, float dudy, float dvdy)
{
    const float across = dudx * dudx + dvdx * dvdx;
    const float down = dudy * dudy + dvdy * dvdy;
    const float larger = across > down ? across : down;
    return larger > 1 ? 0.5f * fastLog2(larger) : 0;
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

// The colour factors along a run of a face lit per corner: per channel round(emissive + colour
// times light), held to 0..256, times the alpha factor. The light runs straight along a run,
// and so does each factor before it is held: stepped in 16.16 fixed point, per pixel an add and
// a shift instead of float arithmetic and conversions (floats where the numbers would not fit).
struct LightWalk {
    qint32 r = 0, dr = 0, g = 0, dg = 0, b = 0, db = 0;
    bool fixed = false;
    float l = 0, dl = 0;

    void start(const Style& s, float light, float dlight, int steps)
    {
        l = light, dl = dlight;
        fixed = true;
        const auto walk = [&](float emissive, float colour, qint32& f, qint32& df) {
            const float first = emissive + colour * light + 0.5f;
            const float step = colour * dlight;
            const float last = first + step * float(steps);
            if (!(std::abs(first) < 16384 && std::abs(last) < 16384))
                fixed = false;
            else
                f = qint32(first * 65536), df = qint32(step * 65536);
        };
        walk(s.er, s.cr, r, dr);
        if (!s.grey) {
            walk(s.eg, s.cg, g, dg);
            walk(s.eb, s.cb, b, db);
        }
    }

    static int factorOf16(qint32 f, int fa) { return int(scaled(quint32(std::clamp(f >> 16, 0, 256)), fa)); }
    static int factorOfFloat(float emissive, float colour, float light, int fa)
    {
        return int(scaled(quint32(morvel::factorOf((emissive + colour * light) / 256)), fa));
    }

    Q_ALWAYS_INLINE void at(const Style& s, int k, int& fr, int& fg, int& fb) const
    {
        if (fixed) {
            fr = factorOf16(r + dr * k, s.fa);
            if (s.grey) {
                fg = fb = fr;
            } else {
                fg = factorOf16(g + dg * k, s.fa);
                fb = factorOf16(b + db * k, s.fa);
            }
            return;
        }
        const float light = l + dl * float(k);
        fr = factorOfFloat(s.er, s.cr, light, s.fa);
        if (s.grey) {
            fg = fb = fr;
        } else {
            fg = factorOfFloat(s.eg, s.cg, light, s.fa);
            fb = factorOfFloat(s.eb, s.cb, light, s.fa);
        }
    }
};

// One bit per pixel of a run of n, set where 1/depth w0 + wdx (first + i) lies in front of
// depth[i]: four pixels a compare where SSE2 is at hand, the same floats as the pixel loop's.
inline quint32 inFront(float w0, float wdx, float first, const float* depth, int n)
{
    quint32 shown = 0;
    int i = 0;
#if defined(__SSE2__)
    const __m128i lanes = _mm_setr_epi32(0, 1, 2, 3);
    for (; i + 4 <= n; i += 4) {
        const __m128 steps = _mm_add_ps(_mm_set1_ps(first + float(i)), _mm_cvtepi32_ps(lanes));
        const __m128 w = _mm_add_ps(_mm_set1_ps(w0), _mm_mul_ps(_mm_set1_ps(wdx), steps));
        shown |= quint32(_mm_movemask_ps(_mm_cmpgt_ps(w, _mm_loadu_ps(depth + i)))) << i;
    }
#endif
    for (; i < n; ++i)
        shown |= quint32(w0 + wdx * (first + float(i)) > depth[i]) << i;
    return shown;
}

// The filtered texels of a run of an opaque face lit alike all over, drawn four at a time
// where all four are in front and fully there: each channel times its factor, rounded as
// modulate() and greyScaled() round, and its 1/depth as the pixel loop finds it. Gives back the
// pixels left to the pixel loop.
inline quint32 opaqueFours([[maybe_unused]] const Style& s, [[maybe_unused]] const quint32* texels, quint32 shown,
                           [[maybe_unused]] int n, [[maybe_unused]] float w0, [[maybe_unused]] float wdx,
                           [[maybe_unused]] float first, [[maybe_unused]] quint32* row, [[maybe_unused]] float* depth)
{
#if defined(__SSE2__)
    // Channels in memory order (blue, green, red, alpha) for two pixels per register.
    const __m128i factors = _mm_setr_epi16(short(s.fb), short(s.fg), short(s.fr), 256, short(s.fb), short(s.fg),
                                           short(s.fr), 256);
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi16(128);
    const __m128i opaque = _mm_set1_epi32(int(0xff000000u));
    const __m128 lanes = _mm_setr_ps(0, 1, 2, 3);
    for (int q = 0; q + 4 <= n; q += 4) {
        if (((shown >> q) & 0xf) != 0xf)
            continue;
        const __m128i p = _mm_load_si128(reinterpret_cast<const __m128i*>(texels + q));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(p, opaque), opaque)) != 0xffff)
            continue;  // some not fully there: the pixel loop decides
        const __m128i lo = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(p, zero), factors), half), 8);
        const __m128i hi = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(p, zero), factors), half), 8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + q), _mm_or_si128(_mm_packus_epi16(lo, hi), opaque));
        const __m128 steps = _mm_add_ps(_mm_set1_ps(first + float(q)), lanes);
        _mm_storeu_ps(depth + q, _mm_add_ps(_mm_set1_ps(w0), _mm_mul_ps(_mm_set1_ps(wdx), steps)));
        shown &= ~(0xfu << q);
    }
#endif
    return shown;
}

template <bool Textured, bool Gouraud, bool Overlay, Blend B>
void fillSpan(const Triangle& t, const Style& s, quint32* row, float* depth, int xs, int xe, float yc)
{
    const float px = float(xs) + 0.5f;
    const float w0 = at(t.w, t, px, yc);
    const float wdx = t.w.dx;
    [[maybe_unused]] float u0 = 0, udx = 0, v0 = 0, vdx = 0, l0 = 0, ldx = 0;
    [[maybe_unused]] RunSampler picture, overlay;
    [[maybe_unused]] bool fixedPicture = false, fixedOverlay = false;
    alignas(16) quint32 filtered[RunPixels];
    if constexpr (Textured) {
        u0 = at(t.u, t, px, yc);
        udx = t.u.dx;
        v0 = at(t.v, t, px, yc);
        vdx = t.v.dx;
        // Divisions once per span, not per run (none more for the picture's own full level).
        const float perWidth = 1 / float(s.texture->width);
        const float perHeight = 1 / float(s.texture->height);
        const auto prepare = [&](RunSampler& r, const TextureLevel& full, float scaleU, float scaleV) {
            r.width = float(s.texture->width);
            r.height = float(s.texture->height);
            r.perWidth = perWidth;
            r.perHeight = perHeight;
            r.perFullWidth = &full == s.texture ? perWidth : 1 / float(full.width);
            r.perFullHeight = &full == s.texture ? perHeight : 1 / float(full.height);
            r.scaleU = scaleU;
            r.scaleV = scaleV;
            r.repeatU = s.repeatU;
            r.repeatV = s.repeatV;
            return (!s.repeatU || powerOfTwo(full.width)) && (!s.repeatV || powerOfTwo(full.height));
        };
        fixedPicture = prepare(picture, *s.texture, 1, 1);
        if constexpr (Overlay)
            fixedOverlay = prepare(overlay, *s.overlay, s.overlayScaleU, s.overlayScaleV);
    }
    if constexpr (Gouraud) {
        l0 = at(t.l, t, px, yc);
        ldx = t.l.dx;
    }
    for (int runStart = xs; runStart < xe; runStart += RunPixels) {
        const int runEnd = std::min(runStart + RunPixels, xe);
        // The pixels of the run in front of what is drawn, one bit each: a run hidden whole (much
        // of a scene drawn front to back) costs neither its divisions nor its level of detail.
        quint32 shown = inFront(w0, wdx, float(runStart - xs), depth + runStart, runEnd - runStart);
        if (shown == 0)
            continue;
        // Texture coordinates and light exact at the run's first and last pixel, straight between.
        [[maybe_unused]] LightWalk light;
        if constexpr (Textured || Gouraud) {
            const float ia = float(runStart - xs);
            const float ib = float(runEnd - 1 - xs);
            const float za = 1 / (w0 + wdx * ia);
            const float zb = 1 / (w0 + wdx * ib);
            const int steps = runEnd - 1 - runStart;
            const float perStep = steps == RunPixels - 1 ? 1.0f / (RunPixels - 1) : steps > 0 ? 1.0f / float(steps) : 0;
            if constexpr (Textured) {
                const float u = (u0 + udx * ia) * za;
                const float du = ((u0 + udx * ib) * zb - u) * perStep;
                const float v = (v0 + vdx * ia) * za;
                const float dv = ((v0 + vdx * ib) * zb - v) * perStep;
                // The level of detail at the run's first pixel, from the planes' derivatives
                // (d(U/W) = (dU - u dW) / W), across and down.
                const float lod = levelOfDetail((t.u.dx - u * t.w.dx) * za, (t.v.dx - v * t.w.dx) * za,
                                                (t.u.dy - u * t.w.dy) * za, (t.v.dy - v * t.w.dy) * za);
                picture.start(s.texture, s.textureLevels, lod, u, du, v, dv, steps, fixedPicture);
                if constexpr (Overlay)
                    overlay.start(s.overlay, s.overlayLevels, lod + s.overlayLodShift, u, du, v, dv, steps,
                                  fixedOverlay);
            }
            if constexpr (Gouraud) {
                const float l = (l0 + ldx * ia) * za;
                light.start(s, l, ((l0 + ldx * ib) * zb - l) * perStep, steps);
            }
        }
        // The run's pixels in front, each from the picture read in form F (RunSampler::Form).
        const auto pixels = [&]<RunSampler::Form F>() {
            for (quint32 left = shown; left != 0; left &= left - 1) {
                const int k = std::countr_zero(left);
                const int x = runStart + k;
                // Depth from the span's start, not summed step by step: long spans keep their precision.
                const float w = w0 + wdx * float(x - xs);
                int fr = s.fr, fg = s.fg, fb = s.fb;
                if constexpr (Gouraud)
                    light.at(s, k, fr, fg, fb);
                quint32 src;
                if constexpr (Textured) {
                    quint32 texel = F == RunSampler::Form::Any ? picture.template at<F>(k) : filtered[k];
                    if constexpr (Overlay) {
                        // The night picture over the day picture, as the simulator draws it over
                        // at full night: where it is see-through the day picture shows.
                        texel = overPremultiplied(overlay.template at<RunSampler::Form::Any>(k), texel);
                    }
                    if constexpr (B == Blend::Opaque) {
                        // Opaque faces leave out what is less than half there, and show the rest
                        // at full colour: a see-through edge stays sharp, neither dark nor half shown.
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
        };
        // One loop per form, so that the common runs (inside the picture's levels) test nothing
        // per pixel about edges, levels or the form of their coordinates.
        // The two inside forms filter the whole run first, four pixels at a time.
        using Form = RunSampler::Form;
        const Form form = Textured ? picture.form() : Form::Any;
        if (form == Form::InsideOne) {
            picture.filter<Form::InsideOne>(runEnd - runStart, filtered);
            if constexpr (Textured && !Gouraud && !Overlay && B == Blend::Opaque)
                shown = opaqueFours(s, filtered, shown, runEnd - runStart, w0, wdx, float(runStart - xs),
                                    row + runStart, depth + runStart);
            pixels.template operator()<Form::InsideOne>();
        } else if (form == Form::InsideTwo) {
            picture.filter<Form::InsideTwo>(runEnd - runStart, filtered);
            if constexpr (Textured && !Gouraud && !Overlay && B == Blend::Opaque)
                shown = opaqueFours(s, filtered, shown, runEnd - runStart, w0, wdx, float(runStart - xs),
                                    row + runStart, depth + runStart);
            pixels.template operator()<Form::InsideTwo>();
        } else {
            pixels.template operator()<Form::Any>();
        }
    }
}

template <bool Textured, bool Gouraud, bool Overlay>
SpanFn spanWithBlend(Blend blend)
{
    switch (blend) {
    case Blend::Opaque:
        return &fillSpan<Textured, Gouraud, Overlay, Blend::Opaque>;
    case Blend::Alpha:
        return &fillSpan<Textured, Gouraud, Overlay, Blend::Alpha>;
    case Blend::Add:
        break;
    }
    return &fillSpan<Textured, Gouraud, Overlay, Blend::Add>;
}

template <bool Gouraud>
SpanFn texturedSpan(const Style& s)
{
    return s.overlay ? spanWithBlend<true, Gouraud, true>(s.blend) : spanWithBlend<true, Gouraud, false>(s.blend);
}

}  // namespace

SpanFn spanFor(const Style& s)
{
    // Repeating or not is decided per run (RunSampler), not by the span function.
    if (s.texture)
        return s.gouraud ? texturedSpan<true>(s) : texturedSpan<false>(s);
    return s.gouraud ? spanWithBlend<false, true, false>(s.blend) : spanWithBlend<false, false, false>(s.blend);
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
    // This part's bands from the first that meets the triangle, every parts-th: no division per row.
    const int firstBand = t.yStart / BandRows;
    for (int band = firstBand + ((part - firstBand % parts) % parts + parts) % parts; band * BandRows < t.yEnd;
         band += parts) {
        const int rowEnd = std::min(t.yEnd, (band + 1) * BandRows);
        for (int y = std::max(t.yStart, band * BandRows); y < rowEnd; ++y) {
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
}

}  // namespace morvel
