#include "viewer/rendercamera.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace morvel {

float RenderCamera::focalLength(const QSizeF& viewport) const
{
    const float halfAngle = fieldOfView / 2 * std::numbers::pi_v<float> / 180;
    return float(std::min(viewport.width(), viewport.height()) / 2 / std::tan(halfAngle));
}

CameraView RenderCamera::view(const QSizeF& viewport) const
{
    CameraView v;
    v.eye = eye;
    v.forward = forward;
    // Left-handed frame: right = up x forward keeps x to the right when looking along +z.
    v.right = QVector3D::crossProduct(up, forward).normalized();
    v.up = QVector3D::crossProduct(forward, v.right);
    v.focal = focalLength(viewport);
    v.centre = QPointF(viewport.width() / 2, viewport.height() / 2);
    return v;
}

}  // namespace morvel
