/*
 * Builds the main window, with its measure fields, panel buttons, output name and menu, and
 * connects each to its action. A project is the field texts plus SideTextures: saving and
 * generating gather the two afresh, and loading writes both back. User actions run inside
 * morvel::guarded, while helpers such as saveProjectAs and loadProject simply throw and rely on
 * their caller's guard. A panel button sets CurrentSide and then runs the one shared texture
 * window. The controls must exist before tab order and accessible names are set, since those steps
 * use the pointers that createControls fills in.
 */
#include "ui/tform1.h"

#include "core/projectfile.h"
#include "core/sidetextures.h"
#include "desktop/designedcontrols.h"
#include "desktop/filedrop.h"
#include "desktop/guard.h"
#include "desktop/responsivewait.h"
#include "ui/application.h"
#include "ui/tform2.h"

#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

#include <stdexcept>

// Starts as null and is not set by the constructor, so merely constructing a TForm1 does not make
// it reachable from here.
TForm1* Form1 = nullptr;

namespace {

// The window's designed place and size on the screen, frame, caption and menu bar included.
constexpr QPoint OuterPosition{371, 107};
constexpr QSize OuterSize{314, 575};

// The side each panel button opens; the button numbers do not follow the side indices.
struct PanelButton {
    // A pointer to member, not a button: the table is constexpr and shared, while the buttons
    // exist only once createControls has run on a given window. It is resolved with
    // this->*p.button.
    QPushButton* TForm1::*button;
    std::uint8_t side;
};
// Sides 0 to 8 each appear exactly once. The last row runs backwards: Button9 opens side 8,
// Button10 side 7 and Button11 side 6, so a side can't be worked out from a button's number.
constexpr PanelButton PanelButtons[] = {
    {&TForm1::Button3, 1}, {&TForm1::Button4, 0},  {&TForm1::Button5, 2},
    {&TForm1::Button6, 3}, {&TForm1::Button7, 4},  {&TForm1::Button8, 5},
    {&TForm1::Button9, 8}, {&TForm1::Button10, 7}, {&TForm1::Button11, 6}};

std::uint8_t sideOf(QPushButton* TForm1::*button)
{
    for (const PanelButton& p : PanelButtons)
        if (p.button == button)
            return p.side;
    // Reached only when a button is passed that has no row in PanelButtons, such as Button1 or
    // Button2.
    throw std::logic_error("not a panel button");
}

// toStdString gives UTF-8, so accented letters in a path survive whatever the locale is.
std::string fileSystemName(const QString& fileName)
{
    return fileName.toStdString();
}

}  // namespace

// The order matters: chainTabOrder and nameForAssistiveTechnology dereference the controls made by
// createControls. Placing the window comes last, when the menu bar that counts towards OuterSize
// is already there.
TForm1::TForm1(QWidget* parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Morvel"));
    setFont(morvel::designedFont(11));
    createControls();
    createMenu();
    chainTabOrder();
    nameForAssistiveTechnology();
    morvel::acceptFileDrops(*this, [this](const QString& fileName) { FormDropFile(fileName); });
    morvel::placeDesignedWindow(*this, OuterPosition, OuterSize);
}

