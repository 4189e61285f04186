#include "ui/tform1.h"
#include "ui/tform2.h"
#include <QApplication>
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName("Morvel");
    Form1 = new TForm1;
    Form2 = new TForm2(Form1);
    Form1->show();
    return app.exec();
}
