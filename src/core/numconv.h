#pragma once
// Number conversions between text and values, independent of the machine's locale.

#include <cstdint>
#include <string>

namespace morvel {

// A measure typed by the user, decimal comma:
//   [spaces] [+|-] digits with at most one "," (at least a digit or the comma)
//   [E|e [+|-] [exponent digits]] [spaces]
// Exponent digits are taken only while the exponent so far is below 500, so "1E5000" is
// rejected while "1E500" reads (and overflows). Spaces are the space character only.
//   "1,75" -> 1.75   "-0,5"   "1E3"   ",5" -> 0.5   " 2 "   "," -> 0
//   rejected: "", "1.75", "1 000", "12a" -> "'%s' is not a valid floating point value"
//   beyond the range of double -> "Floating point overflow"; below it -> 0
double parseMeasure(const std::string& text);

// A corner field: [spaces] [+|-] decimal in the 32-bit range, or up to eight hex digits after
// "$", "x" or "0x" (x in either case). Otherwise "'%s' is not a valid integer value".
//   "12" -> 12   " -7" -> -7   "$FF" -> 255   "0x10" -> 16   "$FFFFFFFF" -> -1
std::int32_t parseInteger(const std::string& text);

// Plain decimal: "-" for negative values, no grouping, no leading zeros.
std::string integerText(std::int32_t value);

// Floating-point arithmetic that raises the run-time errors instead of producing inf or NaN.
double checkedDivide(double dividend, double divisor);
double checked(double result);  // inf -> "Floating point overflow", NaN -> "Invalid floating point operation"

}  // namespace morvel
