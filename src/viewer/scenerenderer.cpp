#include "viewer/scenerenderer.h"

#include "pictures/imageconvert.h"

#include "viewer/rasteriser.h"
#include "viewer/scene.h"
#include "viewer/texelmemory.h"
#include "viewer/texturelevels.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <memory>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace morvel {

namespace {

// The light as the simulator lights a route that sets none (scenerenderer.h).
constexpr float Ambient = AmbientLight;
constexpr float Diffuse = DiffuseLight;
constexpr float NightDarkening = NightShare;
// Back faces shown in the warning colour lie this much farther than they are, so that the front
// face of a panel written once for each facing wins over its twin.
constexpr float BackFaceDepthBias = 1.0f / 1024;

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

// How strong a glow is at distance from the camera: the simulator's rule, x^2 / (x^2 + h^2) or
// x^4 / (x^4 + h^4) for half distance h, so that it is half as strong at h and fades as the
// camera comes closer.
float glowFactor(const SceneFace& face, const QVector3D& eye)
{
    if (face.glowHalfDistance <= 0 || face.corners.isEmpty())
        return 1;
    const float squared = (face.corners.front() - eye).lengthSquared();
    const float half = float(face.glowHalfDistance) * float(face.glowHalfDistance);
    if (face.glowAttenuation == GlowAttenuation::DivideExponent2)
        return squared / (squared + half);
    return squared * squared / (squared * squared + half * half);
}

bool repeatsAcross(WrapMode wrap) { return wrap == WrapMode::RepeatClamp || wrap == WrapMode::RepeatRepeat; }
bool repeatsDown(WrapMode wrap) { return wrap == WrapMode::ClampRepeat || wrap == WrapMode::RepeatRepeat; }

int defaultThreads()
{
    const unsigned cores = std::thread::hardware_concurrency();
    return int(std::clamp(cores, 1u, 8u));
}

// The depth of every pixel of the frame (1/depth), in texel memory: a frame of 1280 x 800 takes
// 4 MB, whose thousand fresh pages cost more than drawing the first frame.
class DepthBuffer {
public:
    DepthBuffer() = default;
    DepthBuffer(const DepthBuffer&) = delete;
    DepthBuffer& operator=(const DepthBuffer&) = delete;
    ~DepthBuffer() { texelmemory::give(values_, count_ * sizeof(float)); }

    // Room for count values, kept while the frame's size stays the same; the values are left unset.
    void resize(std::size_t count)
    {
        if (count == count_)
            return;
        texelmemory::give(values_, count_ * sizeof(float));
        values_ = nullptr;
        count_ = 0;
        values_ = static_cast<float*>(texelmemory::take(std::max<std::size_t>(1, count) * sizeof(float)));
        count_ = count;
    }
    float* data() { return values_; }

private:
    float* values_ = nullptr;
    std::size_t count_ = 0;
};

}  // namespace

struct SceneRenderer::Impl {
    int threads = defaultThreads();
    DepthBuffer depth;
    // Levels made here from scene pictures that came without them, by QImage::cacheKey().
    struct Made {
        std::shared_ptr<const TextureLevels> levels;
        bool used = false;
    };
    std::unordered_map<qint64, Made> made;
    std::vector<Style> styles;
    std::vector<Triangle> triangles;
    std::vector<Triangle> drawn;  // the triangles in drawing order
    std::vector<ClipVertex> polygon, clipped;
    std::vector<ScreenVertex> screen;
    std::vector<std::pair<float, int>> opaque, blended;  // (key, first triangle) per face

    // The steps of making a frame ready, in order.
    void prepare(QSize size, const Scene& scene, const RenderCamera& camera, const RenderOptions& options);
    void markPictures(const Scene& scene);
    const TextureLevels* levelsOf(const Scene& scene, int index);
    void addFace(const SceneFace& face, const Scene& scene, const CameraView& view, QSize size, float nearest,
                 const RenderOptions& options);
    void chooseLevel(Style& style, const TextureLevels& levels, const TextureLevels* night);
    void orderForDrawing();
    void dropUnusedPictures();
};

SceneRenderer::SceneRenderer() : impl_(std::make_unique<Impl>()) {}

SceneRenderer::~SceneRenderer() = default;

void SceneRenderer::setThreadCount(int threads) { impl_->threads = std::clamp(threads, 1, 64); }

int SceneRenderer::threadCount() const { return impl_->threads; }

// Every picture of the scene stays ready, also those of faces turned away just now.
void SceneRenderer::Impl::markPictures(const Scene& scene)
{
    for (auto& entry : made)
        entry.second.used = false;
    for (const QImage& image : scene.textures) {
        if (const auto it = made.find(image.cacheKey()); it != made.end())
            it->second.used = true;
    }
}

