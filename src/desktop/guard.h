#pragma once
// The failure display. Every event handler of every window runs inside guarded(), so that no
// exception ever crosses a Qt frame: the error is shown in the error box and the program goes on.

#include "core/messages.h"

#include <QString>

#include <exception>
#include <string>
#include <utility>

class QWidget;

namespace morvel {

// Shows the error box for message: caption "Morvel", stop icon, one OK button, the message
// with the period rule applied (withPeriod). Releases any mouse grab first.
// Goes through the dialog host (dialogs.h), so tests record it instead of blocking.
void showErrorBox(const std::string& message);

// Runs handler; an exception leaving it is shown by showErrorBox. Returns false when it failed.
template <typename Handler>
bool guarded(Handler&& handler) noexcept
{
    try {
        std::forward<Handler>(handler)();
        return true;
    } catch (const std::exception& e) {
        showErrorBox(e.what());
    } catch (...) {
        showErrorBox(msg::UnknownError);
    }
    return false;
}

}  // namespace morvel
