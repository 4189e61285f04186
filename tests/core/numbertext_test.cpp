/*
 * Checks how a double becomes number text in two stages, and what stops it. generalText rounds to
 * seven significant digits and writes them with a decimal comma and no exponent; numberText gives
 * those digits with a dot and two decimals, cut off instead of rounded. CommaToDot, which does the
 * cutting, is also fed raw strings, odd ones included. The tables run each value through both
 * stages, and the later tests cover the ends of the double range, infinities, NaN and a locale
 * with its own decimal comma.
 */
#include "core/numbertext.h"

#include "support/testsupport.h"

#include <gtest/gtest.h>

#include "core/numconv.h"

#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <regex>

namespace morvel {
namespace {

using test::errorOf;

// number follows from general, not from value: 1234.5678 is rounded to 1234,568 and then cut to
// 1234.56, where rounding straight to two decimals would give 1234.57.
struct NumberCase {
    double value;
    const char* general;
    const char* number;
};

class NumberTextTable : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberTextTable, GeneralTextThenCommaToDot)
{
    const NumberCase& c = GetParam();
    EXPECT_EQ(generalText(c.value), c.general);
    EXPECT_EQ(numberText(c.value), c.number);
}

// Seven nines still fit, so 0.9999999 is cut to 0.99, while eight round up to 1 and give 1.00.
// Negative zero loses its sign, but -0.004 keeps it and ends as -0.00.
INSTANTIATE_TEST_SUITE_P(
    Examples, NumberTextTable,
    ::testing::Values(
        NumberCase{0.0, "0", "0.00"}, NumberCase{-0.0, "0", "0.00"}, NumberCase{2, "2", "2.00"},
        NumberCase{1.5, "1,5", "1.50"}, NumberCase{-0.75, "-0,75", "-0.75"}, NumberCase{-0.875, "-0,875", "-0.87"},
        NumberCase{0.015625, "0,015625", "0.01"}, NumberCase{1234.5678, "1234,568", "1234.56"},
        NumberCase{0.99999999, "1", "1.00"}, NumberCase{0.9999999, "0,9999999", "0.99"},
        NumberCase{-0.004, "-0,004", "-0.00"}, NumberCase{0.00012, "0,00012", "0.00"},
        // Sums that miss their decimal value by the last bit still read as that value.
        NumberCase{0.3 - 0.7, "-0,4", "-0.40"}, NumberCase{4.2 - 0.8, "3,4", "3.40"}, NumberCase{0.1, "0,1", "0.10"},
        NumberCase{9999999, "9999999", "9999999.00"}, NumberCase{-1234567.8, "-1234568", "-1234568.00"},
        NumberCase{0.0001, "0,0001", "0.00"},
        // Rounding from the 18-digit form: 1.0000094999999999956... is 1.00000950000000000 there.
        NumberCase{1.0000095, "1,00001", "1.00"}));

// Magnitudes of 10 000 000 and more and non-zero ones below 0.0001 are written out in full, too.
INSTANTIATE_TEST_SUITE_P(
    BeyondSevenDigits, NumberTextTable,
    ::testing::Values(
        NumberCase{12345678, "12345680", "12345680.00"}, NumberCase{-12345678, "-12345680", "-12345680.00"},
        NumberCase{10000000, "10000000", "10000000.00"}, NumberCase{9999999.5, "10000000", "10000000.00"},
        NumberCase{1e20, "100000000000000000000", "100000000000000000000.00"},
        NumberCase{0.00001, "0,00001", "0.00"}, NumberCase{-0.00001, "-0,00001", "-0.00"},
        NumberCase{0.00009999999, "0,00009999999", "0.00"}, NumberCase{0.000099999999, "0,0001", "0.00"},
        NumberCase{-1.5e-9, "-0,0000000015", "-0.00"}));

TEST(NumberText, ExtremeDoublesStayInFixedForm)
{
    // The pattern has no place for an exponent and demands exactly two decimals, even for the
    // smallest subnormal.
    const std::regex shape("-?[0-9]+\\.[0-9]{2}");
    for (double v : {DBL_MAX, -DBL_MAX, DBL_MIN, -DBL_MIN, 4.9406564584124654e-324, -4.9406564584124654e-324}) {
        SCOPED_TRACE(v);
        const std::string text = numberText(v);
        EXPECT_TRUE(std::regex_match(text, shape)) << text;
    }
    EXPECT_EQ(numberText(DBL_MAX).size(), 309u + 3u);  // 1797693 then 302 zeros, ".00"
    EXPECT_EQ(numberText(DBL_MAX).substr(0, 8), "17976930");
    EXPECT_EQ(numberText(-4.9406564584124654e-324), "-0.00");
}

TEST(NumberText, InfinityAndNotANumberNeverBecomeText)
{
    EXPECT_EQ(errorOf([] { numberText(HUGE_VAL); }), "Floating point overflow");
    EXPECT_EQ(errorOf([] { numberText(-HUGE_VAL); }), "Floating point overflow");
    EXPECT_EQ(errorOf([] { numberText(std::nan("")); }), "Invalid floating point operation");
}

// The process locale (a Qt program takes the user's) must not reach the file: Hungarian writes
// numbers with a decimal comma.
TEST(NumberText, HungarianLocaleChangesNothing)
{
    test::ScratchDir dir;
    const std::string make = "localedef -i hu_HU -f UTF-8 " + dir.file("hu_HU.UTF-8") + " >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0)
        GTEST_SKIP() << "cannot build the hu_HU locale here (" << test::kSystemName << ": localedef failed or is missing)";
    const char* oldPath = std::getenv("LOCPATH");
    // Copied because a later change of the environment may invalidate the pointer from getenv.
    // From then on oldPath only tells an unset variable from an empty one.
    const std::string savedPath = oldPath ? oldPath : "";
    test::setVariable("LOCPATH", dir.path());
    const std::string savedLocale = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "hu_HU.UTF-8"), nullptr);
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");

    // Results are gathered under the Hungarian locale and compared after the old one is back.
    // EXPECT_NO_THROW keeps an exception from parseMeasure from skipping the restoring lines.
    const std::string general = generalText(1234.5678);
    const std::string number = numberText(-0.875);
    const std::string large = numberText(12345678);
    double measure = 0;
    EXPECT_NO_THROW(measure = parseMeasure("1,75"));

    std::setlocale(LC_ALL, savedLocale.c_str());
    if (oldPath)
        test::setVariable("LOCPATH", savedPath);
    else
        test::unsetVariable("LOCPATH");

    EXPECT_EQ(general, "1234,568");
    EXPECT_EQ(number, "-0.87");
    EXPECT_EQ(large, "12345680.00");
    EXPECT_EQ(measure, 1.75);
}

TEST(CommaToDot, CutsAfterTwoCharactersAndFillsWithZeros)
{
    // Only the first comma counts: 1,2,3 keeps the 2 and the second comma after it. An exponent
    // behind the cut is lost, so 1,234568E7 reads 1.23, and a text without a comma just gets .00
    // added.
    const struct {
        const char* text;
        const char* result;
    } cases[] = {
        {"12", "12.00"},   {"1,5", "1.50"},       {"0,34375", "0.34"}, {"", ".00"},
        {",", ".00"},      {"-0,004", "-0.00"},   {"-0", "-0.00"},     {"1,99", "1.99"},
        {"1,2,3", "1.2,"}, {"1,234568E7", "1.23"}, {"1E-5", "1E-5.00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CommaToDot(c.text), c.result);
    }
}

}  // namespace
}  // namespace morvel
