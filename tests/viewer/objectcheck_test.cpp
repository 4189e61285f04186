// The check in process, with no application object at all: several threads give the same report
// as one, in file order, and a CSV file is taken for an object as the simulator takes it.
#include "viewer/objectcheck.h"
#include "support/testsupport.h"

#include <QCoreApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <string>

namespace morvel {
namespace {

using test::ScratchDir;

// Checks one path and joins the pieces of text handed to the callback into one string. The result
// code comes back through the reference, so a test can compare the text and the code of two runs.
QString report(const QString& path, unsigned threads, int& code)
{
    QString out;
    code = runObjectCheck({path}, threads, [&](const QString& text) { out += text; });
    return out;
}

TEST(ObjectCheck, SeveralThreadsReportWhatOneDoesInFileOrderWithoutAnApplication)
{
    // The test needs this as a precondition: with an application object alive, the runs below
    // would not show that the check works without one.
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    ScratchDir dir;
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(qRgb(0, 0, 255));
    ASSERT_TRUE(picture.save(QString::fromStdString(dir.file("blue.png"))));
    ASSERT_TRUE(picture.save(QString::fromStdString(dir.file("blue.bmp"))));
    // i % 4 == 0 holds for 15 of the 60 files at two errors each, which makes 30 errors; i % 5 ==
    // 0 holds for 12, one warning each. Files 0, 20 and 40 have both and count in both sums.
    for (int i = 0; i < 60; ++i) {
        std::string text = "[MeshBuilder]\nCube " + std::to_string(1 + i % 3) + "\n";
        if (i % 3 == 0)
            text += "Load blue.png\nTransparent 0,0,255\n";
        if (i % 3 == 1)
            text += "Load blue.bmp\n";
        if (i % 4 == 0)
            text += "Scale 2\n";  // two errors
        if (i % 5 == 0)
            text += "Colour 1,2,3\n";  // a warning
        test::writeBytes(dir.file("o" + std::to_string(i) + (i % 2 ? ".b3d" : ".B3D")), text);
    }
    int oneCode = -1;
    int manyCode = -1;
    const QString one = report(QString::fromStdString(dir.path()), 1, oneCode);
    const QString many = report(QString::fromStdString(dir.path()), 4, manyCode);
    EXPECT_EQ(many, one);
    EXPECT_EQ(manyCode, 1);
    EXPECT_TRUE(one.endsWith("60 files checked, 15 files with errors, 30 errors, 12 warnings\n")) << one.toStdString();
    EXPECT_FALSE(one.contains("texture")) << "every picture loads off the main thread";
}

TEST(ObjectCheck, ACsvFileIsAnObjectWhenMeshBuilderIsInItsFirstHundredLines)
{
    ScratchDir dir;
    std::string lines;
    for (int i = 0; i < 99; ++i)
        lines += "With Route\n";
    test::writeBytes(dir.file("at100.csv"), lines + "createmeshbuilder\n");
    test::writeBytes(dir.file("at101.csv"), lines + "\nCreateMeshBuilder\n");
    EXPECT_TRUE(csvHoldsAnObject(QString::fromStdString(dir.file("at100.csv"))));
    EXPECT_FALSE(csvHoldsAnObject(QString::fromStdString(dir.file("at101.csv"))));
    EXPECT_TRUE(csvHoldsAnObject(QString::fromStdString(dir.file("missing.csv"))))
        << "a file that cannot be read is checked, and the check says why";
}

}  // namespace
}  // namespace morvel
