#include "desktop/designedcontrols.h"
#include "desktop/designedfont.h"

#include <windows.h>

namespace morvel {

namespace {

// Wine's ntdll has this export; Windows' has not.
bool runsUnderWine()
{
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace

QString designedFontFace()
{
    // "MS Sans Serif" is a bitmap font with a few sizes (on Windows, and in Wine's own copy), so
    // 11 pixels, or any size on a scaled screen, is matched by another face and captions get cut.
    // Every Windows since 2000 has Microsoft Sans Serif, its scalable outline with the same
    // metrics. Wine has no copy of that and draws with the Linux machine's fonts: there the
    // Linux build's stand-in.
    static const bool wine = runsUnderWine();
    return wine ? QString::fromLatin1(StandInFace) : QStringLiteral("Microsoft Sans Serif");
}

// GDI's fonts are there when the program starts.
FontSystemStart::FontSystemStart() = default;

FontSystemStart::~FontSystemStart() = default;

void FontSystemStart::wait() {}

}  // namespace morvel
