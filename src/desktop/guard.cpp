/*
 * Passes failure text to the dialog host after freeing the mouse.
 */
#include "desktop/guard.h"

#include "desktop/dialogs.h"
#include "core/error.h"

#include <QApplication>
#include <QWidget>

namespace morvel {

void showErrorBox(const std::string& message)
{
    // A grab left in place would keep clicks from the box's button.
    if (QWidget* grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    dialogHost().showError(QApplication::activeWindow(), QString::fromStdString(withPeriod(message)));
}

}  // namespace morvel
