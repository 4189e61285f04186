/*
 * Checks how bytes of unknown encoding become UTF-8 text, and how that text is split into lines or
 * turned into UTF-16 names. A byte order mark settles the encoding; without one, well-formed UTF-8
 * is taken as such and anything else as Windows-1250. Damage within a settled encoding turns into
 * U+FFFD instead of changing the choice. The tests take whole texts first, then the validity
 * check, the code page table and the choice made for single lines.
 */
#include "core/textencoding.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace morvel {
namespace {

// "Vertex é,€" with a CR LF, in code units of 16 or 32 bits, low byte first or not, with a BOM.
std::string wide(const std::u32string& text, int bytesPerUnit, bool bigEndian)
{
    std::vector<char32_t> units;
    // The mark passes through the same byte loop as the text, so it comes out as FF FE or FE FF to
    // match the byte order.
    units.push_back(0xFEFF);
    for (const char32_t c : text) {
        // Two-byte units need a surrogate pair above U+FFFF: U+1F600 less 0x10000 is 0xF600, which
        // gives D83D and DE00. Four-byte units hold the code point as it is.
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
            // The shift picks which byte goes out next: for four-byte units it runs 24, 16, 8, 0
            // with the high byte first, and 0, 8, 16, 24 otherwise.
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
    // The UTF-32 LE mark FF FE 00 00 begins with the UTF-16 LE mark FF FE, so the longer one has
    // to be recognised first. Texts holding zero bytes are given an explicit length, or they would
    // end at the first zero.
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
    // A line end closes a line and opens no empty one after it, so the final CR LF adds nothing.
    // CR LF counts as one end, which makes the next text three empty lines, not four.
    EXPECT_EQ(splitLines("a\r\nb\nc\rd\r\n"), (Lines{"a", "b", "c", "d"}));
    EXPECT_EQ(splitLines("\n\r\n\r"), (Lines{"", "", ""}));
    EXPECT_EQ(splitLines("x"), (Lines{"x"}));
    EXPECT_EQ(splitLines("x\n\ny"), (Lines{"x", "", "y"}));
    EXPECT_EQ(splitLines(""), Lines{});
}

TEST(Utf8, WellFormedOrNot)
{
    // The last four texts sit at edges of the valid range: U+FFFF, U+10FFFF, U+D7FF just below the
    // surrogates, and U+0081.
    for (const char* text : {"", "plain ASCII\t~", "Szélvédő ŐŰőű", "€ ‰ ™", "\xF0\x9F\x9A\x97 car",
                             "\xEF\xBF\xBF", "\xF4\x8F\xBF\xBF", "\xED\x9F\xBF", "\xC2\x81"}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(isValidUtf8(text));
    }
    // Among these are overlong forms, the surrogate U+D800 as ED A0 80, U+110000 just past the end
    // as F4 90 80 80, sequences cut short and stray continuation bytes.
    for (const char* text : {"Sz\xE9l", "\xC5", "\xC0\xAF", "\xC1\xBF", "\xE0\x80\x80", "\xE0\x9F\xBF",
                             "\xED\xA0\x80", "\xF0\x8F\xBF\xBF", "\xF4\x90\x80\x80", "\xF5\x80\x80\x80",
                             "\x80", "\xBF", "\xE2\x82", "\xF0\x9F\x9A", "\xC5\x91\x91", "\xFE", "\xFF"}) {
        // These bytes are not valid UTF-8, so the trace shows them in escaped form.
        SCOPED_TRACE(::testing::PrintToString(std::string(text)));
        EXPECT_FALSE(isValidUtf8(text));
    }
}

TEST(Windows1250, CentralEuropeanLetters)
{
    const struct {
        const char* cp1250;
        const char* utf8;
    } cases[] = {
        {"Sz\xE9lv\xE9" "d\xF5", "Szélvédő"},
        {"k\xE9p.bmp", "kép.bmp"},
        {"\xC1\xC9\xCD\xD3\xD6\xD5\xDA\xDC\xDB", "ÁÉÍÓÖŐÚÜŰ"},
        {"\xE1\xE9\xED\xF3\xF6\xF5\xFA\xFC\xFB", "áéíóöőúüű"},
        {"\x8A\x9A\x8E\x9E\xA3\xB3\xC8\xE8\xD8\xF8", "ŠšŽžŁłČčŘř"},
        {"\x80 \x84\x93\x94 \x96 \x99 \xA0|", "€ „“” – ™ \u00A0|"},
        {"\xFF\xA1\xA2", "˙ˇ˘"},
        // Bytes the code page leaves undefined become the C1 control of the same number.
        {"\x81\x83\x88\x90\x98", "\u0081\u0083\u0088\u0090\u0098"},
        {"ASCII stays\r", "ASCII stays\r"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(utf8FromWindows1250(c.cp1250), c.utf8);
    }
}

TEST(Windows1250, EveryByteGivesACharacterOfItsOwn)
{
    std::set<std::string> seen;
    for (int b = 0; b < 256; ++b) {
        // The explicit length of one lets byte 0 be tested as a character, not as an empty text.
        const std::string text = utf8FromWindows1250(std::string(1, static_cast<char>(b)));
        EXPECT_TRUE(isValidUtf8(text)) << b;
        seen.insert(text);
    }
    // 256 different results from 256 bytes mean that no two bytes share a character, so the
    // conversion loses nothing.
    EXPECT_EQ(seen.size(), 256u);
}

TEST(Utf8Line, Utf8StaysByteForByteAnythingElseIsWindows1250)
{
    EXPECT_EQ(utf8Line("Szélvédő"), "Szélvédő");
    EXPECT_EQ(utf8Line("Sz\xE9lv\xE9" "d\xF5"), "Szélvédő");
    // One stray byte makes the whole line Windows-1250, its UTF-8 looking parts too.
    EXPECT_EQ(utf8Line("\xC5\x91 \xF5"), "Ĺ‘ ő");
    EXPECT_EQ(utf8Line(""), "");
}

TEST(Utf16FromUtf8, NamesForTheWideFileApi)
{
    EXPECT_EQ(utf16FromUtf8("J\xC3\xA1rm\xC5\xB1vek/car.b3d"), u"Járművek/car.b3d");
    EXPECT_EQ(utf16FromUtf8("\xF0\x9F\x9A\x97"), u"\U0001F697");  // a surrogate pair
    // The unfinished sequence E2 82 gives two replacement characters, one for each byte, not one
    // for the whole.
    EXPECT_EQ(utf16FromUtf8("a\xFF" "b\xE2\x82"), u"a\uFFFDb\uFFFD\uFFFD");
    EXPECT_EQ(utf16FromUtf8(""), u"");
}

}  // namespace
}  // namespace morvel
