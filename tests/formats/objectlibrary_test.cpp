/*
 * Writes small object files to a scratch folder, loads one through ObjectLibrary and checks both
 * the result and the library's list of entries. A load pulls in the files the object names, so one
 * call fills several entries. The order of that list matters: a file is entered after the files it
 * names, and the tests index it accordingly.
 */
#include "formats/objectlibrary.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace morvel {
namespace {

using test::ScratchDir;

const char* const kTriangle = "[MeshBuilder]\nVertex 0,0,0\nVertex 1,0,0\nVertex 0,1,0\nFace 0,1,2\n";

TEST(ObjectLibrary, AnimatedObjectsReadWhatTheyNameOnceAndRelativeToThemselves)
{
    ScratchDir dir;
    std::filesystem::create_directories(dir.file("train/Bogies"));
    test::writeBytes(dir.file("train/body.b3d"), kTriangle);
    test::writeBytes(dir.file("train/Bogies/wheel.csv"),
                     "CreateMeshBuilder\nAddVertex, 0,0,0\nAddVertex, 1,0,0\nAddVertex, 0,1,0\nAddFace, 0,1,2\n");
    test::writeBytes(dir.file("train/Bogies/bogie.animated"),
                     "[Object]\nStates = WHEEL.csv\nRotateXFunction = value + delta * speed\n");
    test::writeBytes(dir.file("train/car.animated"),
                     "[Include]\nbody.b3d\nBogies\\bogie.animated\n[Object]\nStates = body.b3d, Bogies/wheel.csv\n");
    ObjectLibrary library;
    const LoadedObject car = library.load(dir.file("train/car.animated"));
    ASSERT_TRUE(car.animated) << car.error;
    EXPECT_TRUE(car.animated->problems.empty());
    EXPECT_EQ(car.animated->parts.size(), 3u);
    // Two includes give one face each and the own section's two states add one each: 1 + 1 + 2 =
    // 4, while those two states make a single part.
    EXPECT_EQ(car.animated->faceCount(), 4u);
    // body.b3d and wheel.csv are read once each, whoever names them.
    ASSERT_EQ(library.entries().size(), 4u);
    EXPECT_EQ(library.entries().back().path, dir.file("train/car.animated"));
}

TEST(ObjectLibrary, AFileThatNamesItselfIsRefusedNotFollowedForever)
{
    ScratchDir dir;
    test::writeBytes(dir.file("a.animated"), "[Include]\nb.animated\n");
    test::writeBytes(dir.file("b.animated"), "[Include]\na.animated\n[Object]\nStates = a.animated\n");
    ObjectLibrary library;
    const LoadedObject a = library.load(dir.file("a.animated"));
    ASSERT_TRUE(a.animated);
    ASSERT_EQ(library.entries().size(), 2u);
    // b finishes before a, so it is entry 0; its include and its state both point back at a, hence
    // two problems.
    const AnimatedObjectFile& b = *library.entries()[0].loaded.animated;
    ASSERT_EQ(b.problems.size(), 2u);
    EXPECT_NE(b.problems[0].message.find("names itself"), std::string::npos) << b.problems[0].message;
    EXPECT_NE(b.problems[1].message.find("names itself"), std::string::npos) << b.problems[1].message;
}

}  // namespace
}  // namespace morvel
