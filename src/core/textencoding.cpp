#include "core/textencoding.h"

#include "core/textfile.h"
#include "core/utf8.h"

#include <cstdint>

namespace morvel {

namespace {

unsigned char byteAt(std::string_view s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

std::string fromUtf8(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t length = utf8::validSequenceAt(s, i);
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
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < s.size()) {
            const char32_t next = unitAt(i + 2);
            if (next >= 0xDC00 && next <= 0xDFFF) {
                utf8::append(out, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
                i += 2;
                continue;
            }
        }
        utf8::append(out, unit);  // a lone surrogate becomes U+FFFD there
    }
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
        const std::uint32_t c = bigEndian ? (std::uint32_t{byteAt(s, i)} << 24) | (byteAt(s, i + 1) << 16) |
                                                (byteAt(s, i + 2) << 8) | byteAt(s, i + 3)
                                          : (std::uint32_t{byteAt(s, i + 3)} << 24) | (byteAt(s, i + 2) << 16) |
                                                (byteAt(s, i + 1) << 8) | byteAt(s, i);
        utf8::append(out, c > 0x10FFFF ? utf8::kReplacement : static_cast<char32_t>(c));
    }
    if (i < s.size())
        utf8::append(out, utf8::kReplacement);
    return out;
}

bool startsWith(std::string_view s, std::initializer_list<unsigned char> prefix)
{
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
    if (startsWith(bytes, {0xFF, 0xFE, 0x00, 0x00}))
        return TextEncoding::Utf32Le;
    if (startsWith(bytes, {0x00, 0x00, 0xFE, 0xFF}))
        return TextEncoding::Utf32Be;
    if (startsWith(bytes, {0xFF, 0xFE}))
        return TextEncoding::Utf16Le;
    if (startsWith(bytes, {0xFE, 0xFF}))
        return TextEncoding::Utf16Be;
    return isValidUtf8(bytes) ? TextEncoding::Utf8 : TextEncoding::Windows1250;
}

std::string decodeText(std::string_view bytes)
{
    switch (detectTextEncoding(bytes)) {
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
        lines.push_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

}  // namespace morvel
