#pragma once
// The bytes of an object file as text, the way the train simulator takes them: a byte-order mark
// names the encoding (UTF-8, UTF-16 LE or BE, UTF-32 LE or BE) and is dropped. Without one the
// simulator guesses the encoding from the bytes and otherwise falls back to the system's 8-bit
// code page. Here a file that is valid UTF-8 is read as UTF-8 (plain ASCII included), and any
// other as Windows-1250, the code page of the Central European Windows systems that Morvel's
// earlier Windows build and its users wrote in, as Morvel reads every 8-bit file of others
// (utf8Line below). The letters that objects from elsewhere mostly use (ä ö ü ß é á ó ç) have the
// same codes as in the Western code page. Bytes that do not decode become U+FFFD.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace morvel {

enum class TextEncoding { Utf8, Utf8WithBom, Utf16Le, Utf16Be, Utf32Le, Utf32Be, Windows1250 };

// The encoding of the file's bytes, as above.
TextEncoding detectTextEncoding(std::string_view bytes);

// The bytes as UTF-8 text, without the byte-order mark.
std::string decodeText(std::string_view bytes);

// The lines of the text: each ends at CR LF, LF or a lone CR (none of them part of the line).
// A line end at the very end does not start another line.
std::vector<std::string_view> splitLines(std::string_view text);

// The same lines one at a time, without holding them all: line(number, text) for each, numbered
// from 1 (held at the largest int), until it returns false.
template <typename Line>
void forEachLine(std::string_view text, Line line)
{
    int number = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = start;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r')
            ++end;
        if (number < 2147483647)
            ++number;
        if (!line(number, text.substr(start, end - start)))
            return;
        if (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n')
            ++end;
        start = end + 1;
    }
}

// True when text is well-formed UTF-8: no overlong forms, no UTF-16 surrogates, nothing above
// U+10FFFF.
bool isValidUtf8(std::string_view text);

// Windows-1250 (the Central European code page of older Windows programs) as UTF-8. The five
// bytes that code page leaves undefined (81, 83, 88, 90, 98) become the C1 control characters
// U+0081 ... U+0098, as Windows itself decodes them, so no byte is lost.
std::string utf8FromWindows1250(std::string_view text);

// A text line of a file written by others: kept byte for byte when it is UTF-8, read as
// Windows-1250 otherwise. (A Windows-1250 line that happens to be valid UTF-8, such as the
// pair "\xC3\xA9", is taken as UTF-8; Hungarian text hardly ever is.)
std::string utf8Line(std::string_view line);

// UTF-8 text as UTF-16 code units, as the wide file API of Windows takes names. A byte that
// does not start a valid sequence becomes U+FFFD.
std::u16string utf16FromUtf8(std::string_view text);

}  // namespace morvel
