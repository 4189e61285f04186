#pragma once
// The text of every number in a B3D file.

#include <string>

namespace morvel {

// General text: the value rounded to seven significant digits (from its 18-digit form),
// decimal comma, trailing zeros dropped, written out in full (never in exponent form):
//   0 and -0 -> "0"   1.5 -> "1,5"   -0.875 -> "-0,875"   1234.5678 -> "1234,568"
//   0.99999999 -> "1"   0.00012 -> "0,00012"   12345678 -> "12345680"   0.00001 -> "0,00001"
std::string generalText(double value);

// Up to the first comma, ".", then the two characters after the comma, "0" for each missing.
// Digits beyond the second are cut, not rounded.
//   "12" -> "12.00"   "1,5" -> "1.50"   "0,34375" -> "0.34"   "" -> ".00"
std::string CommaToDot(const std::string& text);

// CommaToDot(generalText(value)):  -0.875 -> "-0.87"   0.9999999 -> "0.99"   -0.004 -> "-0.00"
std::string numberText(double value);

}  // namespace morvel
