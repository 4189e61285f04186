#include "desktop/designedcontrols.h"
#include "desktop/designedfont.h"

#include <fontconfig/fontconfig.h>

#include <clocale>

namespace morvel {

QString designedFontFace()
{
    // "MS Sans Serif" is missing here; Liberation Sans has its metrics closely enough that every
    // caption fits beside its field (DejaVu Sans runs "Hátsó magasság 1" into Edit11). Asked for
    // by name, it is found at once, where a missing face has the font system search all fonts
    // for a stand-in.
    return QString::fromLatin1(StandInFace);
}

FontSystemStart::FontSystemStart()
{
    // The locale the application object sets, set before the reader parses numbers in the
    // configuration; the application object's setting it again changes nothing.
    std::setlocale(LC_ALL, "");
    // The configuration Qt's font database asks for with FcInit too: whichever comes second finds
    // it loaded (fontconfig installs it atomically).
    reader_ = std::thread([] { FcInit(); });
}

FontSystemStart::~FontSystemStart()
{
    wait();
}

void FontSystemStart::wait()
{
    if (reader_.joinable())
        reader_.join();
}

}  // namespace morvel
