#pragma once
// A window that takes a file dropped anywhere on it, its fields included.

#include <functional>

class QString;
class QWidget;

namespace morvel {

// From now on a drag that carries exactly one local file (not a folder) is taken by window
// wherever it is dropped, and the drop calls onDrop with the file's path. The file is copied or
// linked, never moved: a drag that only offers a move is refused, and so is any other drag of
// files or addresses (several files, a folder, a web address). On window's fields no such drag
// inserts URLs as text any more; a drag of plain text goes into a field as before.
// Call it once the window's controls exist. onDrop runs as an event handler and reports its own
// failures (guarded).
void acceptFileDrops(QWidget& window, std::function<void(const QString& fileName)> onDrop);

}  // namespace morvel
