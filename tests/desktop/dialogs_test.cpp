// The real dialogs behind the seam: each is answered from a timer that finds it as the active
// modal widget, so no test waits on a person.

#include "support/recordinghost.h"

#include "desktop/dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs answer on the modal dialog that opens next; closes it anyway should answer leave it open.
template <typename Dialog>
void whenOpen(std::function<void(Dialog*)> answer)
{
    // The timer is armed before the dialog exists and fires inside the dialog's own event loop, so
    // a test calls whenOpen first and then the call that blocks. The answer is captured by value
    // because whenOpen has returned by the time it runs.
    QTimer::singleShot(0, [answer] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        answer(dialog);
        // A failed ASSERT inside answer leaves only that function, so this line is still reached
        // and ends the dialog's loop, which would otherwise wait forever. A dialog already
        // accepted is hidden by now and keeps its result.
        if (dialog->isVisible())
            dialog->reject();
    });
}

// The texts come in the box's own order and keep the "&" of their shortcut keys.
QStringList buttonTexts(const QMessageBox* box)
{
    QStringList texts;
    for (const QAbstractButton* b : box->buttons())
        texts << b->text();
    return texts;
}

TEST(RealDialogs, ConfirmationAsksWithYesAsDefaultAndEscapeAsNo)
{
    // Each key gets a fresh box: Return presses the default button and must give true, Escape must
    // give false.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        SCOPED_TRACE(key);
        whenOpen<QMessageBox>([key](QMessageBox* box) {
            EXPECT_EQ(box->windowTitle(), QStringLiteral("Confirm"));
            EXPECT_EQ(box->icon(), QMessageBox::Question);
            EXPECT_EQ(box->text(), QStringLiteral("Would you like to save?"));
            QStringList texts = buttonTexts(box);
            // The order of a message box's buttons depends on the platform, so the texts are
            // sorted: "&No" comes before "&Yes" everywhere.
            texts.sort();
            EXPECT_EQ(texts, (QStringList{QStringLiteral("&No"), QStringLiteral("&Yes")}));
            ASSERT_NE(box->defaultButton(), nullptr);
            EXPECT_EQ(box->defaultButton()->text(), QStringLiteral("&Yes"));
            // The key closes the box, which lets the blocked confirm call below return its answer.
            QTest::keyClick(box, key);
        });
        const bool yes = morvel::dialogHost().confirm(nullptr, QStringLiteral("Would you like to save?"));
        EXPECT_EQ(yes, key == Qt::Key_Return);
    }
}

TEST(RealDialogs, MessageAndErrorBoxesCarryTheTitle)
{
    struct Case {
        const char* what;
        // Blocks until the box is closed, so the answer must be armed before it is called.
        std::function<void()> show;
        QString caption;
        QMessageBox::Icon icon;
    };
    const Case cases[] = {
        {"message", [] { morvel::dialogHost().showMessage(nullptr, QStringLiteral("Kész!")); },
         QStringLiteral("Morvel"), QMessageBox::NoIcon},
        {"error", [] { morvel::dialogHost().showError(nullptr, QStringLiteral("Kész!")); },
         QStringLiteral("Morvel"), QMessageBox::Critical},
        {"before the event loop", [] { morvel::dialogHost().showApplicationError(QStringLiteral("Kész!")); },
         QStringLiteral("Application Error"), QMessageBox::Critical},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set only from inside the box's answer. A call that returned without showing a box would
        // skip the checks in there, and this flag turns that into a failure.
        bool seen = false;
        whenOpen<QMessageBox>([&](QMessageBox* box) {
            seen = true;
            EXPECT_EQ(box->windowTitle(), c.caption);
            EXPECT_EQ(box->icon(), c.icon);
            EXPECT_EQ(box->text(), QStringLiteral("Kész!"));
            EXPECT_EQ(buttonTexts(box).size(), 1);
            QTest::keyClick(box, Qt::Key_Return);
        });
        c.show();
        EXPECT_TRUE(seen);
    }
}

