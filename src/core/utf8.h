#pragma once
// Small helpers for UTF-8 text held in std::string: stepping through code points.

#include <cstddef>
#include <string_view>
#include <utility>

namespace morvel::utf8 {

// The code point starting at s[i] and its length in bytes. A byte that does not start a valid
// sequence counts as one character of its own, U+FFFD.
inline std::pair<char32_t, std::size_t> codePointAt(std::string_view s, std::size_t i)
{
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80)
        return {b, 1};
    const std::size_t length = b >= 0xF8 ? 0 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
    if (length == 0 || i + length > s.size())
        return {0xFFFD, 1};
    char32_t c = b & (0x3F >> (length - 1));
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(s[i + k]);
        if ((next & 0xC0) != 0x80)
            return {0xFFFD, 1};
        c = (c << 6) | (next & 0x3F);
    }
    return {c, length};
}

// Where the code point that ends just before s[end] starts (at most three bytes back).
inline std::size_t startOfLast(std::string_view s, std::size_t end)
{
    std::size_t start = end - 1;
    while (start > 0 && end - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80)
        --start;
    return start;
}

}  // namespace morvel::utf8
