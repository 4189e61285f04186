#pragma once
// Picture format conversions that never wait on a thread that was not started.
//
// Qt splits a conversion of more than 2 x 65536 pixels into pieces that it hands to its global
// thread pool, then waits on a semaphore for every piece (qimage_conversions.cpp, convert_generic
// and the in-place converters). When the system refuses the pool a thread (a process or address
// space limit), QThreadPool still counts that thread as working and its piece never runs: the
// conversion waits forever, and so does every later one behind the same pool. Qt runs a
// conversion of fewer pixels on the calling thread, so these convert a picture in bands small
// enough for that and put the bands together; a picture costs one extra band, not one extra copy.

#include <QImage>

namespace morvel::picture {

// A conversion of at most this many pixels is never split by Qt.
inline constexpr qsizetype kUnsplitPixels = (qsizetype{2} << 16) - 1;

// source in format, converted on the calling thread only; source itself when it has that format
// already. A null picture when there is no memory for the result.
QImage convertedImage(const QImage& source, QImage::Format format);

// picture (ARGB32) made ARGB32 premultiplied in place, on the calling thread.
void premultiplyInPlace(QImage& picture);

}  // namespace morvel::picture
