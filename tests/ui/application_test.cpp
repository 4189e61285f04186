// The program's run from start-up to shutdown, with the event loop really running.

#include "support/recordinghost.h"

#include "ui/application.h"
#include "ui/tform1.h"
#include "ui/tform2.h"

#include <QApplication>
#include <QDir>
#include <QFile>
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
        ASSERT_NE(Form2, nullptr);
        EXPECT_TRUE(Form1->isVisible());
        EXPECT_EQ(Form1->windowTitle(), QStringLiteral("Morvel"));
        EXPECT_FALSE(Form2->isVisible());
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

}  // namespace
