#include "viewer/scenerenderer.h"

#include "viewer/orbitcamera.h"
#include "viewer/scene.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace morvel {

namespace {

// The light comes with the viewer, from above and to the left, so that whatever side is turned
// towards the camera is lit. A face looking straight at the camera gets its full colour; faces
// turned away from the light get darker, down to the ambient share.
constexpr float Ambient = 0.45f;
constexpr float Diffuse = 0.65f;
// Rows go to the threads in bands of this height, dealt out in turn, so that each thread gets a
// share of the object wherever it lies on the screen.
constexpr int BandRows = 8;
// Back faces shown in the warning colour lie this much farther than they are, so that the front
// face of a panel written once for each facing wins over its twin.
constexpr float BackFaceDepthBias = 1.0f / 1024;
// Along a row, texture coordinates and light are divided by the depth exactly at the ends of
// each run of this many pixels and drawn straight in between: one division per run instead of
// one per pixel, and far too little bend within a run to be seen.
constexpr int RunPixels = 16;

// A picture's texels in tiles of 4 x 4 (a cache line each), tile rows one after the other: a
// row of the screen that runs down the picture then reads a new cache line at every fourth
// texel, not at every one.
struct Level {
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

// Room for a level of width x height; its texels start on a cache line.
Level allocate(std::vector<quint32>& storage, int width, int height)
{
    const int across = (width + 3) / 4;
    const int down = (height + 3) / 4;
    storage.assign(std::size_t(across) * std::size_t(down) * 16 + 16, 0);
    const auto address = reinterpret_cast<std::uintptr_t>(storage.data());
    const std::size_t skip = ((64 - address % 64) % 64) / sizeof(quint32);
    return {storage.data() + skip, width, height, across};
}

// A scene picture made ready for sampling: its texels and a chain of halved copies, so that a
// face seen small reads a picture of about its own size (no shimmer, and far fewer cache misses).
struct PreparedTexture {
    std::vector<std::vector<quint32>> storage;  // one per level
    std::vector<Level> levels;
    // Some alpha between 0 and 255: drawn with the blended faces. Pictures whose only
    // see-through parts are fully see-through (a transparent colour) are drawn with the opaque
    // faces, their see-through pixels left out.
    bool translucent = false;
    bool used = false;
};

enum class Blend { Opaque, Alpha, Add };

struct Tri;
struct Style;
using SpanFn = void (*)(const Tri&, const Style&, quint32* row, float* depth, int xs, int xe, float yc);

struct Style {
    const Level* texture = nullptr;
    float texelsU = 0;  // the chosen level's size, to turn 0..1 into texels
    float texelsV = 0;
    Blend blend = Blend::Opaque;
    bool gouraud = false;
    bool repeat = false;
    bool grey = false;  // the same factor on red, green and blue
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

struct Tri {
    // Screen corners sorted by y.
    float x0, y0, x1, y1, x2, y2;
    float slope01, slope02, slope12;  // x per row along each edge
    float ox, oy;
    Plane w, u, v, l;  // 1/depth, and texture coordinates and light, each times 1/depth
    int yStart, yEnd;  // rows whose centres lie inside
    int style;
};

inline float at(const Plane& p, const Tri& t, float x, float y) { return p.a + p.dx * (x - t.ox) + p.dy * (y - t.oy); }

inline int factorOf(float f)
{
    f = f > 0 ? (f < 1 ? f : 1) : 0;
    return int(f * 256 + 0.5f);
}

// A texel index from a coordinate in texels; anything outside (or not a number) is held at the edge.
inline int texelIndex(float t, float last) { return int(t >= 0 ? (t < last ? t : last) : 0); }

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

inline quint32 div255(quint32 x) { return (x + 128 + ((x + 128) >> 8)) >> 8; }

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

template <bool Textured, bool Gouraud, bool Repeat, Blend B>
void fillSpan(const Tri& t, const Style& s, quint32* row, float* depth, int xs, int xe, float yc)
{
    const float px = float(xs) + 0.5f;
    const float w0 = at(t.w, t, px, yc);
    const float wdx = t.w.dx;
    [[maybe_unused]] float u0 = 0, udx = 0, v0 = 0, vdx = 0, l0 = 0, ldx = 0;
    [[maybe_unused]] float lastU = 0, lastV = 0, width = 0, height = 0, perWidth = 0, perHeight = 0;
    [[maybe_unused]] const Level* level = s.texture;
    if constexpr (Textured) {
        u0 = at(t.u, t, px, yc);
        udx = t.u.dx;
        v0 = at(t.v, t, px, yc);
        vdx = t.v.dx;
        width = float(s.texture->width);
        height = float(s.texture->height);
        lastU = width - 0.5f;
        lastV = height - 0.5f;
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
                    tu -= width * std::floor(tu * perWidth);
                    tv -= height * std::floor(tv * perHeight);
                }
                const quint32 texel = level->at(texelIndex(tu, lastU), texelIndex(tv, lastV));
                if (texel < 0x01000000u)
                    continue;  // fully see-through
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

template <bool Textured, bool Gouraud, bool Repeat>
SpanFn spanFor(Blend blend)
{
    switch (blend) {
    case Blend::Opaque:
        return &fillSpan<Textured, Gouraud, Repeat, Blend::Opaque>;
    case Blend::Alpha:
        return &fillSpan<Textured, Gouraud, Repeat, Blend::Alpha>;
    case Blend::Add:
        break;
    }
    return &fillSpan<Textured, Gouraud, Repeat, Blend::Add>;
}

SpanFn spanFor(const Style& s)
{
    if (s.texture) {
        if (s.gouraud)
            return s.repeat ? spanFor<true, true, true>(s.blend) : spanFor<true, true, false>(s.blend);
        return s.repeat ? spanFor<true, false, true>(s.blend) : spanFor<true, false, false>(s.blend);
    }
    return s.gouraud ? spanFor<false, true, false>(s.blend) : spanFor<false, false, false>(s.blend);
}

// Halves a level: each texel the mean of (up to) four. A picture whose alpha is all or nothing
// stays so, its colours the mean of the texels that show, so that see-through edges do not
// darken or turn half-transparent in the distance.
void halve(const Level& from, quint32* to, const Level& out, bool allOrNothing)
{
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

PreparedTexture prepareTexture(const QImage& image)
{
    PreparedTexture t;
    const QImage source = image.format() == QImage::Format_ARGB32_Premultiplied
                              ? image
                              : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    t.storage.emplace_back();
    Level full = allocate(t.storage.back(), source.width(), source.height());
    auto* texels = const_cast<quint32*>(full.texels);
    for (int y = 0; y < source.height(); ++y) {
        const auto* line = reinterpret_cast<const quint32*>(source.constScanLine(y));
        for (int x = 0; x < source.width(); ++x) {
            const quint32 a = line[x] >> 24;
            t.translucent = t.translucent || (a != 0 && a != 255);
            texels[full.offset(x, y)] = line[x];
        }
    }
    t.levels.push_back(full);
    while (t.levels.back().width > 1 || t.levels.back().height > 1) {
        const Level from = t.levels.back();
        t.storage.emplace_back();
        const Level half = allocate(t.storage.back(), std::max(1, from.width / 2), std::max(1, from.height / 2));
        halve(from, const_cast<quint32*>(half.texels), half, !t.translucent);
        t.levels.push_back(half);
    }
    return t;
}

struct ClipVertex {
    QVector3D p;  // in the camera's frame: right, up, depth
    float u = 0;  // 0..1 across the picture
    float v = 0;
    float l = 1;  // light
};

ClipVertex mix(const ClipVertex& a, const ClipVertex& b, float t)
{
    return {a.p + (b.p - a.p) * t, a.u + (b.u - a.u) * t, a.v + (b.v - a.v) * t, a.l + (b.l - a.l) * t};
}

// The part of the polygon at depth >= nearest.
void clipNear(const std::vector<ClipVertex>& in, float nearest, std::vector<ClipVertex>& out)
{
    out.clear();
    for (std::size_t i = 0; i < in.size(); ++i) {
        const ClipVertex& a = in[i];
        const ClipVertex& b = in[(i + 1) % in.size()];
        const bool aIn = a.p.z() >= nearest;
        const bool bIn = b.p.z() >= nearest;
        if (aIn)
            out.push_back(a);
        if (aIn != bIn)
            out.push_back(mix(a, b, (nearest - a.p.z()) / (b.p.z() - a.p.z())));
    }
}

float polygonArea(const std::vector<QPointF>& points)
{
    double twice = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const QPointF& a = points[i];
        const QPointF& b = points[(i + 1) % points.size()];
        twice += a.x() * b.y() - b.x() * a.y();
    }
    return float(std::abs(twice) / 2);
}

struct ScreenVertex {
    float x, y, w, u, v, l;  // u, v in texels of the chosen level, u, v, l times w
};

bool finite(const Plane& p) { return std::isfinite(p.a) && std::isfinite(p.dx) && std::isfinite(p.dy); }

// Sets up one triangle; false when it covers no area on the screen or its numbers do not hold.
bool setUp(ScreenVertex a, ScreenVertex b, ScreenVertex c, QSize size, Tri& t)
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

void drawTri(const Tri& t, const Style& s, uchar* bits, qsizetype bytesPerLine, float* depth, int width, int part,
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

int defaultThreads()
{
    const unsigned cores = std::thread::hardware_concurrency();
    return int(std::clamp(cores, 1u, 8u));
}

}  // namespace

struct SceneRenderer::Impl {
    int threads = defaultThreads();
    std::vector<float> depth;
    std::unordered_map<qint64, PreparedTexture> textures;  // by QImage::cacheKey()
    std::vector<Style> styles;
    std::vector<Tri> tris;
    std::vector<Tri> drawn;  // the triangles in drawing order
    std::vector<ClipVertex> polygon, clipped;
    std::vector<ScreenVertex> screen;
    std::vector<QPointF> area;

    const PreparedTexture* texture(const QImage& image)
    {
        auto it = textures.find(image.cacheKey());
        if (it == textures.end())
            it = textures.emplace(image.cacheKey(), prepareTexture(image)).first;
        it->second.used = true;
        return &it->second;
    }

    void prepare(QSize size, const Scene& scene, const OrbitCamera& camera, const RenderOptions& options);
};

SceneRenderer::SceneRenderer() : impl_(std::make_unique<Impl>()) {}

SceneRenderer::~SceneRenderer() = default;

void SceneRenderer::setThreadCount(int threads) { impl_->threads = std::clamp(threads, 1, 64); }

int SceneRenderer::threadCount() const { return impl_->threads; }

void SceneRenderer::Impl::prepare(QSize size, const Scene& scene, const OrbitCamera& camera,
                                  const RenderOptions& options)
{
    styles.clear();
    tris.clear();
    // Every picture of the scene stays ready, also those of faces turned away just now.
    for (auto& entry : textures)
        entry.second.used = false;
    for (const QImage& image : scene.textures) {
        if (const auto it = textures.find(image.cacheKey()); it != textures.end())
            it->second.used = true;
    }

    const CameraView view = camera.view(QSizeF(size));
    const float nearest = camera.nearPlane();
    const QVector3D light = (-view.forward + 0.35f * view.up - 0.25f * view.right).normalized();
    std::vector<std::pair<float, int>> opaque, blended;  // (key, first triangle) per face

    for (const SceneFace& face : scene.faces) {
        if (face.normal.isNull() || face.corners.size() < 3)
            continue;
        const bool back = QVector3D::dotProduct(face.normal, view.eye - face.corners.front()) <= 0;
        const bool warning = back && !face.twoSided;
        if (warning && !options.showBackFaces)
            continue;

        // The picture and where each corner lies on it.
        const PreparedTexture* picture = nullptr;
        const QImage* image = nullptr;
        if (!warning && face.texture >= 0 && std::size_t(face.texture) < scene.textures.size()) {
            image = &scene.textures[std::size_t(face.texture)];
            const bool coords = face.cornerTexCoords.size() == face.corners.size() ||
                                face.textureCorners.size() == face.corners.size();
            if (image->isNull() || !coords)
                image = nullptr;
        }
        polygon.resize(std::size_t(face.corners.size()));
        bool repeat = false;
        bool finite = true;
        for (qsizetype i = 0; i < face.corners.size(); ++i) {
            ClipVertex& c = polygon[std::size_t(i)];
            c.u = c.v = 0;
            const QVector3D d = face.corners[i] - view.eye;
            c.p = QVector3D(QVector3D::dotProduct(d, view.right), QVector3D::dotProduct(d, view.up),
                            QVector3D::dotProduct(d, view.forward));
            finite = finite && std::isfinite(c.p.x()) && std::isfinite(c.p.y()) && std::isfinite(c.p.z());
            if (image) {
                if (face.cornerTexCoords.size() == face.corners.size()) {
                    c.u = face.cornerTexCoords[i].x();
                    c.v = face.cornerTexCoords[i].y();
                } else {
                    c.u = float(face.textureCorners[i].x() / image->width());
                    c.v = float(face.textureCorners[i].y() / image->height());
                }
                repeat = repeat || c.u < -1e-4f || c.u > 1.0001f || c.v < -1e-4f || c.v > 1.0001f;
            }
            if (warning) {
                c.l = 1;
            } else {
                QVector3D n = face.cornerNormals.size() == face.corners.size() && !face.cornerNormals[i].isNull()
                                  ? face.cornerNormals[i].normalized()
                                  : face.normal;
                if (back)
                    n = -n;  // a two-sided face seen from behind is lit on that side
                c.l = std::min(1.0f, Ambient + Diffuse * std::max(0.0f, QVector3D::dotProduct(n, light)));
            }
        }
        if (!finite)
            continue;  // a corner beyond float's range: no part of the face can be placed
        clipNear(polygon, nearest, clipped);
        if (clipped.size() < 3)
            continue;

        Style style;
        if (warning) {
            style.flatPixel = BackFaceColor.rgba();
        } else {
            const float light0 = clipped.front().l;
            for (const ClipVertex& c : clipped)
                style.gouraud = style.gouraud || std::abs(c.l - light0) > 1.0f / 512;
            const QColor colour = face.color.toRgb();
            const QColor glow = face.emissive.toRgb();
            style.fa = factorOf(float(colour.alphaF()));
            if (style.gouraud) {
                style.cr = float(colour.redF()) * 256, style.cg = float(colour.greenF()) * 256,
                style.cb = float(colour.blueF()) * 256;
                style.er = float(glow.redF()) * 256, style.eg = float(glow.greenF()) * 256,
                style.eb = float(glow.blueF()) * 256;
            } else {
                style.fr = int(scaled(quint32(factorOf(float(glow.redF() + colour.redF() * light0))), style.fa));
                style.fg = int(scaled(quint32(factorOf(float(glow.greenF() + colour.greenF() * light0))), style.fa));
                style.fb = int(scaled(quint32(factorOf(float(glow.blueF() + colour.blueF() * light0))), style.fa));
                style.flatPixel = modulate(0xffffffffu, style.fr, style.fg, style.fb, style.fa);
            }
            if (image)
                picture = texture(*image);
            if (face.additive)
                style.blend = Blend::Add;
            else if (style.fa < 256 || (picture && picture->translucent))
                style.blend = Blend::Alpha;
        }

        screen.resize(clipped.size());
        area.resize(clipped.size());
        float nearestDepth = clipped.front().p.z();
        for (std::size_t i = 0; i < clipped.size(); ++i) {
            const ClipVertex& c = clipped[i];
            const float w = 1 / c.p.z();
            screen[i] = {float(view.centre.x()) + view.focal * c.p.x() * w,
                         float(view.centre.y()) - view.focal * c.p.y() * w, w, c.u, c.v, c.l};
            area[i] = QPointF(screen[i].x, screen[i].y);
            nearestDepth = std::min(nearestDepth, c.p.z());
        }
        style.grey = style.gouraud ? style.cr == style.cg && style.cg == style.cb && style.er == style.eg &&
                                         style.eg == style.eb
                                   : style.fr == style.fg && style.fg == style.fb;
        if (picture) {
            // The level whose texels come closest to one per pixel over the whole face (so that
            // its triangles agree).
            const float onScreen = polygonArea(area);
            const Level& full = picture->levels.front();
            for (std::size_t i = 0; i < clipped.size(); ++i)
                area[i] = QPointF(clipped[i].u * float(full.width), clipped[i].v * float(full.height));
            const float onPicture = polygonArea(area);
            std::size_t level = 0;
            if (onScreen > 0 && onPicture > onScreen)
                level = std::size_t(std::max(0.0f, std::round(0.5f * std::log2(onPicture / onScreen))));
            level = std::min(level, picture->levels.size() - 1);
            style.texture = &picture->levels[level];
            style.texelsU = float(style.texture->width);
            style.texelsV = float(style.texture->height);
            style.repeat = repeat;
        }
        for (ScreenVertex& s : screen) {
            s.u *= style.texelsU * s.w;
            s.v *= style.texelsV * s.w;
            s.l *= s.w;
            if (warning)
                s.w *= 1 - BackFaceDepthBias;
        }
        style.span = spanFor(style);

        const int styleIndex = int(styles.size());
        const int first = int(tris.size());
        for (std::size_t i = 1; i + 1 < screen.size(); ++i) {
            Tri t;
            if (setUp(screen[0], screen[i], screen[i + 1], size, t)) {
                t.style = styleIndex;
                tris.push_back(t);
            }
        }
        if (int(tris.size()) == first)
            continue;
        styles.push_back(style);
        if (style.blend == Blend::Opaque)
            opaque.emplace_back(nearestDepth, first);
        else
            blended.emplace_back(-view.depth(face.center), first);
    }

    // The opaque faces nearest first, so that hidden pixels fail the depth test before any
    // texel is read; then the blended ones farthest first, over what lies behind them.
    std::stable_sort(opaque.begin(), opaque.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::stable_sort(blended.begin(), blended.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    drawn.clear();
    for (const auto* faces : {&opaque, &blended}) {
        for (const auto& [key, first] : *faces) {
            for (auto t = tris.begin() + first; t != tris.end() && t->style == tris[std::size_t(first)].style; ++t)
                drawn.push_back(*t);
        }
    }

    // Pictures no longer in the scene go.
    for (auto it = textures.begin(); it != textures.end();) {
        if (it->second.used)
            ++it;
        else
            it = textures.erase(it);
    }
}

void SceneRenderer::render(QImage& target, const Scene& scene, const OrbitCamera& camera,
                           const RenderOptions& options)
{
    if (target.format() != QImage::Format_ARGB32_Premultiplied)
        target = target.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QSize size = target.size();
    if (size.isEmpty())
        return;
    Impl& d = *impl_;
    d.prepare(size, scene, camera, options);
    d.depth.resize(std::size_t(size.width()) * std::size_t(size.height()));

    uchar* bits = target.bits();
    const qsizetype bytesPerLine = target.bytesPerLine();
    const quint32 background = BackgroundColor.rgba();
    const int parts = std::min(d.threads, std::max(1, size.height() / BandRows));
    const auto work = [&](int part) {
        for (int y = 0; y < size.height(); ++y) {
            if ((y / BandRows) % parts != part)
                continue;
            auto* row = reinterpret_cast<quint32*>(bits + qsizetype(y) * bytesPerLine);
            std::fill(row, row + size.width(), background);
            float* depth = d.depth.data() + qsizetype(y) * size.width();
            std::fill(depth, depth + size.width(), 0.0f);  // 1/depth: nothing yet, infinitely far
        }
        for (const Tri& t : d.drawn) {
            drawTri(t, d.styles[std::size_t(t.style)], bits, bytesPerLine, d.depth.data(), size.width(), part, parts);
        }
    };
    std::vector<std::thread> helpers;
    helpers.reserve(std::size_t(parts - 1));
    int part = 1;
    try {
        for (; part < parts; ++part)
            helpers.emplace_back(work, part);
    } catch (const std::system_error&) {
        // No thread to be had: this one draws the rest.
    }
    for (int rest = part; rest < parts; ++rest)
        work(rest);
    work(0);
    for (std::thread& helper : helpers)
        helper.join();
}

}  // namespace morvel
