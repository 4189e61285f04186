// The main window under the offscreen platform: its controls, the generate and browse buttons,
// the project menu and the question on closing. Dialogs are answered through RecordingHost.

#include "support/recordinghost.h"

#include "core/bodygenerator.h"
#include "core/sidetextures.h"
#include "core/textfile.h"
#include "core/projectfile.h"
#include "ui/tform1.h"
#include "ui/tform2.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

namespace {

const char* const EditNames[] = {"Edit1", "Edit2", "Edit3", "Edit4", "Edit5", "Edit6", "Edit7",
                                 "Edit8", "Edit9", "Edit10", "Edit11", "Edit12", "Edit13"};

std::string readBytes(const QString& path)
{
    std::ifstream in(QFile::encodeName(path).toStdString(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void writeBytes(const QString& path, const std::string& bytes)
{
    std::ofstream out(QFile::encodeName(path).toStdString(), std::ios::binary);
    out << bytes;
}

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QDir::setCurrent(dir.path());
        SideTextures = {};
        CurrentSide = 0;
        form = std::make_unique<TForm1>();
        Form1 = form.get();
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }

    void TearDown() override
    {
        Form1 = nullptr;
        form.reset();
        SideTextures = {};
        QDir::setCurrent(startFolder);
    }

    QLineEdit* edit(const char* name) const { return form->findChild<QLineEdit*>(QLatin1String(name)); }
    QPushButton* button(const char* name) const { return form->findChild<QPushButton*>(QLatin1String(name)); }
    QAction* action(const char* name) const { return form->findChild<QAction*>(QLatin1String(name)); }
    QString path(const QString& name) const { return dir.filePath(name); }

    // The measures of the worked example in the generator's description.
    void fillMeasures()
    {
        const std::pair<const char*, const char*> measures[] = {
            {"Edit1", "1,8"}, {"Edit2", "1,4"}, {"Edit3", "4,2"}, {"Edit13", "0,3"},
            {"Edit5", "0,9"}, {"Edit10", "1"},  {"Edit6", "1,2"}, {"Edit7", "2"},
            {"Edit8", "0,8"}, {"Edit9", "1,2"}, {"Edit11", "0,9"}, {"Edit12", "1"}};
        for (const auto& [name, text] : measures)
            edit(name)->setText(QString::fromUtf8(text));
    }

    morvel::FieldTexts windowTexts() const
    {
        morvel::FieldTexts texts;
        for (std::size_t i = 0; i < texts.size(); ++i)
            texts[i] = edit(EditNames[i])->text().toStdString();
        return texts;
    }

    const QString startFolder = QDir::currentPath();
    QTemporaryDir dir;
    RecordingHost host;
    std::unique_ptr<TForm1> form;
};

// --- The window as it opens -------------------------------------------------------------

TEST_F(MainWindowTest, OpensWithItsCaptionFontAndPlace)
{
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Morvel"));
    EXPECT_EQ(form->objectName(), QStringLiteral("Form1"));
    EXPECT_EQ(form->frameGeometry().topLeft(), QPoint(371, 107));
    // The outer size counts the frame, whatever the platform makes of it.
    EXPECT_EQ(form->frameGeometry().size(), QSize(314, 575));

    const QFontInfo font(form->font());
    EXPECT_EQ(font.family(), QStringLiteral("Liberation Sans"));
    EXPECT_EQ(font.pixelSize(), 11);
    EXPECT_EQ(form->font().family(), QStringLiteral("MS Sans Serif"));
}

struct Placed {
    const char* name;
    const char* text;
    int left, top, width, height;  // width 0: a label, sized to its caption
};

const Placed Controls[] = {
    {"Label1", "Szélesség:", 16, 16, 0, 0},       {"Edit1", "0", 112, 8, 33, 21},
    {"Label3", "Hossz", 152, 16, 0, 0},           {"Edit3", "0", 248, 8, 33, 21},
    {"Label2", "Magasság:", 16, 48, 0, 0},        {"Edit2", "0", 112, 40, 33, 21},
    {"Label13", "Föld feletti mag.", 152, 48, 0, 0}, {"Edit13", "0", 248, 40, 33, 21},
    {"Label5", "Motormagasság:", 8, 80, 0, 0},    {"Edit5", "0", 112, 72, 33, 21},
    {"Label10", "motormagasság 2", 152, 80, 0, 0}, {"Edit10", "0", 248, 72, 33, 21},
    {"Label6", "Szélvédő 1", 16, 112, 0, 0},      {"Edit6", "0", 112, 104, 33, 21},
    {"Label7", "Szélvédő 2", 152, 112, 0, 0},     {"Edit7", "0", 248, 104, 33, 21},
    {"Label8", "hátsó szélvédő 1", 16, 144, 0, 0}, {"Edit8", "0", 112, 136, 33, 21},
    {"Label9", "hátsó szélvédő 2:", 152, 144, 0, 0}, {"Edit9", "0", 248, 136, 33, 21},
    {"Label11", "Hátsó magasság 1", 16, 176, 0, 0}, {"Edit11", "0", 112, 168, 33, 21},
    {"Label12", "Hátsó magasság 2", 152, 176, 0, 0}, {"Edit12", "0", 248, 168, 33, 21},
    {"Button3", "Jobb oldal", 16, 208, 113, 25},  {"Button7", "Szélvédő", 160, 208, 113, 25},
    {"Button4", "Bal oldal", 16, 248, 113, 25},   {"Button8", "Hátsó szélvédő", 160, 248, 113, 25},
    {"Button5", "Motor alja", 16, 288, 113, 25},  {"Button9", "Hátul alja", 160, 288, 113, 25},
    {"Button6", "Motorháztető", 16, 328, 113, 25}, {"Button10", "Tető", 160, 328, 113, 25},
    {"Button11", "Csomagtartó", 96, 360, 97, 25},
    {"Label4", "Fájl név:", 32, 400, 0, 0},       {"Edit4", "", 88, 400, 113, 21},
    {"Button2", "Tallozás", 208, 400, 75, 25},    {"Button1", "Generate b3d file", 88, 432, 113, 25},
};

QString textOf(const QWidget* w)
{
    if (auto* label = qobject_cast<const QLabel*>(w))
        return label->text();
    if (auto* field = qobject_cast<const QLineEdit*>(w))
        return field->text();
    if (auto* pushButton = qobject_cast<const QPushButton*>(w))
        return pushButton->text();
    return QStringLiteral("<not a label, field or button>");
}

void expectDesignedPlaces(const TForm1& form)
{
    for (const Placed& c : Controls) {
        SCOPED_TRACE(c.name);
        const auto* w = form.findChild<QWidget*>(QLatin1String(c.name));
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->parentWidget(), form.centralWidget());
        EXPECT_EQ(w->pos(), QPoint(c.left, c.top));
        if (c.width != 0)
            EXPECT_EQ(w->size(), QSize(c.width, c.height));
        else
            EXPECT_EQ(w->size(), w->sizeHint());
    }
}

TEST_F(MainWindowTest, EveryControlHasItsTextPlaceAndSize)
{
    // Client coordinates start below the menu bar.
    EXPECT_EQ(form->centralWidget()->mapTo(form.get(), QPoint(0, 0)), QPoint(0, form->menuBar()->height()));
    for (const Placed& c : Controls) {
        SCOPED_TRACE(c.name);
        const auto* w = form->findChild<QWidget*>(QLatin1String(c.name));
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(textOf(w), QString::fromUtf8(c.text));
    }
    expectDesignedPlaces(*form);
}

TEST_F(MainWindowTest, EveryLabelEndsBeforeItsField)
{
    const std::pair<const char*, const char*> pairs[] = {
        {"Label1", "Edit1"},  {"Label3", "Edit3"},   {"Label2", "Edit2"},   {"Label13", "Edit13"},
        {"Label5", "Edit5"},  {"Label10", "Edit10"}, {"Label6", "Edit6"},   {"Label7", "Edit7"},
        {"Label8", "Edit8"},  {"Label9", "Edit9"},   {"Label11", "Edit11"}, {"Label12", "Edit12"},
        {"Label4", "Edit4"}};
    for (const auto& [labelName, fieldName] : pairs) {
        SCOPED_TRACE(labelName);
        const auto* label = form->findChild<QLabel*>(QLatin1String(labelName));
        ASSERT_NE(label, nullptr);
        EXPECT_LT(label->x() + label->fontMetrics().horizontalAdvance(label->text()), edit(fieldName)->x());
        EXPECT_LE(label->x() + label->width(), edit(fieldName)->x());
    }
    // Every button caption fits inside its button.
    for (auto* b : form->findChildren<QPushButton*>()) {
        SCOPED_TRACE(b->objectName().toStdString());
        EXPECT_LT(b->fontMetrics().horizontalAdvance(b->text()) + 8, b->width());
    }
}

TEST_F(MainWindowTest, ResizingMovesNothing)
{
    for (const QSize size : {QSize(640, 700), QSize(150, 120)}) {
        SCOPED_TRACE(size.width());
        form->resize(size);
        QApplication::processEvents();
        expectDesignedPlaces(*form);
    }
}

TEST_F(MainWindowTest, MenusHoldTheirItemsWithoutShortcuts)
{
    const QList<QAction*> menus = form->menuBar()->actions();
    ASSERT_EQ(menus.size(), 2);
    EXPECT_EQ(menus[0]->text(), QStringLiteral("File"));
    EXPECT_EQ(menus[1]->text(), QStringLiteral("Help"));
    EXPECT_EQ(menus[0]->menu()->objectName(), QStringLiteral("Fila1"));
    EXPECT_EQ(menus[1]->menu()->objectName(), QStringLiteral("Help1"));

    const std::pair<QMenu*, QStringList> items[] = {
        {menus[0]->menu(), {QStringLiteral("Mentés"), QStringLiteral("Betöltés"), QStringLiteral("Exit")}},
        {menus[1]->menu(), {QStringLiteral("About")}}};
    for (const auto& [menu, captions] : items) {
        QStringList shown;
        for (QAction* a : menu->actions()) {
            shown << a->text();
            EXPECT_TRUE(a->shortcut().isEmpty()) << a->text().toStdString();
        }
        EXPECT_EQ(shown, captions);
    }
    for (const char* name : {"Mentes1", "Betlts1", "Exit1", "About1"})
        EXPECT_NE(action(name), nullptr) << name;
}

TEST_F(MainWindowTest, TabVisitsFieldsThenPanelButtonsThenOutputRow)
{
    const char* const order[] = {"Edit1",   "Edit3",   "Edit2",   "Edit13",  "Edit5",   "Edit10",
                                 "Edit6",   "Edit7",   "Edit8",   "Edit9",   "Edit11",  "Edit12",
                                 "Button3", "Button7", "Button4", "Button8", "Button5", "Button9",
                                 "Button6", "Button10", "Button11", "Edit4", "Button2", "Button1",
                                 "Edit1"};
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    edit("Edit1")->setFocus();
    for (const char* name : order) {
        SCOPED_TRACE(name);
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), QLatin1String(name));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
}

