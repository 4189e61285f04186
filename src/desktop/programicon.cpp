#include "desktop/programicon.h"

#include <QSize>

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
    QIcon icon(QStringLiteral(":/morvel/morvel.svg"));
    icon.addFile(QStringLiteral(":/morvel/morvel.png"), QSize(256, 256));
    return icon;
}

}  // namespace morvel
