#include "model/loosenumber.h"

#include <charconv>
#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

namespace morvel {
namespace {

TEST(LooseNumber, TheLongestStartThatFormsANumberCounts)
{
    const std::vector<std::pair<std::string, double>> cases = {
        {"0.90", 0.9},
        {"-2.7.", -2.7},
        {" 4.20 ", 4.2},
        {"+2", 2},
        {".5", 0.5},
        {"-.5", -0.5},
        {"5.", 5},
        {"1e3", 1000},
        {"-2.5E-1", -0.25},
        {"1e", 1},
        {"1.5e+", 1.5},
        {"12abc", 12},
        {"1e5x", 100000},
        {"0x10", 0},
        {"1.2.3", 1.2},
        {"1 000", 1000},                      // white space inside is dropped
        {"1\xC2\xA0" "5", 15},                // no-break space
        {"\xE3\x80\x80" "3\xE3\x80\x80", 3},  // ideographic spaces around
        {"\xE2\x80\x93" "3", -3},             // en dash as minus
        {"\xE2\x80\x94" "3.5", -3.5},         // em dash as minus
        {"\xEF\xBF\xBD" "7", -7},             // a dash that did not decode
        {"1e0000000000000000003", 1000},
        {"1e999", 1e99},  // too large: the shorter exponent counts
        {"-1e-999", 0},   // too small: zero
    };
    for (const auto& [text, value] : cases) {
        SCOPED_TRACE(text);
        const auto parsed = parseLooseDouble(text);
        ASSERT_TRUE(parsed.has_value());
        EXPECT_DOUBLE_EQ(*parsed, value);
    }
    for (const std::string text : {"", " ", "+", "-", ".", "-.", "--1", "+-1", "e5", "abc", "inf", "nan", "Infinity",
                                   ",5"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parseLooseDouble(text).has_value());
    }
}

TEST(LooseNumber, AnOverlongNumberIsCutToTheLongestThatFits)
{
    // 1 and 400 zeros: 10^400 does not fit a double, 10^308 does.
    const std::string huge = "1" + std::string(400, '0');
    EXPECT_DOUBLE_EQ(*parseLooseDouble(huge), 1e308);
    EXPECT_DOUBLE_EQ(*parseLooseDouble(huge + ".5e7"), 1e308);
    EXPECT_DOUBLE_EQ(*parseLooseDouble("-" + std::string(2000000, '9')), -std::stod(std::string(308, '9')));
    // A million digits of exponent still end.
    EXPECT_DOUBLE_EQ(*parseLooseDouble("2e" + std::string(1000000, '1')), 2e111);
    EXPECT_DOUBLE_EQ(*parseLooseDouble("0." + std::string(1000000, '0') + "1"), 0.0);
}

TEST(LooseNumber, FloatsIntegersAndColourValues)
{
    EXPECT_DOUBLE_EQ(*parseLooseFloat("0.25"), 0.25);
    EXPECT_DOUBLE_EQ(*parseLooseFloat("3e38"), 3e38);
    EXPECT_DOUBLE_EQ(*parseLooseFloat("1e39"), 1e3);  // beyond float: the shorter exponent
    EXPECT_FALSE(parseLooseFloat("x").has_value());

    const std::vector<std::pair<std::string, int>> integers = {
        {"7", 7}, {" -3 ", -3}, {"1.6", 2}, {"2.5", 2}, {"3.5", 4}, {"-0.5", 0}, {"7x", 7}, {"1e2", 100},
        {"2147483647", 2147483647}, {"-2147483648", -2147483647 - 1}};
    for (const auto& [text, value] : integers) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(parseLooseInt(text).has_value());
        EXPECT_EQ(*parseLooseInt(text), value);
    }
    for (const std::string text : {"2147483648", "1e10", "abc", ""}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parseLooseInt(text).has_value());
    }

    const std::vector<std::pair<std::string, int>> bytes = {{"0", 0}, {"255", 255}, {"254.6", 255}, {"12.5", 12},
                                                            {"128 ", 128}, {"64;", 64}};
    for (const auto& [text, value] : bytes) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(parseLooseByte(text).has_value());
        EXPECT_EQ(*parseLooseByte(text), value);
    }
    for (const std::string text : {"255.4", "256", "-0.1", "x"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parseLooseByte(text).has_value());
    }
}

TEST(LooseNumber, WhiteSpaceIsUnicodeWhiteSpace)
{
    EXPECT_EQ(trimSpace("\t \xC2\xA0" "a b\xE2\x80\x83\r\n"), "a b");
    EXPECT_EQ(trimSpace("\xC3\xA9"), "\xC3\xA9");  // é is a letter
    EXPECT_EQ(trimSpace(" \xE3\x80\x80 "), "");
    EXPECT_EQ(withoutSpace(" 1 \t2\xE2\x80\xAF" "3 "), "123");
}

}  // namespace
}  // namespace morvel

namespace morvel {
namespace {

// Plain decimals are read without the general path: each must come out exactly as the correctly
// rounded value of its text (what std::from_chars gives), for every length and place of the point.
TEST(LooseNumber, PlainDecimalsReadAsTheirCorrectlyRoundedValue)
{
    std::mt19937_64 random(27);
    for (int i = 0; i < 200000; ++i) {
        const int digits = 1 + int(random() % 17);
        std::string text = random() % 3 == 0 ? "-" : random() % 5 == 0 ? "+" : "";
        const int point = int(random() % (digits + 2)) - 1;  // -1: no point
        for (int d = 0; d < digits; ++d) {
            if (d == point)
                text += '.';
            text += char('0' + random() % 10);
        }
        if (point == digits)
            text += '.';
        SCOPED_TRACE(text);
        double expected = 0;
        const std::size_t sign = text[0] == '+' ? 1 : 0;
        std::from_chars(text.data() + sign, text.data() + text.size(), expected);
        const std::optional<double> read = parseLooseDouble(text);
        ASSERT_TRUE(read.has_value());
        ASSERT_EQ(*read, expected);
        ASSERT_EQ(std::signbit(*read), std::signbit(expected));
    }
}

}  // namespace
}  // namespace morvel
