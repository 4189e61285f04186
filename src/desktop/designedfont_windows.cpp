#include "desktop/designedcontrols.h"

namespace morvel {

QString designedFontFace()
{
    return QStringLiteral("MS Sans Serif");
}

}  // namespace morvel
