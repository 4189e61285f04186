/*
 * Checks that the double, integer and enumeration parsers accept and refuse the same text as
 * .NET's TryParse calls. Tables and single checks pair a text with its expected value. The two
 * number parsers answer unreadable text with an empty optional, while parseEnum answers it with 0,
 * which is also the value of the first name.
 */
#include "formats/obj/dotnetnumber.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace morvel::dotnet {
namespace {

TEST(DotNetDouble, ReadsWhatDoubleTryParseReads)
{
    struct Case {
        std::string text;
        std::optional<double> expected;
    };
    // A hex escape takes in every hex digit that follows it, so the "1" after the no-break space
    // needs a literal of its own. The explicit length 2 keeps the trailing NUL in the string.
    const std::vector<Case> cases = {
        {"1.5", 1.5},          {"-.5", -0.5},        {"+3.", 3.0},       {"1,000.25", 1000.25},
        {"1,,2", 12.0},        {"2e3", 2000.0},      {"2E-3", 0.002},    {" 7 ", 7.0},
        {"\t-0\v", -0.0},      {"1e-400", 0.0},      {"0.000e999", 0.0}, {std::string("5\0", 2), 5.0},
        {"", std::nullopt},    {".", std::nullopt},  {",5", std::nullopt}, {"1.2.3", std::nullopt},
        {"0x10", std::nullopt}, {"1e", std::nullopt}, {"1e400", std::nullopt}, {"1.5f", std::nullopt},
        {"- 1", std::nullopt}, {"1 2", std::nullopt}, {"inf", std::nullopt}, {"infinity", std::nullopt},
        {"1e+", std::nullopt}, {"\xC2\xA0" "1", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("\"" + c.text + "\"");
        const auto value = parseDouble(c.text);
        // A mismatch ends the test here, so the expected value below is read only when there is
        // one.
        ASSERT_EQ(value.has_value(), c.expected.has_value());
        if (value) {
            // -0.0 compares equal to 0.0, so the sign of a zero result is not checked.
            EXPECT_EQ(*value, *c.expected);
        }
    }
    EXPECT_TRUE(std::isinf(*parseDouble("Infinity")));
    EXPECT_LT(*parseDouble("-Infinity"), 0);
    EXPECT_TRUE(std::isnan(*parseDouble("NaN")));
    EXPECT_DOUBLE_EQ(*parseDouble("123456789012345678901234567890"), 1.2345678901234568e29);
    EXPECT_DOUBLE_EQ(*parseDouble(std::string(200, '0') + "1.5"), 1.5);
}

TEST(DotNetInt, ReadsWhatIntTryParseReads)
{
    struct Case {
        std::string text;
        std::optional<int> expected;
    };
    const std::vector<Case> cases = {
        {"12", 12},  {"-3", -3}, {"+4", 4}, {" 5 ", 5}, {"-2147483648", -2147483647 - 1}, {"2147483647", 2147483647},
        {"", std::nullopt}, {"-", std::nullopt}, {"1.0", std::nullopt}, {"2147483648", std::nullopt},
        {"1/2", std::nullopt}, {"1,000", std::nullopt}, {"99999999999999999999", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("\"" + c.text + "\"");
        EXPECT_EQ(parseInt(c.text), c.expected);
    }
}

TEST(DotNetEnum, NamesInAnyCaseNumbersAndCommaLists)
{
    // A name's value is its position, and the values of a comma list are ORed: "v, vt" gives 1 | 2
    // = 3, the same as VN alone.
    static constexpr std::string_view kNames[] = {"Unknown", "V", "VT", "VN", "VP", "F"};
    EXPECT_EQ(parseEnum("vt", kNames), 2);
    EXPECT_EQ(parseEnum("Vn", kNames), 3);
    EXPECT_EQ(parseEnum("V,F", kNames), 1 | 5);
    EXPECT_EQ(parseEnum("v, vt", kNames), 1 | 2);
    EXPECT_EQ(parseEnum("5", kNames), 5);
    EXPECT_EQ(parseEnum("-7", kNames), -7);
    EXPECT_EQ(parseEnum("vertex", kNames), 0);
    EXPECT_EQ(parseEnum("v,", kNames), 0);
    EXPECT_EQ(parseEnum("", kNames), 0);
    EXPECT_EQ(parseEnum("99999999999", kNames), 0);
}

}  // namespace
}  // namespace morvel::dotnet