// --- Generate and browse -------------------------------------------------------------------

TEST_F(MainWindowTest, GenerateWritesTheCoresFileAndSaysDone)
{
    fillMeasures();
    SideTextures[4] = {"szelvedo.bmp", 64, 32, 1, 2, 60, 2, 60, 30, 1, 30};
    edit("Edit4")->setText(path(QStringLiteral("car.b3d")));

    QTest::mouseClick(button("Button1"), Qt::LeftButton);

    morvel::StringOutput expected;
    morvel::WriteBody(expected, windowTexts(), SideTextures);
    EXPECT_EQ(readBytes(path(QStringLiteral("car.b3d"))), expected.text());
    EXPECT_EQ(host.messages, QStringList{QStringLiteral("Kész!")});
    EXPECT_TRUE(host.errors.isEmpty());
}

TEST_F(MainWindowTest, FailedGenerationShowsTheErrorAndNotDone)
{
    struct Case {
        const char* edit1;
        const char* edit4;
        const char* error;
    };
    const Case cases[] = {
        {"abc", "car.b3d", "'abc' is not a valid floating point value."},
        {"1,8", "", "I/O error 105."},
        {"1,8", "nofolder/car.b3d", "Invalid filename."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        host.errors.clear();
        host.messages.clear();
        fillMeasures();
        edit("Edit1")->setText(QString::fromUtf8(c.edit1));
        edit("Edit4")->setText(QString::fromUtf8(c.edit4));
        const morvel::FieldTexts before = windowTexts();

        QTest::mouseClick(button("Button1"), Qt::LeftButton);

        EXPECT_EQ(host.errors, QStringList{QString::fromUtf8(c.error)});
        EXPECT_TRUE(host.messages.isEmpty());
        EXPECT_EQ(windowTexts(), before);
    }
}

TEST_F(MainWindowTest, EmptyOutputNameCreatesNoFile)
{
    QTest::mouseClick(button("Button1"), Qt::LeftButton);
    EXPECT_EQ(host.errors, QStringList{QStringLiteral("I/O error 105.")});
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

TEST_F(MainWindowTest, BrowseCancelledBeforeAnyChoiceEmptiesTheName)
{
    edit("Edit4")->setText(QStringLiteral("typed.b3d"));
    QTest::mouseClick(button("Button2"), Qt::LeftButton);

    ASSERT_EQ(host.fileRequests.size(), 1u);
    EXPECT_EQ(host.fileRequests[0].kind, morvel::FileDialogKind::Save);
    EXPECT_EQ(host.fileRequests[0].initial, QString());
    EXPECT_EQ(edit("Edit4")->text(), QString());
}

TEST_F(MainWindowTest, BrowseConfirmedThenCancelledPutsTheEarlierNameBack)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("out")));
    const QString chosen = path(QStringLiteral("out/wagon"));
    host.fileAnswers = {chosen, std::nullopt};

    QTest::mouseClick(button("Button2"), Qt::LeftButton);
    EXPECT_EQ(edit("Edit4")->text(), chosen);  // no extension added
    EXPECT_FALSE(QFile::exists(chosen));       // nothing created
    EXPECT_EQ(QDir::currentPath(), path(QStringLiteral("out")));

    edit("Edit4")->setText(QStringLiteral("typed since"));
    QTest::mouseClick(button("Button2"), Qt::LeftButton);
    ASSERT_EQ(host.fileRequests.size(), 2u);
    EXPECT_EQ(host.fileRequests[1].initial, chosen);
    EXPECT_EQ(edit("Edit4")->text(), chosen);
    EXPECT_EQ(QDir::currentPath(), path(QStringLiteral("out")));
}

