#include "desktop/designedcontrols.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWindow>

namespace morvel {

QLabel* designedLabel(QWidget* parent, const char* name, const QString& caption, int left, int top)
{
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QLatin1String(name));
    label->move(left, top);
    label->adjustSize();  // labels size themselves to their caption
    return label;
}

QLineEdit* designedEdit(QWidget* parent, const char* name, const QString& text, int left, int top, int width)
{
    auto* edit = new QLineEdit(text, parent);
    edit->setObjectName(QLatin1String(name));
    edit->setGeometry(left, top, width, 21);
    return edit;
}

QPushButton* designedButton(QWidget* parent, const char* name, const QString& caption, int left, int top, int width)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(left, top, width, 25);
    // No default button: Enter in a field presses no button and starts no command.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

QFont designedFont(int pixelSize)
{
    // The designed face is missing on Linux; Liberation Sans has its metrics closely enough that
    // every caption fits beside its field (DejaVu Sans runs "Hátsó magasság 1" into Edit11).
    const QString designed = QStringLiteral("MS Sans Serif");
    if (!QFont::substitutes(designed).contains(QStringLiteral("Liberation Sans")))
        QFont::insertSubstitution(designed, QStringLiteral("Liberation Sans"));
    QFont font(designed);
    font.setPixelSize(pixelSize);
    return font;
}

void fitOuterSize(QWidget& window, QSize outerSize, QMargins& fittedFrame)
{
    const QWindow* handle = window.windowHandle();
    if (handle == nullptr
        || (window.windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)))
        return;  // a maximised window may lose its frame; its normal size is not to change
    const QMargins frame = handle->frameMargins();
    if (frame == fittedFrame)
        return;  // once fitted, a size the user gives the window stays
    fittedFrame = frame;
    window.resize(outerSize.width() - frame.left() - frame.right(),
                  outerSize.height() - frame.top() - frame.bottom());
}

}  // namespace morvel
