// The main window under the offscreen platform: its controls, the generate and browse buttons,
// the project menu, a dropped project and the question on closing. Dialogs are answered through
// RecordingHost.

#include "support/dragdrop.h"
#include "support/recordinghost.h"
#include "support/testsupport.h"

#include "core/bodygenerator.h"
#include "core/sidetextures.h"
#include "core/textfile.h"
#include "core/projectfile.h"
#include "desktop/designedcontrols.h"
#include "ui/tform1.h"
#include "ui/tform2.h"

#include <QAccessible>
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
#include <string>

namespace {

// The window's field for f, found by its control name.
QLineEdit* fieldOf(const QWidget& form, morvel::Field f)
{
    // The result is null when the form has no line edit of that name, and the helpers below use it
    // without a check, so a renamed control stops them at once.
    return form.findChild<QLineEdit*>(QString::fromStdString(morvel::fieldName(f)));
}

// Binary mode keeps each CR LF as it is in the file, which the byte comparisons rely on. A file
// that cannot be opened reads as an empty string.
std::string readBytes(const QString& path)
{
    std::ifstream in(path.toStdString(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Replaces the whole file and writes line ends unchanged. The stream closes on return, so the
// bytes are in the file before a test loads it.
void writeBytes(const QString& path, const std::string& bytes)
{
    std::ofstream out(path.toStdString(), std::ios::binary);
    out << bytes;
}

// Each test gets a freshly built, visible window with a temporary folder as the current one. The
// side table, the current side, Form1 and the current folder are shared by the whole process, so
// they are set before a test and most are put back after it.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Relative output names, and any file created by mistake, then land in the temporary
        // folder.
        QDir::setCurrent(dir.path());
        SideTextures = {};
        CurrentSide = 0;
        form = std::make_unique<TForm1>();
        // Form1 only points at the window; the unique_ptr owns it.
        Form1 = form.get();
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }

    void TearDown() override
    {
        // Cleared before the window is destroyed, so the global does not point at a deleted
        // window.
        Form1 = nullptr;
        form.reset();
        SideTextures = {};
        // The process has to leave the temporary folder before dir removes it; Windows does not
        // delete a folder that is some process's current one.
        QDir::setCurrent(startFolder);
    }

    // Finds a control by its object name and type. A wrong name gives null, here and in the two
    // lookups below.
    QLineEdit* edit(const char* name) const { return form->findChild<QLineEdit*>(QLatin1String(name)); }
    QPushButton* button(const char* name) const { return form->findChild<QPushButton*>(QLatin1String(name)); }
    QAction* action(const char* name) const { return form->findChild<QAction*>(QLatin1String(name)); }
    QString path(const QString& name) const { return dir.filePath(name); }

    // The example car's measures, with outputName in Edit4.
    void showExampleCar(const QString& outputName = QString())
    {
        // This sets Edit4 as well, so a test that wants its own output name there sets it after
        // this call.
        const morvel::FieldTexts car = morvel::test::exampleCarFields(outputName.toStdString());
        for (const morvel::Field f : morvel::AllFields)
            fieldOf(*form, f)->setText(QString::fromStdString(car[f]));
    }

    // Collects the texts in the type the core works with, so they can be compared with a project's
    // fields or passed to WriteBody.
    morvel::FieldTexts windowTexts() const
    {
        morvel::FieldTexts texts;
        for (const morvel::Field f : morvel::AllFields)
            texts[f] = fieldOf(*form, f)->text().toStdString();
        return texts;
    }

    // Initialised when the fixture is constructed, before SetUp changes the current folder.
    const QString startFolder = QDir::currentPath();
    QTemporaryDir dir;
    // Tests queue answers in fileAnswers and confirmAnswers, then read the recorded questions,
    // file requests, messages and errors. A file dialog with no answer queued counts as cancelled.
    RecordingHost host;
    std::unique_ptr<TForm1> form;
};

// --- The window as it opens -------------------------------------------------------------

// Qt's offscreen platform on Windows has no font database: text there has no true width, so the
// designed font and the layout it gives are checked where the platform has fonts.
bool platformHasFonts() { return !QFontInfo(QFont()).family().isEmpty(); }
constexpr const char* kNoFonts = "the offscreen platform here has no fonts to measure text with";

TEST_F(MainWindowTest, OpensWithItsCaptionFontAndPlace)
{
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Morvel"));
    EXPECT_EQ(form->objectName(), QStringLiteral("Form1"));
    // The outer size counts the frame, whatever the platform makes of it. Where the screen cannot
    // hold the window there, it stands elsewhere (StandsAtItsDesignedPlace... below).
    EXPECT_EQ(form->frameGeometry().size(), QSize(314, 575));
    if (form->screen()->availableGeometry().contains(QRect(QPoint(371, 107), QSize(314, 575))))
        EXPECT_EQ(form->frameGeometry().topLeft(), QPoint(371, 107));

    EXPECT_EQ(form->font().family(), morvel::designedFontFace());  // asked for by name
    // Skipping only at this point keeps the checks above, which need no font, running on every
    // platform.
    if (!platformHasFonts())
        GTEST_SKIP() << kNoFonts;
    // The face asked for is the one drawn with, not a fallback (Liberation Sans on Linux and
    // under Wine, Microsoft Sans Serif on Windows).
    const QFontInfo font(form->font());
    EXPECT_EQ(font.family().toStdString(), morvel::designedFontFace().toStdString());
    EXPECT_EQ(font.pixelSize(), 11);
}

// Also run on a screen of 1280 x 1000 device pixels at the scales 1, 1.25, 1.5 and 2
// (tests/ui/CMakeLists.txt): from 1.5 on the designed place would put the bottom off the screen.
TEST_F(MainWindowTest, StandsAtItsDesignedPlaceWhereTheScreenHoldsItAndOnTheScreenElsewhere)
{
    const QRect area = form->screen()->availableGeometry();
    const QRect window = form->frameGeometry();
    ASSERT_EQ(window.size(), QSize(314, 575));
    const QRect designed(QPoint(371, 107), window.size());
    SCOPED_TRACE(testing::Message() << "screen " << area.width() << "x" << area.height() << " at scale "
                                    << form->devicePixelRatioF());
    if (area.contains(designed)) {
        EXPECT_EQ(window.topLeft(), designed.topLeft());
        return;
    }
    // Moved no further than onto the screen: each edge that stays on it stays where designed.
    if (window.height() <= area.height()) {
        // QRect's bottom is its last row, here 107 + 575 - 1 = 681 as designed. On an area whose
        // last row is 599 the window moves up just enough to cover rows 25 to 599.
        EXPECT_EQ(window.bottom(), std::min(designed.bottom(), area.bottom()));
        EXPECT_GE(window.top(), area.top());
    } else {
        EXPECT_EQ(window.top(), area.top());  // the caption and the menu stay on it
    }
    if (window.width() <= area.width())
        EXPECT_EQ(window.right(), std::min(designed.right(), area.right()));
    else
        EXPECT_EQ(window.left(), area.left());
    // A screen of the size the tests ask for gives these places.
    if (form->screen()->geometry().size() * form->devicePixelRatioF() == QSize(1280, 1000)) {
        const qreal scale = form->devicePixelRatioF();
        if (scale == 1.5)
            EXPECT_EQ(window.topLeft(), QPoint(371, 667 - 575));
        // At scale 2 the screen measures 640 x 500. The right edge stops at column 639, which puts
        // the left one at 326; 575 rows do not fit in 500, so the top goes to 0.
        if (scale == 2.0)
            EXPECT_EQ(window.topLeft(), QPoint(640 - 314, 0));
    }
}

// The designed form. The twelve measure fields stand in six rows of two columns, rows 32 pixels
// apart from the top, columns at 112 and 248; each label stands to the left of its field, 8
// pixels lower, so that its text lines up with the field's.
struct MeasureField {
    const char* field;
    const char* label;
    const char* caption;
    // Both count from 0 and give the field's place: x is 112 or 248, y is 8 + 32 * row.
    int row, column;
    // Given for each label because they do not line up exactly: Label5 begins at 8, the others of
    // its column at 16.
    int labelLeft;
    const char* accessibleName;  // the caption without its colon
};

// Listed in screen order, row by row, which is not the order of the control numbers: Edit3 stands
// beside Edit1. Edit4 is absent because it holds the output name. Captions are compared exactly,
// including their uneven capitals and colons.
const MeasureField MeasureFields[] = {
    {"Edit1", "Label1", "Szélesség:", 0, 0, 16, "Szélesség"},
    {"Edit3", "Label3", "Hossz", 0, 1, 152, "Hossz"},
    {"Edit2", "Label2", "Magasság:", 1, 0, 16, "Magasság"},
    {"Edit13", "Label13", "Föld feletti mag.", 1, 1, 152, "Föld feletti mag."},
    {"Edit5", "Label5", "Motormagasság:", 2, 0, 8, "Motormagasság"},
    {"Edit10", "Label10", "motormagasság 2", 2, 1, 152, "motormagasság 2"},
    {"Edit6", "Label6", "Szélvédő 1", 3, 0, 16, "Szélvédő 1"},
    {"Edit7", "Label7", "Szélvédő 2", 3, 1, 152, "Szélvédő 2"},
    {"Edit8", "Label8", "hátsó szélvédő 1", 4, 0, 16, "hátsó szélvédő 1"},
    {"Edit9", "Label9", "hátsó szélvédő 2:", 4, 1, 152, "hátsó szélvédő 2"},
    {"Edit11", "Label11", "Hátsó magasság 1", 5, 0, 16, "Hátsó magasság 1"},
    {"Edit12", "Label12", "Hátsó magasság 2", 5, 1, 152, "Hátsó magasság 2"},
};

// The panel buttons, 113 x 25, in four rows 40 pixels apart from 208, columns at 16 and 160; the
// ninth stands centred below them. Each opens the texture window for one side.
struct PanelButton {
    const char* name;
    const char* caption;
    // A column of -1 marks the button outside the two columns, whose place is checked separately.
    int row, column;
    // The value CurrentSide must have while the texture window is open.
    int side;
    const char* accessibleName;
};

// The sides do not follow the button numbers: Button3 opens side 1 and Button4 side 0. Together
// the rows use each value from 0 to 8 once.
const PanelButton PanelButtons[] = {
    {"Button3", "Jobb oldal", 0, 0, 1, "Jobb oldal: texture of the Right Side"},
    {"Button7", "Szélvédő", 0, 1, 4, "Szélvédő: texture of the WindScreen"},
    {"Button4", "Bal oldal", 1, 0, 0, "Bal oldal: texture of the Left Side"},
    {"Button8", "Hátsó szélvédő", 1, 1, 5, "Hátsó szélvédő: texture of the Back WindScreen"},
    {"Button5", "Motor alja", 2, 0, 2, "Motor alja: texture of the Bottom of front side"},
    {"Button9", "Hátul alja", 2, 1, 8, "Hátul alja: texture of the Bottom of the back"},
    {"Button6", "Motorháztető", 3, 0, 3, "Motorháztető: texture of the Bonnet"},
    {"Button10", "Tető", 3, 1, 7, "Tető: texture of the Top"},
    {"Button11", "Csomagtartó", 4, -1, 6, "Csomagtartó: texture of the Boot"},
};

TEST_F(MainWindowTest, MeasureFieldsStandInRowsWithTheirLabelsToTheLeft)
{
    if (!platformHasFonts())
        GTEST_SKIP() << kNoFonts;
    // Client coordinates start below the menu bar.
    EXPECT_EQ(form->centralWidget()->mapTo(form.get(), QPoint(0, 0)), QPoint(0, form->menuBar()->height()));
    for (const MeasureField& m : MeasureFields) {
        SCOPED_TRACE(m.field);
        const QLineEdit* field = edit(m.field);
        const auto* label = form->findChild<QLabel*>(QLatin1String(m.label));
        ASSERT_NE(field, nullptr);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(field->parentWidget(), form->centralWidget());
        // For example Edit12, in row 5 and column 1, stands at x 248 and y 8 + 32 * 5 = 168.
        EXPECT_EQ(field->geometry(), QRect(m.column == 0 ? 112 : 248, 8 + 32 * m.row, 33, 21));
        EXPECT_EQ(field->text(), QStringLiteral("0"));
        EXPECT_EQ(label->text(), QString::fromUtf8(m.caption));
        EXPECT_EQ(label->pos(), QPoint(m.labelLeft, field->y() + 8));
        EXPECT_EQ(label->size(), label->sizeHint());  // sized to its caption
        // The caption ends before its field begins.
        EXPECT_LT(label->x() + label->fontMetrics().horizontalAdvance(label->text()), field->x());
        // The label's whole box, not just its text, must end before the field; x plus width is the
        // first column after the label, so equality is still no overlap.
        EXPECT_LE(label->x() + label->width(), field->x());
    }
}

TEST_F(MainWindowTest, PanelButtonsStandInTwoColumnsWithTheBootCentredBelow)
{
    for (const PanelButton& p : PanelButtons) {
        SCOPED_TRACE(p.name);
        const QPushButton* b = button(p.name);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->text(), QString::fromUtf8(p.caption));
        if (p.column >= 0) {
            EXPECT_EQ(b->geometry(), QRect(p.column == 0 ? 16 : 160, 208 + 40 * p.row, 113, 25));
        }
    }
    // The ninth: narrower, on its own row, its middle under the middle of the two columns.
    const QRect boot = button("Button11")->geometry();
    EXPECT_EQ(boot, QRect(96, 360, 97, 25));
    // Comparing left + right compares the middles without halving: 96 + 192 and 16 + 272 are both
    // 288.
    EXPECT_EQ(boot.left() + boot.right(), button("Button3")->geometry().left() + button("Button7")->geometry().right());
}

TEST_F(MainWindowTest, OutputRowHasTheNameFieldItsBrowseButtonAndGenerateBelow)
{
    if (!platformHasFonts())
        GTEST_SKIP() << kNoFonts;
    const auto* label = form->findChild<QLabel*>(QStringLiteral("Label4"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("Fájl név:"));
    EXPECT_EQ(label->pos(), QPoint(32, 400));
    EXPECT_LE(label->x() + label->width(), edit("Edit4")->x());
    EXPECT_EQ(edit("Edit4")->geometry(), QRect(88, 400, 113, 21));
    EXPECT_EQ(edit("Edit4")->text(), QString());
    EXPECT_EQ(button("Button2")->text(), QStringLiteral("Tallozás"));
    EXPECT_EQ(button("Button2")->geometry(), QRect(208, 400, 75, 25));
    EXPECT_EQ(button("Button1")->text(), QStringLiteral("Generate b3d file"));
    EXPECT_EQ(button("Button1")->geometry(), QRect(88, 432, 113, 25));
    // Every button caption fits inside its button.
    for (auto* b : form->findChildren<QPushButton*>()) {
        SCOPED_TRACE(b->objectName().toStdString());
        // The 8 extra pixels keep a caption from filling its button to the edges; in the 113 pixel
        // wide Button1 the text must stay under 105.
        EXPECT_LT(b->fontMetrics().horizontalAdvance(b->text()) + 8, b->width());
    }
}

TEST_F(MainWindowTest, ResizingMovesNothing)
{
    std::vector<std::pair<QWidget*, QRect>> placed;
    for (QWidget* w : form->centralWidget()->findChildren<QWidget*>())
        placed.emplace_back(w, w->geometry());
    // Thirteen fields, thirteen labels and eleven buttons make 37. The check also keeps the loop
    // below from passing on an empty list.
    ASSERT_GE(placed.size(), 37u);
    // One size is larger than the designed window and one smaller, so both stretching and
    // squeezing would be noticed.
    for (const QSize size : {QSize(640, 700), QSize(150, 120)}) {
        SCOPED_TRACE(size.width());
        form->resize(size);
        // Lets pending resize and layout events run, since a layout would move the controls only
        // then.
        QApplication::processEvents();
        for (const auto& [w, geometry] : placed)
            EXPECT_EQ(w->geometry(), geometry) << w->objectName().toStdString();
    }
}

TEST_F(MainWindowTest, AssistiveTechnologyNamesEveryFieldByItsLabel)
{
    std::vector<MeasureField> fields(std::begin(MeasureFields), std::end(MeasureFields));
    // The output field takes the same checks as the measures. Its row, column and label position
    // are left at 0 because this test does not read them.
    fields.push_back({"Edit4", "Label4", "Fájl név:", 0, 0, 0, "Fájl név"});
    for (const MeasureField& m : fields) {
        SCOPED_TRACE(m.field);
        QAccessibleInterface* field = QAccessible::queryAccessibleInterface(edit(m.field));
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->role(), QAccessible::EditableText);
        // The field's name drops the caption's colon, while the label itself keeps it: "Szélesség"
        // for the field, "Szélesség:" for the label.
        EXPECT_EQ(field->text(QAccessible::Name), QString::fromUtf8(m.accessibleName));
        EXPECT_EQ(field->text(QAccessible::Value), edit(m.field)->text());
        // Labelled by the label beside it, which reads its caption.
        const auto labels = field->relations(QAccessible::Label);
        // This must stop the test on failure, because the next lines use the first entry.
        ASSERT_EQ(labels.size(), 1);
        EXPECT_EQ(labels[0].first->object(), form->findChild<QLabel*>(QLatin1String(m.label)));
        EXPECT_EQ(labels[0].first->text(QAccessible::Name), QString::fromUtf8(m.caption));
    }
}

TEST_F(MainWindowTest, MenusHoldTheirItemsWithoutShortcuts)
{
    const QList<QAction*> menus = form->menuBar()->actions();
    ASSERT_EQ(menus.size(), 2);
    EXPECT_EQ(menus[0]->text(), QStringLiteral("File"));
    EXPECT_EQ(menus[1]->text(), QStringLiteral("Help"));
    // The object names are compared as the form spells them, so "Fila1" is the expected text here
    // although the caption is "File".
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
    // Other tests trigger these actions by name without checking for null, so a changed spelling
    // is reported here by name.
    for (const char* name : {"Mentes1", "Betlts1", "Exit1", "About1"})
        EXPECT_NE(action(name), nullptr) << name;
}

TEST_F(MainWindowTest, TabVisitsFieldsThenPanelButtonsThenOutputRow)
{
    // The order follows the rows on the screen, not the numbers in the names. Edit1 stands at the
    // end again to show that Tab goes from the last control back to the first.
    const char* const order[] = {"Edit1",   "Edit3",   "Edit2",   "Edit13",  "Edit5",   "Edit10",
                                 "Edit6",   "Edit7",   "Edit8",   "Edit9",   "Edit11",  "Edit12",
                                 "Button3", "Button7", "Button4", "Button8", "Button5", "Button9",
                                 "Button6", "Button10", "Button11", "Edit4", "Button2", "Button1",
                                 "Edit1"};
    // QApplication::focusWidget() reports a widget only in the active window, so the window must
    // be active before the focus is set.
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    edit("Edit1")->setFocus();
    for (const char* name : order) {
        SCOPED_TRACE(name);
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), QLatin1String(name));
        // The key goes to the control just checked, so each pass moves the focus on to the name
        // the next pass expects.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
}

