// The check in process, with no application object at all: several threads give the same report
// as one, in file order, and a CSV file is taken for an object as the simulator takes it.
#include "lint/objectcheck.h"
#include "formats/registry.h"
#include "support/testsupport.h"

#include <QCoreApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <string>

namespace morvel {
namespace {

using test::ScratchDir;

// Collects the text pieces the check hands out into one string, so that whole reports can be
// compared. The exit code goes to the caller's variable, which starts at -1 in these tests so that
// a code left unset would show.
std::string report(const std::string& path, unsigned threads, int& code, bool verbose = false)
{
    std::string out;
    code = runObjectCheck({path}, threads, [&](std::string_view text) { out += text; }, verbose);
    return out;
}

TEST(ObjectCheck, SeveralThreadsReportWhatOneDoesInFileOrderWithoutAnApplication)
{
    // The pictures must load without an application object, so the test stops here if one already
    // exists.
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    ScratchDir dir;
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(qRgb(0, 0, 255));
    ASSERT_TRUE(picture.save(QString::fromStdString(dir.file("blue.png"))));
    ASSERT_TRUE(picture.save(QString::fromStdString(dir.file("blue.bmp"))));
    // The remainders by 3, 4 and 5 mix pictures, errors and warnings across the files, so
    // neighbouring files differ in work and in findings.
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
    const std::string one = report(dir.path(), 1, oneCode);
    const std::string many = report(dir.path(), 4, manyCode);
    EXPECT_EQ(many, one);
    EXPECT_EQ(manyCode, 1);
    // Multiples of 4 below 60 give 15 files with two errors each, hence 30, and multiples of 5
    // give 12 warnings.
    EXPECT_TRUE(one.ends_with("60 files checked, 15 files with errors, 30 errors, 12 warnings\n")) << one;
    EXPECT_EQ(one.find("texture"), std::string::npos) << "every picture loads off the main thread";
}

TEST(ObjectCheck, ACsvFileIsAnObjectWhenMeshBuilderIsInItsFirstHundredLines)
{
    ScratchDir dir;
    std::string lines;
    for (int i = 0; i < 99; ++i)
        lines += "With Route\n";
    test::writeBytes(dir.file("at100.csv"), lines + "createmeshbuilder\n");
    test::writeBytes(dir.file("at101.csv"), lines + "\nCreateMeshBuilder\n");
    int code = -1;
    EXPECT_TRUE(report(dir.file("at100.csv"), 1, code, true).ends_with(": 1 mesh, 0 faces, 0 errors, 99 warnings\n"
                                                                 "1 file checked, 0 files with errors, 0 errors, 99 warnings\n"));
    // A file that is no object adds to the errors and to the files not read, but not to the files
    // checked.
    EXPECT_EQ(report(dir.file("at101.csv"), 1, code),
              dir.file("at101.csv") + ": error: not read: not an object file (no MeshBuilder in its first 100 lines)\n"
                                      "0 files checked, 0 files with errors, 1 error, 0 warnings, 1 file not read (1 not an object file)\n");
    EXPECT_EQ(report(dir.file("missing.csv"), 1, code), dir.file("missing.csv") + ": error: File not found\n"
                                                        "1 file checked, 1 file with errors, 1 error, 0 warnings\n")
        << "a file that cannot be read is checked, and the check says why";
}

}  // namespace
}  // namespace morvel