// In the measure rows a label sits 8 pixels below the top of its field, for example Label1 at y 16
// beside Edit1 at y 8, and rows are 32 pixels apart. Control numbers don't follow the layout: the
// field to the right of Edit1 is Edit3, and Edit2 starts the next row. Moving a control on screen
// therefore also means looking at chainTabOrder.
void TForm1::createControls()
{
    // Controls stand at fixed client positions below the menu bar; no layout, so resizing the
    // window moves and stretches nothing.
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    setCentralWidget(client);

    // The captions are the designed Hungarian texts; where the user's language is English, tr()
    // gives those of translations/morvel_en.ts.
    using morvel::designedButton;
    using morvel::designedEdit;
    using morvel::designedLabel;
    // Measures start as the text "0" rather than blank; only Edit4, the output name, starts empty.
    const QString zero = QStringLiteral("0");

    Label1 = designedLabel(client, "Label1", tr("Szélesség:"), 16, 16);
    Edit1 = designedEdit(client, "Edit1", zero, 112, 8, 33);
    Label3 = designedLabel(client, "Label3", tr("Hossz"), 152, 16);
    Edit3 = designedEdit(client, "Edit3", zero, 248, 8, 33);
    Label2 = designedLabel(client, "Label2", tr("Magasság:"), 16, 48);
    Edit2 = designedEdit(client, "Edit2", zero, 112, 40, 33);
    Label13 = designedLabel(client, "Label13", tr("Föld feletti mag."), 152, 48);
    Edit13 = designedEdit(client, "Edit13", zero, 248, 40, 33);
    Label5 = designedLabel(client, "Label5", tr("Motormagasság:"), 8, 80);
    Edit5 = designedEdit(client, "Edit5", zero, 112, 72, 33);
    Label10 = designedLabel(client, "Label10", tr("motormagasság 2"), 152, 80);
    Edit10 = designedEdit(client, "Edit10", zero, 248, 72, 33);
    Label6 = designedLabel(client, "Label6", tr("Szélvédő 1"), 16, 112);
    Edit6 = designedEdit(client, "Edit6", zero, 112, 104, 33);
    Label7 = designedLabel(client, "Label7", tr("Szélvédő 2"), 152, 112);
    Edit7 = designedEdit(client, "Edit7", zero, 248, 104, 33);
    Label8 = designedLabel(client, "Label8", tr("hátsó szélvédő 1"), 16, 144);
    Edit8 = designedEdit(client, "Edit8", zero, 112, 136, 33);
    Label9 = designedLabel(client, "Label9", tr("hátsó szélvédő 2:"), 152, 144);
    Edit9 = designedEdit(client, "Edit9", zero, 248, 136, 33);
    Label11 = designedLabel(client, "Label11", tr("Hátsó magasság 1"), 16, 176);
    Edit11 = designedEdit(client, "Edit11", zero, 112, 168, 33);
    Label12 = designedLabel(client, "Label12", tr("Hátsó magasság 2"), 152, 176);
    Edit12 = designedEdit(client, "Edit12", zero, 248, 168, 33);

    Button3 = designedButton(client, "Button3", tr("Jobb oldal"), 16, 208, 113);
    Button7 = designedButton(client, "Button7", tr("Szélvédő"), 160, 208, 113);
    Button4 = designedButton(client, "Button4", tr("Bal oldal"), 16, 248, 113);
    Button8 = designedButton(client, "Button8", tr("Hátsó szélvédő"), 160, 248, 113);
    Button5 = designedButton(client, "Button5", tr("Motor alja"), 16, 288, 113);
    Button9 = designedButton(client, "Button9", tr("Hátul alja"), 160, 288, 113);
    Button6 = designedButton(client, "Button6", tr("Motorháztető"), 16, 328, 113);
    Button10 = designedButton(client, "Button10", tr("Tető"), 160, 328, 113);
    Button11 = designedButton(client, "Button11", tr("Csomagtartó"), 96, 360, 97);

    Label4 = designedLabel(client, "Label4", tr("Fájl név:"), 32, 400);
    Edit4 = designedEdit(client, "Edit4", QString(), 88, 400, 113);
    Button2 = designedButton(client, "Button2", tr("Tallozás"), 208, 400, 75);
    Button1 = designedButton(client, "Button1", QStringLiteral("Generate b3d file"), 88, 432, 113);

    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TForm1::Button4Click);
    connect(Button5, &QPushButton::clicked, this, &TForm1::Button5Click);
    connect(Button6, &QPushButton::clicked, this, &TForm1::Button6Click);
    connect(Button7, &QPushButton::clicked, this, &TForm1::Button7Click);
    connect(Button8, &QPushButton::clicked, this, &TForm1::Button8Click);
    connect(Button9, &QPushButton::clicked, this, &TForm1::Button9Click);
    connect(Button10, &QPushButton::clicked, this, &TForm1::Button10Click);
    connect(Button11, &QPushButton::clicked, this, &TForm1::Button11Click);
}

void TForm1::createMenu()
{
    // No item has a shortcut key, so the captions carry no '&'.
    MainMenu1 = menuBar();
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));

    // Captions given as plain literals, here File, Exit, Help and About, read the same in every
    // language; only the two passed through tr() are translated.
    Fila1 = MainMenu1->addMenu(QStringLiteral("File"));
    Fila1->setObjectName(QStringLiteral("Fila1"));
    Mentes1 = Fila1->addAction(tr("Mentés"), this, &TForm1::Mentes1Click);
    Mentes1->setObjectName(QStringLiteral("Mentes1"));
    Betlts1 = Fila1->addAction(tr("Betöltés"), this, &TForm1::Betlts1Click);
    Betlts1->setObjectName(QStringLiteral("Betlts1"));
    Exit1 = Fila1->addAction(QStringLiteral("Exit"), this, &TForm1::Exit1Click);
    Exit1->setObjectName(QStringLiteral("Exit1"));

    Help1 = MainMenu1->addMenu(QStringLiteral("Help"));
    Help1->setObjectName(QStringLiteral("Help1"));
    About1 = Help1->addAction(QStringLiteral("About"), this, &TForm1::About1Click);
    About1->setObjectName(QStringLiteral("About1"));
}

