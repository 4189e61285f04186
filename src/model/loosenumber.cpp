#include "model/loosenumber.h"

#include "core/utf8.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <system_error>
#include <vector>

namespace morvel {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

using utf8::codePointAt;
using utf8::startOfLast;

// The greedy number at the start of s (no white space in it): the parts of the longest start that
// forms a number.
struct NumberShape {
    std::size_t intBegin = 0, intEnd = 0;
    std::size_t fracBegin = 0, fracEnd = 0;
    std::size_t mantissaEnd = 0;  // past the point when there is one
    bool exponent = false;
    bool exponentNegative = false;
    std::size_t expBegin = 0, expEnd = 0;  // the exponent's digits
    std::size_t end = 0;                   // 0 when s does not start with a number
};

NumberShape shapeOf(std::string_view s)
{
    NumberShape n;
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    n.intBegin = i;
    while (i < s.size() && isDigit(s[i]))
        ++i;
    n.intEnd = n.fracBegin = n.fracEnd = i;
    if (i < s.size() && s[i] == '.') {
        ++i;
        n.fracBegin = i;
        while (i < s.size() && isDigit(s[i]))
            ++i;
        n.fracEnd = i;
    }
    if (n.intEnd == n.intBegin && n.fracEnd == n.fracBegin)
        return {};
    n.mantissaEnd = n.end = i;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t j = i + 1;
        bool negative = false;
        if (j < s.size() && (s[j] == '+' || s[j] == '-'))
            negative = s[j++] == '-';
        const std::size_t digits = j;
        while (j < s.size() && isDigit(s[j]))
            ++j;
        if (j > digits) {
            n.exponent = true;
            n.exponentNegative = negative;
            n.expBegin = digits;
            n.expEnd = n.end = j;
        }
    }
    return n;
}

// Stands for the power of ten of zero: below every other.
// Powers of ten are 64-bit whatever the size of long (32 bits on Windows).
using Power = std::int64_t;

constexpr Power kZeroPower = -(Power{1} << 40);

// The power of ten of the leading digit of the mantissa made of the integer digits up to intEnd
// and the fraction digits up to fracEnd; kZeroPower when every digit is zero.
Power magnitude(std::string_view s, std::size_t intBegin, std::size_t intEnd, std::size_t fracBegin,
                              std::size_t fracEnd)
{
    std::size_t i = intBegin;
    while (i < intEnd && s[i] == '0')
        ++i;
    if (i < intEnd)
        return static_cast<Power>(intEnd - i) - 1;
    for (std::size_t f = fracBegin; f < fracEnd; ++f)
        if (s[f] != '0')
            return -static_cast<Power>(f - fracBegin + 1);
    return kZeroPower;
}

// Exponents are held far beyond any that matters, but never so far that sums overflow.
constexpr Power kExponentCap = 100000000;

// The value of s[0, end), a number by construction; nothing when it lies beyond limit. A value too
// small for a double reads as (signed) zero.
std::optional<double> exactly(std::string_view s, std::size_t end, double limit, Power power)
{
    std::size_t begin = 0;
    if (s[0] == '+')
        begin = 1;
    double value = 0;
    const auto [ptr, ec] = std::from_chars(s.data() + begin, s.data() + end, value);
    if (ec == std::errc::result_out_of_range) {
        if (power >= 0)
            return std::nullopt;
        return s[0] == '-' ? -0.0 : 0.0;
    }
    if (ec != std::errc() || !std::isfinite(value) || std::fabs(value) > limit)
        return std::nullopt;
    return value;
}