// The levels of scene picture index: made ahead (Scene::levels) or made here once; null when
// the picture is missing or empty.
const TextureLevels* SceneRenderer::Impl::levelsOf(const Scene& scene, int index)
{
    if (index < 0)
        return nullptr;
    const auto i = std::size_t(index);
    if (i < scene.levels.size() && scene.levels[i])
        return scene.levels[i]->empty() ? nullptr : scene.levels[i].get();
    if (i >= scene.textures.size() || scene.textures[i].isNull())
        return nullptr;
    const QImage& image = scene.textures[i];
    auto it = made.find(image.cacheKey());
    if (it == made.end())
        it = made.emplace(image.cacheKey(), Made{std::make_shared<const TextureLevels>(image), false}).first;
    it->second.used = true;
    return it->second.levels->empty() ? nullptr : it->second.levels.get();
}

// Every level of the picture, and of the night picture: the rasteriser picks, pixel by pixel,
// the two about each pixel's size.
void SceneRenderer::Impl::chooseLevel(Style& style, const TextureLevels& levels, const TextureLevels* night)
{
    const TextureLevel& full = levels.levels().front();
    style.texture = &full;
    style.textureLevels = int(levels.levels().size());
    style.texelsU = float(full.width);
    style.texelsV = float(full.height);
    if (night) {
        // The night picture may be of another size: its levels of about the same texel size.
        const TextureLevel& nightFull = night->levels().front();
        style.overlay = &nightFull;
        style.overlayLevels = int(night->levels().size());
        style.overlayScaleU = float(nightFull.width) / style.texelsU;
        style.overlayScaleV = float(nightFull.height) / style.texelsV;
        style.overlayLodShift = 0.5f * std::log2(style.overlayScaleU * style.overlayScaleV);
    }
}

void SceneRenderer::Impl::addFace(const SceneFace& face, const Scene& scene, const CameraView& view, QSize size,
                                  float nearest, const RenderOptions& options)
{
    if (face.hidden || face.normal.isNull() || face.corners.size() < 3)
        return;
    const bool back = QVector3D::dotProduct(face.normal, view.eye - face.corners.front()) <= 0;
    const bool warning = back && !face.twoSided;
    if (warning && !options.showBackFaces)
        return;

    // The picture, and at night the night picture drawn over it.
    const bool coords = face.cornerTexCoords.size() == face.corners.size() ||
                        face.textureCorners.size() == face.corners.size();
    const TextureLevels* picture = !warning && coords ? levelsOf(scene, face.texture) : nullptr;
    const TextureLevels* night = picture && options.night ? levelsOf(scene, face.nightTexture) : nullptr;
    const QImage* image = picture && std::size_t(face.texture) < scene.textures.size()
                              ? &scene.textures[std::size_t(face.texture)]
                              : nullptr;
    // Faces without a picture of their own for the night are darkened at night (glow is not).
    const float darkening = options.night && !face.additive && !night ? NightDarkening : 1;

    // Where each corner lies in the camera's frame, on the picture, and how much light it gets.
    // Both sides of a two-sided face are lit alike, by the normals the file gives, as the
    // simulator lights them.
    polygon.resize(std::size_t(face.corners.size()));
    bool outsideU = false;
    bool outsideV = false;
    bool finite = true;
    for (qsizetype i = 0; i < face.corners.size(); ++i) {
        ClipVertex& c = polygon[std::size_t(i)];
        c.u = c.v = 0;
        const QVector3D d = face.corners[i] - view.eye;
        c.p = QVector3D(QVector3D::dotProduct(d, view.right), QVector3D::dotProduct(d, view.up),
                        QVector3D::dotProduct(d, view.forward));
        finite = finite && std::isfinite(c.p.x()) && std::isfinite(c.p.y()) && std::isfinite(c.p.z());
        if (picture) {
            if (face.cornerTexCoords.size() == face.corners.size()) {
                c.u = face.cornerTexCoords[i].x();
                c.v = face.cornerTexCoords[i].y();
            } else if (image && !image->isNull()) {
                c.u = float(face.textureCorners[i].x() / image->width());
                c.v = float(face.textureCorners[i].y() / image->height());
            }
            outsideU = outsideU || c.u < -1e-4f || c.u > 1.0001f;
            outsideV = outsideV || c.v < -1e-4f || c.v > 1.0001f;
        }
        if (warning) {
            c.l = 1;
        } else {
            const QVector3D n = face.cornerNormals.size() == face.corners.size() && !face.cornerNormals[i].isNull()
                                    ? face.cornerNormals[i].normalized()
                                    : face.normal;
            c.l = darkening *
                  std::min(1.0f, Ambient + Diffuse * std::max(0.0f, QVector3D::dotProduct(n, LightDirection)));
        }
    }
    if (!finite)
        return;  // a corner beyond float's range: no part of the face can be placed
    clipNear(polygon, nearest, clipped);
    if (clipped.size() < 3)
        return;

    Style style;
    if (warning) {
        style.flatPixel = BackFaceColor.rgba();
    } else {
        const float light0 = clipped.front().l;
        for (const ClipVertex& c : clipped)
            style.gouraud = style.gouraud || std::abs(c.l - light0) > 1.0f / 512;
        const QColor colour = face.color.toRgb();
        const QColor glow = face.emissive.toRgb();
        style.fa = factorOf(float(colour.alphaF()) * glowFactor(face, view.eye));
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
        if (face.additive)
            style.blend = Blend::Add;
        else if (style.fa < 256 || (picture && picture->translucent()) || (night && night->translucent()))
            style.blend = Blend::Alpha;
        style.repeatU = face.wrap == WrapMode::Auto ? outsideU : repeatsAcross(face.wrap);
        style.repeatV = face.wrap == WrapMode::Auto ? outsideV : repeatsDown(face.wrap);
    }

    screen.resize(clipped.size());
    float nearestDepth = clipped.front().p.z();
    for (std::size_t i = 0; i < clipped.size(); ++i) {
        const ClipVertex& c = clipped[i];
        const float w = 1 / c.p.z();
        screen[i] = {float(view.centre.x()) + view.focal * c.p.x() * w,
                     float(view.centre.y()) - view.focal * c.p.y() * w, w, c.u, c.v, c.l};
        nearestDepth = std::min(nearestDepth, c.p.z());
    }
    style.grey = style.gouraud ? style.cr == style.cg && style.cg == style.cb && style.er == style.eg &&
                                     style.eg == style.eb
                               : style.fr == style.fg && style.fg == style.fb;
    if (picture)
        chooseLevel(style, *picture, night);
    for (ScreenVertex& s : screen) {
        s.u *= style.texelsU * s.w;
        s.v *= style.texelsV * s.w;
        s.l *= s.w;
        if (warning)
            s.w *= 1 - BackFaceDepthBias;
    }
    style.span = spanFor(style);

    const int styleIndex = int(styles.size());
    const int first = int(triangles.size());
    for (std::size_t i = 1; i + 1 < screen.size(); ++i) {
        Triangle t;
        if (setUp(screen[0], screen[i], screen[i + 1], size, t)) {
            t.style = styleIndex;
            triangles.push_back(t);
        }
    }
    if (int(triangles.size()) == first)
        return;
    styles.push_back(style);
    if (style.blend == Blend::Opaque)
        opaque.emplace_back(nearestDepth, first);
    else
        blended.emplace_back(-view.depth(face.center), first);
}

