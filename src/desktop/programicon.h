#pragma once
// The Morvel icon, from the resources compiled into this library: ":/morvel/morvel-N.png" for N
// = 16, 32, 64 and 128, the sizes a window hands the window system (packaging/morvel.svg drawn
// at those sizes).

#include <QIcon>

namespace morvel {

// Set as the application's window icon at start-up, it is the icon of every window and dialog.
// Decoded as PNG by Qt itself: no SVG library, icon engine or picture-format plugin is loaded.
QIcon programIcon();

}  // namespace morvel
