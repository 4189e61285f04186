#include "desktop/designedcontrols.h"

namespace morvel {

QString designedFontFace()
{
    // "MS Sans Serif" is missing here; Liberation Sans has its metrics closely enough that every
    // caption fits beside its field (DejaVu Sans runs "Hátsó magasság 1" into Edit11). Asked for
    // by name, it is found at once, where a missing face has the font system search all fonts
    // for a stand-in.
    return QStringLiteral("Liberation Sans");
}

}  // namespace morvel
