#pragma once
// Controls placed as the window designer placed them: fixed client positions and sizes, no
// layout, the designed window font, and the window's designed outer size.

#include <QFont>
#include <QMargins>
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
// A push button of the designed height that is never a default button.
QPushButton* designedButton(QWidget* parent, const char* name, const QString& caption, int left, int top, int width);

// "MS Sans Serif" at pixelSize, standing in for the designed window font.
QFont designedFont(int pixelSize);

// Sizes window so that, frame included, it is outerSize. The frame is known only once the window
// system has framed the window, so this is called on showing and on every move; fittedFrame holds
// the frame margins last fitted to, and only a change of them resizes again.
void fitOuterSize(QWidget& window, QSize outerSize, QMargins& fittedFrame);

}  // namespace morvel