void TForm1::chainTabOrder()
{
    // Fields row by row, left before right; then the panel buttons the same way; then the
    // output-file row and last the generate button.
    QWidget* const order[] = {Edit1, Edit3, Edit2, Edit13, Edit5, Edit10, Edit6, Edit7, Edit8, Edit9, Edit11, Edit12,
                              Button3, Button7, Button4, Button8, Button5, Button9, Button6, Button10, Button11,
                              Edit4, Button2, Button1};
    // setTabOrder links one pair at a time, so the pairs have to be made in sequence, each
    // starting where the last ended. The loop starts at 1 because it looks back one place: 24
    // widgets give 23 links.
    for (std::size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

void TForm1::nameForAssistiveTechnology()
{
    // Each field is named by the label beside it.
    const std::pair<QLineEdit*, QLabel*> fieldLabels[] = {
        {Edit1, Label1}, {Edit3, Label3},   {Edit2, Label2}, {Edit13, Label13}, {Edit5, Label5},
        {Edit10, Label10}, {Edit6, Label6}, {Edit7, Label7}, {Edit8, Label8},   {Edit9, Label9},
        {Edit11, Label11}, {Edit12, Label12}, {Edit4, Label4}};
    for (const auto& [field, label] : fieldLabels)
        morvel::nameByLabel(field, label);
    // A panel button's caption names the panel; its name also says that it opens the panel's
    // texture, in the words the texture window's heading uses.
    for (const PanelButton& p : PanelButtons) {
        QPushButton* button = this->*p.button;
        // Both texts go into a single arg() call, which fills the places in one pass, so a caption
        // that happened to contain "%2" would not be substituted again. The caption is read from
        // the button, so it is already in the user's language.
        button->setAccessibleName(QStringLiteral("%1: texture of the %2")
                                      .arg(button->text(), QString::fromUtf8(SideNames.at(p.side))));
    }
}

// Ties the field identifiers of a project to the edits on screen, for reading in fieldTexts and
// for writing in loadProject. A new enumerator needs its case here, or both of those throw once it
// is in AllFields.
QLineEdit* TForm1::field(morvel::Field field) const
{
    switch (field) {
    case morvel::Field::Edit1: return Edit1;
    case morvel::Field::Edit2: return Edit2;
    case morvel::Field::Edit3: return Edit3;
    case morvel::Field::Edit4: return Edit4;
    case morvel::Field::Edit5: return Edit5;
    case morvel::Field::Edit6: return Edit6;
    case morvel::Field::Edit7: return Edit7;
    case morvel::Field::Edit8: return Edit8;
    case morvel::Field::Edit9: return Edit9;
    case morvel::Field::Edit10: return Edit10;
    case morvel::Field::Edit11: return Edit11;
    case morvel::Field::Edit12: return Edit12;
    case morvel::Field::Edit13: return Edit13;
    }
    throw std::logic_error("not a field");
}

// Takes the texts as typed, in UTF-8, with no check that a measure is a number. The result is a
// copy, so later typing doesn't alter it.
morvel::FieldTexts TForm1::fieldTexts() const
{
    morvel::FieldTexts texts;
    for (const morvel::Field f : morvel::AllFields)
        texts[f] = field(f)->text().toStdString();
    return texts;
}

// Only picks the output name; no file is written until Button1 is pressed.
void TForm1::Button2Click()
{
    morvel::guarded([this] {
        SaveDialog1.Execute(this);
        // Also after a cancel: the dialog's remembered name, or empty when none was ever confirmed.
        Edit4->setText(SaveDialog1.FileName());
    });
}

void TForm1::Button1Click()
{
    morvel::guarded([this] {
        // An exception from here skips the message below, so the user is told it is done only
        // after GenerateBody has returned normally.
        morvel::GenerateBody(fieldTexts(), SideTextures);
        morvel::dialogHost().showMessage(this, tr("Kész!"));
    });
}

// CurrentSide is set before exec(), so it already names the chosen panel while the texture window
// runs; pressing Button9, for example, sets it to 8. The window is made once and reused for later
// panels.
void TForm1::openTextureWindow(QPushButton* TForm1::*button)
{
    morvel::guarded([this, button] {
        CurrentSide = sideOf(button);
        // Made when a panel first needs it rather than at start-up, which it would only slow.
        if (Form2 == nullptr)
            Form2 = new TForm2(this);
        // Blocks here until the texture window is closed.
        Form2->exec();
    });
}

// Each slot passes its button rather than a side number, which keeps PanelButtons the one place
// where sides are assigned.
void TForm1::Button3Click() { openTextureWindow(&TForm1::Button3); }
void TForm1::Button4Click() { openTextureWindow(&TForm1::Button4); }
void TForm1::Button5Click() { openTextureWindow(&TForm1::Button5); }
void TForm1::Button6Click() { openTextureWindow(&TForm1::Button6); }
void TForm1::Button7Click() { openTextureWindow(&TForm1::Button7); }
void TForm1::Button8Click() { openTextureWindow(&TForm1::Button8); }
void TForm1::Button9Click() { openTextureWindow(&TForm1::Button9); }
void TForm1::Button10Click() { openTextureWindow(&TForm1::Button10); }
void TForm1::Button11Click() { openTextureWindow(&TForm1::Button11); }

void TForm1::Exit1Click()
{
    // close() goes through closeEvent, so Exit asks the same question as the window frame's close
    // button, and a failed save keeps the window open here too.
    morvel::guarded([this] { close(); });
}

void TForm1::About1Click()
{
    morvel::guarded([this] {
        morvel::dialogHost().showMessage(this, QStringLiteral("Morvel %1 — the Morvel authors").arg(morvel::morvelVersion()));
    });
}

// Fields and sides are copied into a local project before the write starts, so what is saved is
// the state at the moment of the call. Failures are thrown to the caller, which closeEvent depends
// on.
void TForm1::saveProjectAs(const QString& fileName)
{
    morvel::Project project;
    project.fields = fieldTexts();
    project.sides = SideTextures;
    const std::string name = fileSystemName(fileName);
    // The lambda refers to locals of this method, so it has to be finished by the time
    // runWithoutFreezing returns.
    morvel::runWithoutFreezing(name, [&] { morvel::SaveProject(name, project); });
}

void TForm1::Mentes1Click()
{
    morvel::guarded([this] {
        if (SaveDialog2.Execute(this))
            saveProjectAs(SaveDialog2.FileName());
    });
}

void TForm1::loadProject(const QString& fileName)
{
    // The whole file is read and converted first, so a failure leaves window and table alone.
    const std::string name = fileSystemName(fileName);
    morvel::Project project;
    morvel::runWithoutFreezing(name, [&] { project = morvel::LoadProject(name); });
    // Every field in AllFields is overwritten, including any unsaved typing. fromStdString reads
    // UTF-8, the reverse of fieldTexts.
    for (const morvel::Field f : morvel::AllFields)
        field(f)->setText(QString::fromStdString(project.fields[f]));
    SideTextures = project.sides;
}

void TForm1::Betlts1Click()
{
    morvel::guarded([this] {
        if (OpenDialog1.Execute(this))
            loadProject(OpenDialog1.FileName());
    });
}

// A dropped file replaces the current project at once, without a question about saving.
void TForm1::FormDropFile(const QString& fileName)
{
    OpenProject(fileName);
}

// The path is made absolute before Confirm changes the current folder. With /work as the current
// folder, "cars/a" becomes /work/cars/a; resolved after the change to /work/cars, it would wrongly
// give /work/cars/cars/a.
void TForm1::OpenProject(const QString& fileName)
{
    morvel::guarded([this, &fileName] {
        // Absolute, as the dialog gives it: confirming makes the file's folder the current one.
        OpenDialog1.Confirm(QFileInfo(fileName).absoluteFilePath());
        // Confirm has already run, so the dialog keeps this name even when loading then fails.
        loadProject(OpenDialog1.FileName());
    });
}

// Returning normally lets the window close, whether the user declined, saved, or cancelled the
// file dialog. An exception from the save must pass through to closeEvent, so it is not caught
// here.
void TForm1::FormClose()
{
    // Asked at every close: the program keeps no record of unsaved changes.
    if (!morvel::dialogHost().confirm(this, QStringLiteral("Would you like to save?")))
        return;
    if (SaveDialog2.Execute(this))
        saveProjectAs(SaveDialog2.FileName());
}

// Relies on guarded returning false when FormClose throws. Either accept or ignore is called on
// both paths, so the outcome never rests on the event's initial state.
void TForm1::closeEvent(QCloseEvent* event)
{
    // A save that failed after the question keeps the window open; the next close asks again.
    if (morvel::guarded([this] { FormClose(); }))
        event->accept();
    else
        event->ignore();
}