TEST(RealDialogs, FileDialogOpensWithTheRememberedNameAndMovesTheCurrentFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("a/b")));
    // The current folder belongs to the whole process and the dialog changes it, so it is kept
    // here for putting back at the end.
    const QString startFolder = QDir::currentPath();
    const QString chosen = dir.filePath(QStringLiteral("a/b/not-there-yet"));

    // An open dialog takes a name whose file does not exist: there is no existence test.
    morvel::FileDialog dialog(morvel::FileDialogKind::Open);
    whenOpen<QFileDialog>([&](QFileDialog* d) {
        EXPECT_EQ(d->acceptMode(), QFileDialog::AcceptOpen);
        d->selectFile(chosen);
        // accept is protected in QFileDialog but public in QDialog; the cast makes it callable,
        // and being virtual it still runs the file dialog's version.
        static_cast<QDialog*>(d)->accept();  // QFileDialog::accept, as its OK button would
    });
    ASSERT_TRUE(dialog.Execute(nullptr));
    EXPECT_EQ(QFileInfo(dialog.FileName()).absoluteFilePath(), chosen);
    // The folder of the chosen name becomes the current one: choosing "a/b/not-there-yet" moves to
    // "a/b".
    EXPECT_EQ(QDir::currentPath(), dir.filePath(QStringLiteral("a/b")));

    // Next time it opens in that folder with that name; a cancel keeps the name.
    QDir::setCurrent(dir.path());
    whenOpen<QFileDialog>([&](QFileDialog* d) {
        // Comparing QFileInfo objects asks whether both are the same folder, not whether the paths
        // are spelled alike, as a temporary folder may be reached through a link.
        EXPECT_EQ(QFileInfo(d->directory().absolutePath()), QFileInfo(dir.filePath(QStringLiteral("a/b"))));
        // constFirst needs a list that is not empty, hence an ASSERT.
        ASSERT_EQ(d->selectedFiles().size(), 1);
        EXPECT_EQ(QFileInfo(d->selectedFiles().constFirst()).fileName(), QStringLiteral("not-there-yet"));
        d->reject();
    });
    EXPECT_FALSE(dialog.Execute(nullptr));
    EXPECT_EQ(QFileInfo(dialog.FileName()).absoluteFilePath(), chosen);
    // The cancelled dialog opened in "a/b" but leaves the current folder where it was set just
    // before.
    EXPECT_EQ(QDir::currentPath(), dir.path());

    // Must come before dir is destroyed, since its folder is then removed and the following tests
    // would start in a folder that is gone.
    QDir::setCurrent(startFolder);
}

TEST(RealDialogs, SaveDialogReplacesWithoutAsking)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString startFolder = QDir::currentPath();
    const QString existing = dir.filePath(QStringLiteral("existing"));
    // Opening for writing creates the file; an empty one is enough to make the chosen name an
    // existing one.
    QFile file(existing);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    morvel::FileDialog dialog(morvel::FileDialogKind::Save);
    whenOpen<QFileDialog>([&](QFileDialog* d) {
        EXPECT_EQ(d->acceptMode(), QFileDialog::AcceptSave);
        // Without this option accept would put up a question about the existing file, a second
        // modal box that no timer here answers.
        EXPECT_TRUE(d->testOption(QFileDialog::DontConfirmOverwrite));
        EXPECT_TRUE(d->defaultSuffix().isEmpty());
        d->selectFile(existing);
        static_cast<QDialog*>(d)->accept();  // QFileDialog::accept, as its OK button would
    });
    ASSERT_TRUE(dialog.Execute(nullptr));
    EXPECT_EQ(QFileInfo(dialog.FileName()).absoluteFilePath(), existing);
    QDir::setCurrent(startFolder);
}

