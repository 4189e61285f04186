#include "desktop/busycursor.h"

#include <QApplication>
#include <QCursor>
#include <QEventLoop>

namespace morvel {

BusyCursor::BusyCursor()
{
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    // Nothing paints while the work runs, so parts uncovered just before (a dialog that closed, a
    // button let go) are painted now; this also hands the new cursor to the window system.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

BusyCursor::~BusyCursor()
{
    QApplication::restoreOverrideCursor();
}

}  // namespace morvel
