#include "desktop/designedcontrols.h"
#include "desktop/designedfont.h"

namespace morvel {

QString designedFontFace()
{
    return QStringLiteral("MS Sans Serif");
}

// GDI's fonts are there when the program starts.
FontSystemStart::FontSystemStart() = default;

FontSystemStart::~FontSystemStart() = default;

void FontSystemStart::wait() {}

}  // namespace morvel
