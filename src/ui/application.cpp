#include "ui/application.h"

#include "desktop/dialogs.h"
#include "core/error.h"
#include "desktop/guard.h"
#include "ui/tform1.h"
#include "ui/tform2.h"

#include <exception>

namespace morvel {

Application::Application(int& argc, char** argv)
    : QApplication(argc, argv)
{
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    bool result = false;
    guarded([&] { result = QApplication::notify(receiver, event); });
    return result;
}

namespace {

// The texture window first, then the main window: the reverse order of creation.
void destroyWindows()
{
    delete Form2;
    Form2 = nullptr;
    delete Form1;
    Form1 = nullptr;
}

}  // namespace

int runMorvel()
{
    try {
        // The title: the taskbar entry and the caption of the message boxes and the error box.
        // Set as the application name, which the display name falls back to: a display name of
        // its own would be appended by Qt to every other caption ("Confirm — Morvel").
        QApplication::setApplicationName(QStringLiteral("Morvel"));
        Form1 = new TForm1;
        Form2 = new TForm2(Form1);  // hidden until a panel button opens it
        Form1->show();
    } catch (const std::exception& e) {
        destroyWindows();
        dialogHost().showApplicationError(QString::fromStdString(withPeriod(e.what())));
        return 1;
    }
    // Closing the main window (the last visible one) ends the loop; a failed save on the
    // question on closing keeps it open, and the loop goes on.
    QApplication::exec();
    destroyWindows();
    return 0;
}

}  // namespace morvel
