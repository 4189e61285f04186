#pragma once
// The texture window: edits the entry of SideTextures at CurrentSide. The fields are filled
// from the entry at every showing and written back only by "Ok".

#include "desktop/dialogs.h"

#include <QDialog>

#include <array>
#include <cstdint>
#include <string>

class ImageArea;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

namespace morvel {
// "Pictures (*.bmp *.ico *.emf *.wmf)", "All files (*)": the extensions the picture reader knows.
QStringList pictureFileFilters();
}  // namespace morvel

class TForm2 : public QDialog {
    Q_OBJECT
public:
    explicit TForm2(QWidget* parent = nullptr);
    // Made by the main window as its child, the program's texture window can go with it: Form2
    // then no longer points to it.
    ~TForm2() override;

    // Handlers; each reports its own failure through the error box.
    void FormShow();
    void Button1Click();  // "Tallozás": browse, Edit1 := the dialog's file name
    void Button3Click();  // "Kép betöltése": load the picture named in Edit1
    void Button4Click();  // "Kijelölt terület mutatása": reload, outline the typed corners
    void Image1MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void Image1MouseMove(Qt::KeyboardModifiers shift, int x, int y);
    void Button2Click();  // "Ok"
    void Button5Click();  // "Cancel"
    // A file dropped on the window: taken as if confirmed in "Tallozás", then loaded as by
    // "Kép betöltése".
    void FormDropFile(const QString& fileName);

    QFrame* Panel1 = nullptr;
    // The picture area: the designed 641 x 441 pixels of Panel1, scrolling a bigger picture.
    QScrollArea* ImageView = nullptr;
    // The picture itself, at least as big as the area; its pixels are picture pixels.
    ImageArea* Image1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QLineEdit* Edit3 = nullptr;
    QLineEdit* Edit4 = nullptr;
    QLineEdit* Edit5 = nullptr;
    QLineEdit* Edit6 = nullptr;
    QLineEdit* Edit7 = nullptr;
    QLineEdit* Edit8 = nullptr;
    QLineEdit* Edit9 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button3 = nullptr;
    QPushButton* Button4 = nullptr;
    QPushButton* Button5 = nullptr;
    morvel::FileDialog OpenDialog1{morvel::FileDialogKind::Open, morvel::pictureFileFilters()};

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void createControls();
    void chainTabOrder();
    void nameForAssistiveTechnology();
    void fitImageToPicture(QSize pictureSize);
    // Edit2..Edit9: X1, Y1, X2, Y2, X3, Y3, X4, Y4.
    std::array<QLineEdit*, 8> cornerFields() const;
    std::string pictureName() const;
    void loadPicture();
};

// Made by the main window when a panel button first opens it (null until then); serves every
// panel for the rest of the run.
extern TForm2* Form2;

// The selection by mouse, program-wide: it survives closing and showing the window again.
extern bool Selecting;
extern std::int32_t StartX;
extern std::int32_t StartY;

// The part of a path after its last "\" or "/" (a drive colon does not separate):
//   "C:\tex\car.bmp" -> "car.bmp"   "/home/a/car.bmp" -> "car.bmp"   "C:car.bmp" -> "C:car.bmp"
//   "C:\tex\" -> ""   "" -> ""
std::string StripPath(const std::string& path);