TEST_F(MainWindowTest, RelativeOutputNameLandsInTheFolderChosenLast)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("projects")));
    host.fileAnswers = {path(QStringLiteral("projects/p1"))};
    action("Mentes1")->trigger();

    fillMeasures();
    edit("Edit4")->setText(QStringLiteral("car.b3d"));
    QTest::mouseClick(button("Button1"), Qt::LeftButton);
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("projects/car.b3d"))));
    EXPECT_EQ(host.messages, QStringList{QStringLiteral("Kész!")});
}

TEST_F(MainWindowTest, EnterOrEscapeInAFieldStartsNothing)
{
    fillMeasures();
    edit("Edit4")->setText(path(QStringLiteral("car.b3d")));
    for (const char* name : {"Edit1", "Edit4"}) {
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape})
            QTest::keyClick(edit(name), key);
    }
    QApplication::processEvents();
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("car.b3d"))));
    EXPECT_TRUE(host.messages.isEmpty());
    EXPECT_TRUE(host.questions.isEmpty());
    EXPECT_TRUE(host.fileRequests.empty());
    EXPECT_TRUE(form->isVisible());
    for (auto* b : form->findChildren<QPushButton*>()) {
        EXPECT_FALSE(b->isDefault()) << b->objectName().toStdString();
        EXPECT_FALSE(b->autoDefault()) << b->objectName().toStdString();
    }
}