// The value of the longest start of s that forms a number within limit; maxPower is the largest
// power of ten of a leading digit that can still lie within it (308 for double, 38 for float).
std::optional<double> longestNumber(std::string_view s, Power maxPower, double limit)
{
    // Up to 15 digits with or without a point and no exponent (nearly every number of every
    // file) is an exact integer over an exact power of ten, whose quotient is the correctly
    // rounded value, as from_chars would give it.
    {
        static constexpr double kPowers[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
        std::size_t i = !s.empty() && (s[0] == '-' || s[0] == '+') ? 1 : 0;
        std::int64_t whole = 0;
        int digits = 0;
        int decimals = -1;  // digits after the point; -1 without one
        for (; i < s.size(); ++i) {
            const char c = s[i];
            if (isDigit(c)) {
                whole = whole * 10 + (c - '0');
                ++digits;
                if (decimals >= 0)
                    ++decimals;
            } else if (c == '.' && decimals < 0) {
                decimals = 0;
            } else {
                break;
            }
            if (digits > 15)
                break;
        }
        if (i == s.size() && digits > 0 && digits <= 15) {
            const double value = static_cast<double>(whole) / kPowers[decimals > 0 ? decimals : 0];
            if (value <= limit)
                return s[0] == '-' ? -value : value;
        }
    }
    const NumberShape n = shapeOf(s);
    if (n.end == 0)
        return std::nullopt;
    const Power mantissaPower = magnitude(s, n.intBegin, n.intEnd, n.fracBegin, n.fracEnd);
    const auto attempt = [&](std::size_t end, Power power) -> std::optional<double> {
        if (power > maxPower)
            return std::nullopt;  // certainly too large: not worth reading
        return exactly(s, end, limit, power);
    };

    // The exponent's digits, then shorter and shorter runs of them.
    if (n.exponent) {
        std::vector<Power> exponents;  // of the first k digits, k = 1..
        Power e = 0;
        for (std::size_t i = n.expBegin; i < n.expEnd; ++i) {
            e = std::min(kExponentCap, e * 10 + (s[i] - '0'));
            exponents.push_back(n.exponentNegative ? -e : e);
        }
        std::optional<Power> failedExponent;
        for (std::size_t k = exponents.size(); k >= 1; --k) {
            const Power exponent = exponents[k - 1];
            if (failedExponent == exponent)
                continue;  // the same value as one that was already too large
            if (const auto value = attempt(n.expBegin + k, mantissaPower + exponent))
                return value;
            failedExponent = exponent;
        }
    }
    // The mantissa alone.
    if (const auto value = attempt(n.mantissaEnd, mantissaPower))
        return value;
    // Only an integer part far too long can be too large: cut it to the longest that may fit.
    std::size_t zeros = 0;
    while (n.intBegin + zeros < n.intEnd && s[n.intBegin + zeros] == '0')
        ++zeros;
    std::size_t digits = std::min(n.intEnd - n.intBegin, zeros + static_cast<std::size_t>(maxPower) + 1);
    for (int tries = 0; tries < 2 && digits > zeros; ++tries, --digits) {
        const Power power = static_cast<Power>(digits - zeros) - 1;
        if (const auto value = attempt(n.intBegin + digits, power))
            return value;
    }
    return std::nullopt;
}

// The first character of an argument read as a minus sign: U+FFFD, U+2014, U+2013.
std::string withDashAsMinus(std::string_view text)
{
    for (const std::string_view dash : {"\xEF\xBF\xBD", "\xE2\x80\x94", "\xE2\x80\x93"}) {
        if (text.starts_with(dash))
            return "-" + std::string(text.substr(dash.size()));
    }
    return std::string(text);
}

std::optional<int> roundedWithin(std::optional<double> value, double low, double high)
{
    if (!value || *value < low || *value > high)
        return std::nullopt;
    return static_cast<int>(std::nearbyint(*value));
}

}  // namespace

bool isUnicodeSpace(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trimUnicodeSpace(std::string_view text)
{
    while (!text.empty()) {
        const auto [c, length] = codePointAt(text, 0);
        if (!isUnicodeSpace(c))
            break;
        text.remove_prefix(length);
    }
    while (!text.empty()) {
        const std::size_t start = startOfLast(text, text.size());
        if (!isUnicodeSpace(codePointAt(text, start).first) || codePointAt(text, start).second != text.size() - start)
            break;
        text.remove_suffix(text.size() - start);
    }
    return text;
}

std::string withoutSpace(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto [c, length] = codePointAt(text, i);
        if (!isUnicodeSpace(c))
            out.append(text.substr(i, length));
        i += length;
    }
    return out;
}

// Most numbers hold neither white space nor anything but ASCII: they are read where they are.
static std::optional<double> parse(std::string_view text, bool dashes, Power maxPower, double limit)
{
    const bool plain = std::all_of(text.begin(), text.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b > 0x20 && b < 0x80;
    });
    if (plain)
        return longestNumber(text, maxPower, limit);
    return longestNumber(withoutSpace(dashes ? withDashAsMinus(text) : std::string(text)), maxPower, limit);
}

std::optional<double> parseLooseDouble(std::string_view text) { return parse(text, true, 308, DBL_MAX); }

std::optional<double> parseLooseFloat(std::string_view text) { return parse(text, false, 38, FLT_MAX); }

std::optional<int> parseLooseInt(std::string_view text)
{
    return roundedWithin(parse(text, false, 308, DBL_MAX), -2147483648.0, 2147483647.0);
}

std::optional<int> parseLooseByte(std::string_view text)
{
    return roundedWithin(parse(text, false, 308, DBL_MAX), 0.0, 255.0);
}

}  // namespace morvel
