// The start-up style: the menu bar's extension icon is put off until it is drawn, and is then the
// style's own; every other icon is the style's own at once.

#include "desktop/startupstyle.h"

#include <QImage>
#include <QMainWindow>
#include <QMenuBar>
#include <QProxyStyle>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

TEST(StartUpStyle, IconsAreTheStylesOwnTheExtensionIconOnceDrawn)
{
    morvel::StartUpStyle style;
    QProxyStyle plain;  // the same default style, without the deferral
    for (const QStyle::StandardPixmap icon : {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_MessageBoxCritical,
                                              QStyle::SP_DialogOkButton}) {
        SCOPED_TRACE(icon);
        const QIcon ours = style.standardIcon(icon);
        const QIcon theirs = plain.standardIcon(icon);
        EXPECT_FALSE(ours.isNull());
        EXPECT_EQ(ours.availableSizes(), theirs.availableSizes());
        for (const int side : {16, 32})
            EXPECT_EQ(ours.pixmap(side, side).toImage(), theirs.pixmap(side, side).toImage());
    }
}

TEST(StartUpStyle, AMenuBarsExtensionButtonStillShowsItsIcon)
{
    morvel::StartUpStyle style;  // outlives the window, which does not own it
    QMainWindow window;
    window.setStyle(&style);
    window.menuBar()->addMenu(QStringLiteral("File"));
    const auto* extension = window.menuBar()->findChild<QToolButton*>();
    ASSERT_NE(extension, nullptr);
    EXPECT_FALSE(extension->icon().isNull());
    EXPECT_FALSE(extension->icon().pixmap(16, 16).isNull());
}

}  // namespace
