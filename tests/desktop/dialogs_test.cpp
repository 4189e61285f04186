// The real dialogs behind the seam: each is answered from a timer that finds it as the active
// modal widget, so no test waits on a person.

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
    QTimer::singleShot(0, [answer] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        answer(dialog);
        if (dialog->isVisible())
            dialog->reject();
    });
}

QStringList buttonTexts(const QMessageBox* box)
{
    QStringList texts;
    for (const QAbstractButton* b : box->buttons())
        texts << b->text();
    return texts;
}

TEST(RealDialogs, ConfirmationAsksWithYesAsDefaultAndEscapeAsNo)
{
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        SCOPED_TRACE(key);
        whenOpen<QMessageBox>([key](QMessageBox* box) {
            EXPECT_EQ(box->windowTitle(), QStringLiteral("Confirm"));
            EXPECT_EQ(box->icon(), QMessageBox::Question);
            EXPECT_EQ(box->text(), QStringLiteral("Would you like to save?"));
            QStringList texts = buttonTexts(box);
            texts.sort();
            EXPECT_EQ(texts, (QStringList{QStringLiteral("&No"), QStringLiteral("&Yes")}));
            ASSERT_NE(box->defaultButton(), nullptr);
            EXPECT_EQ(box->defaultButton()->text(), QStringLiteral("&Yes"));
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
    const QString startFolder = QDir::currentPath();
    const QString chosen = dir.filePath(QStringLiteral("a/b/not-there-yet"));

    // An open dialog takes a name whose file does not exist: there is no existence test.
    morvel::FileDialog dialog(morvel::FileDialogKind::Open);
    whenOpen<QFileDialog>([&](QFileDialog* d) {
        EXPECT_EQ(d->acceptMode(), QFileDialog::AcceptOpen);
        d->selectFile(chosen);
        static_cast<QDialog*>(d)->accept();  // QFileDialog::accept, as its OK button would
    });
    ASSERT_TRUE(dialog.Execute(nullptr));
    EXPECT_EQ(QFileInfo(dialog.FileName()).absoluteFilePath(), chosen);
    EXPECT_EQ(QDir::currentPath(), dir.filePath(QStringLiteral("a/b")));

    // Next time it opens in that folder with that name; a cancel keeps the name.
    QDir::setCurrent(dir.path());
    whenOpen<QFileDialog>([&](QFileDialog* d) {
        EXPECT_EQ(QFileInfo(d->directory().absolutePath()), QFileInfo(dir.filePath(QStringLiteral("a/b"))));
        ASSERT_EQ(d->selectedFiles().size(), 1);
        EXPECT_EQ(QFileInfo(d->selectedFiles().constFirst()).fileName(), QStringLiteral("not-there-yet"));
        d->reject();
    });
    EXPECT_FALSE(dialog.Execute(nullptr));
    EXPECT_EQ(QFileInfo(dialog.FileName()).absoluteFilePath(), chosen);
    EXPECT_EQ(QDir::currentPath(), dir.path());

    QDir::setCurrent(startFolder);
}

TEST(RealDialogs, SaveDialogReplacesWithoutAsking)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString startFolder = QDir::currentPath();
    const QString existing = dir.filePath(QStringLiteral("existing"));
    QFile file(existing);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    morvel::FileDialog dialog(morvel::FileDialogKind::Save);
    whenOpen<QFileDialog>([&](QFileDialog* d) {
        EXPECT_EQ(d->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_TRUE(d->testOption(QFileDialog::DontConfirmOverwrite));
        EXPECT_TRUE(d->defaultSuffix().isEmpty());
        d->selectFile(existing);
        static_cast<QDialog*>(d)->accept();  // QFileDialog::accept, as its OK button would
    });
    ASSERT_TRUE(dialog.Execute(nullptr));
    EXPECT_EQ(QFileInfo(dialog.FileName()).absoluteFilePath(), existing);
    QDir::setCurrent(startFolder);
}

}  // namespace
