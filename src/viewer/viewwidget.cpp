#include "viewer/viewwidget.h"

#include "desktop/guard.h"
#include "viewer/scene.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

namespace morvel {

ViewWidget::ViewWidget(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(200, 150);
}

void ViewWidget::setScene(std::shared_ptr<const Scene> scene, bool keepCamera)
{
    scene_ = std::move(scene);
    if (!keepCamera)
        resetView();
    update();
}

void ViewWidget::setShowBackFaces(bool show)
{
    options_.showBackFaces = show;
    update();
}

void ViewWidget::resetView()
{
    if (scene_)
        camera_.frame(scene_->center(), scene_->radius());
    update();
}

void ViewWidget::paintEvent(QPaintEvent*)
{
    guarded([&] {
        QPainter painter(this);
        if (scene_) {
            renderScene(painter, size(), *scene_, camera_, options_);
            return;
        }
        painter.fillRect(rect(), BackgroundColor);
        painter.setPen(QColor(200, 200, 200));
        painter.drawText(rect(), Qt::AlignCenter, tr("Open a B3D object with File > Open"));
    });
}

void ViewWidget::mousePressEvent(QMouseEvent* event)
{
    guarded([&] {
        if (event->button() != Qt::LeftButton)
            return;
        dragging_ = true;
        lastDrag_ = event->position().toPoint();
    });
}

void ViewWidget::mouseMoveEvent(QMouseEvent* event)
{
    guarded([&] {
        if (!dragging_ || !(event->buttons() & Qt::LeftButton))
            return;
        const QPoint at = event->position().toPoint();
        camera_.rotate(float(at.x() - lastDrag_.x()), float(at.y() - lastDrag_.y()));
        lastDrag_ = at;
        update();
    });
}

void ViewWidget::mouseReleaseEvent(QMouseEvent* event)
{
    guarded([&] {
        if (event->button() == Qt::LeftButton)
            dragging_ = false;
    });
}

void ViewWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    guarded([&] {
        if (event->button() == Qt::LeftButton)
            resetView();
    });
}

void ViewWidget::wheelEvent(QWheelEvent* event)
{
    guarded([&] {
        // One notch of an ordinary wheel is 120 eighths of a degree.
        camera_.zoom(float(event->angleDelta().y()) / 120);
        update();
    });
}

}  // namespace morvel
