#include "viewer/viewwidget.h"

#include "desktop/guard.h"
#include "formats/registry.h"
#include "viewer/scene.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace morvel {

namespace {

// An arrow key turns the view as far as a drag of this many degrees; with Shift three times as far.
constexpr float KeyTurnDegrees = 5;
// + and - are one wheel notch; Page Up and Page Down go several at once.
constexpr float PageZoomSteps = 4;
// Walking with Shift held.
constexpr float FastWalk = 5;
// A wheel notch when walking: the way walked in this time.
constexpr float SecondsPerNotch = 0.25f;
// Frames while a walking key is held (a frame of a large object takes longer; the way walked
// follows the time that passed, not the number of frames).
constexpr int MoveIntervalMs = 15;

bool isWalkKey(int key)
{
    switch (key) {
    case Qt::Key_W:
    case Qt::Key_A:
    case Qt::Key_S:
    case Qt::Key_D:
    case Qt::Key_Q:
    case Qt::Key_E:
        return true;
    default:
        return false;
    }
}

}  // namespace

ViewWidget::ViewWidget(QWidget* parent)
    : QWidget(parent), placeholder_(tr("Open a %1 object with File > Open, or drop one here").arg(QString::fromStdString(objectFormatNames())))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Clicks and the wheel give it the keyboard, so that the keys work as soon as the view is used.
    setFocusPolicy(Qt::WheelFocus);
    setMinimumSize(200, 150);
    moveTimer_.setInterval(MoveIntervalMs);
    moveTimer_.setTimerType(Qt::PreciseTimer);
    connect(&moveTimer_, &QTimer::timeout, this, [this] { guarded([&] { move(); }); });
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

void ViewWidget::setWalking(bool walking)
{
    if (walking == walking_)
        return;
    walking_ = walking;
    stopMoving();
    emit walkingChanged(walking_);
}

void ViewWidget::redraw()
{
    stale_ = true;
    update();
}

void ViewWidget::approach(float steps)
{
    if (walking_)
        camera_.walk(steps * SecondsPerNotch * camera_.walkSpeed(), 0, 0);
    else
        camera_.zoom(steps);
    redraw();
}

void ViewWidget::stopMoving()
{
    held_.clear();
    moveTimer_.stop();
}

void ViewWidget::move()
{
    const float seconds = float(std::min<qint64>(sinceMove_.nsecsElapsed(), 100'000'000)) * 1e-9f;
    sinceMove_.restart();
    const auto axis = [&](int plus, int minus) { return float(held_.contains(plus)) - float(held_.contains(minus)); };
    const float step = camera_.walkSpeed() * (fast_ ? FastWalk : 1) * seconds;
    camera_.walk(step * axis(Qt::Key_W, Qt::Key_S), step * axis(Qt::Key_D, Qt::Key_A),
                 step * axis(Qt::Key_E, Qt::Key_Q));
    redraw();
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
            renderer_.render(frame_, *scene_, camera_.renderCamera(), options_);
            frame_.setDevicePixelRatio(ratio);
            stale_ = false;
        }
        painter.drawImage(QPoint(0, 0), frame_);
    });
}

bool ViewWidget::event(QEvent* event)
{
    // While walking, the walking keys belong to the view even where the window gives one of
    // them to a menu item.
    if (event->type() == QEvent::ShortcutOverride && walking_) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool plain = !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
        if (plain && (isWalkKey(key->key()) || key->key() == Qt::Key_Escape)) {
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void ViewWidget::mousePressEvent(QMouseEvent* event)
{
    guarded([&] {
        setFocus(Qt::MouseFocusReason);
        if (drag_ != Drag::None)
            return;  // one drag at a time; the other button waits for it to end
        const bool shift = event->modifiers() & Qt::ShiftModifier;
        if (event->button() == Qt::MiddleButton || (event->button() == Qt::LeftButton && shift))
            drag_ = Drag::Pan;
        else if (event->button() == Qt::LeftButton)
            drag_ = Drag::Turn;
        else
            return;
        dragButton_ = event->button();
        lastDrag_ = event->position().toPoint();
    });
}

void ViewWidget::mouseMoveEvent(QMouseEvent* event)
{
    guarded([&] {
        if (drag_ == Drag::None || !(event->buttons() & dragButton_))
            return;
        const QPoint at = event->position().toPoint();
        const auto dx = float(at.x() - lastDrag_.x());
        const auto dy = float(at.y() - lastDrag_.y());
        lastDrag_ = at;
        if (drag_ == Drag::Pan)
            camera_.pan(dx, dy, QSizeF(size()));
        else if (walking_)
            camera_.look(dx, dy);
        else
            camera_.rotate(dx, dy);
        redraw();
    });
}

void ViewWidget::mouseReleaseEvent(QMouseEvent* event)
{
    guarded([&] {
        if (event->button() == dragButton_) {
            drag_ = Drag::None;
            dragButton_ = Qt::NoButton;
        }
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
        approach(float(event->angleDelta().y()) / 120);
    });
}

void ViewWidget::keyPressEvent(QKeyEvent* event)
{
    bool handled = true;
    guarded([&] {
        const bool shift = event->modifiers() & Qt::ShiftModifier;
        fast_ = shift;
        // Arrows act as a short drag the same way: they turn the object, or the walker's head.
        const float turn = (shift ? 3 : 1) * KeyTurnDegrees / OrbitCamera::DegreesPerPixel;
        const auto turnBy = [&](float dx, float dy) {
            if (walking_)
                camera_.look(dx, dy);
            else
                camera_.rotate(dx, dy);
            redraw();
        };
        switch (event->key()) {
        case Qt::Key_Left:
            turnBy(-turn, 0);
            break;
        case Qt::Key_Right:
            turnBy(turn, 0);
            break;
        case Qt::Key_Up:
            turnBy(0, -turn);
            break;
        case Qt::Key_Down:
            turnBy(0, turn);
            break;
        case Qt::Key_Plus:
        case Qt::Key_Equal:  // + without Shift on many keyboards
            approach(1);
            break;
        case Qt::Key_Minus:
            approach(-1);
            break;
        case Qt::Key_PageUp:
            approach(PageZoomSteps);
            break;
        case Qt::Key_PageDown:
            approach(-PageZoomSteps);
            break;
        case Qt::Key_Home:
            resetView();
            break;
        case Qt::Key_F:
            setWalking(!walking_);
            break;
        case Qt::Key_Escape:
            handled = walking_;
            setWalking(false);
            break;
        default:
            handled = walking_ && isWalkKey(event->key());
            if (handled && !event->isAutoRepeat() && !held_.contains(event->key())) {
                if (held_.isEmpty()) {
                    sinceMove_.start();
                    moveTimer_.start();
                }
                held_.insert(event->key());
            }
        }
    });
    if (!handled)
        QWidget::keyPressEvent(event);
}

void ViewWidget::keyReleaseEvent(QKeyEvent* event)
{
    guarded([&] {
        fast_ = event->modifiers() & Qt::ShiftModifier;
        if (event->isAutoRepeat() || !held_.contains(event->key())) {
            event->ignore();
            return;
        }
        move();  // the way walked since the last frame, so that a short tap moves too
        held_.remove(event->key());
        if (held_.isEmpty())
            moveTimer_.stop();
    });
}

void ViewWidget::focusOutEvent(QFocusEvent* event)
{
    // Keys released elsewhere never come here: stop rather than walk on.
    stopMoving();
    QWidget::focusOutEvent(event);
}

}  // namespace morvel
