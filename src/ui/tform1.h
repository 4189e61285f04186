#pragma once
// The main window: the twelve measure fields, the output file name, the panel buttons that open
// the texture window, and the project menu. The fields are the only store of the measures.

#include "core/bodygenerator.h"
#include "desktop/dialogs.h"

#include <QMainWindow>

#include <cstdint>

class QAction;
class QCloseEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);

    // Controls, named as in the designer; the same names are their object names.
    QPushButton* Button1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QLineEdit* Edit3 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* Edit4 = nullptr;
    QLabel* Label4 = nullptr;
    QPushButton* Button2 = nullptr;
    // "Tallozás": the output file name.
    morvel::FileDialog SaveDialog1{morvel::FileDialogKind::Save, morvel::b3dFileFilters()};
    QLineEdit* Edit5 = nullptr;
    QLineEdit* Edit6 = nullptr;
    QLineEdit* Edit7 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* Label7 = nullptr;
    QLabel* Label8 = nullptr;
    QLabel* Label9 = nullptr;
    QLineEdit* Edit8 = nullptr;
    QLineEdit* Edit9 = nullptr;
    // The nine panel buttons, each opening the texture window for one panel; the numbers do not
    // follow the side indices. Button3 "Jobb oldal" right side (1), Button4 "Bal oldal" left side
    // (0), Button5 "Motor alja" front face (2), Button6 "Motorháztető" bonnet (3), Button7
    // "Szélvédő" windscreen (4), Button8 "Hátsó szélvédő" rear window (5), Button9 "Hátul alja"
    // rear face (8), Button10 "Tető" roof (7), Button11 "Csomagtartó" boot lid (6).
    QPushButton* Button3 = nullptr;
    QPushButton* Button4 = nullptr;
    QPushButton* Button5 = nullptr;
    QPushButton* Button6 = nullptr;
    QPushButton* Button7 = nullptr;
    QPushButton* Button8 = nullptr;
    QMenuBar* MainMenu1 = nullptr;
    QMenu* Fila1 = nullptr;     // "File"
    QAction* Mentes1 = nullptr;  // "Mentés": save the project
    QAction* Betlts1 = nullptr;  // "Betöltés": load a project
    QAction* Exit1 = nullptr;
    // "Betöltés": the project to load.
    morvel::FileDialog OpenDialog1{morvel::FileDialogKind::Open, morvel::anyFileFilters()};
    // "Mentés" and the question on closing: the project to save.
    morvel::FileDialog SaveDialog2{morvel::FileDialogKind::Save, morvel::anyFileFilters()};
    QLabel* Label10 = nullptr;
    QLineEdit* Edit10 = nullptr;
    QPushButton* Button9 = nullptr;
    QPushButton* Button10 = nullptr;
    QLineEdit* Edit11 = nullptr;
    QLineEdit* Edit12 = nullptr;
    QLabel* Label11 = nullptr;
    QLabel* Label12 = nullptr;
    QMenu* Help1 = nullptr;  // "Help"
    QAction* About1 = nullptr;
    QLineEdit* Edit13 = nullptr;
    QLabel* Label13 = nullptr;
    QPushButton* Button11 = nullptr;

public slots:
    // Every handler runs inside morvel::guarded: a failure shows the error box and the
    // window goes on.
    void Button2Click();
    void Button1Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void Button6Click();
    void Button7Click();
    void Button8Click();
    void Exit1Click();
    void Mentes1Click();
    void Betlts1Click();
    void Button9Click();
    void Button10Click();
    void About1Click();
    // The question on closing; throws when the save chosen there failed.
    void FormClose();
    void Button11Click();
    // A file dropped on the window: loaded as a project, as if confirmed in "Betöltés".
    void FormDropFile(const QString& fileName);

public:
    // The edit field that holds field's text.
    QLineEdit* field(morvel::Field field) const;
    // Loads fileName as "Betöltés" does once the name is confirmed there: OpenDialog1 takes it
    // (as an absolute name) and offers it next time. A failure is shown in the error box.
    void OpenProject(const QString& fileName);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void createControls();
    void createMenu();
    void chainTabOrder();
    void nameForAssistiveTechnology();
    void openTextureWindow(QPushButton* TForm1::*button);
    void saveProjectAs(const QString& fileName);
    void loadProject(const QString& fileName);

    morvel::FieldTexts fieldTexts() const;
};

// The main window; set at start-up before the event loop runs.
extern TForm1* Form1;