TEST_F(MainWindowTest, AboutShowsTheCredit)
{
    action("About1")->trigger();
    EXPECT_EQ(host.messages, QStringList{QStringLiteral("Morvel — the Morvel authors, morvel@example.org")});
    EXPECT_TRUE(host.errors.isEmpty());
}

TEST_F(MainWindowTest, PanelButtonsOpenTheTextureWindowForTheirSide)
{
    Form2 = new TForm2(form.get());
    const std::pair<const char*, int> buttons[] = {{"Button3", 1}, {"Button4", 0},  {"Button5", 2},
                                                   {"Button6", 3}, {"Button7", 4},  {"Button8", 5},
                                                   {"Button9", 8}, {"Button10", 7}, {"Button11", 6}};
    for (const auto& [name, side] : buttons) {
        SCOPED_TRACE(name);
        int sideWhileOpen = -1;
        QWidget* modal = nullptr;
        QTimer::singleShot(0, [&] {
            sideWhileOpen = CurrentSide;
            modal = QApplication::activeModalWidget();
            Form2->reject();
        });
        QTest::mouseClick(button(name), Qt::LeftButton);
        EXPECT_EQ(sideWhileOpen, side);
        EXPECT_EQ(modal, Form2);
        EXPECT_FALSE(Form2->isVisible());
    }
    delete Form2;
    Form2 = nullptr;
}

