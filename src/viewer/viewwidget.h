#pragma once
// The 3D area: shows one scene through an orbit camera. Drag rotates, the wheel zooms, a
// double click goes back to the first view.

#include "viewer/orbitcamera.h"
#include "viewer/scenerenderer.h"

#include <QPoint>
#include <QWidget>

#include <memory>

namespace morvel {

struct Scene;

class ViewWidget : public QWidget {
    Q_OBJECT
public:
    explicit ViewWidget(QWidget* parent = nullptr);

    // Shows scene. keepCamera leaves the view as it is (a reload); otherwise it frames the scene.
    void setScene(std::shared_ptr<const Scene> scene, bool keepCamera);
    const Scene* scene() const { return scene_.get(); }

    void setShowBackFaces(bool show);
    bool showBackFaces() const { return options_.showBackFaces; }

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
    std::shared_ptr<const Scene> scene_;
    OrbitCamera camera_;
    RenderOptions options_;
    QPoint lastDrag_;
    bool dragging_ = false;
};

}  // namespace morvel
