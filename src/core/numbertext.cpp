/*
 * Turns a double into text with exactly two characters after the point, in two stages: generalText
 * builds a seven-digit form with a decimal comma, and CommaToDot cuts that form. Rounding
 * therefore happens at the seventh significant digit and not at the second decimal. NaN and
 * infinities throw before any digit is read, since their text has no exponent for the digit loop
 * to stop at.
 */
#include "core/numbertext.h"
#include "core/messages.h"

#include "core/error.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace morvel {

std::string generalText(double value)
{
    if (std::isnan(value))
        throw Error(msg::InvalidOperation);
    if (std::isinf(value))
        throw Error(msg::FloatOverflow);
    if (value == 0.0)
        return "0";

    // 18 significant digits, rounded to nearest: "d.ddddddddddddddddde+XX". to_chars, not printf:
    // the process locale (a Hungarian one writes "1,23...") must not change the digits.
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer - 1, std::fabs(value),
                                   std::chars_format::scientific, 17).ptr;
    *end = '\0';
    std::string digits;
    const char* p = buffer;
    for (; *p != 'e'; ++p)
        if (*p != '.')
            digits.push_back(*p);
    // 1234.5678 prints as 1.2345678...e+03, so the exponent becomes 4, the number of digits before
    // the comma.
    int exponent = std::atoi(p + 1) + 1;  // |value| = 0.D x 10^exponent

    // Then to seven: the eighth digit decides, carries run left.
    const bool roundUp = digits[7] >= '5';
    digits.resize(7);
    if (roundUp) {
        int i = 6;
        while (i >= 0 && digits[static_cast<std::size_t>(i)] == '9')
            digits[static_cast<std::size_t>(i--)] = '0';
        // All seven digits were 9: 0.99999999 becomes "1" and its exponent goes from 0 to 1.
        if (i < 0) {
            digits.assign(1, '1');
            ++exponent;
        } else {
            ++digits[static_cast<std::size_t>(i)];
        }
    }
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();

    std::string text = value < 0 ? "-" : "";
    if (exponent >= 1) {
        const auto intLength = static_cast<std::size_t>(exponent);
        // 12345678 has digits 1234568 and exponent 8, so one zero fills the last place.
        if (digits.size() <= intLength) {
            text += digits + std::string(intLength - digits.size(), '0');
        } else {
            text += digits.substr(0, intLength) + "," + digits.substr(intLength);
        }
    } else {
        // 0.00012 has exponent -3, hence three zeros before "12".
        text += "0," + std::string(static_cast<std::size_t>(-exponent), '0') + digits;
    }
    return text;
}

std::string CommaToDot(const std::string& text)
{
    const auto comma = text.find(',');
    // Without a comma, find gives npos and substr takes the whole text.
    std::string result = text.substr(0, comma);
    result += '.';
    for (std::size_t k = 1; k <= 2; ++k) {
        if (comma != std::string::npos && comma + k < text.size())
            result += text[comma + k];
        else
            result += '0';
    }
    return result;
}

std::string numberText(double value)
{
    return CommaToDot(generalText(value));
}

}  // namespace morvel
