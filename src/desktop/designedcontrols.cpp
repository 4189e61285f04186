#include "desktop/designedcontrols.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QEvent>
#include <QKeyEvent>
#include <QMargins>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <algorithm>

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

namespace {

// Enter presses the focused button, as Space does. Qt leaves that to default buttons, and these
// buttons are none: Enter in a field is to press nothing.
class EnterPressesButton final : public QObject {
public:
    explicit EnterPressesButton(QPushButton* button)
        : QObject(button), button_(button)
    {
        button->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != button_ || event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<const QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (!enter || key->isAutoRepeat() || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        button_->click();
        return true;
    }

private:
    QPushButton* button_;
};

}  // namespace

QPushButton* designedButton(QWidget* parent, const char* name, const QString& caption, int left, int top, int width)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(left, top, width, 25);
    // No default button: Enter in a field presses no button and starts no command.
    button->setAutoDefault(false);
    button->setDefault(false);
    new EnterPressesButton(button);
    return button;
}

QFont designedFont(int pixelSize)
{
    QFont font(designedFontFace());
    font.setPixelSize(pixelSize);
    return font;
}

namespace {

// Fits the window's outer size on showing and on every move (a window manager tells the frame's
// size late, after it framed the window, which moves it).
class OuterSizeKeeper final : public QObject {
public:
    OuterSizeKeeper(QWidget& window, QSize outerSize)
        : QObject(&window), window_(window), outerSize_(outerSize)
    {
        window.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &window_ && (event->type() == QEvent::Show || event->type() == QEvent::Move))
            fit();
        return false;
    }

private:
    void fit()
    {
        const QWindow* handle = window_.windowHandle();
        if (handle == nullptr
            || (window_.windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)))
            return;  // a maximised window may lose its frame; its normal size is not to change
        const QMargins frame = handle->frameMargins();
        if (frame == fittedFrame_)
            return;  // once fitted, a size the user gives the window stays
        fittedFrame_ = frame;
        window_.resize(outerSize_.width() - frame.left() - frame.right(),
                       outerSize_.height() - frame.top() - frame.bottom());
    }

    QWidget& window_;
    QSize outerSize_;
    QMargins fittedFrame_;  // the frame margins the outer size was last fitted to
};

QString nameOf(const QLabel* label)
{
    QString caption = label->text();
    caption.remove(QLatin1Char('&'));
    caption = caption.trimmed();
    if (caption.endsWith(QLatin1Char(':')))
        caption.chop(1);
    return caption;
}

}  // namespace

QPoint onScreen(QPoint outerPosition, QSize outerSize)
{
    const QScreen* screen = QGuiApplication::screenAt(outerPosition);
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return outerPosition;
    // Moved as little as makes it fit; a window larger than the screen keeps its top-left corner
    // (the caption, the menu) on it.
    const QRect area = screen->availableGeometry();
    const auto fit = [](int designed, int size, int start, int length) {
        return std::max(start, std::min(designed, start + length - size));
    };
    return {fit(outerPosition.x(), outerSize.width(), area.left(), area.width()),
            fit(outerPosition.y(), outerSize.height(), area.top(), area.height())};
}

void placeDesignedWindow(QWidget& window, QPoint outerPosition, QSize outerSize)
{
    // Until the window system tells the frame's size, the frame is taken as none. The place
    // (logical pixels) is the designed one where the screen holds the window: on a small or
    // scaled screen it would run off the bottom.
    window.move(onScreen(outerPosition, outerSize));
    window.resize(outerSize);
    new OuterSizeKeeper(window, outerSize);
}

void nameByLabel(QLineEdit* field, QLabel* label)
{
    label->setBuddy(field);
    field->setAccessibleName(nameOf(label));
}

void nameByLabel(QLineEdit* xField, QLineEdit* yField, QLabel* label)
{
    label->setBuddy(xField);
    xField->setAccessibleName(nameOf(label) + QStringLiteral(" X"));
    yField->setAccessibleName(nameOf(label) + QStringLiteral(" Y"));
}

}  // namespace morvel
