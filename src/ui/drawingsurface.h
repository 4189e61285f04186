#pragma once
// The texture window's drawing surface, what its picture area shows: nothing, or a decoded
// picture of a kind, with the red lines and rectangles drawn on it. The decoded picture itself is
// never changed; the drawings are kept as a short list of strokes over it, so a moving outline
// costs only its own pixels, and the clean picture is always at hand for the next "load afresh".
//
// Loading remembers the last file it decoded (its absolute path and the file's identity:
// device, inode, size, change and modification times to the nanosecond). Loading the same,
// unchanged file again takes one stat() and no decoding; a changed, replaced or removed file is
// decoded (or fails) as on a first load.

#include "core/filestamp.h"
#include "pictures/picturefile.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRegion>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QPainter;

namespace morvel {

// One drawing step, in picture pixels.
struct Stroke {
    enum class Shape { Line, Rectangle };
    Shape shape = Shape::Line;
    // Line: from a to b, both ends drawn. Rectangle: the outline with corners a and b, both on it.
    QPoint a;
    QPoint b;
};

class DrawingSurface {
public:
    // The blank bitmap that the first drawing step on an empty area gets: the area's size.
    static constexpr int BlankWidth = 641;
    static constexpr int BlankHeight = 441;

    // Replaces what is shown by the picture in fileName (drawings go too). On failure throws
    // the picture message and leaves everything as it was. beforeDecoding, when given, is called
    // just before the file is decoded, which an unchanged file is not.
    void LoadFromFile(const std::string& fileName, const std::function<void()>& beforeDecoding = {});
    // Replaces what is shown by a picture decoded elsewhere (drawings go too).
    void Assign(DecodedPicture picture);

    bool Empty() const { return !present_; }
    PictureKind Kind() const { return kind_; }
    // The picture's size in pixels; 0 x 0 when there is none.
    int Width() const { return present_ ? image_.width() : 0; }
    int Height() const { return present_ ? image_.height() : 0; }

    // Drawing steps. Each needs a bitmap: on an empty area it first makes a white
    // BlankWidth x BlankHeight bitmap; on an icon or a metafile it throws
    // "Can only modify an image if it contains a bitmap" and changes nothing.
    // The pen is always red and 1 pixel wide, so setting it is this step alone.
    void RequireBitmap();
    void MoveTo(int x, int y);
    void LineTo(int x, int y);
    // The outline of the rectangle spanned by (x1, y1) and (x2, y2), in either order, the
    // right and bottom edges left out; nothing when it has no width or no height.
    void Rectangle(int x1, int y1, int x2, int y2);

    const std::vector<Stroke>& Strokes() const { return strokes_; }
    // The decoded picture without drawings (null when there is none).
    const QImage& CleanImage() const { return image_; }
    // The picture with its drawings, as the area shows it (null when there is none).
    QImage Composed() const;
    // Paints the part of the picture inside region, at the painter's origin.
    void Paint(QPainter& painter, const QRegion& region) const;

    // Told the part of the area (picture pixels) that changed, after every change.
    void SetChangeListener(std::function<void(const QRegion&)> listener) { listener_ = std::move(listener); }

private:
    struct CachedFile {
        std::string path;
        FileStamp identity;
        DecodedPicture picture;
    };

    static DecodedPicture prepared(DecodedPicture picture);

    void show(const DecodedPicture& picture);
    void addStroke(Stroke stroke);
    // Draws the strokes onto target, whose top-left pixel is picture pixel origin.
    void drawStrokes(QImage& target, QPoint origin) const;
    QRegion strokesRegion() const;
    void changed(const QRegion& region) const;

    bool present_ = false;
    PictureKind kind_ = PictureKind::Bitmap;
    QImage image_;
    std::vector<Stroke> strokes_;
    QPoint penPos_;
    std::optional<CachedFile> cache_;
    std::function<void(const QRegion&)> listener_;
};

// The pixels a stroke covers, as a region of picture pixels.
QRegion strokeRegion(const Stroke& stroke);

// What to repaint of the area for a change of region when it is shown at devicePixelRatio. On a
// scaled screen a picture pixel's edge can fall inside a device pixel, which the window's and the
// painter's roundings may give to either neighbour: each rectangle is widened by a pixel on every
// side. Unscaled it is region itself.
QRegion repaintRegion(const QRegion& region, qreal devicePixelRatio);

}  // namespace morvel