// --- Project commands ----------------------------------------------------------------------

morvel::Project awkwardProject()
{
    morvel::Project p;
    p.fields = {"  1,8", "1,4  ", "", "/tmp/kocsi ő.b3d", std::string(300, 'x'), "Ű ü é", "2",
                "0,8", "1,2", "abc", "0,9", "1", "0,3"};
    for (std::size_t s = 0; s < p.sides.size(); ++s) {
        const auto n = static_cast<std::int32_t>(s);
        p.sides[s] = {s % 2 == 0 ? "side" + std::to_string(s) + ".bmp" : std::string(),
                      64 + n, 32, -n, -2147483647 - 1, 2147483647, n, 3, 4, 5, -6};
    }
    return p;
}

void showProject(TForm1& form, const morvel::Project& p)
{
    for (std::size_t i = 0; i < p.fields.size(); ++i)
        form.findChild<QLineEdit*>(QLatin1String(EditNames[i]))->setText(QString::fromStdString(p.fields[i]));
    SideTextures = p.sides;
}

TEST_F(MainWindowTest, SaveAndLoadGiveBackEveryFieldAndTableEntry)
{
    const morvel::Project saved = awkwardProject();
    showProject(*form, saved);
    const QString file = path(QStringLiteral("project ő"));
    host.fileAnswers = {file};
    action("Mentes1")->trigger();
    ASSERT_TRUE(host.errors.isEmpty()) << host.errors.join(' ').toStdString();

    showProject(*form, morvel::Project{});
    host.fileAnswers = {file};
    action("Betlts1")->trigger();

    EXPECT_TRUE(host.errors.isEmpty()) << host.errors.join(' ').toStdString();
    EXPECT_EQ(windowTexts(), saved.fields);
    EXPECT_EQ(SideTextures, saved.sides);
    ASSERT_EQ(host.fileRequests.size(), 2u);
    EXPECT_EQ(host.fileRequests[0].kind, morvel::FileDialogKind::Save);
    EXPECT_EQ(host.fileRequests[1].kind, morvel::FileDialogKind::Open);
    EXPECT_EQ(host.fileRequests[1].initial, QString());  // saving leaves the open dialog's name alone
}

TEST_F(MainWindowTest, ProjectSavedAtStartHoldsTheDesignedTexts)
{
    host.fileAnswers = {path(QStringLiteral("fresh"))};
    action("Mentes1")->trigger();

    std::string expected;
    for (int line = 1; line <= 13; ++line)
        expected += line == 4 ? "\r\n" : "0\r\n";
    for (int side = 0; side < 9; ++side) {
        expected += "\r\n";
        for (int n = 0; n < 10; ++n)
            expected += "0\r\n";
    }
    EXPECT_EQ(readBytes(path(QStringLiteral("fresh"))), expected);
}

