#include "viewer/viewwidget.h"

#include "desktop/guard.h"
#include "viewer/scene.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>

namespace morvel {

ViewWidget::ViewWidget(QWidget* parent)
    : QWidget(parent), placeholder_(tr("Open a B3D or CSV object with File > Open, or drop one here"))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(200, 150);
}

void ViewWidget::setScene(std::shared_ptr<const Scene> scene, bool keepCamera)
{
    scene_ = std::move(scene);
    if (!keepCamera || !framed_)
        resetView();
    redraw();
}

void ViewWidget::setPlaceholder(const QString& text)
{
    placeholder_ = text;
    update();
}

void ViewWidget::setShowBackFaces(bool show)
{
    options_.showBackFaces = show;
    redraw();
}

void ViewWidget::setNight(bool night)
{
    options_.night = night;
    redraw();
}

void ViewWidget::resetView()
{
    framed_ = scene_ && !scene_->faces.empty();
    if (scene_)
        camera_.frame(scene_->center(), scene_->radius());
    redraw();
}

void ViewWidget::redraw()
{
    stale_ = true;
    update();
}

void ViewWidget::paintEvent(QPaintEvent*)
{
    guarded([&] {
        QPainter painter(this);
        if (!scene_ || scene_->faces.empty()) {
            painter.fillRect(rect(), BackgroundColor);
            painter.setPen(QColor(200, 200, 200));
            painter.drawText(rect().adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap, placeholder_);
            return;
        }
        // Drawn in device pixels, so that a scaled screen gets a sharp picture.
        const qreal ratio = devicePixelRatioF();
        const QSize pixels(int(std::lround(width() * ratio)), int(std::lround(height() * ratio)));
        if (frame_.size() != pixels) {
            frame_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            stale_ = true;
        }
        if (stale_) {
            renderer_.render(frame_, *scene_, camera_, options_);
            frame_.setDevicePixelRatio(ratio);
            stale_ = false;
        }
        painter.drawImage(QPoint(0, 0), frame_);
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
        redraw();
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
        redraw();
    });
}

}  // namespace morvel
