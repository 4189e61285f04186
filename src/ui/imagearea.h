#pragma once
// The texture window's picture (Image1): shows its picture unscaled from the top-left corner
// and reports mouse presses and moves in picture pixels, wherever it is scrolled to. Moves are
// reported without a button held too, since a selection runs between two clicks; while a button
// is held after a press here, moves outside the area are reported as they are (negative or
// beyond its size).

#include "ui/drawingsurface.h"

#include <QWidget>

class ImageArea : public QWidget {
    Q_OBJECT
public:
    explicit ImageArea(QWidget* parent = nullptr);

    morvel::DrawingSurface& surface() { return surface_; }
    const morvel::DrawingSurface& surface() const { return surface_; }

signals:
    void mouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void mouseMove(Qt::KeyboardModifiers shift, int x, int y);
    // The picture shown has another size now (0 x 0 for none).
    void pictureSizeChanged(QSize size);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    // Only the pixels the picture reports changed are repainted: a moving outline costs its own
    // two outlines, not the whole area.
    morvel::DrawingSurface surface_;
    QSize pictureSize_{0, 0};
};
