/*
 * Feeds short animated-object texts to readAnimatedObject and checks the parts, functions and
 * problems that come back, using a loader that keeps its files in memory instead of on disk. A
 * test fills the loader's maps first and then passes it to the reader, which names files through
 * find and gets their contents through load. For an animated entry, load calls the reader again
 * with itself as the loader, so nested names come from the same maps. Problems are compared in
 * order, by line, severity and a piece of the message.
 */
#include "formats/animated/animatedreader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>

namespace morvel {
namespace {

// The faces are one triangle repeated, since the tests here look at face counts and not at shapes.
// With faces = 0 the object still has one mesh of three vertices.
std::shared_ptr<const ObjectFile> objectWithFaces(int faces)
{
    auto object = std::make_shared<ObjectFile>();
    ObjectMesh mesh;
    mesh.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    for (int i = 0; i < faces; ++i)
        mesh.faces.push_back({{0, 1, 2}, {}, false, {}, {}, 1});
    object->meshes.push_back(mesh);
    return object;
}

// Files as the loader would give them: plain objects by face count, animated ones read from
// their text, names found in any letter case.
class Files : public ObjectLoader {
public:
    std::map<std::string, int> objects;
    std::map<std::string, std::string> animated;
    std::vector<std::string> others;  // sounds, scripts

    // Only the wanted name is turned to lower case; the stored names are compared as they stand.
    // "Wheel.b3d" finds the entry "wheel.b3d", but an entry stored with a capital letter would not
    // be found under any spelling, so names must be put into the maps in lower case.
    std::optional<std::string> find(std::string_view name) const override
    {
        std::string wanted(name);
        std::transform(wanted.begin(), wanted.end(), wanted.begin(), ::tolower);
        for (const auto& [n, faces] : objects)
            if (n == wanted)
                return "/objects/" + n;
        for (const auto& [n, text] : animated)
            if (n == wanted)
                return "/objects/" + n;
        for (const std::string& n : others)
            if (n == wanted)
                return "/objects/" + n;
        return std::nullopt;
    }

