#include "desktop/programicon.h"

#include <QImage>
#include <QPixmap>
#include <QResource>

// The resources of a static library are registered only when something refers to them.
static void registerIcons()
{
    Q_INIT_RESOURCE(icons);
}

namespace morvel {

QIcon programIcon()
{
    static const bool registered = (registerIcons(), true);
    (void)registered;
    // Pixmaps added to an empty icon make a plain pixmap icon: no icon engine is looked for. The
    // pixels are wrapped as they lie in the program: reading a picture file, even as PNG named,
    // would have Qt first look through every picture plugin installed.
    QIcon icon;
    for (const int size : {16, 32, 64, 128}) {
        const QResource pixels(QStringLiteral(":/morvel/morvel-%1.argb32").arg(size));
        Q_ASSERT(pixels.compressionAlgorithm() == QResource::NoCompression && pixels.size() == 4 * size * size);
        icon.addPixmap(QPixmap::fromImage(QImage(pixels.data(), size, size, 4 * size, QImage::Format_ARGB32)));
    }
    return icon;
}

}  // namespace morvel