// --- Generate and browse -------------------------------------------------------------------

TEST_F(MainWindowTest, GenerateWritesTheCoresFileAndSaysDone)
{
    showExampleCar();
    // A filled entry makes the generated body depend on the side table too, so a window that
    // passed on only its fields would write something else.
    SideTextures[4] = {"szelvedo.bmp", 64, 32, 1, 2, 60, 2, 60, 30, 1, 30};
    edit("Edit4")->setText(path(QStringLiteral("car.b3d")));

    QTest::mouseClick(button("Button1"), Qt::LeftButton);

    // The expected text comes from the core's own WriteBody, given the texts now in the window.
    // The test therefore checks what the window passes on and where it writes, not the body format
    // itself.
    morvel::StringOutput expected;
    morvel::WriteBody(expected, windowTexts(), SideTextures);
    EXPECT_EQ(readBytes(path(QStringLiteral("car.b3d"))), expected.text());
    EXPECT_EQ(host.messages, QStringList{QStringLiteral("Kész!")});
    EXPECT_TRUE(host.errors.isEmpty());
}

TEST_F(MainWindowTest, FailedGenerationShowsTheErrorAndNotDone)
{
    struct Case {
        // A std::string, since a C string would end at the NUL that one case contains.
        std::string edit1;
        const char* edit4;
        const char* error;
    };
    // The first two cases fail on the number in Edit1. In the last two "1,8" is accepted, with its
    // decimal comma, so the error comes from the output name: empty, or in a folder that does not
    // exist.
    const Case cases[] = {
        {"abc", "car.b3d", "'abc' is not a valid floating point value."},
        // A NUL is shown, and what follows it too.
        {std::string("1.") + '\0' + "x", "car.b3d", "'1.␀x' is not a valid floating point value."},
        {"1,8", "", "I/O error 105."},
        {"1,8", "nofolder/car.b3d", "Invalid filename."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        // The host keeps its lists across the loop, so each case starts by emptying them.
        host.errors.clear();
        host.messages.clear();
        showExampleCar();
        // The length is passed explicitly; without it the text would end at the NUL and the "x"
        // after it would be lost.
        edit("Edit1")->setText(QString::fromUtf8(c.edit1.data(), qsizetype(c.edit1.size())));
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
    // The temporary folder is the current one, so a file made from an empty or odd relative name
    // would be listed here.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

TEST_F(MainWindowTest, BrowseCancelledBeforeAnyChoiceEmptiesTheName)
{
    edit("Edit4")->setText(QStringLiteral("typed.b3d"));
    QTest::mouseClick(button("Button2"), Qt::LeftButton);

    ASSERT_EQ(host.fileRequests.size(), 1u);
    EXPECT_EQ(host.fileRequests[0].kind, morvel::FileDialogKind::Save);
    // The name typed in the field is not offered in the dialog. The dialog has no name of its own
    // yet, and cancelling puts that empty name in the field.
    EXPECT_EQ(host.fileRequests[0].initial, QString());
    EXPECT_EQ(edit("Edit4")->text(), QString());
}

TEST_F(MainWindowTest, BrowseConfirmedThenCancelledPutsTheEarlierNameBack)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("out")));
    const QString chosen = path(QStringLiteral("out/wagon"));
    // The first click gets this name and the second gets a cancel.
    host.fileAnswers = {chosen, std::nullopt};

    QTest::mouseClick(button("Button2"), Qt::LeftButton);
    EXPECT_EQ(edit("Edit4")->text(), QDir::toNativeSeparators(chosen));  // no extension added
    EXPECT_FALSE(QFile::exists(chosen));       // nothing created
    // Confirming a name also makes its folder the current one, which later relative names depend
    // on.
    EXPECT_EQ(QDir::currentPath(), path(QStringLiteral("out")));

    edit("Edit4")->setText(QStringLiteral("typed since"));
    QTest::mouseClick(button("Button2"), Qt::LeftButton);
    ASSERT_EQ(host.fileRequests.size(), 2u);
    EXPECT_EQ(host.fileRequests[1].initial, QDir::toNativeSeparators(chosen));
    // Cancelling copies the name confirmed last into the field, so the text typed in between is
    // lost.
    EXPECT_EQ(edit("Edit4")->text(), QDir::toNativeSeparators(chosen));
    EXPECT_EQ(QDir::currentPath(), path(QStringLiteral("out")));
}

