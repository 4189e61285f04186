#pragma once
// The main window: the twelve measure fields, the output file name, the panel buttons that open
// the texture window, and the project menu. The fields are the only store of the measures.

#include "core/bodygenerator.h"
#include "desktop/dialogs.h"

#include <QMainWindow>
#include <QMargins>

#include <array>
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
    morvel::FileDialog SaveDialog1{morvel::FileDialogKind::Save};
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
    QPushButton* Button3 = nullptr;
    QPushButton* Button4 = nullptr;
    QPushButton* Button5 = nullptr;
    QPushButton* Button6 = nullptr;
    QPushButton* Button7 = nullptr;
    QPushButton* Button8 = nullptr;
    QMenuBar* MainMenu1 = nullptr;
    QMenu* Fila1 = nullptr;
    QAction* Mentes1 = nullptr;
    QAction* Betlts1 = nullptr;
    QAction* Exit1 = nullptr;
    morvel::FileDialog OpenDialog1{morvel::FileDialogKind::Open};
    morvel::FileDialog SaveDialog2{morvel::FileDialogKind::Save};
    QLabel* Label10 = nullptr;
    QLineEdit* Edit10 = nullptr;
    QPushButton* Button9 = nullptr;
    QPushButton* Button10 = nullptr;
    QLineEdit* Edit11 = nullptr;
    QLineEdit* Edit12 = nullptr;
    QLabel* Label11 = nullptr;
    QLabel* Label12 = nullptr;
    QMenu* Help1 = nullptr;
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

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void createControls();
    void createMenu();
    void chainTabOrder();
    void fitOuterSize();
    void openTextureWindow(std::uint8_t side);
    void saveProjectAs(const QString& fileName);

    // Edit1..Edit13 in number order, as the project file and the generator index them.
    std::array<QLineEdit*, 13> fields() const;
    morvel::FieldTexts fieldTexts() const;

    // The frame margins the outer size was last fitted to.
    QMargins fittedFrame_;
};

// The main window; set at start-up before the event loop runs.
extern TForm1* Form1;
