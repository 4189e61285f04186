#pragma once
// The application object of both programs.

#include <QApplication>

namespace morvel {

// Handlers catch their own failures (guard.h); notify() is the last line of defence for
// anything that still escapes an event: it is shown in the error box like any other failure,
// so no exception ever unwinds through Qt, and the program goes on.
class GuardedApplication : public QApplication {
    Q_OBJECT
public:
    GuardedApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace morvel