    // Takes a path as find returns it. A name from others falls through both look-ups and gives
    // the error text, so a sound or script can be found but not loaded as an object.
    LoadedObject load(const std::string& path) override
    {
        // Cuts the nine characters of "/objects/" that find put in front: "/objects/wheel.b3d"
        // becomes "wheel.b3d", the key in the maps.
        const std::string name = path.substr(std::string("/objects/").size());
        if (const auto o = objects.find(name); o != objects.end())
            return {objectWithFaces(o->second), nullptr, ""};
        if (const auto a = animated.find(name); a != animated.end())
            return {nullptr, std::make_shared<AnimatedObjectFile>(readAnimatedObject(a->second, *this)), ""};
        return {nullptr, nullptr, "not an object file"};
    }
};

struct Expected {
    int line;
    ProblemSeverity severity;
    // A piece of the message is enough, because expectProblems searches for it inside the whole
    // text.
    const char* text;
};

// Needs the problems in the same order as the expected list. When the counts differ, ASSERT_EQ
// leaves this helper before indexing file.problems, but the calling test goes on with its own
// checks.
void expectProblems(const AnimatedObjectFile& file, std::initializer_list<Expected> expected)
{
    // Every failure below prints this full list of problems, so one wrong entry is seen together
    // with its neighbours.
    std::string all;
    for (const ObjectProblem& p : file.problems)
        all += std::to_string(p.line) + (p.severity == ProblemSeverity::Error ? " error: " : " warning: ") + p.message +
               "\n";
    ASSERT_EQ(file.problems.size(), expected.size()) << all;
    std::size_t i = 0;
    for (const Expected& e : expected) {
        const ObjectProblem& p = file.problems[i++];
        EXPECT_EQ(p.line, e.line) << all;
        EXPECT_EQ(p.severity, e.severity) << all;
        EXPECT_NE(p.message.find(e.text), std::string::npos) << all;
    }
}

TEST(AnimatedReader, AWheelTurnsByItsFunctionAtItsPosition)
{
    Files files;
    files.objects["wheel.b3d"] = 12;
    const AnimatedObjectFile file = readAnimatedObject("; a wheel\r\n[Object]\r\nStates = Wheel.b3d\r\n"
                                                       "RotateXFunction = value + delta * speedometer / 0.43\r\n"
                                                       "Position = 0, 0.43, 5\r\n",
                                                       files);
    expectProblems(file, {});
    ASSERT_EQ(file.parts.size(), 1u);
    const AnimatedPart& wheel = file.parts[0];
    EXPECT_EQ(wheel.line, 2);
    ASSERT_EQ(wheel.states.size(), 1u);
    EXPECT_EQ(wheel.states[0].path, "/objects/wheel.b3d");
    ASSERT_TRUE(wheel.rotateX);
    EXPECT_EQ(wheel.rotateX->line, 4);
    EXPECT_EQ(wheel.rotateX->script.postfix(), "value delta speedometer 0.43 / * +");  // delta * (speedometer / 0.43), as the simulator reads it
    EXPECT_DOUBLE_EQ(wheel.position.y, 0.43);
    EXPECT_DOUBLE_EQ(wheel.position.z, 5);
    EXPECT_EQ(file.faceCount(), 12u);
}

TEST(AnimatedReader, StatesMayBeEmptyAndFunctionsMayBePostfix)
{
    Files files;
    files.objects["red.csv"] = 2;
    files.objects["green.csv"] = 3;
    const AnimatedObjectFile file = readAnimatedObject("[object]\nstates = red.csv, , null, green.csv\n"
                                                       "StateFunction = section / 2\n"
                                                       "TranslateXFunctionRPN = speed 2 *\n"
                                                       "TranslateXDirection = 0, 1, 0\n"
                                                       "RotateZDamping = 4, 0.5\nRefreshRate = 0.5\n",
                                                       files);
    expectProblems(file, {});
    ASSERT_EQ(file.parts.size(), 1u);
    const AnimatedPart& part = file.parts[0];
    // The blank entry and the word null each hold a place with no object, so green.csv stays the
    // fourth state. Were they dropped, every state behind them would move to a lower index.
    ASSERT_EQ(part.states.size(), 4u);
    EXPECT_TRUE(part.states[0].object);
    EXPECT_FALSE(part.states[1].object);
    EXPECT_FALSE(part.states[2].object);
    EXPECT_TRUE(part.states[3].object);
    // Empty states are counted here too, giving 4, while the faces come from the two loaded
    // objects: 2 + 3 = 5.
    EXPECT_EQ(file.stateCount(), 4u);
    EXPECT_EQ(file.faceCount(), 5u);
    ASSERT_TRUE(part.translateX);
    EXPECT_EQ(part.translateX->script.postfix(), "speed 2 *");
    EXPECT_DOUBLE_EQ(part.translateXDirection.y, 1);
    EXPECT_DOUBLE_EQ(part.translateXDirection.x, 0);
    ASSERT_TRUE(part.rotateZDamping);
    EXPECT_DOUBLE_EQ(part.rotateZDamping->naturalFrequency, 4);
    EXPECT_DOUBLE_EQ(part.refreshRate, 0.5);
}

TEST(AnimatedReader, EveryProblemHasItsLineSeverityAndReason)
{
    Files files;
    files.objects["a.b3d"] = 1;
    files.animated["door.animated"] = "[Object]\nStates = a.b3d\n";
    const AnimatedObjectFile file = readAnimatedObject("[Objekt]\n"                             // 1
                                                       "States = a.b3d\n"                       // 2 (passed over)
                                                       "[Object]\n"                             // 3
                                                       "States = a.b3d, missing.b3d, door.animated\n"  // 4
                                                       "RotateFunction = 1\n"                   // 5
                                                       "StateFunction = mod[value, 1, 2]\n"     // 6
                                                       "Position = 1, x, 3\n"                   // 7
                                                       "Axles = -1, 1\n"                        // 8
                                                       "TextureOverride = Foo\n"                // 9
                                                       "Position = 0, 0, 0\n"                   // 10
                                                       "[Include]\n"                            // 11
                                                       "a.b3d\n"                                // 12
                                                       "[StateChangeSound]\n"                   // 13
                                                       "FileName = bell.wav\n",                 // 14
                                                       files);
    expectProblems(file, {
                             {1, ProblemSeverity::Error, "Unknown section [Objekt]"},
                             {4, ProblemSeverity::Error, "The state object missing.b3d is not found"},
                             {4, ProblemSeverity::Error, "door.animated is an animated object"},
                             {5, ProblemSeverity::Error, "Unknown key RotateFunction in [Object]"},
                             {6, ProblemSeverity::Warning, "Mod takes 2 arguments, not 3 in mod[value, 1, 2]"},
                             {7, ProblemSeverity::Warning, "Y is invalid in Position in [Object]"},
                             {8, ProblemSeverity::Error, "Rear is expected to be less than Front in Axles"},
                             {9, ProblemSeverity::Error, "Unknown texture override type Foo"},
                             {10, ProblemSeverity::Warning, "Position is given again in [Object]; the first, at line 7"},
                             {13, ProblemSeverity::Warning, "does not follow an [Object] section"},
                             {14, ProblemSeverity::Warning, "The sound bell.wav in FileName is not found"},
                         });
    ASSERT_EQ(file.parts.size(), 2u);
    // The missing and the animated state still keep their places, so three names give three states
    // although only a.b3d could be used.
    EXPECT_EQ(file.parts[0].states.size(), 3u);
    EXPECT_FALSE(file.parts[0].stateFunction);
}

TEST(AnimatedReader, AnIncludeStopsAtItsFirstMissingFileAsTheSimulatorDoes)
{
    Files files;
    files.objects["a.b3d"] = 1;
    files.objects["b.b3d"] = 2;
    const AnimatedObjectFile file =
        readAnimatedObject("[Include]\na.b3d\nmissing.b3d\nb.b3d\nPosition = 1, 2, 3\n", files);
    expectProblems(file, {
                             {3, ProblemSeverity::Error, "The included file missing.b3d is not found"},
                             {4, ProblemSeverity::Warning, "The simulator leaves b.b3d out"},
                         });
    ASSERT_EQ(file.parts.size(), 1u);
    EXPECT_DOUBLE_EQ(file.parts[0].position.z, 3);
    // Only a.b3d counts, with its one face; the two faces of b.b3d would make it 3.
    EXPECT_EQ(file.faceCount(), 1u);
}

TEST(AnimatedReader, AnIncludedAnimatedObjectBringsItsPartsMovedByThePosition)
{
    Files files;
    files.objects["bogie.b3d"] = 4;
    files.objects["body.b3d"] = 10;
    files.animated["bogie.animated"] = "[Object]\nStates = bogie.b3d\nPosition = 0, 0, 8\n"
                                       "[Object]\nStates = bogie.b3d\nPosition = 0, 0, -8\n";
    const AnimatedObjectFile file =
        readAnimatedObject("[Include]\nPosition = 0, 1, 0\nbody.b3d\nbogie.animated\n", files);
    expectProblems(file, {});
    ASSERT_EQ(file.parts.size(), 3u);
    // Parts follow the order of the included names, so body.b3d is part 0 and the bogies are parts
    // 1 and 2. The section's position is added to theirs: (0, 1, 0) + (0, 0, 8) = (0, 1, 8).
    EXPECT_DOUBLE_EQ(file.parts[1].position.y, 1);
    EXPECT_DOUBLE_EQ(file.parts[1].position.z, 8);
    EXPECT_DOUBLE_EQ(file.parts[2].position.z, -8);
    // 10 faces of the body plus 4 for each of the two bogie parts.
    EXPECT_EQ(file.faceCount(), 18u);
}

// Two spellings of one function compete for the same slot, and the first one keeps it. A script
// that exists and one that does not both give a warning, with different reasons, and neither fills
// the function slot of its axis.
TEST(AnimatedReader, KeysOfTheSameFunctionCountOnceAndScriptsAreCheckedNotRun)
{
    Files files;
    files.objects["a.b3d"] = 1;
    files.others.push_back("needle.cs");
    const AnimatedObjectFile file = readAnimatedObject("[Object]\nStates = a.b3d\n"
                                                       "RotateZFunction = speed\n"
                                                       "RotateZFunctionRPN = speed 2 *\n"
                                                       "RotateXScript = needle.cs\n"
                                                       "RotateYScript = gone.cs\n",
                                                       files);
    expectProblems(file, {
                             {4, ProblemSeverity::Warning, "RotateZFunctionRPN is passed over: RotateZFunction"},
                             {5, ProblemSeverity::Warning, "needle.cs in RotateXScript is a program of its own"},
                             {6, ProblemSeverity::Warning, "The animation script gone.cs in RotateYScript is not found"},
                         });
    ASSERT_TRUE(file.parts[0].rotateZ);
    EXPECT_EQ(file.parts[0].rotateZ->script.postfix(), "speed");
    EXPECT_FALSE(file.parts[0].rotateX);
}

TEST(AnimatedReader, NamesInWindows1250AreReadAsTheirLetters)
{
    Files files;
    files.objects["ker\xc3\xa9k.b3d"] = 5;  // kerék.b3d
    // In Windows-1250 the single byte E9 is é, while the entry above is spelt with the UTF-8 bytes
    // C3 A9. Since find compares bytes, the name matches only if the reader has turned the text
    // into UTF-8 before asking for it.
    const AnimatedObjectFile file = readAnimatedObject("[Object]\nStates = ker\xe9k.b3d\n", files);
    expectProblems(file, {});
    EXPECT_EQ(file.faceCount(), 5u);
}

}  // namespace
}  // namespace morvel