TEST(RealDialogs, FileDialogsOfferTheirKindFirstThenAllFilesAndAddNoExtension)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString startFolder = QDir::currentPath();
    struct Case {
        const char* what;
        morvel::FileDialogKind kind;
        // What the dialog is given, whereas offered is what the open dialog must list, in that
        // order: the label "Pictures" with "bmp" and "ico" becomes "Pictures (*.bmp *.ico)",
        // followed by all files.
        QStringList filters;
        QStringList offered;
    };
    const Case cases[] = {
        {"pictures", morvel::FileDialogKind::Open,
         morvel::fileFilters(QStringLiteral("Pictures"), {QStringLiteral("bmp"), QStringLiteral("ico")}),
         {QStringLiteral("Pictures (*.bmp *.ico)"), QStringLiteral("All files (*)")}},
        {"B3D objects", morvel::FileDialogKind::Save, morvel::b3dFileFilters(),
         {QStringLiteral("B3D objects (*.b3d)"), QStringLiteral("All files (*)")}},
        {"projects", morvel::FileDialogKind::Save, morvel::anyFileFilters(), {QStringLiteral("All files (*)")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A name without an extension, so that one added by the dialog would show: with "*.b3d"
        // selected the result must still end in "wagon".
        const QString typed = dir.filePath(QStringLiteral("wagon"));
        morvel::FileDialog dialog(c.kind, c.filters);
        whenOpen<QFileDialog>([&](QFileDialog* d) {
            EXPECT_EQ(d->nameFilters(), c.offered);
            EXPECT_EQ(d->selectedNameFilter(), c.offered.constFirst());
            EXPECT_TRUE(d->defaultSuffix().isEmpty());
            EXPECT_TRUE(d->testOption(QFileDialog::DontConfirmOverwrite));
            d->selectFile(typed);
            static_cast<QDialog*>(d)->accept();
        });
        ASSERT_TRUE(dialog.Execute(nullptr));
        EXPECT_EQ(QFileInfo(dialog.FileName()).absoluteFilePath(), typed);  // no ".b3d" or the like
    }
    QDir::setCurrent(startFolder);
}

TEST(FileDialogObject, HandsItsFiltersToTheHostAndTakesAConfirmedNameWithoutAsking)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Only the folder has to exist, because Confirm makes it the current one; car.bmp itself is
    // never created.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("pics")));
    const QString startFolder = QDir::currentPath();
    // While this host lives the dialog's requests are recorded in it and no real dialog opens,
    // which is why whenOpen is not used here.
    RecordingHost host;
    const QStringList pictures = morvel::fileFilters(QStringLiteral("Pictures"), {QStringLiteral("bmp")});
    morvel::FileDialog dialog(morvel::FileDialogKind::Open, pictures);

    // A name taken from elsewhere (a dropped file) counts as confirmed in the dialog.
    const QString dropped = dir.filePath(QStringLiteral("pics/car.bmp"));
    dialog.Confirm(dropped);
    EXPECT_EQ(dialog.FileName(), QDir::toNativeSeparators(dropped));  // "C:\...\car.bmp" on Windows
    EXPECT_EQ(QDir::currentPath(), dir.filePath(QStringLiteral("pics")));
    EXPECT_TRUE(host.fileRequests.empty());

    EXPECT_FALSE(dialog.Execute(nullptr));  // cancelled
    ASSERT_EQ(host.fileRequests.size(), 1u);
    EXPECT_EQ(host.fileRequests[0].kind, morvel::FileDialogKind::Open);
    EXPECT_EQ(host.fileRequests[0].initial, QDir::toNativeSeparators(dropped));
    EXPECT_EQ(host.fileRequests[0].filters, pictures);
    EXPECT_EQ(dialog.FileName(), QDir::toNativeSeparators(dropped));

    // Without filters of its own a dialog offers every file.
    morvel::FileDialog plain(morvel::FileDialogKind::Save);
    // The result does not matter here, only the request it records, the second one in the same
    // host.
    plain.Execute(nullptr);
    ASSERT_EQ(host.fileRequests.size(), 2u);
    EXPECT_EQ(host.fileRequests[1].filters, QStringList{QStringLiteral("All files (*)")});
    QDir::setCurrent(startFolder);
}

}  // namespace