TEST_F(MainWindowTest, RelativeOutputNameLandsInTheFolderChosenLast)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("projects")));
    // Confirming the project's name makes "projects" the current folder; the bare "car.b3d" typed
    // below is then resolved there.
    host.fileAnswers = {path(QStringLiteral("projects/p1"))};
    action("Mentes1")->trigger();

    showExampleCar();
    edit("Edit4")->setText(QStringLiteral("car.b3d"));
    QTest::mouseClick(button("Button1"), Qt::LeftButton);
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("projects/car.b3d"))));
    EXPECT_EQ(host.messages, QStringList{QStringLiteral("Kész!")});
}

TEST_F(MainWindowTest, EnterOrEscapeInAFieldStartsNothing)
{
    showExampleCar();
    edit("Edit4")->setText(path(QStringLiteral("car.b3d")));
    for (const char* name : {"Edit1", "Edit4"}) {
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape})
            QTest::keyClick(edit(name), key);
    }
    // Runs whatever the keys may have queued, so that a late effect is seen by the checks below.
    QApplication::processEvents();
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("car.b3d"))));
    EXPECT_TRUE(host.messages.isEmpty());
    EXPECT_TRUE(host.questions.isEmpty());
    EXPECT_TRUE(host.fileRequests.empty());
    EXPECT_TRUE(form->isVisible());
    // Qt lets a default or auto-default button answer Enter pressed in another control of a
    // dialog, so neither property may be set on any button here.
    for (auto* b : form->findChildren<QPushButton*>()) {
        EXPECT_FALSE(b->isDefault()) << b->objectName().toStdString();
        EXPECT_FALSE(b->autoDefault()) << b->objectName().toStdString();
    }
}

