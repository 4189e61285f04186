#pragma once
// The program's run from start-up to shutdown.

#include <QLocale>
#include <QString>

#include <functional>

namespace morvel {

// Runs start-up (startUp: the title, the icon, the windows), then the event loop until the main
// window closes, then destroys the windows, the texture window first. An error during start-up
// is shown in the "Application Error" box and ends the run with exit code 1, the windows made
// so far destroyed; otherwise the exit code is 0. Needs a QApplication.
int runApplication(const std::function<void()>& startUp);

// Morvel's run: runApplication with Morvel's start-up. A projectFile is loaded into the shown main
// window as "Betöltés" loads it; a failure to load it is shown in the error box over the window,
// and the run goes on.
int runMorvel(const QString& projectFile = QString());

// The windows' texts: English when the user's language (locale's, the system's unless a default
// was set) is English, else the designed Hungarian ones (useLanguageOf in desktop/translation.h).
// Start-up calls it before making the main window; true when English is in use.
bool useMorvelLanguage(const QLocale& locale = QLocale());

// "1.0.0": the version of the build.
QString morvelVersion();

}  // namespace morvel
