// The check's picture problems are the viewer's: the same words, lines and order as the scene
// that decodes and keys every picture, from pictures decoded once for the whole check.
#include "lint/picturecheck.h"
#include "formats/objectfiles.h"
#include "viewer/scene.h"
#include "support/testsupport.h"

#include <QImage>

#include <gtest/gtest.h>

#include <string>

namespace morvel {
namespace {

using test::ScratchDir;

std::string listed(const std::vector<ObjectProblem>& problems)
{
    std::string out;
    for (const ObjectProblem& p : problems)
        out += std::to_string(p.line) + ": " + p.message + "\n";
    return out;
}

TEST(PictureCheck, ListsWhatTheViewersSceneListsForEachPictureAndBudget)
{
    ScratchDir dir;
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(qRgb(0, 0, 255));
    ASSERT_TRUE(picture.save(QString::fromStdString(dir.file("good.png"))));
    ASSERT_TRUE(picture.save(QString::fromStdString(dir.file("other.bmp"))));
    test::writeBytes(dir.file("broken.png"), std::string("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR", 16));
    test::writeBytes(dir.file("words.png"), "not a picture at all");
    const std::string quad = "Vertex 0,0,0\nVertex 1,0,0\nVertex 1,1,0\nFace 0,1,2\n";
    const std::string text = "[MeshBuilder]\n" + quad + "Load good.png\nTransparent 0,0,255\n"      // 1..7
                             "[MeshBuilder]\n" + quad + "Load GOOD.png\nTransparent 255,0,0\n"     // 8..14
                             "[MeshBuilder]\n" + quad + "Load broken.png, words.png\n"             // 15..20
                             "[MeshBuilder]\n" + quad + "Load other.bmp\n"                         // 21..26
                             "[MeshBuilder]\n" + quad + "Load missing.png\n";                      // 27..32
    const ObjectFile object = readObject(text, dir.path(), ObjectSyntax::B3d);
    // Room for everything, and for none of the 8 x 8 pictures (the scene decodes in parallel, so
    // that which picture a budget between takes depends on the threads).
    for (const std::int64_t bytes : {std::int64_t{384} << 20, std::int64_t{100}}) {
        SCOPED_TRACE(bytes);
        PictureChecks checks;
        LintPictureBudget budget;
        budget.bytes = bytes;
        PictureBudget sceneBudget;
        sceneBudget.bytes = bytes;
        std::vector<ObjectProblem> lint = object.problems;
        const std::vector<ObjectProblem> pictures = pictureProblems(object, checks, budget);
        lint.insert(lint.end(), pictures.begin(), pictures.end());
        std::stable_sort(lint.begin(), lint.end(), [](const auto& a, const auto& b) { return a.line < b.line; });
        const std::string expected = listed(buildScene(object, sceneBudget).problems);
        EXPECT_EQ(listed(lint), expected);
        EXPECT_NE(expected.find("broken.png"), std::string::npos);
        EXPECT_NE(expected.find("words.png"), std::string::npos);
        // Asked again, the decoded verdicts give the same.
        EXPECT_EQ(listed(pictureProblems(object, checks, budget)), listed(pictures));
    }
}

// The check allows an object's pictures what the viewer's scene allows them.
TEST(PictureCheck, TheBudgetIsTheViewersScene)
{
    EXPECT_EQ(LintPictureBudget{}.bytes, PictureBudget{}.bytes);
    EXPECT_EQ(LintPictureBudget{}.metafileTime, PictureBudget{}.metafileTime);
}

}  // namespace
}  // namespace morvel