TEST_F(MainWindowTest, AboutNamesTheProgramAndItsVersion)
{
    action("About1")->trigger();
    EXPECT_EQ(host.messages, QStringList{QStringLiteral("Morvel %1 — the Morvel authors").arg(MORVEL_VERSION)});
    EXPECT_TRUE(host.errors.isEmpty());
}

TEST_F(MainWindowTest, PanelButtonsOpenTheTextureWindowForTheSideTheirNamesSay)
{
    // Form2 is a global that the panel buttons use, so it must exist before the first click. The
    // test deletes it and sets it back to null, because the pointer outlives this window.
    Form2 = new TForm2(form.get());
    for (const PanelButton& p : PanelButtons) {
        const char* const name = p.name;
        const int side = p.side;
        SCOPED_TRACE(name);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button(name));
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->role(), QAccessible::Button);
        EXPECT_EQ(accessible->text(QAccessible::Name), QString::fromUtf8(p.accessibleName));
        // This value and the null below stay as they are if no texture window opens, so the checks
        // then fail on values no button could give.
        int sideWhileOpen = -1;
        QWidget* modal = nullptr;
        // The click does not return while the modal window is open. The timer, started beforehand,
        // fires inside that window's event loop, notes the side and the active window, and closes
        // it so that the click can return.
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

