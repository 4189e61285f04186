#pragma once
// The 3D area: shows one scene through the camera. With nothing to draw it shows a line of text.
//
// Looking at the object: a left drag turns it, a middle drag (or Shift and a left drag) moves it
// across the view, the wheel, + and - or Page Up and Page Down come closer or go back, the arrow
// keys turn it, Home or a double click frames it again. Walking (F, Esc leaves): W A S D move
// along and across the view, Q and E down and up, Shift faster, a left drag or the arrow keys
// look around; the wheel, + and - step forward and back.

#include "viewer/orbitcamera.h"
#include "viewer/scenerenderer.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPoint>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace morvel {

struct Scene;

class ViewWidget : public QWidget {
    Q_OBJECT
public:
    explicit ViewWidget(QWidget* parent = nullptr);

    // Shows scene (nullptr shows nothing). keepCamera leaves the view as it is (a reload), as
    // long as it was ever framed on faces; otherwise it frames the scene.
    void setScene(std::shared_ptr<const Scene> scene, bool keepCamera);
    const Scene* scene() const { return scene_.get(); }
    // The scene's faces moved (an animation): drawn again, the camera left as it is.
    void sceneMoved() { redraw(); }

    // The text shown when there is no scene or the scene has no faces.
    void setPlaceholder(const QString& text);
    const QString& placeholder() const { return placeholder_; }

    void setShowBackFaces(bool show);
    bool showBackFaces() const { return options_.showBackFaces; }

    // Night as the simulator draws it: night pictures, faces without one darkened.
    void setNight(bool night);
    bool night() const { return options_.night; }

    const OrbitCamera& camera() const { return camera_; }
    // Frames the scene from the home direction, as when it was first shown.
    void resetView();

    void setWalking(bool walking);
    bool walking() const { return walking_; }

    QSize sizeHint() const override { return {960, 600}; }

signals:
    void walkingChanged(bool walking);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    enum class Drag { None, Turn, Pan };

    void redraw();
    // Wheel notches or zoom keys: closer (positive) or back; a step forward when walking.
    void approach(float steps);
    void stopMoving();
    void move();  // one step of the held walking keys

    std::shared_ptr<const Scene> scene_;
    OrbitCamera camera_;
    bool framed_ = false;  // the camera was framed on a scene with faces
    RenderOptions options_;
    SceneRenderer renderer_;
    QImage frame_;        // the last frame drawn, shown again while nothing changes
    bool stale_ = true;
    QString placeholder_;
    QPoint lastDrag_;
    Drag drag_ = Drag::None;
    Qt::MouseButton dragButton_ = Qt::NoButton;

    bool walking_ = false;
    QSet<int> held_;  // walking keys held down
    bool fast_ = false;
    QTimer moveTimer_;
    QElapsedTimer sinceMove_;
};

}  // namespace morvel
