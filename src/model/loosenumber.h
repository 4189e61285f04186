#pragma once
// Numbers in object files, read the loose way the train simulator reads them:
//   - every white-space character is dropped first, also inside the number ("1 000" -> 1000);
//   - then the longest start of what is left that forms a number counts, the rest is ignored
//     ("-2.7." -> -2.7, "12abc" -> 12, "1e5x" -> 100000, "1.5e" -> 1.5, "abc" -> nothing);
//   - a number is [+|-] digits [. digits] [e|E [+|-] digits], with at least one digit before or
//     after the point (".5", "5." and "+5" count);
//   - a start that lies beyond the range of the type does not count, a shorter one is tried
//     instead ("1e999" -> 1e99 as a double); a value too small to hold reads as zero.
// Text is UTF-8. Infinity and not-a-number are never read.

#include <optional>
#include <string>
#include <string_view>

namespace morvel {

// Also reads an en dash, an em dash or U+FFFD as the first character as a minus sign (objects
// written with a word processor).
std::optional<double> parseLooseDouble(std::string_view text);

// The same as a single-precision value (texture coordinates): a start beyond the range of float
// does not count.
std::optional<double> parseLooseFloat(std::string_view text);

// The number as above, rounded to the nearest integer (halves to even); nothing when it lies
// outside the 32-bit range.
std::optional<int> parseLooseInt(std::string_view text);

// The same for a colour value: nothing outside 0..255, checked before rounding (254.6 reads 255,
// 255.4 reads nothing).
std::optional<int> parseLooseByte(std::string_view text);

// Unicode white space (what the simulator trims): ASCII tab, line ends and space, U+0085, U+00A0,
// U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
bool isUnicodeSpace(char32_t c);

// The text without white space at either end.
std::string_view trimUnicodeSpace(std::string_view text);
inline std::string_view trimSpace(std::string_view text)
{
    // ASCII at either end is told here (nearly every field of every file); anything else by
    // decoding.
    const auto asciiSpace = [](unsigned char b) { return b == 0x20 || (b >= 0x09 && b <= 0x0D); };
    while (!text.empty() && asciiSpace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && asciiSpace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    if (text.empty() || (static_cast<unsigned char>(text.front()) < 0x80 && static_cast<unsigned char>(text.back()) < 0x80))
        return text;
    return trimUnicodeSpace(text);
}

// The text with every white-space character taken out.
std::string withoutSpace(std::string_view text);

}  // namespace morvel
