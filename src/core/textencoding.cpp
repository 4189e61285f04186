/*
 * Turns raw text bytes into UTF-8 or UTF-16. decodeText asks detectTextEncoding for the encoding,
 * cuts off the mark and hands the rest to the matching converter; bytes that carry no mark and
 * fail the UTF-8 check go through the Windows-1250 table. The functions share no state. splitLines
 * returns views into its argument, so that text must outlive them.
 */
#include "core/textencoding.h"

#include "core/utf8.h"

#include <cstdint>

namespace morvel {

namespace {

// char may be signed; without the cast a byte such as 0xFF would turn negative and spoil the
// shifts and comparisons below.
unsigned char byteAt(std::string_view s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

std::string fromUtf8(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t length = utf8::validSequenceAt(s, i);
        // Only one byte is given up, so the byte after it is tested afresh: C3 41 becomes U+FFFD
        // followed by "A".
        if (length == 0) {
            utf8::append(out, utf8::kReplacement);
            ++i;
        } else {
            out.append(s.substr(i, length));
            i += length;
        }
    }
    return out;
}

std::string fromUtf16(std::string_view s, bool bigEndian)
{
    std::string out;
    out.reserve(s.size());
    const auto unitAt = [&](std::size_t i) -> char32_t {
        return bigEndian ? (byteAt(s, i) << 8) | byteAt(s, i + 1) : (byteAt(s, i + 1) << 8) | byteAt(s, i);
    };
    std::size_t i = 0;
    for (; i + 1 < s.size(); i += 2) {
        const char32_t unit = unitAt(i);
        // A pair needs four bytes, hence the i + 3 bound. D83D DE00 gives 0x10000 + (0x3D << 10) +
        // 0x200 = U+1F600. If the second unit is no low surrogate, only the first is consumed and
        // the second is examined on its own.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < s.size()) {
            const char32_t next = unitAt(i + 2);
            if (next >= 0xDC00 && next <= 0xDFFF) {
                utf8::append(out, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
                // Together with the loop's own step this passes both units.
                i += 2;
                continue;
            }
        }
        utf8::append(out, unit);  // a lone surrogate becomes U+FFFD there
    }
    // An odd byte at the end is half a unit and still leaves a visible mark.
    if (i < s.size())
        utf8::append(out, utf8::kReplacement);
    return out;
}

std::string fromUtf32(std::string_view s, bool bigEndian)
{
    std::string out;
    out.reserve(s.size() / 2);
    std::size_t i = 0;
    for (; i + 3 < s.size(); i += 4) {
        // The top byte is widened before the shift, since byteAt's result would promote to a
        // signed int, too narrow for a byte of 0x80 or more moved up by 24.
        const std::uint32_t c = bigEndian ? (std::uint32_t{byteAt(s, i)} << 24) | (byteAt(s, i + 1) << 16) |
                                                (byteAt(s, i + 2) << 8) | byteAt(s, i + 3)
                                          : (std::uint32_t{byteAt(s, i + 3)} << 24) | (byteAt(s, i + 2) << 16) |
                                                (byteAt(s, i + 1) << 8) | byteAt(s, i);
        utf8::append(out, c > 0x10FFFF ? utf8::kReplacement : static_cast<char32_t>(c));
    }
    // One to three leftover bytes give a single U+FFFD.
    if (i < s.size())
        utf8::append(out, utf8::kReplacement);
    return out;
}

bool startsWith(std::string_view s, std::initializer_list<unsigned char> prefix)
{
    // Input shorter than the mark can't match, and byteAt has no bounds check of its own.
    if (s.size() < prefix.size())
        return false;
    std::size_t i = 0;
    for (const unsigned char b : prefix)
        if (byteAt(s, i++) != b)
            return false;
    return true;
}

}  // namespace

TextEncoding detectTextEncoding(std::string_view bytes)
{
    if (startsWith(bytes, {0xEF, 0xBB, 0xBF}))
        return TextEncoding::Utf8WithBom;
    // Must come before the UTF-16 LE test, because FF FE is also the start of this mark; in the
    // other order UTF-32 LE would never be found.
    if (startsWith(bytes, {0xFF, 0xFE, 0x00, 0x00}))
        return TextEncoding::Utf32Le;
    if (startsWith(bytes, {0x00, 0x00, 0xFE, 0xFF}))
        return TextEncoding::Utf32Be;
    if (startsWith(bytes, {0xFF, 0xFE}))
        return TextEncoding::Utf16Le;
    if (startsWith(bytes, {0xFE, 0xFF}))
        return TextEncoding::Utf16Be;
    // Empty input counts as valid UTF-8, so it decodes to an empty string.
    return isValidUtf8(bytes) ? TextEncoding::Utf8 : TextEncoding::Windows1250;
}

std::string decodeText(std::string_view bytes)
{
    switch (detectTextEncoding(bytes)) {
    // Detection has already validated these bytes, so a copy is enough. With a mark only the first
    // three bytes were looked at, so fromUtf8 still has to replace bad ones.
    case TextEncoding::Utf8: return std::string(bytes);
    case TextEncoding::Utf8WithBom: return fromUtf8(bytes.substr(3));
    case TextEncoding::Utf16Le: return fromUtf16(bytes.substr(2), false);
    case TextEncoding::Utf16Be: return fromUtf16(bytes.substr(2), true);
    case TextEncoding::Utf32Le: return fromUtf32(bytes.substr(4), false);
    case TextEncoding::Utf32Be: return fromUtf32(bytes.substr(4), true);
    case TextEncoding::Windows1250: break;
    }
    return utf8FromWindows1250(bytes);
}

std::vector<std::string_view> splitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n' && text[i] != '\r')
            continue;
        // Empty lines are kept: "a\r\n\nb" gives "a", "" and "b".
        lines.push_back(text.substr(start, i - start));
        // Steps over the LF of a CR LF pair, which would otherwise end a second, empty line.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

bool isValidUtf8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = utf8::validSequenceAt(text, i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

std::string utf8FromWindows1250(std::string_view text)
{
    // Code points of the bytes 80..FF.
    static constexpr std::uint16_t upper[128] = {
    0x20AC, 0x0081, 0x201A, 0x0083, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x0088, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,  // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0098, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,  // 98
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7,  // A0
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,  // A8
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,  // B8
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,  // C0
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,  // C8
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,  // D0
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,  // D8
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,  // E0
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,  // E8
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,  // F0
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,  // F8
    };
    std::string result;
    result.reserve(text.size() * 2);
    for (const char byte : text) {
        const auto b = static_cast<unsigned char>(byte);
        if (b < 0x80) {
            result.push_back(byte);
            continue;
        }
        // The table starts at byte 80, so B9 reads entry 57, which is U+0105.
        utf8::append(result, upper[b - 0x80]);
    }
    return result;
}

std::string utf8Line(std::string_view line)
{
    // One malformed sequence sends the whole line through the table, its valid multi-byte
    // sequences included.
    return isValidUtf8(line) ? std::string(line) : utf8FromWindows1250(line);
}

std::u16string utf16FromUtf8(std::string_view text)
{
    std::u16string result;
    // Enough for any input: each UTF-8 byte yields at most one unit, and a four-byte sequence
    // yields two.
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = utf8::validSequenceAt(text, i);
        char32_t c = utf8::kReplacement;
        if (length != 0)
            c = utf8::codePointAt(text, i).first;
        i += length != 0 ? length : 1;
        // Splits the 20 bits above 0x10000 into two halves: U+1F600 leaves 0xF600, whose upper
        // part 0x3D gives D83D and lower part 0x200 gives DE00.
        if (c >= 0x10000) {
            result.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            result.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            result.push_back(static_cast<char16_t>(c));
        }
    }
    return result;
}

}  // namespace morvel