TEST_F(MainWindowTest, EnterOnAFocusedPanelButtonOpensTheTextureWindow)
{
    Form2 = new TForm2(form.get());
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    // No button is default or auto-default, as checked further up, yet both Enter keys must press
    // the focused one just as Space does.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        SCOPED_TRACE(key);
        int sideWhileOpen = -1;
        QWidget* modal = nullptr;
        QTimer::singleShot(0, [&] {
            sideWhileOpen = CurrentSide;
            modal = QApplication::activeModalWidget();
            Form2->reject();
        });
        // The focus is set again for each key, since the texture window was open in between.
        button("Button7")->setFocus();
        QTest::keyClick(button("Button7"), key);
        EXPECT_EQ(modal, Form2);
        EXPECT_EQ(sideWhileOpen, 4);  // the windscreen
    }
    delete Form2;
    Form2 = nullptr;
}

// --- Project commands ----------------------------------------------------------------------

morvel::Project awkwardProject()
{
    morvel::Project p;
    // The texts are meant to survive as typed: outer spaces, an empty text, accented letters, a
    // text of 300 characters and one that is no number. Saving a project must therefore neither
    // trim nor check them.
    p.fields = {"  1,8", "1,4  ", "", "/tmp/kocsi ő.b3d", std::string(300, 'x'), "Ű ü é", "2",
                "0,8", "1,2", "abc", "0,9", "1", "0,3"};
    for (std::size_t s = 0; s < p.sides.size(); ++s) {
        const auto n = static_cast<std::int32_t>(s);
        // Even sides get a file name, odd ones an empty one, and the numbers include negatives and
        // both limits of a 32-bit integer. Side 3 holds an empty name, then 67, 32, -3, the two
        // limits, 3, 3, 4, 5 and -6.
        p.sides[s] = {s % 2 == 0 ? "side" + std::to_string(s) + ".bmp" : std::string(),
                      64 + n, 32, -n, -2147483647 - 1, 2147483647, n, 3, 4, 5, -6};
    }
    return p;
}

