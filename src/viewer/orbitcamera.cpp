#include "viewer/orbitcamera.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace morvel {

namespace {

constexpr float DegreesPerPixel = 0.4f;
constexpr float ZoomPerStep = 0.85f;

float radians(float degrees) { return degrees * std::numbers::pi_v<float> / 180; }

}  // namespace

void OrbitCamera::frame(const QVector3D& center, float radius)
{
    target_ = center;
    radius_ = radius > 0 ? radius : 1;  // a point or nothing at all still gets a sensible view
    yaw_ = HomeYaw;
    pitch_ = HomePitch;
    // The sphere touches the view's edges at this distance; a little room around it.
    distance_ = 1.05f * radius_ / std::sin(radians(FieldOfView / 2));
}

void OrbitCamera::rotate(float dx, float dy)
{
    setAngles(yaw_ - dx * DegreesPerPixel, pitch_ + dy * DegreesPerPixel);
}

void OrbitCamera::setAngles(float yaw, float pitch)
{
    yaw_ = std::remainder(yaw, 360.0f);
    pitch_ = std::clamp(pitch, -89.0f, 89.0f);
}

void OrbitCamera::zoom(float steps)
{
    // Outside the sphere every corner lies in front of the camera, so nothing needs clipping.
    distance_ = std::clamp(distance_ * std::pow(ZoomPerStep, steps), 1.1f * radius_, 50 * radius_);
}

QVector3D OrbitCamera::eye() const
{
    const float y = radians(yaw_);
    const float p = radians(pitch_);
    const QVector3D direction(std::cos(p) * std::sin(y), std::sin(p), -std::cos(p) * std::cos(y));
    return target_ + distance_ * direction;
}

CameraView OrbitCamera::view(const QSizeF& viewport) const
{
    CameraView v;
    v.eye = eye();
    v.forward = (target_ - v.eye).normalized();
    // Left-handed frame: right = up x forward keeps x to the right when looking along +z.
    v.right = QVector3D::crossProduct(QVector3D(0, 1, 0), v.forward).normalized();
    v.up = QVector3D::crossProduct(v.forward, v.right);
    v.focal = float(std::min(viewport.width(), viewport.height()) / 2 / std::tan(radians(FieldOfView / 2)));
    v.centre = QPointF(viewport.width() / 2, viewport.height() / 2);
    return v;
}

}  // namespace morvel
