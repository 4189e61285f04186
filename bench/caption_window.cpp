// A second yardstick of startup.sh: the bare window (bare_window.cpp) with one caption in Morvel's
// window font, started as Morvel starts (the font configuration read beside the application
// object). What it costs over the bare window is what any window that shows text pays before it
// is mapped: the font system, the first font and text, and the accessibility bridge that Qt starts
// with the first text a control gets.
#include "desktop/designedcontrols.h"
#include "desktop/designedfont.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    morvel::FontSystemStart fonts;
    QApplication app(argc, argv);
    fonts.wait();
    QMainWindow window;
    window.resize(314, 575);
    window.setFont(morvel::designedFont(11));
    morvel::designedLabel(&window, "Label1", QStringLiteral("Szélesség:"), 16, 16);
    window.show();
    return app.exec();
}