// Puts a project into the window and the side table directly, without a file or a dialog, so that
// the tests can set a state without using the load command they check.
void showProject(TForm1& form, const morvel::Project& p)
{
    for (const morvel::Field f : morvel::AllFields)
        fieldOf(form, f)->setText(QString::fromStdString(p.fields[f]));
    SideTextures = p.sides;
}

TEST_F(MainWindowTest, SaveAndLoadGiveBackEveryFieldAndTableEntry)
{
    const morvel::Project saved = awkwardProject();
    showProject(*form, saved);
    // The name has a space and a letter outside ASCII, so the path's conversion is tested along
    // with the contents.
    const QString file = path(QStringLiteral("project ő"));
    host.fileAnswers = {file};
    action("Mentes1")->trigger();
    ASSERT_TRUE(host.errors.isEmpty()) << host.errors.join(' ').toStdString();

    // Blanks the window and the table; what is compared below can then only have come from the
    // file.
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

    // Thirteen lines for the fields come first, the fourth being the empty output name. Each of
    // the nine sides then adds an empty file name and ten zeros, which makes 13 + 9 * 11 = 112
    // lines, each ended by CR LF.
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
    // One confirmed save, then a cancelled save and a cancelled load.
    host.fileAnswers = {file, std::nullopt, std::nullopt};
    action("Mentes1")->trigger();
    const std::string first = readBytes(file);

    edit("Edit1")->setText(QStringLiteral("changed"));
    action("Mentes1")->trigger();
    EXPECT_EQ(readBytes(file), first);
    ASSERT_EQ(host.fileRequests.size(), 2u);
    EXPECT_EQ(host.fileRequests[1].initial, QDir::toNativeSeparators(file));  // opens with the name confirmed last

    action("Betlts1")->trigger();  // cancelled load
    EXPECT_EQ(edit("Edit1")->text(), QStringLiteral("changed"));
    EXPECT_TRUE(host.errors.isEmpty());
}

