#pragma once
// The renderer: draws a scene into a picture, in software: a depth buffer per pixel, so that faces crossing
// each other cut through one another; pictures mapped in perspective; colours with alpha,
// see-through and additive faces; light from the normals. It needs no GPU and no OpenGL, so it
// draws the same on every desktop, on a headless test machine and under the sanitizers; the
// rows of the picture are shared out over the processor's cores. Its stages: texture levels
// (texturelevels.h) make pictures ready, the renderer places and lights each face and chooses
// its style, the rasteriser (rasteriser.h) fills the triangles.

#include "viewer/rendercamera.h"

#include <QColor>
#include <QVector3D>

#include <memory>

class QImage;

namespace morvel {

struct Scene;

struct RenderOptions {
    // One-sided faces seen from behind, in BackFaceColor instead of hidden as the simulator
    // hides them.
    bool showBackFaces = false;
    // Night as the simulator draws it at brightness 0: night pictures over the day pictures,
    // faces without one darkened.
    bool night = false;
};

// The simulator's default light, which the renderer uses: ambient and diffuse 160 of 255 each,
// from a fixed direction above, a little to the right and in front of the object (x right, y up,
// z along). A corner gets min(1, ambient + diffuse * max(0, normal . direction)) of its colour.
inline constexpr float AmbientLight = 160.0f / 255;
inline constexpr float DiffuseLight = 160.0f / 255;
inline const QVector3D LightDirection = QVector3D(0.215920077f, 0.875724044f, -0.431840154f).normalized();
// At night a face without a night picture keeps this share of its lit colour (1 - 0.7).
inline constexpr float NightShare = 0.3f;

inline const QColor BackgroundColor(46, 52, 64);
inline const QColor BackFaceColor(255, 0, 220);

class SceneRenderer {
public:
    SceneRenderer();
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    // Draws the whole of target, background included, as the camera sees the scene. target is
    // Format_ARGB32_Premultiplied; it comes out opaque.
    void render(QImage& target, const Scene& scene, const RenderCamera& camera, const RenderOptions& options);

    // How many threads draw (1 draws on the caller's thread alone); the cores, at most 8, by default.
    void setThreadCount(int threads);
    int threadCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace morvel
