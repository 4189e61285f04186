#include "desktop/programicon.h"

#include <QImage>
#include <QImageReader>
#include <QPixmap>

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
    // Pixmaps added to an empty icon make a plain pixmap icon: no icon engine is looked for.
    // Qt's own PNG reader decodes them; left to detect the format, the reader would first load
    // every picture plugin installed to ask each whether it knows PNG.
    QIcon icon;
    for (const int size : {16, 32, 64, 128}) {
        QImageReader reader(QStringLiteral(":/morvel/morvel-%1.png").arg(size), "png");
        reader.setAutoDetectImageFormat(false);
        icon.addPixmap(QPixmap::fromImage(reader.read()));
    }
    return icon;
}

}  // namespace morvel
