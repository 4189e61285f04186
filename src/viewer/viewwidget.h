#pragma once
// The 3D area: shows one scene through an orbit camera. Drag rotates, the wheel zooms, a
// double click goes back to the first view. With nothing to draw it shows a line of text.

#include "viewer/orbitcamera.h"
#include "viewer/scenerenderer.h"

#include <QImage>
#include <QPoint>
#include <QString>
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

    // The text shown when there is no scene or the scene has no faces.
    void setPlaceholder(const QString& text);
    const QString& placeholder() const { return placeholder_; }

    void setShowBackFaces(bool show);
    bool showBackFaces() const { return options_.showBackFaces; }

    // Night as the simulator draws it: night pictures, faces without one darkened.
    void setNight(bool night);
    bool night() const { return options_.night; }

    const OrbitCamera& camera() const { return camera_; }
    void resetView();

    QSize sizeHint() const override { return {960, 600}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void redraw();

    std::shared_ptr<const Scene> scene_;
    OrbitCamera camera_;
    bool framed_ = false;  // the camera was framed on a scene with faces
    RenderOptions options_;
    SceneRenderer renderer_;
    QImage frame_;        // the last frame drawn, shown again while nothing changes
    bool stale_ = true;
    QString placeholder_;
    QPoint lastDrag_;
    bool dragging_ = false;
};

}  // namespace morvel
