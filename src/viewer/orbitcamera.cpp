#include "viewer/orbitcamera.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace morvel {

namespace {

// Zoom bounds, as shares of the framed radius. Far: the object a few pixels across. Near: only
// so that the distance stays a number; the near plane shrinks along with it.
constexpr float FarthestPerRadius = 100;
constexpr float NearestPerRadius = 1e-5f;
// The near plane at the home view, and how much nearer than the target it lies close up.
constexpr float NearPlanePerRadius = 1e-3f;
constexpr float NearPlanePerDistance = 1e-2f;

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

void OrbitCamera::look(float dx, float dy)
{
    const QVector3D standing = eye();
    rotate(dx, dy);
    target_ = standing + distance_ * forward();
}

void OrbitCamera::setAngles(float yaw, float pitch)
{
    yaw_ = std::remainder(yaw, 360.0f);
    pitch_ = std::clamp(pitch, -89.0f, 89.0f);
}

void OrbitCamera::pan(float dx, float dy, const QSizeF& viewport)
{
    if (viewport.isEmpty())
        return;
    const CameraView v = view(viewport);
    // At the target's depth one pixel spans distance / focal units.
    const float perPixel = distance_ / v.focal;
    target_ += perPixel * (-dx * v.right + dy * v.up);
}

void OrbitCamera::zoom(float steps)
{
    distance_ = std::clamp(distance_ * std::pow(ZoomPerStep, steps), NearestPerRadius * radius_,
                           FarthestPerRadius * radius_);
}

void OrbitCamera::walk(float forwardBy, float rightBy, float upBy)
{
    const QVector3D ahead = forward();
    const QVector3D right = QVector3D::crossProduct(QVector3D(0, 1, 0), ahead).normalized();
    target_ += forwardBy * ahead + rightBy * right + QVector3D(0, upBy, 0);
}

float OrbitCamera::nearPlane() const
{
    return std::min(NearPlanePerRadius * radius_, NearPlanePerDistance * distance_);
}

QVector3D OrbitCamera::forward() const
{
    const float y = radians(yaw_);
    const float p = radians(pitch_);
    return {-std::cos(p) * std::sin(y), -std::sin(p), std::cos(p) * std::cos(y)};
}

QVector3D OrbitCamera::eye() const { return target_ - distance_ * forward(); }

RenderCamera OrbitCamera::renderCamera() const
{
    RenderCamera camera;
    camera.eye = eye();
    // From the angles, not from target - eye: close up the two points differ by less than a
    // float can tell apart when the object lies far from the origin.
    camera.forward = forward();
    camera.up = QVector3D(0, 1, 0);
    camera.fieldOfView = FieldOfView;
    camera.nearPlane = nearPlane();
    return camera;
}

}  // namespace morvel