// The opaque faces nearest first, so that hidden pixels fail the depth test before any texel is
// read; then the blended ones farthest first, over what lies behind them.
void SceneRenderer::Impl::orderForDrawing()
{
    std::stable_sort(opaque.begin(), opaque.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::stable_sort(blended.begin(), blended.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    drawn.clear();
    for (const auto* faces : {&opaque, &blended}) {
        for (const auto& [key, first] : *faces) {
            for (auto t = triangles.begin() + first;
                 t != triangles.end() && t->style == triangles[std::size_t(first)].style; ++t)
                drawn.push_back(*t);
        }
    }
}

// Levels made here for pictures no longer in the scene go.
void SceneRenderer::Impl::dropUnusedPictures()
{
    for (auto it = made.begin(); it != made.end();) {
        if (it->second.used)
            ++it;
        else
            it = made.erase(it);
    }
}

void SceneRenderer::Impl::prepare(QSize size, const Scene& scene, const RenderCamera& camera,
                                  const RenderOptions& options)
{
    styles.clear();
    triangles.clear();
    opaque.clear();
    blended.clear();
    markPictures(scene);
    const CameraView view = camera.view(QSizeF(size));
    const float nearest = camera.nearPlane;
    for (const SceneFace& face : scene.faces)
        addFace(face, scene, view, size, nearest, options);
    orderForDrawing();
    dropUnusedPictures();
}

void SceneRenderer::render(QImage& target, const Scene& scene, const RenderCamera& camera,
                           const RenderOptions& options)
{
    if (target.format() != QImage::Format_ARGB32_Premultiplied)
        target = picture::convertedImage(target, QImage::Format_ARGB32_Premultiplied);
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
        for (const Triangle& t : d.drawn)
            drawTriangle(t, d.styles[std::size_t(t.style)], bits, bytesPerLine, d.depth.data(), size.width(), part,
                         parts);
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
