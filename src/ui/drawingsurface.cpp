#include "ui/drawingsurface.h"
#include "core/messages.h"

#include "core/error.h"
#include "pictures/imageconvert.h"

#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

namespace morvel {

namespace {

constexpr QRgb Red = 0xffff0000;  // opaque, so the same in RGB32 and premultiplied ARGB32

// Floor of n / d for d > 0.
qint64 floorDiv(qint64 n, qint64 d)
{
    return n >= 0 ? n / d : -((-n + d - 1) / d);
}

// Sets to red the pixels of the line from a to b (both ends) that lie in area, in target whose
// top-left pixel is picture pixel origin. Each pixel follows from the line's two ends alone, so a
// band of the picture gets just the pixels the whole picture gets. Qt's stroker would first clip
// the line to the band's edges and step from there, which moves a slanting line's pixels.
void plotLine(QImage& target, QPoint origin, QRect area, QPoint a, QPoint b)
{
    area &= QRect(origin, target.size());
    if (area.isEmpty() || target.depth() != 32)  // prepared() leaves a bitmap 32 bits a pixel
        return;
    // One pixel for each step along the longer axis, walked from its lower end; the other
    // coordinate is the line's, rounded half up.
    const bool steep = std::abs(qint64(b.y()) - a.y()) > std::abs(qint64(b.x()) - a.x());
    const auto along = [steep](QPoint p) { return steep ? p.y() : p.x(); };
    const auto across = [steep](QPoint p) { return steep ? p.x() : p.y(); };
    if (along(a) > along(b))
        std::swap(a, b);
    const qint64 run = qint64(along(b)) - along(a);
    const qint64 rise = qint64(across(b)) - across(a);
    const int first = std::max(along(a), steep ? area.top() : area.left());
    const int last = std::min(along(b), steep ? area.bottom() : area.right());
    for (int step = first; step <= last; ++step) {
        const qint64 offset = run == 0 ? 0 : floorDiv(2 * rise * (step - along(a)) + run, 2 * run);
        const QPoint p = steep ? QPoint(int(across(a) + offset), step) : QPoint(step, int(across(a) + offset));
        if (area.contains(p))
            reinterpret_cast<QRgb*>(target.scanLine(p.y() - origin.y()))[p.x() - origin.x()] = Red;
    }
}

// The device pixels a rectangle of picture pixels is painted on: its corners mapped and rounded,
// as the raster engine maps a clip rectangle, so neighbouring rectangles share their edges.
QRect deviceRect(const QTransform& toDevice, const QRect& rect)
{
    const QRectF mapped = toDevice.mapRect(QRectF(rect));
    return QRect(QPoint(qRound(mapped.left()), qRound(mapped.top())),
                 QPoint(qRound(mapped.right()) - 1, qRound(mapped.bottom()) - 1));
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
    // bottom edges lie one pixel inside the far corner. The stroke keeps that last covered pixel.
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

void DrawingSurface::drawStrokes(QImage& target, QPoint origin) const
{
    // Lines beyond the picture's edge are lost, as they are when drawn into the picture itself.
    const QRect area = image_.rect();
    for (const Stroke& stroke : strokes_) {
        const QPoint a = stroke.a;
        const QPoint b = stroke.b;
        if (stroke.shape == Stroke::Shape::Line) {
            plotLine(target, origin, area, a, b);
            continue;
        }
        plotLine(target, origin, area, a, QPoint(b.x(), a.y()));
        plotLine(target, origin, area, QPoint(a.x(), b.y()), b);
        plotLine(target, origin, area, a, QPoint(a.x(), b.y()));
        plotLine(target, origin, area, QPoint(b.x(), a.y()), b);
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
    drawStrokes(composed, QPoint(0, 0));
    return composed;
}

// Painted in bands of at most this many device rows, each composed with its strokes in a picture
// of its own first. Qt's raster engine hands a blend of 96 spans or more (a span is a row's run)
// to its global thread pool and waits for every piece; a piece whose thread the system refused
// never runs, and the paint never ends (qdrawhelper.cpp, QT_THREAD_PARALLEL_FILLS). The strokes
// are set pixel by pixel on the band's own picture, and the band goes onto the target in fewer
// rows than Qt would split, whatever the target's format.
constexpr int BandDeviceRows = 32;

void DrawingSurface::Paint(QPainter& painter, const QRegion& region) const
{
    if (!present_)
        return;
    const QRect bounds = image_.rect();
    // The bands are cut in device rows and clipped to them exactly: cut in picture rows, a band's
    // edge falls inside a device row on a scaled screen, and the raster engine, rounding a band's
    // top and height apart, leaves that row to neither band. Scaled, each band's picture reaches a
    // pixel beyond its clip, so rounding its edges never uncovers a device pixel inside it.
    const QTransform& toDevice = painter.deviceTransform();
    const QTransform toPicture = toDevice.inverted();
    const int margin = toDevice.type() > QTransform::TxTranslate ? 1 : 0;
    const QRect deviceBounds = deviceRect(toDevice, bounds);
    painter.save();
    for (const QRect& part : region & bounds) {
        const QRect devicePart = deviceRect(toDevice, part) & deviceBounds;
        for (int top = devicePart.top(); top <= devicePart.bottom(); top += BandDeviceRows) {
            const QRect deviceBand(devicePart.left(), top, devicePart.width(),
                                   std::min(BandDeviceRows, devicePart.bottom() + 1 - top));
            const QRectF clip = toPicture.mapRect(QRectF(deviceBand));
            const QRect band = clip.toAlignedRect().adjusted(-margin, -margin, margin, margin);
            // Clipped to one rectangle the raster engine copies the pixels line by line; under
            // the whole region's clip it blends span by span, which costs more than the copy.
            painter.setClipRect(clip);
            if (strokes_.empty() && bounds.contains(band)) {
                painter.drawImage(band.topLeft(), image_, band);
                continue;
            }
            // Beyond the picture's edge the band's pixels are 0 and outside the clip.
            QImage composed = image_.copy(band);
            drawStrokes(composed, band.topLeft());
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
