#include "core/textencoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morvel {
namespace {

// "Vertex é,€" with a CR LF, in code units of 16 or 32 bits, low byte first or not, with a BOM.
std::string wide(const std::u32string& text, int bytesPerUnit, bool bigEndian)
{
    std::vector<char32_t> units;
    units.push_back(0xFEFF);
    for (const char32_t c : text) {
        if (bytesPerUnit == 2 && c > 0xFFFF) {
            units.push_back(0xD800 + ((c - 0x10000) >> 10));
            units.push_back(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            units.push_back(c);
        }
    }
    std::string bytes;
    for (const char32_t unit : units) {
        for (int i = 0; i < bytesPerUnit; ++i) {
            const int shift = bigEndian ? 8 * (bytesPerUnit - 1 - i) : 8 * i;
            bytes.push_back(static_cast<char>((unit >> shift) & 0xFF));
        }
    }
    return bytes;
}

TEST(TextEncoding, EachByteOrderMarkAndTheFallback)
{
    const std::u32string text = U"Vertex \u00E9,\u20AC \U0001F600\r\n";
    const std::string utf8 = "Vertex \xC3\xA9,\xE2\x82\xAC \xF0\x9F\x98\x80\r\n";
    struct Case {
        std::string name;
        std::string bytes;
        TextEncoding encoding;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"UTF-8", utf8, TextEncoding::Utf8, utf8},
        {"ASCII", "Face 0,1,2\n", TextEncoding::Utf8, "Face 0,1,2\n"},
        {"UTF-8 with BOM", "\xEF\xBB\xBF" + utf8, TextEncoding::Utf8WithBom, utf8},
        {"UTF-16 LE", wide(text, 2, false), TextEncoding::Utf16Le, utf8},
        {"UTF-16 BE", wide(text, 2, true), TextEncoding::Utf16Be, utf8},
        {"UTF-32 LE", wide(text, 4, false), TextEncoding::Utf32Le, utf8},
        {"UTF-32 BE", wide(text, 4, true), TextEncoding::Utf32Be, utf8},
        {"Windows-1250", "Caf\xE9 \x80 k\xF5 \x81", TextEncoding::Windows1250,
         "Caf\xC3\xA9 \xE2\x82\xAC k\xC5\x91 \xC2\x81"},
        {"bad UTF-8 after a BOM", "\xEF\xBB\xBF" "a\xFF" "b", TextEncoding::Utf8WithBom, "a\xEF\xBF\xBD" "b"},
        {"lone surrogate", std::string("\xFF\xFE\x00\xD8" "a\x00", 6), TextEncoding::Utf16Le, "\xEF\xBF\xBD" "a"},
        {"odd UTF-16 byte", std::string("\xFE\xFF\x00" "a" "b", 5), TextEncoding::Utf16Be, "a\xEF\xBF\xBD"},
        {"overlong UTF-8 is not UTF-8", "\xC0\xAF", TextEncoding::Windows1250, "\xC5\x94\xC5\xBB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(detectTextEncoding(c.bytes), c.encoding);
        EXPECT_EQ(decodeText(c.bytes), c.text);
    }
}

TEST(TextEncoding, LinesEndAtCrLfLfOrCr)
{
    using Lines = std::vector<std::string_view>;
    EXPECT_EQ(splitLines("a\r\nb\nc\rd\r\n"), (Lines{"a", "b", "c", "d"}));
    EXPECT_EQ(splitLines("\n\r\n\r"), (Lines{"", "", ""}));
    EXPECT_EQ(splitLines("x"), (Lines{"x"}));
    EXPECT_EQ(splitLines("x\n\ny"), (Lines{"x", "", "y"}));
    EXPECT_EQ(splitLines(""), Lines{});
}

}  // namespace
}  // namespace morvel
