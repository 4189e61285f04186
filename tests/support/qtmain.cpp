// main() for the window tests: a real QApplication, on the offscreen platform unless the
// caller chose another (QT_QPA_PLATFORM=xcb under Xvfb works too). A test program built with
// MORVEL_GUARDED_APPLICATION runs under the programs' own application object instead.
#include "pictures/picturefile.h"

#include <QApplication>

#ifdef MORVEL_GUARDED_APPLICATION
#include "desktop/guardedapplication.h"
#endif

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef MORVEL_GUARDED_APPLICATION
    morvel::GuardedApplication app(argc, argv);
#else
    QApplication app(argc, argv);
#endif
    QApplication::setApplicationName("Morvel");
    // As in the programs: the picture readers are found on this thread, not on a worker.
    morvel::findPictureReaders();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
