#pragma once
// Controls placed as the window designer placed them: fixed client positions and sizes, no
// layout, the designed window font, and the window's designed place and outer size.

#include <QFont>
#include <QPoint>
#include <QSize>

class QLabel;
class QLineEdit;
class QPushButton;
class QString;
class QWidget;

namespace morvel {

// A label at (left, top), sized to its caption.
QLabel* designedLabel(QWidget* parent, const char* name, const QString& caption, int left, int top);
// A one-line field of the designed height.
QLineEdit* designedEdit(QWidget* parent, const char* name, const QString& text, int left, int top, int width);
// A push button of the designed height that is never a default button. Enter pressed on it while
// it has the focus presses it, as Space does.
QPushButton* designedButton(QWidget* parent, const char* name, const QString& caption, int left, int top, int width);

// The designed window font, "MS Sans Serif", at pixelSize: designedFontFace() of this system.
QFont designedFont(int pixelSize);
// The face that stands in for "MS Sans Serif" (a bitmap font without the sizes needed) on this
// system: Microsoft Sans Serif on Windows, StandInFace on Linux and under Wine
// (designedfont_posix.cpp, designedfont_windows.cpp).
QString designedFontFace();

// outerPosition, or the nearest place to it at which a window of outerSize lies within the
// available area of the screen there (or of the primary screen).
QPoint onScreen(QPoint outerPosition, QSize outerSize);

// Puts window at onScreen(outerPosition, outerSize) and keeps its outer size, frame included, at
// outerSize. The frame
// is known only once the window system has framed the window, so the size is fitted again on
// showing and on every move, and only a change of the frame resizes: a size the user gives the
// window stays.
void placeDesignedWindow(QWidget& window, QPoint outerPosition, QSize outerSize);

// Names field after label for assistive technology: the label becomes the field's label (its
// buddy) and the field's accessible name is the label's caption without a closing colon.
void nameByLabel(QLineEdit* field, QLabel* label);
// The same for a row of two fields with one label, an X field and a Y field: the X field is the
// label's buddy, and the names are the caption followed by " X" and " Y".
void nameByLabel(QLineEdit* xField, QLineEdit* yField, QLabel* label);

}  // namespace morvel
