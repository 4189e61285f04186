/*
 * Pins down which texts parse as measures and integers, which error each refused text gives, and
 * how results that are no finite number are stopped. Most tests loop over a table of texts,
 * comparing either the parsed value or the whole message, which quotes the refused text unchanged.
 * Measures take a decimal comma and never a dot; integers may be decimal or hexadecimal and must
 * fit 32 bits.
 */
#include "core/numconv.h"

#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

namespace morvel {
namespace {

using test::errorOf;

TEST(ParseMeasure, AcceptsDecimalCommaTexts)
{
    const struct {
        const char* text;
        double value;
    } cases[] = {
        {"1,75", 1.75},     {"-0,5", -0.5},   {"1E3", 1000},     {",5", 0.5},       {" 2 ", 2},
        {",", 0},           {"0", 0},         {"+3", 3},         {"1,", 1},         {"1e-2", 0.01},
        {"2,5E+1", 25},     {"1E", 1},        {"1e+", 1},        {"  -,25  ", -0.25}, {"0,1", 0.1},
        {"4,2", 4.2},       {"007", 7},       {"1E-500", 0},     {"123456789012345678901234567890", 1.2345678901234568e29},
        {"1E308", 1e308},   {"0,000000000000000000001E320", 1e299},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // No row expects -1, so a parse that throws fails the comparison below as well.
        double value = -1;
        EXPECT_NO_THROW(value = parseMeasure(c.text));
        EXPECT_EQ(value, c.value);  // the nearest double, exactly
    }
    // The comparison above cannot tell -0 from 0, so the sign bit is checked by itself.
    EXPECT_TRUE(std::signbit(parseMeasure("-0")));
}

TEST(ParseMeasure, RejectsOtherTextsNamingThem)
{
    // Spaces around a measure are allowed but tabs are not. An exponent as large as 5000 makes the
    // text invalid, whereas 1E500 is well formed and overflows instead.
    for (const char* text : {"", " ", "1.75", "1 000", "12a", "1E5000", "E3", "+", "-", "1,2,3", "--1", "\t1",
                             "1\t", "1E3 4", "1E++3", "1,75 a", "0x10", "1E5001"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(errorOf([&] { parseMeasure(text); }),
                  std::string("'") + text + "' is not a valid floating point value");
    }
}

TEST(ParseMeasure, ValuesBeyondTheRangeOverflow)
{
    // The finished value decides, not the exponent alone: 99999E304 is about 1E309 and overflows,
    // though 1E308 is accepted.
    for (const char* text : {"1E400", "1E500", "-1E400", "1E499", "2E308", "99999E304",
                             "1000000000000000000000000000000000000000E300"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(errorOf([&] { parseMeasure(text); }), "Floating point overflow");
    }
}

TEST(ParseInteger, AcceptsDecimalAndHexadecimal)
{
    // Hexadecimal digits fill the 32-bit pattern, so $FFFFFFFF is -1 and $80000000 is INT32_MIN,
    // while decimal 2147483648 is refused. A leading space is accepted, a trailing one is not.
    const struct {
        const char* text;
        std::int32_t value;
    } cases[] = {
        {"12", 12},           {" -7", -7},          {"+7", 7},           {"007", 7},
        {"$FF", 255},         {"0x10", 16},         {"x1A", 26},         {"X1a", 26},
        {"0X1f", 31},         {"$FFFFFFFF", -1},    {"$7FFFFFFF", INT32_MAX}, {"-$10", -16},
        {"2147483647", INT32_MAX}, {"-2147483648", INT32_MIN}, {"$80000000", INT32_MIN}, {"0", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::int32_t value = -12345;
        EXPECT_NO_THROW(value = parseInteger(c.text));
        EXPECT_EQ(value, c.value);
    }
}

TEST(ParseInteger, RejectsOtherTextsNamingThem)
{
    for (const char* text : {"", " ", "2147483648", "-2147483649", "99999999999999999999", "12a", "1 2", "7 ",
                             "$", "0x", "-", "+", "$123456789", "$G1", "1.0", "1,0", "- 7", "\t7"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(errorOf([&] { parseInteger(text); }), std::string("'") + text + "' is not a valid integer value");
    }
}

TEST(IntegerText, PlainDecimal)
{
    EXPECT_EQ(integerText(0), "0");
    EXPECT_EQ(integerText(640), "640");
    EXPECT_EQ(integerText(-5), "-5");
    // The magnitude 2147483648 does not fit an int32_t, so this value cannot be written by
    // negating it first.
    EXPECT_EQ(integerText(INT32_MIN), "-2147483648");
    EXPECT_EQ(integerText(INT32_MAX), "2147483647");
}

TEST(CheckedArithmetic, RaisesInsteadOfInfinityOrNotANumber)
{
    EXPECT_EQ(checkedDivide(1, 2), 0.5);
    // checked sees only a finished result and calls any infinity an overflow, so checkedDivide has
    // to tell a zero divisor apart, -0.0 included. Zero by zero counts as invalid instead.
    EXPECT_EQ(errorOf([] { checkedDivide(10, 0); }), "Floating point division by zero");
    EXPECT_EQ(errorOf([] { checkedDivide(-10, 0); }), "Floating point division by zero");
    EXPECT_EQ(errorOf([] { checkedDivide(10, -0.0); }), "Floating point division by zero");
    EXPECT_EQ(errorOf([] { checkedDivide(0, 0); }), "Invalid floating point operation");
    EXPECT_EQ(errorOf([] { checkedDivide(1e308, 1e-308); }), "Floating point overflow");
    EXPECT_EQ(errorOf([] { checked(1e308 * 10); }), "Floating point overflow");
    EXPECT_EQ(errorOf([] { checked(-HUGE_VAL); }), "Floating point overflow");
    EXPECT_EQ(errorOf([] { checked(std::nan("")); }), "Invalid floating point operation");
    EXPECT_EQ(checked(-0.0), 0.0);
}

}  // namespace
}  // namespace morvel
