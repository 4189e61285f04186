#include "ui/drawingsurface.h"
#include "core/messages.h"

#include "core/error.h"
#include "pictures/imageconvert.h"

#include <QColor>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

namespace morvel {

namespace {

QPen redPen()
{
    QPen pen(QColor(255, 0, 0));
    pen.setWidth(1);
    return pen;
}

// Corner fields take any 32-bit value, but QRect and QRegion overflow near that range. No
// picture comes near this far, so strokes are cut down to it where they reach beyond.
constexpr int Reach = 1 << 24;

int limited(int v)
{
    return std::clamp(v, -Reach, Reach);
}

// The part of the line from a to b inside [-Reach, Reach]^2 (Liang-Barsky); false when none.
bool clipLine(QPoint& a, QPoint& b)
{
    const auto inside = [](QPoint p) { return p.x() == limited(p.x()) && p.y() == limited(p.y()); };
    if (inside(a) && inside(b))
        return true;
    const double x0 = a.x(), y0 = a.y(), dx = double(b.x()) - x0, dy = double(b.y()) - y0;
    double t0 = 0.0, t1 = 1.0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0 + Reach, Reach - x0, y0 + Reach, Reach - y0};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0.0) {
            if (q[i] < 0.0)
                return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0.0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
    }
    if (t0 > t1)
        return false;
    const auto at = [&](double t) { return QPoint(limited(int(std::lround(x0 + t * dx))), limited(int(std::lround(y0 + t * dy)))); };
    const QPoint from = at(t0);
    const QPoint to = at(t1);
    a = from;
    b = to;
    return true;
}

}  // namespace

QRegion strokeRegion(const Stroke& stroke)
{
    // Built from the ordered corners: QRect::normalized() moves reversed edges by a pixel.
    const QRect box(QPoint(std::min(stroke.a.x(), stroke.b.x()), std::min(stroke.a.y(), stroke.b.y())),
                    QPoint(std::max(stroke.a.x(), stroke.b.x()), std::max(stroke.a.y(), stroke.b.y())));
    if (stroke.shape == Stroke::Shape::Line)
        return box;
    QRegion region;
    region += QRect(box.left(), box.top(), box.width(), 1);
    region += QRect(box.left(), box.bottom(), box.width(), 1);
    region += QRect(box.left(), box.top(), 1, box.height());
    region += QRect(box.right(), box.top(), 1, box.height());
    return region;
}

QRegion repaintRegion(const QRegion& region, qreal devicePixelRatio)
{
    if (devicePixelRatio == 1.0)
        return region;
    QRegion widened;
    for (const QRect& part : region)
        widened += part.adjusted(-1, -1, 1, 1);
    return widened;
}

void DrawingSurface::LoadFromFile(const std::string& fileName, const std::function<void()>& beforeDecoding)
{
    // One stat() decides whether the file is still the one decoded last; anything else (a new
    // name, a changed or missing file) goes to the decoder, which also gives every message.
    const std::optional<std::string> path = absoluteFileName(fileName);
    const std::optional<FileStamp> identity = path ? fileStampOf(*path) : std::nullopt;
    if (identity && cache_ && cache_->path == *path && cache_->identity == *identity) {
        show(cache_->picture);
        return;
    }
    if (beforeDecoding)
        beforeDecoding();
    DecodedPicture decoded = prepared(decodePictureFile(fileName));
    if (identity)
        cache_ = CachedFile{*path, *identity, decoded};
    show(decoded);
}

void DrawingSurface::Assign(DecodedPicture picture)
{
    show(prepared(std::move(picture)));
}

DecodedPicture DrawingSurface::prepared(DecodedPicture picture)
{
    // Painting and drawing are fast on these two formats only; converting once here keeps an
    // indexed or 16-bit picture from being converted again on every repaint.
    const QImage::Format format =
        picture.image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    if (!picture.image.isNull() && picture.image.format() != format)
        picture.image = picture::convertedImage(picture.image, format);
    return picture;
}

void DrawingSurface::show(const DecodedPicture& picture)
{
    // The same pixels again (a reload of an unchanged file) only take the drawings away.
    const bool samePixels = present_ && kind_ == picture.kind && image_.cacheKey() == picture.image.cacheKey();
    QRegion dirty = samePixels ? strokesRegion() : QRegion(image_.rect()) + picture.image.rect();
    present_ = true;
    kind_ = picture.kind;
    image_ = picture.image;
    strokes_.clear();
    penPos_ = QPoint();
    changed(dirty);
}

