// The program's run from start-up to shutdown, with the event loop really running.

#include "support/recordinghost.h"
#include "support/testsupport.h"

#include "core/error.h"
#include "core/projectfile.h"
#include "core/sidetextures.h"
#include "ui/application.h"
#include "ui/tform1.h"
#include "ui/tform2.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

TEST(Application, StartsWithTheMainWindowAndEndsWithCodeZeroOnClose)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString locked = dir.filePath(QStringLiteral("locked"));
    QFile file(locked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_TRUE(QFile::setPermissions(locked, QFile::ReadOwner));
    const QString startFolder = QDir::currentPath();

    RecordingHost host;
    // First close: Yes, and a save that fails, so the program runs on; second close: No.
    host.confirmAnswers = {true, false};
    host.fileAnswers = {locked};

    QApplication::setApplicationName(QStringLiteral("not yet"));
    bool checked = false;
    bool stillOpen = false;
    QTimer::singleShot(0, [&] {
        checked = true;
        // The title, which the message boxes and the error box take as their caption.
        EXPECT_EQ(QApplication::applicationDisplayName(), QStringLiteral("Morvel"));
        ASSERT_NE(Form1, nullptr);
        EXPECT_TRUE(Form1->isVisible());
        EXPECT_EQ(Form1->windowTitle(), QStringLiteral("Morvel"));
        // The texture window is made when a panel button first opens it, and then kept.
        EXPECT_EQ(Form2, nullptr);
        QTimer::singleShot(0, [] { Form2->reject(); });
        Form1->findChild<QPushButton*>(QStringLiteral("Button3"))->click();
        ASSERT_NE(Form2, nullptr);
        EXPECT_FALSE(Form2->isVisible());
        EXPECT_EQ(Form2->parentWidget(), Form1);
        // The program's icon on every window and dialog, none setting one of its own.
        EXPECT_FALSE(QApplication::windowIcon().isNull());
        EXPECT_EQ(Form1->windowIcon().cacheKey(), QApplication::windowIcon().cacheKey());
        EXPECT_EQ(Form2->windowIcon().cacheKey(), QApplication::windowIcon().cacheKey());
        QDialog dialog;
        EXPECT_EQ(dialog.windowIcon().cacheKey(), QApplication::windowIcon().cacheKey());
        Form1->close();
        stillOpen = Form1->isVisible();
        QTimer::singleShot(0, [] { Form1->close(); });
    });
    // Only there so that a fault here cannot hang the test run.
    QTimer::singleShot(10000, [] { QApplication::quit(); });

    EXPECT_EQ(morvel::runMorvel(), 0);

    EXPECT_TRUE(checked);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(host.questions.size(), 2);
    EXPECT_EQ(host.errors, QStringList{QStringLiteral("File access denied.")});
    EXPECT_EQ(Form1, nullptr);
    EXPECT_EQ(Form2, nullptr);
    QDir::setCurrent(startFolder);
}

// `morvel PROJECT`: the window opens with the project loaded, as "Betöltés" loads it.
TEST(Application, StartsWithTheNamedProjectLoaded)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("projects")));
    const QString project = dir.filePath(QStringLiteral("projects/kocsi ő"));
    // A folder holding a letter outside every ANSI code page too.
    const QString accented = dir.filePath(QStringLiteral("Járművek ő Ж/autó Ж"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(accented).path()));
    morvel::Project saved;
    saved.fields = morvel::test::exampleCarFields("kocsi.b3d");
    saved.sides[4] = {"szelvedo.bmp", 64, 32, 1, 2, 60, 2, 60, 30, 1, 30};
    morvel::SaveProject(project.toStdString(), saved);
    morvel::SaveProject(accented.toStdString(), saved);
    const QString startFolder = QDir::currentPath();
    QDir::setCurrent(dir.path());

    struct Case {
        const char* what;
        QString named;  // as typed after "morvel"
        const char* error;
    };
    const Case cases[] = {
        {"relative name", QStringLiteral("projects/kocsi ő"), nullptr},
        {"accented folder", QDir::toNativeSeparators(accented), nullptr},
        {"missing file", QStringLiteral("missing"), "File not found."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir::setCurrent(dir.path());
        SideTextures = {};
        RecordingHost host;
        host.fileAnswers = {std::nullopt};  // "Betöltés" opened and cancelled
        bool checked = false;
        QTimer::singleShot(0, [&] {
            checked = true;
            ASSERT_NE(Form1, nullptr);
            EXPECT_TRUE(Form1->isVisible());
            morvel::FieldTexts shown;
            for (const morvel::Field f : morvel::AllFields)
                shown[f] = Form1->field(f)->text().toStdString();
            if (c.error == nullptr) {
                EXPECT_EQ(shown, saved.fields);
                EXPECT_EQ(SideTextures, saved.sides);
                EXPECT_TRUE(host.errors.isEmpty()) << host.errors.join('|').toStdString();
                // Its folder is the current one, as after confirming it in the dialog.
                EXPECT_EQ(QDir::currentPath(), QFileInfo(QDir(dir.path()).absoluteFilePath(c.named)).absolutePath());
            } else {
                EXPECT_EQ(shown[morvel::Field::Edit1], "0");  // the window as designed
                EXPECT_EQ(host.errors, QStringList{QString::fromUtf8(c.error)});
                EXPECT_TRUE(host.applicationErrors.isEmpty());
            }
            // The load dialog opens with the name, as if it had been confirmed there.
            Form1->Betlts1->trigger();
            ASSERT_EQ(host.fileRequests.size(), 1u);
            EXPECT_EQ(host.fileRequests[0].initial, QDir::toNativeSeparators(QDir(dir.path()).absoluteFilePath(c.named)));
            Form1->close();
        });
        QTimer::singleShot(10000, [] { QApplication::quit(); });
        EXPECT_EQ(morvel::runMorvel(c.named), 0);
        EXPECT_TRUE(checked);
    }
    SideTextures = {};
    QDir::setCurrent(startFolder);
}

TEST(Application, AFailedStartUpShowsTheApplicationErrorBoxAndEndsWithCodeOne)
{
    struct Case {
        const char* what;
        std::function<void()> fail;
        const char* shown;
    };
    const Case cases[] = {
        {"an error of the program", [] { throw morvel::Error("Invalid filename"); }, "Invalid filename."},
        {"something that is no exception", [] { throw 7; }, "Unknown error."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingHost host;
        bool loopRan = false;
        QTimer::singleShot(0, [&] { loopRan = true; });
        // Start-up gets as far as the main window, then fails.
        const int code = morvel::runApplication([&] {
            Form1 = new TForm1;
            Form1->show();
            c.fail();
        });
        EXPECT_EQ(code, 1);
        EXPECT_EQ(host.applicationErrors, QStringList{QString::fromUtf8(c.shown)});
        EXPECT_TRUE(host.errors.isEmpty());
        EXPECT_FALSE(loopRan);  // the event loop never started
        EXPECT_EQ(Form1, nullptr);  // what start-up made is gone again
        EXPECT_EQ(Form2, nullptr);
        QCoreApplication::processEvents();  // the timer's turn, outside the run
    }
}

}  // namespace
