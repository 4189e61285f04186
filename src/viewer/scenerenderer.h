#pragma once
// Draws a scene into a picture, in software: a depth buffer per pixel, so that faces crossing
// each other cut through one another; pictures mapped in perspective; colours with alpha,
// see-through and additive faces; light from the normals. It needs no GPU and no OpenGL, so it
// draws the same on every desktop, on a headless test machine and under the sanitizers; the
// rows of the picture are shared out over the processor's cores.

#include <QColor>

#include <memory>

class QImage;

namespace morvel {

class OrbitCamera;
struct Scene;

struct RenderOptions {
    // One-sided faces seen from behind, in BackFaceColor instead of hidden as the simulator
    // hides them.
    bool showBackFaces = false;
};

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
    void render(QImage& target, const Scene& scene, const OrbitCamera& camera, const RenderOptions& options);

    // How many threads draw (1 draws on the caller's thread alone); the cores, at most 8, by default.
    void setThreadCount(int threads);
    int threadCount() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace morvel
