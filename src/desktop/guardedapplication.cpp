/*
 * Delivers events inside guarded(), so an escaping exception ends in the error box.
 */
#include "desktop/guardedapplication.h"

#include "desktop/guard.h"

namespace morvel {

GuardedApplication::GuardedApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
}

bool GuardedApplication::notify(QObject* receiver, QEvent* event)
{
    // Stays false when delivery throws, since the assignment is then skipped.
    bool result = false;
    guarded([&] { result = QApplication::notify(receiver, event); });
    return result;
}

}  // namespace morvel
