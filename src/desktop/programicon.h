#pragma once
// The Morvel icon, from the resources compiled into this library: ":/morvel/morvel-N.argb32" for
// N = 16, 32, 64 and 128, the sizes a window hands the window system: the pixels of
// packaging/icons/morvel-N.png (packaging/morvel.svg drawn at those sizes).

#include <QIcon>

namespace morvel {

// Set as the application's window icon at start-up, it is the icon of every window and dialog.
// Nothing is decoded: no SVG library, icon engine, picture reader or plugin is loaded.
QIcon programIcon();

}  // namespace morvel
