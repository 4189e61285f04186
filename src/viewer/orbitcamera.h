#pragma once
// A camera that circles a point: yaw around the up axis, pitch above or below the horizon, and
// a distance. The object's frame is left-handed as simulators use it (x across, y up, z along);
// seen from the camera, x runs to the right when it looks along z.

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

class OrbitCamera {
public:
    // The first view of the body: from the front (lower z), its left (higher x) and above.
    static constexpr float HomeYaw = 35;
    static constexpr float HomePitch = 25;
    // The whole view's angle across its smaller side.
    static constexpr float FieldOfView = 40;

    // Looks at a sphere from the home direction, far enough to see all of it.
    void frame(const QVector3D& center, float radius);

    // Drag by a number of pixels: right turns the object to the right, down tips its top towards
    // the viewer.
    void rotate(float dx, float dy);
    // Degrees as yaw() and pitch() give them; pitch is kept within +-89.
    void setAngles(float yaw, float pitch);
    // Wheel steps: positive comes closer. Never closer than just outside the framed sphere.
    void zoom(float steps);

    float yaw() const { return yaw_; }
    float pitch() const { return pitch_; }
    float distance() const { return distance_; }
    QVector3D target() const { return target_; }
    float radius() const { return radius_; }
    QVector3D eye() const;

    CameraView view(const QSizeF& viewport) const;

private:
    QVector3D target_;
    float radius_ = 1;
    float yaw_ = HomeYaw;      // degrees; 0 looks along +z from the front
    float pitch_ = HomePitch;  // degrees; positive looks down from above
    float distance_ = 3;
};

}  // namespace morvel
