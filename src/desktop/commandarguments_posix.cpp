#include "desktop/commandarguments.h"

#include "core/utf8.h"

#include <cstdio>
#include <cstring>
#include <string_view>

namespace morvel {

namespace {

// A byte that is not part of valid UTF-8 is kept as a lone surrogate, U+DC80 to U+DCFF, which
// no valid UTF-8 decodes to: commandLineFileName gives the byte back.
constexpr char16_t kKeptByteBase = 0xDC00;

}  // namespace

// File names are bytes here, read as UTF-8 where they are UTF-8 and kept byte for byte where
// they are not.
QStringList commandArguments(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        const std::string_view bytes(argv[i], std::strlen(argv[i]));
        QString argument;
        for (std::size_t at = 0; at < bytes.size();) {
            const std::size_t length = utf8::validSequenceAt(bytes, at);
            if (length == 0) {
                argument += QChar(char16_t(kKeptByteBase | static_cast<unsigned char>(bytes[at])));
                ++at;
                continue;
            }
            argument += QString::fromUtf8(bytes.data() + at, qsizetype(length));
            at += length;
        }
        arguments << argument;
    }
    return arguments;
}

std::string commandLineFileName(const QString& argument)
{
    std::string name;
    for (qsizetype i = 0; i < argument.size(); ++i) {
        const char16_t unit = argument[i].unicode();
        if (unit >= 0xDC80 && unit <= 0xDCFF) {
            name.push_back(static_cast<char>(unit & 0xFF));
        } else if (QChar::isHighSurrogate(unit) && i + 1 < argument.size() && argument[i + 1].isLowSurrogate()) {
            utf8::append(name, QChar::surrogateToUcs4(unit, argument[i + 1].unicode()));
            ++i;
        } else {
            utf8::append(name, unit);
        }
    }
    return name;
}

void showCommandLineText(const QString& text, CommandLineText kind)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::FILE* stream = kind == CommandLineText::Usage ? stdout : stderr;
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream);
    std::fflush(stream);
}

std::vector<std::string> commandArgumentNames(int argc, char** argv)
{
    return std::vector<std::string>(argv, argv + argc);
}

}  // namespace morvel
