/*
 * Parses floating-point numbers, integers and enum values from text by .NET's rules instead of the
 * C++ library's. Each parser trims its text first and must then account for all that is left.
 * parseDouble checks the syntax itself and hands from_chars a cleaned copy of the digits, while
 * parseEnum tries parseInt before it looks at names. The two number parsers answer bad input with
 * nullopt, but parseEnum answers it with 0, which its caller cannot tell from the first name.
 */
#include "formats/obj/dotnetnumber.h"

#include "core/asciicase.h"
#include <charconv>
#include <cstdint>
#include <limits>
#include <string>

namespace morvel::dotnet {

namespace {

bool isWhite(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The text without the white space around it and without the NUL characters .NET lets follow.
std::string_view trimmed(std::string_view text)
{
    // White space and NULs may be mixed at the end. A NUL at the start stays, so the number
    // parsers reject that text.
    while (!text.empty() && (isWhite(text.back()) || text.back() == '\0'))
        text.remove_suffix(1);
    while (!text.empty() && isWhite(text.front()))
        text.remove_prefix(1);
    return text;
}

// Characters appended to a fixed array, or to a string when they would not fit.
class Buffer {
public:
    // The capacity must cover everything appended later, as the choice of storage is made once and
    // += does not check the array's bounds. parseDouble asks for 16 more than its text, so 80
    // characters still use the array and 81 go to the string.
    explicit Buffer(std::size_t capacity) : big_(capacity > sizeof(small_))
    {
        if (big_)
            long_.reserve(capacity);
    }
    Buffer& operator+=(char c)
    {
        if (big_)
            long_ += c;
        else
            small_[size_++] = c;
        return *this;
    }
    Buffer& operator+=(const std::string& s)
    {
        for (const char c : s)
            *this += c;
        return *this;
    }
    const char* data() const { return big_ ? long_.data() : small_; }
    std::size_t size() const { return big_ ? long_.size() : size_; }

private:
    bool big_;
    char small_[96];
    std::size_t size_ = 0;
    std::string long_;
};

}  // namespace

std::optional<double> parseDouble(std::string_view text)
{
    text = trimmed(text);
    if (text == "Infinity")
        return std::numeric_limits<double>::infinity();
    if (text == "-Infinity")
        return -std::numeric_limits<double>::infinity();
    if (text == "NaN")
        return std::numeric_limits<double>::quiet_NaN();

    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    // The digits as from_chars takes them: no sign, no group separators; on the stack unless long.
    Buffer clean(text.size() + 16);
    int integerDigits = 0;    // significant ones, after leading zeros
    int leadingFractionZeros = 0;
    bool anyDigit = false;
    bool seenNonZero = false;
    // Commas are dropped wherever they stand after the first digit, without checking groups of
    // three: "1,234" and "12,,34" both read as 1234, while ",5" fails.
    while (i < text.size() && (isDigit(text[i]) || (text[i] == ',' && anyDigit))) {
        if (text[i] != ',') {
            clean += text[i];
            anyDigit = true;
            if (text[i] != '0')
                seenNonZero = true;
            if (seenNonZero)
                ++integerDigits;
        }
        ++i;
    }
    if (i < text.size() && text[i] == '.') {
        clean += '.';
        ++i;
        while (i < text.size() && isDigit(text[i])) {
            if (text[i] != '0')
                seenNonZero = true;
            else if (!seenNonZero)
                ++leadingFractionZeros;
            clean += text[i++];
            anyDigit = true;
        }
    }
    // Either side of the point may be empty, so "5." and ".5" pass, but "." alone does not.
    if (!anyDigit)
        return std::nullopt;
    long long exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t k = i + 1;
        bool negativeExponent = false;
        if (k < text.size() && (text[k] == '+' || text[k] == '-'))
            negativeExponent = text[k++] == '-';
        if (k < text.size() && isDigit(text[k])) {
            while (k < text.size() && isDigit(text[k])) {
                // The exponent stops growing at six digits, at most 999999, so a long run cannot
                // overflow it; the remaining digits are still consumed.
                if (exponent < 100000)
                    exponent = exponent * 10 + (text[k] - '0');
                ++k;
            }
            if (negativeExponent)
                exponent = -exponent;
            clean += 'e';
            clean += std::to_string(exponent);
            i = k;
        }
        // Without digits the "e" is not part of the number, and so it is left over below.
    }
    if (i != text.size())
        return std::nullopt;
    double value = 0;
    const auto result = std::from_chars(clean.data(), clean.data() + clean.size(), value);
    // from_chars gives the same error for too large and too small, so the position of the first
    // significant digit has to tell them apart.
    if (result.ec == std::errc::result_out_of_range) {
        if (!seenNonZero)
            value = 0;
        else {
            // Below the smallest double reads as 0; above the largest fails, as on .NET Framework.
            const long long magnitude = integerDigits > 0 ? exponent + integerDigits : exponent - leadingFractionZeros;
            // "12e400" gives 2 + 400 = 402 and fails; "0.001e-400" gives -400 - 2 = -402 and reads
            // as 0.
            if (magnitude > 0)
                return std::nullopt;
            value = 0;
        }
    } else if (result.ec != std::errc() || result.ptr != clean.data() + clean.size()) {
        return std::nullopt;
    }
    // The sign was kept out of the cleaned digits, so it is applied here; "-0" gives negative
    // zero.
    return negative ? -value : value;
}

std::optional<int> parseInt(std::string_view text)
{
    text = trimmed(text);
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    // Without this, empty text or a lone sign would read as 0.
    if (i == text.size())
        return std::nullopt;
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        if (!isDigit(text[i]))
            return std::nullopt;
        value = value * 10 + (text[i] - '0');
        // One above the largest int is let through because the sign is applied later:
        // "-2147483648" is valid, and "2147483648" is turned down by the range check below.
        // Leaving early also keeps the 64-bit value from overflowing.
        if (value > std::int64_t{std::numeric_limits<int>::max()} + 1)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(value);
}

// A name's value is its index in names, and names joined by commas are combined with OR, so those
// at 1 and 2 give 3. A plain number is returned without comparing it with count, so it may be
// negative or past the last name.
int parseEnum(std::string_view text, const std::string_view* names, std::size_t count)
{
    text = trimmed(text);
    if (text.empty())
        return 0;
    if (isDigit(text.front()) || text.front() == '+' || text.front() == '-') {
        if (const auto value = parseInt(text))
            return *value;
    }
    int value = 0;
    for (std::size_t start = 0;;) {
        const auto comma = text.find(',', start);
        const std::string_view part =
            trimmed(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        bool found = false;
        for (std::size_t n = 0; n < count && !found; ++n) {
            if (sameAsciiIgnoringCase(part, names[n])) {
                value |= static_cast<int>(n);
                found = true;
            }
        }
        // One unknown part discards the names already matched.
        if (!found)
            return 0;
        if (comma == std::string_view::npos)
            return value;
        start = comma + 1;
    }
}

}  // namespace morvel::dotnet
