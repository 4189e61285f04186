#pragma once
// Text from a file as it appears in a problem's message.

#include "core/utf8.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace morvel {

// Control characters shown as "?", and cut short with "..." after 60 bytes, between characters.
inline std::string shown(std::string_view text)
{
    std::string out;
    std::size_t i = 0;
    while (i < text.size() && out.size() < 60) {
        const auto [c, length] = utf8::codePointAt(text, i);
        if (c < 0x20 || c == 0x7F)
            out += '?';
        else
            out.append(text.substr(i, length));
        i += length;
    }
    if (i < text.size())
        out += "...";
    return out;
}

}  // namespace morvel