TEST_F(MainWindowTest, CancelledSaveWritesNothingAfterAnEarlierSave)
{
    const QString file = path(QStringLiteral("p"));
    host.fileAnswers = {file, std::nullopt, std::nullopt};
    action("Mentes1")->trigger();
    const std::string first = readBytes(file);

    edit("Edit1")->setText(QStringLiteral("changed"));
    action("Mentes1")->trigger();
    EXPECT_EQ(readBytes(file), first);
    ASSERT_EQ(host.fileRequests.size(), 2u);
    EXPECT_EQ(host.fileRequests[1].initial, file);  // opens with the name confirmed last

    action("Betlts1")->trigger();  // cancelled load
    EXPECT_EQ(edit("Edit1")->text(), QStringLiteral("changed"));
    EXPECT_TRUE(host.errors.isEmpty());
}

TEST_F(MainWindowTest, FailedLoadChangesNothing)
{
    const morvel::Project shown = awkwardProject();
    showProject(*form, shown);

    // Good texts, then a number line that is no number.
    std::string bad;
    for (int line = 1; line <= 13; ++line)
        bad += "new\r\n";
    bad += "pic.bmp\r\n64\r\n12mm\r\n";
    writeBytes(path(QStringLiteral("bad")), bad);

    struct Case {
        QString file;
        const char* error;
    };
    const Case cases[] = {
        {path(QStringLiteral("missing")), "File not found."},
        {path(QStringLiteral("nofolder/p")), "Invalid filename."},
        {path(QStringLiteral("bad")), "Invalid numeric input."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        host.errors.clear();
        host.fileAnswers = {c.file};
        action("Betlts1")->trigger();
        EXPECT_EQ(host.errors, QStringList{QString::fromUtf8(c.error)});
        EXPECT_EQ(windowTexts(), shown.fields);
        EXPECT_EQ(SideTextures, shown.sides);
    }
}

// --- Closing -------------------------------------------------------------------------------

TEST_F(MainWindowTest, ClosingAsksAndSavesOnlyOnYesWithAName)
{
    struct Case {
        const char* what;
        bool yes;
        std::optional<QString> name;
        bool written;
    };
    const Case cases[] = {
        {"No", false, std::nullopt, false},
        {"Yes, name confirmed", true, QStringLiteral("on-close"), true},
        {"Yes, dialog cancelled", true, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(path(QStringLiteral("on-close")));
        host.questions.clear();
        host.fileRequests.clear();
        host.confirmAnswers = {c.yes};
        host.fileAnswers = {c.name ? std::optional<QString>(path(*c.name)) : std::nullopt};
        form->show();

        EXPECT_TRUE(form->close());

        EXPECT_FALSE(form->isVisible());
        EXPECT_EQ(host.questions, QStringList{QStringLiteral("Would you like to save?")});
        EXPECT_EQ(host.fileRequests.size(), c.yes ? 1u : 0u);
        EXPECT_EQ(QFile::exists(path(QStringLiteral("on-close"))), c.written);
        EXPECT_TRUE(host.errors.isEmpty());
    }
}

TEST_F(MainWindowTest, ExitAsksTheSameQuestion)
{
    action("Exit1")->trigger();
    EXPECT_EQ(host.questions, QStringList{QStringLiteral("Would you like to save?")});
    EXPECT_FALSE(form->isVisible());
}

TEST_F(MainWindowTest, FailedSaveOnClosingKeepsTheWindowOpenAndAsksAgain)
{
    const QString target = path(QStringLiteral("locked"));
    writeBytes(target, "earlier\r\n");
    ASSERT_TRUE(QFile::setPermissions(target, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    host.confirmAnswers = {true, false};
    host.fileAnswers = {target};

    EXPECT_FALSE(form->close());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(host.errors, QStringList{QStringLiteral("File access denied.")});
    EXPECT_EQ(readBytes(target), "earlier\r\n");

    EXPECT_TRUE(form->close());
    EXPECT_EQ(host.questions.size(), 2);
    EXPECT_FALSE(form->isVisible());
}

}  // namespace
