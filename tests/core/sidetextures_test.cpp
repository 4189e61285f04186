#include "core/sidetextures.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// This test binary changes nothing in the table, so it still holds the start-up state.
TEST(SideTextures, StartsEmptyWithCurrentSideZero)
{
    for (std::size_t s = 0; s < SideCount; ++s) {
        SCOPED_TRACE(s);
        EXPECT_TRUE(SideTextures[s] == tkep{});  // empty name, all ten integers 0
    }
    EXPECT_EQ(CurrentSide, 0);
}

TEST(SideNames, InSideIndexOrder)
{
    const char* expected[SideCount] = {"Left Side",       "Right Side", "Bottom of front side",
                                       "Bonnet",          "WindScreen", "Back WindScreen",
                                       "Boot",            "Top",        "Bottom of the back"};
    for (std::size_t s = 0; s < SideCount; ++s)
        EXPECT_EQ(std::string(SideNames[s]), expected[s]) << "side " << s;
}

}  // namespace
