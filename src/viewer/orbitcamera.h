#pragma once
// The viewer's camera: it circles a point (the target) at some distance, looking at it, and can
// also be walked about like a person's head: turned where it stands and moved along where it
// looks. The object's frame is left-handed as simulators use it (x across, y up, z along); seen
// from the camera, x runs to the right when it looks along z.

#include "viewer/rendercamera.h"

#include <QSizeF>
#include <QVector3D>

namespace morvel {

class OrbitCamera {
public:
    // The first view of the body: from the front (lower z), its left (higher x) and above.
    static constexpr float HomeYaw = 35;
    static constexpr float HomePitch = 25;
    // The whole view's angle across its smaller side.
    static constexpr float FieldOfView = 40;
    // A drag turns the view this much for each pixel.
    static constexpr float DegreesPerPixel = 0.4f;
    // One wheel notch takes the camera to this share of its distance.
    static constexpr float ZoomPerStep = 0.85f;
    // Walking covers this share of the framed radius in a second, so that a signal, a car and
    // a 100 m fence all take a few seconds to cross.
    static constexpr float WalkSpeedPerRadius = 0.2f;

    // Looks at a sphere from the home direction, far enough to see all of it.
    void frame(const QVector3D& center, float radius);

    // Drag by a number of pixels: right turns the object to the right, down tips its top towards
    // the viewer. The camera circles the target.
    void rotate(float dx, float dy);
    // The same drag turning the camera where it stands (the eye stays, the target moves): right
    // looks to the right, down looks down.
    void look(float dx, float dy);
    // Degrees as yaw() and pitch() give them; pitch is kept within +-89.
    void setAngles(float yaw, float pitch);
    // Drag by a number of pixels in a viewport of that size: the point at the target's depth
    // that was under the mouse stays under it.
    void pan(float dx, float dy, const QSizeF& viewport);
    // Wheel steps: positive comes closer to the target, each step the same share of the
    // distance, so the camera can come as close as it likes, inside the object too.
    void zoom(float steps);
    // Moves eye and target together: forward along where the camera looks, right across the
    // view (level with the ground), up straight up. In units of the object.
    void walk(float forward, float right, float up);

    float yaw() const { return yaw_; }
    float pitch() const { return pitch_; }
    float distance() const { return distance_; }
    QVector3D target() const { return target_; }
    float radius() const { return radius_; }
    QVector3D eye() const;
    // Units of the object a second when walking.
    float walkSpeed() const { return radius_ * WalkSpeedPerRadius; }
    // The depth in front of the eye below which faces are cut away: close enough for any face
    // nearer than the target, however close the camera has come, yet never zero.
    float nearPlane() const;

    // The camera as the renderer takes it, looking about or walking alike.
    RenderCamera renderCamera() const;
    CameraView view(const QSizeF& viewport) const { return renderCamera().view(viewport); }

private:
    QVector3D forward() const;  // from the eye towards the target, unit length

    QVector3D target_;
    float radius_ = 1;
    float yaw_ = HomeYaw;      // degrees; 0 looks along +z from the front
    float pitch_ = HomePitch;  // degrees; positive looks down from above
    float distance_ = 3;
};

}  // namespace morvel
