#pragma once
// The application object and the program's run from start-up to shutdown.

#include <QApplication>

namespace morvel {

// Handlers catch their own failures (guard.h); notify() is the last line of defence for
// anything that still escapes an event, so no exception ever unwinds through Qt.
class Application : public QApplication {
    Q_OBJECT
public:
    Application(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};

// Sets the title, creates the main window and the hidden texture window, runs the event loop
// and destroys the windows again. An error before the event loop runs is shown in the
// "Application Error" box and gives exit code 1; otherwise the exit code is 0.
// Needs a QApplication.
int runMorvel();

}  // namespace morvel
