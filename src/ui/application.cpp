#include "ui/application.h"

#include "core/error.h"
#include "core/messages.h"
#include "desktop/dialogs.h"
#include "desktop/programicon.h"
#include "desktop/startupstyle.h"
#include "desktop/translation.h"
#include "ui/tform1.h"
#include "ui/tform2.h"

#include <QApplication>

#include <exception>
#include <string>

// The resources of a static library are registered only when something refers to them.
static void registerTranslations()
{
    Q_INIT_RESOURCE(translations);
}

namespace morvel {

namespace {

// The texture window (if it was ever opened) first, then the main window: the reverse order of
// creation.
void destroyWindows()
{
    delete Form2;
    Form2 = nullptr;
    delete Form1;
    Form1 = nullptr;
}

void startMorvel(const QString& projectFile)
{
    // The title: the taskbar entry and the caption of the message boxes and the error box.
    // Set as the application name, which the display name falls back to: a display name of
    // its own would be appended by Qt to every other caption ("Confirm — Morvel").
    QApplication::setApplicationName(QStringLiteral("Morvel"));
    // Windows and dialogs without an icon of their own take the application's.
    QApplication::setWindowIcon(programIcon());
    QApplication::setDesktopFileName(QStringLiteral("morvel"));
    QApplication::setStyle(new StartUpStyle);
    useMorvelLanguage();
    Form1 = new TForm1;  // the texture window is made when a panel button first opens it
    Form1->show();
    if (!projectFile.isEmpty())
        Form1->OpenProject(projectFile);
}

void reportStartUpFailure(const std::string& message)
{
    destroyWindows();
    dialogHost().showApplicationError(QString::fromStdString(withPeriod(message)));
}

}  // namespace

int runApplication(const std::function<void()>& startUp)
{
    try {
        startUp();
    } catch (const std::exception& e) {
        reportStartUpFailure(e.what());
        return 1;
    } catch (...) {
        reportStartUpFailure(msg::UnknownError);
        return 1;
    }
    // Closing the main window (the last visible one) ends the loop; a failed save on the
    // question on closing keeps it open, and the loop goes on.
    QApplication::exec();
    destroyWindows();
    return 0;
}

int runMorvel(const QString& projectFile)
{
    return runApplication([&projectFile] { startMorvel(projectFile); });
}

bool useMorvelLanguage(const QLocale& locale)
{
    static const bool registered = (registerTranslations(), true);
    (void)registered;
    return useLanguageOf(QStringLiteral(":/translations/morvel_en.qm"), locale);
}

QString morvelVersion()
{
    return QStringLiteral(MORVEL_VERSION);
}

}  // namespace morvel
