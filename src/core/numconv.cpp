/*
 * Converts typed text to numbers strictly: both parsers walk an index from left to right, share
 * leadingSign, and reject text that has anything left over, quoting it whole in the error.
 * parseMeasure collects the digits first and converts them in one step, while parseInteger builds
 * its value digit by digit. checkedDivide sends its quotient through checked, so a result that is
 * not finite becomes an error and not a value.
 */
#include "core/numconv.h"
#include "core/messages.h"

#include "core/error.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace morvel {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

[[noreturn]] void notAFloat(const std::string& text)
{
    throw Error(msg::notAFloat(text));
}

[[noreturn]] void notAnInteger(const std::string& text)
{
    throw Error(msg::notAnInteger(text));
}

// Moves i past leading blanks and an optional sign; true when the sign is '-'.
bool leadingSign(const std::string& text, std::size_t& i)
{
    while (i < text.size() && text[i] == ' ')
        ++i;
    // At most one sign is taken; in "--5" the second one stays behind and fails the digit test of
    // the caller.
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        return text[i++] == '-';
    return false;
}

}  // namespace

double parseMeasure(const std::string& text)
{
    std::size_t i = 0;
    const std::size_t n = text.size();
    const bool negative = leadingSign(text, i);

    std::string intDigits;
    std::string fracDigits;
    bool comma = false;
    // A second comma ends the loop, so "1,2,3" stops at ",3" and is rejected by the end-of-text
    // test below.
    while (i < n && (isDigit(text[i]) || (text[i] == ',' && !comma))) {
        if (text[i] == ',')
            comma = true;
        else
            (comma ? fracDigits : intDigits).push_back(text[i]);
        ++i;
    }
    if (intDigits.empty() && fracDigits.empty() && !comma)
        notAFloat(text);

    long exponent = 0;
    if (i < n && (text[i] == 'E' || text[i] == 'e')) {
        ++i;
        bool negativeExponent = false;
        if (i < n && (text[i] == '+' || text[i] == '-'))
            negativeExponent = text[i++] == '-';
        // The limit is tested before each digit: "1E4999" passes with 4999, while "1E5000" stops
        // at 500 and leaves a "0" that gets the text rejected. An "E" without digits counts as
        // exponent 0.
        while (i < n && isDigit(text[i]) && exponent < 500)
            exponent = exponent * 10 + (text[i++] - '0');
        if (negativeExponent)
            exponent = -exponent;
    }
    while (i < n && text[i] == ' ')
        ++i;
    if (i != n)
        notAFloat(text);

    // Normalise to "digits.digitsE<exp>" and let from_chars round it exactly.
    std::string number = (intDigits.empty() ? "0" : intDigits) + "." + (fracDigits.empty() ? "0" : fracDigits) +
                         "e" + std::to_string(exponent);
    double value = 0.0;
    const auto result = std::from_chars(number.data(), number.data() + number.size(), value);
    // from_chars reports too large and too small with the same code and leaves value untouched, so
    // the two cases must be told apart here.
    if (result.ec == std::errc::result_out_of_range) {
        // Decide between overflow and underflow by the decimal position of the first non-zero digit.
        const std::string digits = intDigits + fracDigits;
        const auto first = digits.find_first_not_of('0');
        if (first == std::string::npos) {
            value = 0.0;
        } else {
            // For "1E500" this is 1 - 0 + 500 = 501, an overflow; for "0,001E-400" it is 1 - 3 -
            // 400 = -402, which reads as 0.
            const long magnitude = static_cast<long>(intDigits.size()) - static_cast<long>(first) + exponent;
            if (magnitude > 0)
                throw Error(msg::FloatOverflow);
            value = 0.0;
        }
    } else if (result.ec != std::errc() || !std::isfinite(value)) {
        throw Error(msg::FloatOverflow);
    }
    return negative ? -value : value;
}

// Unlike parseMeasure, this takes no trailing spaces: "12 " is rejected.
std::int32_t parseInteger(const std::string& text)
{
    std::size_t i = 0;
    const std::size_t n = text.size();
    const bool negative = leadingSign(text, i);

    bool hex = false;
    if (i < n && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    // Nothing follows the sign or prefix, as in "", "-" or "$".
    if (i >= n)
        notAnInteger(text);

    if (hex) {
        // Eight digits fill 32 bits exactly, so the loop below cannot lose high bits. Leading
        // zeros count towards the eight.
        if (n - i > 8)
            notAnInteger(text);
        std::uint32_t value = 0;
        for (; i < n; ++i) {
            const char c = text[i];
            unsigned digit = 0;
            if (isDigit(c))
                digit = static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f')
                digit = static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                digit = static_cast<unsigned>(c - 'A' + 10);
            else
                notAnInteger(text);
            value = value * 16 + digit;
        }
        const auto signedValue = static_cast<std::int32_t>(value);
        // Negating the unsigned value avoids signed overflow for "-$80000000"; "-$FFFFFFFF" gives
        // 1.
        if (negative)
            return static_cast<std::int32_t>(0u - value);
        return signedValue;
    }

    std::int64_t value = 0;
    for (; i < n; ++i) {
        if (!isDigit(text[i]))
            notAnInteger(text);
        value = value * 10 + (text[i] - '0');
        // 2147483648 is let through here because it is valid after a minus sign; without one, the
        // range test after the loop rejects it. Testing at each digit keeps long input from
        // overflowing the 64-bit value.
        if (value > 2147483648LL)
            notAnInteger(text);
    }
    if (negative)
        value = -value;
    if (value > INT32_MAX || value < INT32_MIN)
        notAnInteger(text);
    return static_cast<std::int32_t>(value);
}

std::string integerText(std::int32_t value)
{
    return std::to_string(value);
}

double checkedDivide(double dividend, double divisor)
{
    // Negative zero compares equal to 0.0, so it is caught here as well.
    if (divisor == 0.0) {
        if (dividend == 0.0 || std::isnan(dividend))
            throw Error(msg::InvalidOperation);
        throw Error(msg::DivisionByZero);
    }
    // A non-zero divisor can still overflow: 1e308 / 0.1 throws here.
    return checked(dividend / divisor);
}

double checked(double result)
{
    if (std::isnan(result))
        throw Error(msg::InvalidOperation);
    if (std::isinf(result))
        throw Error(msg::FloatOverflow);
    return result;
}

}  // namespace morvel
