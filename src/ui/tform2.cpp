#include "ui/tform2.h"

TForm2* Form2 = nullptr;

TForm2::TForm2(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QString::fromUtf8("texturázás"));
}
