#pragma once
// Draws a scene with QPainter alone: every face seen from its front is filled, textured faces
// with their picture mapped onto the projected corners, nearer faces over farther ones.

#include <QColor>
#include <QSize>

class QPainter;

namespace morvel {

class OrbitCamera;
struct Scene;

struct RenderOptions {
    bool showBackFaces = false;  // faces seen from behind, in BackFaceColor instead of hidden
};

inline const QColor BackgroundColor(46, 52, 64);
inline const QColor FlatColor(200, 200, 190);  // faces without a picture, before shading
inline const QColor BackFaceColor(255, 0, 220);

// Paints the whole viewport of size (background included).
void renderScene(QPainter& painter, const QSize& size, const Scene& scene, const OrbitCamera& camera,
                 const RenderOptions& options);

}  // namespace morvel
