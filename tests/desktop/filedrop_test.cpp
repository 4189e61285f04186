// A window that takes one dropped file wherever it lands, its fields included, and leaves every
// other drag to its controls.

#include "support/dragdrop.h"

#include "desktop/filedrop.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Each test gets a fresh window with two controls that differ in one respect: a line edit handles
// text drops by itself, a label handles none. Names reported by the window's drop callback gather
// in dropped.
class FileDropTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The space and the non-ASCII letter must survive the trip into a file URL and back into a
        // name.
        file = dir.filePath(QStringLiteral("car ő.bmp"));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.close();
        other = dir.filePath(QStringLiteral("other.bmp"));
        QFile o(other);
        ASSERT_TRUE(o.open(QIODevice::WriteOnly));
        o.close();

        window.resize(300, 100);
        field = new QLineEdit(QStringLiteral("typed"), &window);
        field->setGeometry(10, 10, 200, 21);
        plain = new QLabel(QStringLiteral("label"), &window);
        plain->setGeometry(10, 50, 200, 21);
        morvel::acceptFileDrops(window, [this](const QString& name) { dropped << name; });
        window.show();
        // The drags are aimed at positions in the window, so it has to be on screen with its
        // layout in place first.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    QTemporaryDir dir;
    QString file;
    QString other;
    QWidget window;
    // Both controls are children of window, which deletes them; the fixture only borrows the
    // pointers.
    QLineEdit* field = nullptr;
    QLabel* plain = nullptr;
    QStringList dropped;
};

TEST_F(FileDropTest, OneFileIsTakenByTheWindowOnAFieldAndBesideIt)
{
    for (QWidget* target : {static_cast<QWidget*>(field), static_cast<QWidget*>(plain)}) {
        SCOPED_TRACE(target->metaObject()->className());
        // Cleared for each target, so that the comparison below proves exactly one report per
        // drop.
        dropped.clear();
        const DropOutcome outcome = dragAndDrop(window, inWindow(target), *fileUrls({file}));
        EXPECT_TRUE(outcome.dropped);
        EXPECT_EQ(outcome.action, Qt::CopyAction);  // never a move: the source keeps its file
        EXPECT_EQ(dropped, QStringList{file});
        EXPECT_EQ(field->text(), QStringLiteral("typed"));  // no URL inserted as text
    }
}

TEST_F(FileDropTest, OtherDragsAreRefusedOrLeftToTheControl)
{
    QTemporaryDir folder;
    // Carries the address both as a URL and as plain text. The text gives the line edit something
    // it could insert, which makes the check on its content meaningful.
    auto web = std::make_unique<QMimeData>();
    web->setUrls({QUrl(QStringLiteral("https://example.org/car.bmp"))});
    web->setText(QStringLiteral("https://example.org/car.bmp"));
    struct Case {
        const char* what;
        std::unique_ptr<QMimeData> data;
        Qt::DropActions offered;
    };
    // The last case drags the same single file that is taken elsewhere, so only the offered action
    // can be the reason for refusing it.
    Case cases[] = {
        {"two files", fileUrls({file, other}), Qt::CopyAction},
        {"a folder", fileUrls({folder.path()}), Qt::CopyAction},
        {"a web address", std::move(web), Qt::CopyAction},
        {"a file offered only for moving", fileUrls({file}), Qt::MoveAction},
    };
    for (const Case& c : cases) {
        for (QWidget* target : {static_cast<QWidget*>(field), static_cast<QWidget*>(plain)}) {
            SCOPED_TRACE(std::string(c.what) + " on " + target->metaObject()->className());
            const DropOutcome outcome = dragAndDrop(window, inWindow(target), *c.data, c.offered);
            EXPECT_FALSE(outcome.dropped);
            // The list is not cleared between cases because none of them may add to it; an entry
            // from an earlier case would show here as well.
            EXPECT_TRUE(dropped.isEmpty());
            EXPECT_EQ(field->text(), QStringLiteral("typed"));  // no addresses typed in
        }
    }
}

TEST_F(FileDropTest, LinkingIsTakenWhenCopyingIsNotOffered)
{
    // Copying is left out and moving is on offer beside linking. The outcome must be the link, as
    // a move would let the source give up its file.
    const DropOutcome outcome =
        dragAndDrop(window, inWindow(plain), *fileUrls({file}), Qt::LinkAction | Qt::MoveAction);
    EXPECT_TRUE(outcome.dropped);
    EXPECT_EQ(outcome.action, Qt::LinkAction);
    EXPECT_EQ(dropped, QStringList{file});
}

TEST_F(FileDropTest, PlainTextStillGoesIntoTheField)
{
    QMimeData text;
    text.setText(QStringLiteral(" more"));
    // Position 5 is the end of "typed".
    field->setCursorPosition(5);
    // The field is 200 wide, so x = 199 is its last column, far right of the short text. The
    // insertion point falls behind the final letter, and "typed" with " more" gives "typed more".
    const DropOutcome outcome = dragAndDrop(window, inWindow(field, QPoint(199, 10)), text, Qt::CopyAction);
    EXPECT_TRUE(outcome.dropped);
    EXPECT_EQ(field->text(), QStringLiteral("typed more"));
    // The window's callback stayed out of it: the text went to the control alone.
    EXPECT_TRUE(dropped.isEmpty());
}

}  // namespace
