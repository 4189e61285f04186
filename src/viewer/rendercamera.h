#pragma once
// What the renderer needs of a camera: where it stands, where it looks, which way is up, how wide
// it sees and how near it cuts faces away. The orbit camera, looking or walking, describes itself
// so; the renderer knows no camera class. The object's frame is left-handed as simulators use it
// (x across, y up, z along); seen from the camera, x runs to the right when it looks along z.

#include <QPointF>
#include <QSizeF>
#include <QVector3D>

namespace morvel {

// The camera's frame for one viewport: where a point lands on the screen.
struct CameraView {
    QVector3D eye;
    QVector3D right;
    QVector3D up;
    QVector3D forward;
    float focal = 1;  // pixels per unit at depth 1
    QPointF centre;   // the viewport's middle, in pixels

    float depth(const QVector3D& p) const { return QVector3D::dotProduct(p - eye, forward); }
    // Screen position of p, y downwards; p must lie in front of the camera (depth > 0).
    QPointF project(const QVector3D& p) const
    {
        const QVector3D d = p - eye;
        const float z = QVector3D::dotProduct(d, forward);
        return {centre.x() + focal * QVector3D::dotProduct(d, right) / z,
                centre.y() - focal * QVector3D::dotProduct(d, up) / z};
    }
};

struct RenderCamera {
    QVector3D eye;
    QVector3D forward = QVector3D(0, 0, 1);  // where it looks, unit length
    // The world's up: the view's right runs level with the ground, square to it and to forward.
    QVector3D up = QVector3D(0, 1, 0);
    float fieldOfView = 40;  // degrees across the viewport's smaller side
    // Faces nearer than this depth in front of the eye are cut away; above zero.
    float nearPlane = 1e-3f;

    // Pixels per unit at depth 1 in a viewport of that size.
    float focalLength(const QSizeF& viewport) const;
    CameraView view(const QSizeF& viewport) const;
};

}  // namespace morvel
