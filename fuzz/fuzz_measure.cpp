// Arbitrary bytes as a measure, a corner field and a number for the B3D file. A morvel::Error
// is the answer to bad input; anything else that goes wrong is a crash.
#include "core/numbertext.h"
#include "core/error.h"
#include "core/numconv.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

// Every number text is "-"?, digits, ".", two digits.
void checkNumberText(double value)
{
    const std::string text = morvel::numberText(value);
    std::size_t i = text.starts_with("-") ? 1 : 0;
    const std::size_t digitsStart = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
        ++i;
    if (i == digitsStart || text.size() != i + 3 || text[i] != '.' || text[i + 1] < '0' || text[i + 1] > '9' ||
        text[i + 2] < '0' || text[i + 2] > '9')
        __builtin_trap();
}

void measure(const std::string& text)
{
    double value = 0;
    try {
        value = morvel::parseMeasure(text);
    } catch (const morvel::Error&) {
        return;
    }
    if (!std::isfinite(value))
        __builtin_trap();
    checkNumberText(value);
}

void integer(const std::string& text)
{
    std::int32_t value = 0;
    try {
        value = morvel::parseInteger(text);
    } catch (const morvel::Error&) {
        return;
    }
    if (morvel::parseInteger(morvel::integerText(value)) != value)
        __builtin_trap();
}

void number(double value)
{
    if (!std::isfinite(value)) {
        try {
            morvel::numberText(value);
        } catch (const morvel::Error&) {
            return;
        }
        __builtin_trap();  // infinity or NaN must never become text
    }
    checkNumberText(value);
    // The general text is a measure text again, worth seven significant digits.
    const double back = morvel::parseMeasure(morvel::generalText(value));
    if (std::fabs(value) >= 1e-300 && std::fabs(value) <= 1e300 && std::fabs(back - value) > 1e-6 * std::fabs(value))
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    measure(text);
    integer(text);
    morvel::CommaToDot(text);
    if (size >= sizeof(double)) {
        double value = 0;
        std::memcpy(&value, data, sizeof value);
        number(value);
    }
    return 0;
}
