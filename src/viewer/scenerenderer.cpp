#include "viewer/scenerenderer.h"

#include "viewer/orbitcamera.h"
#include "viewer/scene.h"

#include <QBrush>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <vector>

namespace morvel {

namespace {

struct Visible {
    const SceneFace* face = nullptr;
    float depth = 0;
    bool back = false;
    QPolygonF screen;
};

// Light from above, left and the viewer's side; both sides of a face are lit alike.
QColor shaded(const QVector3D& normal)
{
    static const QVector3D light = QVector3D(0.4f, 0.8f, -0.45f).normalized();
    const float lit = 0.55f + 0.45f * std::abs(QVector3D::dotProduct(normal, light));
    return QColor::fromRgbF(FlatColor.redF() * lit, FlatColor.greenF() * lit, FlatColor.blueF() * lit);
}

// The picture's region onto the face's projected corners. A quad maps exactly by its four
// corners; for any other face the first three fix an affine map (a parallelogram's fourth
// corner follows from them).
bool textureTransform(const QPolygonF& from, const QPolygonF& to, QTransform& result)
{
    if (from.size() == 4)
        return QTransform::quadToQuad(from, to, result);
    const QPolygonF a{from[0], from[1], from[2], from[1] + from[2] - from[0]};
    const QPolygonF b{to[0], to[1], to[2], to[1] + to[2] - to[0]};
    return QTransform::quadToQuad(a, b, result);
}

}  // namespace

void renderScene(QPainter& painter, const QSize& size, const Scene& scene, const OrbitCamera& camera,
                 const RenderOptions& options)
{
    painter.fillRect(QRect(QPoint(0, 0), size), BackgroundColor);
    const CameraView view = camera.view(size);
    const float nearest = camera.radius() * 1e-3f;

    std::vector<Visible> faces;
    faces.reserve(scene.faces.size());
    for (const SceneFace& face : scene.faces) {
        if (face.normal.isNull())
            continue;
        const bool back = QVector3D::dotProduct(face.normal, view.eye - face.corners.front()) <= 0;
        if (back && !options.showBackFaces)
            continue;
        Visible v{&face, view.depth(face.center), back, {}};
        bool inFront = true;
        for (const QVector3D& corner : face.corners) {
            inFront = inFront && view.depth(corner) > nearest;
            v.screen.append(view.project(corner));
        }
        if (inFront)
            faces.push_back(std::move(v));
    }
    // Painter's order: farthest first; of a panel's two faces, the one seen from behind goes
    // under the other.
    std::stable_sort(faces.begin(), faces.end(), [](const Visible& a, const Visible& b) {
        return a.depth != b.depth ? a.depth > b.depth : a.back && !b.back;
    });

    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const Visible& v : faces) {
        QTransform mapping;
        if (v.back) {
            painter.setBrush(BackFaceColor);
        } else if (v.face->texture >= 0 && textureTransform(v.face->textureCorners, v.screen, mapping)) {
            QBrush brush(scene.textures[std::size_t(v.face->texture)]);
            brush.setTransform(mapping);
            painter.setBrush(brush);
        } else {
            painter.setBrush(shaded(v.face->normal));
        }
        painter.drawPolygon(v.screen);
    }
    painter.restore();
}

}  // namespace morvel