// A project file that fails to load part-way: good texts, then a number line that is no number.
static void writeUnloadableProject(const QString& file)
{
    std::string bad;
    // Thirteen lines fill every field, so the failure comes only at the first side's second
    // number. A load that changed the window before reading the whole file would leave "new" in
    // the fields.
    for (int line = 1; line <= 13; ++line)
        bad += "new\r\n";
    bad += "pic.bmp\r\n64\r\n12mm\r\n";
    writeBytes(file, bad);
}

TEST_F(MainWindowTest, FailedLoadChangesNothing)
{
    // A project with distinctive values is on show, so even a partly applied load would be
    // noticed.
    const morvel::Project shown = awkwardProject();
    showProject(*form, shown);
    writeUnloadableProject(path(QStringLiteral("bad")));

    struct Case {
        QString file;
        const char* error;
    };
    // A file missing from an existing folder and a path through a missing folder give different
    // errors; the third file opens but fails while its numbers are read.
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

TEST_F(MainWindowTest, EachFileDialogOffersItsKindOfFileFirst)
{
    // No answers are queued, so all three dialogs are cancelled; only what they were asked to
    // offer matters here.
    QTest::mouseClick(button("Button2"), Qt::LeftButton);  // "Tallozás"
    action("Mentes1")->trigger();
    action("Betlts1")->trigger();
    ASSERT_EQ(host.fileRequests.size(), 3u);
    EXPECT_EQ(host.fileRequests[0].filters,
              QStringList({QStringLiteral("B3D objects (*.b3d)"), QStringLiteral("All files (*)")}));
    // A project file has no extension of its own.
    EXPECT_EQ(host.fileRequests[1].filters, QStringList{QStringLiteral("All files (*)")});
    EXPECT_EQ(host.fileRequests[2].filters, QStringList{QStringLiteral("All files (*)")});
}

TEST_F(MainWindowTest, AFileDroppedAnywhereOnTheWindowLoadsAsAProject)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("projects")));
    const QString file = path(QStringLiteral("projects/kocsi ő"));
    const morvel::Project saved = awkwardProject();
    // Saved through the core and not through the menu, so no dialog knows the file's name before
    // the drop.
    morvel::SaveProject(file.toStdString(), saved);

    // On a field, on a panel button, on the bare window.
    const QPoint places[] = {inWindow(edit("Edit1")), inWindow(button("Button5")),
                             inWindow(form->centralWidget(), QPoint(300, 470))};
    for (const QPoint at : places) {
        SCOPED_TRACE(at.y());
        // The window is blanked before each drop, so the texts found afterwards come from this
        // drop and not from the one before.
        showProject(*form, morvel::Project{});
        const DropOutcome outcome = dragAndDrop(*form, at, *fileUrls({file}));
        EXPECT_TRUE(outcome.dropped);
        EXPECT_EQ(windowTexts(), saved.fields);  // the field dropped on holds its project text, no URL
        EXPECT_EQ(SideTextures, saved.sides);
        EXPECT_TRUE(host.errors.isEmpty()) << host.errors.join('|').toStdString();
    }
    // As if confirmed in "Betöltés": that dialog opens with it, and its folder is the current one.
    EXPECT_EQ(QDir::currentPath(), path(QStringLiteral("projects")));
    // No answer is queued, so this load is cancelled; it only shows which name the dialog opens
    // with.
    action("Betlts1")->trigger();
    ASSERT_EQ(host.fileRequests.size(), 1u);
    EXPECT_EQ(host.fileRequests[0].initial, QDir::toNativeSeparators(file));
}

