#pragma once
// The Morvel icon, from the resources compiled into this library: ":/morvel/morvel.svg", with
// ":/morvel/morvel.png" (256 x 256) beside it for where no SVG can be drawn.

#include <QIcon>

namespace morvel {

// Set as the application's window icon at start-up, it is the icon of every window and dialog.
QIcon programIcon();

}  // namespace morvel
