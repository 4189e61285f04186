#include "ui/imagearea.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>

namespace {

// The pixel under the pointer: positions may carry fractions on scaled screens.
QPoint pixelAt(const QMouseEvent* event)
{
    const QPointF p = event->position();
    return QPoint(int(std::floor(p.x())), int(std::floor(p.y())));
}

}  // namespace

ImageArea::ImageArea(QWidget* parent)
    : QWidget(parent)
{
    setMouseTracking(true);
    surface_.SetChangeListener([this](const QRegion& region) {
        const QSize size(surface_.Width(), surface_.Height());
        if (size != pictureSize_) {
            pictureSize_ = size;
            emit pictureSizeChanged(size);
        }
        update(morvel::repaintRegion(region, devicePixelRatioF()));
    });
}

void ImageArea::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    surface_.Paint(painter, event->region());
}

// A double click's second press arrives through mouseDoubleClickEvent, whose default hands it
// here, so every press is one mouse down.
void ImageArea::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = pixelAt(event);
    emit mouseDown(event->button(), event->modifiers(), p.x(), p.y());
}

void ImageArea::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = pixelAt(event);
    emit mouseMove(event->modifiers(), p.x(), p.y());
}