TEST_F(MainWindowTest, ADroppedFileThatDoesNotLoadShowsTheLoadsErrorAndChangesNothing)
{
    const morvel::Project shown = awkwardProject();
    showProject(*form, shown);
    writeUnloadableProject(path(QStringLiteral("bad")));

    const std::pair<QString, const char*> cases[] = {
        {path(QStringLiteral("missing")), "File not found."},
        {path(QStringLiteral("bad")), "Invalid numeric input."},
    };
    for (const auto& [file, error] : cases) {
        SCOPED_TRACE(error);
        host.errors.clear();
        // Dropped on a text field, which would by itself accept the URL as text. The comparison of
        // all texts shows that a failed load does not leave it there either.
        dragAndDrop(*form, inWindow(edit("Edit4")), *fileUrls({file}));
        EXPECT_EQ(host.errors, QStringList{QString::fromUtf8(error)});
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
        // No value stands for a cancelled dialog, or for none being opened when the answer is
        // "No".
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
        // A file left by an earlier case would make the check for a written file meaningless.
        QFile::remove(path(QStringLiteral("on-close")));
        host.questions.clear();
        host.fileRequests.clear();
        host.confirmAnswers = {c.yes};
        // Queued for "No" as well, though no dialog asks for it then; the assignment replaces
        // whatever an earlier case left over.
        host.fileAnswers = {c.name ? std::optional<QString>(path(*c.name)) : std::nullopt};
        // Closing only hides the window, which the fixture still owns, so the same one is shown
        // again for each case.
        form->show();

        // The window closes in all three cases: cancelling the file dialog after "Yes" gives up
        // the save, not the closing.
        EXPECT_TRUE(form->close());

        EXPECT_FALSE(form->isVisible());
        EXPECT_EQ(host.questions, QStringList{QStringLiteral("Would you like to save?")});
        // The file dialog appears only after "Yes".
        EXPECT_EQ(host.fileRequests.size(), c.yes ? 1u : 0u);
        EXPECT_EQ(QFile::exists(path(QStringLiteral("on-close"))), c.written);
        EXPECT_TRUE(host.errors.isEmpty());
    }
}

TEST_F(MainWindowTest, ExitAsksTheSameQuestion)
{
    // No answer is queued for the question, and the window closes all the same.
    action("Exit1")->trigger();
    EXPECT_EQ(host.questions, QStringList{QStringLiteral("Would you like to save?")});
    EXPECT_FALSE(form->isVisible());
}

TEST_F(MainWindowTest, FailedSaveOnClosingKeepsTheWindowOpenAndAsksAgain)
{
    const QString target = path(QStringLiteral("locked"));
    writeBytes(target, "earlier\r\n");
    // Read-only for everyone, so the save is refused while the earlier contents can still be read
    // back and compared.
    ASSERT_TRUE(QFile::setPermissions(target, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    // "Yes" is for the first attempt to close, whose save fails, and "No" for the second, which
    // closes without saving.
    host.confirmAnswers = {true, false};
    host.fileAnswers = {target};

    // After a failed save the close is refused, so the unsaved texts stay in the window.
    EXPECT_FALSE(form->close());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(host.errors, QStringList{QStringLiteral("File access denied.")});
    EXPECT_EQ(readBytes(target), "earlier\r\n");

    EXPECT_TRUE(form->close());
    // The second attempt asks again; the earlier "Yes" is not remembered.
    EXPECT_EQ(host.questions.size(), 2);
    EXPECT_FALSE(form->isVisible());
}

}  // namespace

// A project "file" that is a pipe nobody writes into keeps the load waiting until the file
// layer's deadline; meanwhile the window goes on with its own work (here a timer standing for
// painting), and the load then fails and changes nothing.
TEST_F(MainWindowTest, APipeThatKeepsTheLoadWaitingDoesNotFreezeTheWindow)
{
    if (!morvel::test::kHasFifos)
        GTEST_SKIP() << "named pipes in the file system are not there on " << morvel::test::kSystemName;
    const morvel::Project shown = awkwardProject();
    showProject(*form, shown);
    const QString pipe = path(QStringLiteral("pipe"));
    morvel::test::makeFifo(pipe.toStdString());

    // The timer can only tick while events are being processed, so the count shows whether the
    // window kept working during the load.
    int ticks = 0;
    QTimer timer;
    timer.setInterval(100);
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start();
    // Turns a load that does not end into a failure after 30 seconds instead of a test run that
    // hangs.
    const morvel::test::FailIfStuck stuck(30);
    host.errors.clear();
    host.fileAnswers = {pipe};
    // The call returns only when the load has ended, so the ticks were counted while it waited.
    action("Betlts1")->trigger();
    timer.stop();

    EXPECT_EQ(host.errors, QStringList{QStringLiteral("File took too long to read.")});
    // Ten ticks at 100 milliseconds take about one second, so the file layer's deadline has to be
    // longer than that for this check to hold.
    EXPECT_GE(ticks, 10) << "the window's events stood still while the load waited";
    EXPECT_EQ(windowTexts(), shown.fields);
    EXPECT_EQ(SideTextures, shown.sides);
}
