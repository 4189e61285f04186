// The busy cursor over long work, and the program icon that every window carries.

#include "desktop/busycursor.h"
#include "desktop/programicon.h"

#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QPaintEvent>
#include <QPixmap>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

class CountingWidget : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

Qt::CursorShape overrideShape()
{
    const QCursor* cursor = QApplication::overrideCursor();
    return cursor == nullptr ? Qt::ArrowCursor : cursor->shape();
}

TEST(BusyCursor, ShowsTheBusyCursorUntilTheWorkEndsEvenByAnError)
{
    ASSERT_EQ(QApplication::overrideCursor(), nullptr);
    {
        morvel::BusyCursor busy;
        EXPECT_EQ(overrideShape(), Qt::WaitCursor);
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    try {
        morvel::BusyCursor busy;
        throw std::runtime_error("decoding failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(BusyCursor, PaintsWhatWaitsBeforeTheWorkStarts)
{
    CountingWidget widget;
    widget.resize(60, 40);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    QCoreApplication::processEvents();
    const int before = widget.paints;

    widget.update();
    morvel::BusyCursor busy;
    EXPECT_GT(widget.paints, before);
}

TEST(ProgramIcon, DrawsAtTheSizesWindowsAsk)
{
    const QIcon icon = morvel::programIcon();
    ASSERT_FALSE(icon.isNull());
    // The sizes a window hands the window system, each drawn for its size.
    EXPECT_EQ(icon.availableSizes(), QList<QSize>({{16, 16}, {32, 32}, {64, 64}, {128, 128}}));
    for (const int side : {16, 32, 64, 128}) {
        SCOPED_TRACE(side);
        const QImage image = icon.pixmap(side, side).toImage();
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(side, side));
        // Not a blank square: some pixel is opaque.
        bool opaque = false;
        for (int y = 0; y < image.height() && !opaque; ++y)
            for (int x = 0; x < image.width() && !opaque; ++x)
                opaque = qAlpha(image.pixel(x, y)) == 255;
        EXPECT_TRUE(opaque);
        // Pixel for pixel the PNG of that size, as an icon made from the PNG would draw it.
        QIcon fromPicture;
        fromPicture.addPixmap(QPixmap::fromImage(QImage(QStringLiteral(":/test/morvel-%1.png").arg(side))));
        EXPECT_EQ(image, fromPicture.pixmap(side, side).toImage());
    }
}

}  // namespace
