#pragma once
// Names are UTF-8 throughout the program. A std::filesystem::path built from a narrow string is
// read in the system's code page on Windows, so every crossing between the two goes through
// char8_t; on Linux both are the bytes as they are.

#include <filesystem>
#include <string>
#include <string_view>

namespace morvel {

inline std::filesystem::path pathFromUtf8(std::string_view utf8)
{
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string utf8FromPath(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace morvel