void DrawingSurface::RequireBitmap()
{
    if (!present_) {
        QImage blank(BlankWidth, BlankHeight, QImage::Format_RGB32);
        blank.fill(Qt::white);
        show(DecodedPicture{PictureKind::Bitmap, blank});
        return;
    }
    if (kind_ != PictureKind::Bitmap)
        throw Error(msg::CannotModifyImage);
}

void DrawingSurface::MoveTo(int x, int y)
{
    RequireBitmap();
    penPos_ = QPoint(x, y);
}

void DrawingSurface::LineTo(int x, int y)
{
    RequireBitmap();
    const QPoint from = std::exchange(penPos_, QPoint(x, y));
    // A line is drawn with both of its end pixels. On a closed outline that is the same as
    // leaving each line's last pixel out, since every end is the next line's start. A line of
    // no length draws nothing.
    QPoint a = from;
    QPoint b = penPos_;
    if (from != penPos_ && clipLine(a, b))
        addStroke(Stroke{Stroke::Shape::Line, a, b});
}

void DrawingSurface::Rectangle(int x1, int y1, int x2, int y2)
{
    RequireBitmap();
    // The outline covers [left, right) x [top, bottom) of the ordered corners: its right and
    // bottom edges lie one pixel inside the far corner. The stroke keeps that last covered
    // pixel, since QPainter::drawRect strokes one pixel further right and down.
    const int left = std::min(x1, x2);
    const int right = std::max(x1, x2);
    const int top = std::min(y1, y2);
    const int bottom = std::max(y1, y2);
    if (left == right || top == bottom)
        return;
    addStroke(Stroke{Stroke::Shape::Rectangle, QPoint(limited(left), limited(top)),
                     QPoint(limited(right - 1), limited(bottom - 1))});
}

void DrawingSurface::addStroke(Stroke stroke)
{
    strokes_.push_back(stroke);
    changed(strokeRegion(stroke));
}

void DrawingSurface::drawStrokes(QPainter& painter) const
{
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(redPen());
    painter.setBrush(Qt::NoBrush);
    for (const Stroke& stroke : strokes_) {
        if (stroke.shape == Stroke::Shape::Line)
            painter.drawLine(stroke.a, stroke.b);
        else
            painter.drawRect(QRect(stroke.a.x(), stroke.a.y(), stroke.b.x() - stroke.a.x(), stroke.b.y() - stroke.a.y()));
    }
}

QRegion DrawingSurface::strokesRegion() const
{
    QRegion region;
    for (const Stroke& stroke : strokes_)
        region += strokeRegion(stroke);
    return region;
}

QImage DrawingSurface::Composed() const
{
    if (!present_)
        return QImage();
    QImage composed = image_.copy();
    if (!strokes_.empty()) {
        QPainter painter(&composed);
        drawStrokes(painter);
    }
    return composed;
}

// Painted in bands of at most this many device rows, each composed with its strokes in a picture
// of its own first. Qt's raster engine hands a blend of 96 spans or more (a span is a row's run)
// to its global thread pool and waits for every piece; a piece whose thread the system refused
// never runs, and the paint never ends (qdrawhelper.cpp, QT_THREAD_PARALLEL_FILLS). Strokes are
// stroked over the whole target before they are clipped, so they go onto the band's own picture
// (RGB32 or premultiplied ARGB32, onto which an opaque pen is written on the calling thread), and
// the band onto the target in fewer rows than Qt would split, whatever the target's format.
constexpr int BandDeviceRows = 32;

void DrawingSurface::Paint(QPainter& painter, const QRegion& region) const
{
    if (!present_)
        return;
    const QRect bounds = image_.rect();
    const qreal scale = std::max<qreal>(1.0, std::abs(painter.deviceTransform().m22()));
    const int bandRows = std::max(1, int(BandDeviceRows / scale));
    painter.save();
    // Lines beyond the picture's edge are lost, as they are when drawn into the picture itself.
    for (const QRect& part : region & bounds) {
        for (int top = part.top(); top <= part.bottom(); top += bandRows) {
            const QRect band(part.left(), top, part.width(), std::min(bandRows, part.bottom() + 1 - top));
            // Clipped to one rectangle the raster engine copies the pixels line by line; under
            // the whole region's clip it blends span by span, which costs more than the copy.
            painter.setClipRect(band);
            if (strokes_.empty()) {
                painter.drawImage(band.topLeft(), image_, band);
                continue;
            }
            QImage composed = image_.copy(band);
            {
                QPainter onBand(&composed);
                onBand.translate(-band.topLeft());
                drawStrokes(onBand);
            }
            painter.drawImage(band.topLeft(), composed);
        }
    }
    painter.restore();
}

void DrawingSurface::changed(const QRegion& region) const
{
    if (listener_ && !region.isEmpty())
        listener_(region);
}

}  // namespace morvel
