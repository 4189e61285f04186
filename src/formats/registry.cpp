/*
 * Decides from a file's name which format reads it, and from its bytes whether it is plainly
 * something else. Four small format objects pass the work on to their own readers, and the one
 * list of them feeds the lookup, the dialog patterns and the names in messages. A name is matched
 * against that list first and against the known but unread kinds second, which lets whyNotRead
 * tell the two failures apart.
 */
#include "formats/registry.h"

#include "core/asciicase.h"
#include "core/textencoding.h"
#include "formats/b3dcsv/b3dcsvreader.h"
#include "formats/obj/objreader.h"
#include "formats/x/xreader.h"

#include <array>

namespace morvel {

namespace {

// The extension after the last dot of the name's last part, lower case; empty without one.
std::string extensionOf(std::string_view fileName)
{
    // Both kinds of slash end a folder name on every platform, since object files carry paths
    // written with either.
    const auto slash = fileName.find_last_of("/\\");
    const std::string_view base = slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
    const auto dot = base.rfind('.');
    // A dot in first place starts a name, not an extension: ".csv" has none, while "roof.old.CSV"
    // gives "csv".
    if (dot == std::string_view::npos || dot == 0)
        return {};
    return lowered(base.substr(dot + 1));
}

class B3dFormat final : public ObjectFormat {
public:
    std::string_view name() const override { return "B3D"; }
    std::span<const std::string_view> extensions() const override
    {
        static constexpr std::array<std::string_view, 1> kExtensions{"b3d"};
        return kExtensions;
    }
    // The default Sniff leaves the question open, the same answer sniffBy gives when a reader
    // can't tell.
    Sniff sniff(std::string_view) const override { return {}; }
    ObjectFile read(std::string_view bytes, const ReferencedFiles& files) const override
    {
        return readB3dObject(bytes, files);
    }
};

class CsvFormat final : public ObjectFormat {
public:
    std::string_view name() const override { return "CSV"; }
    std::span<const std::string_view> extensions() const override
    {
        static constexpr std::array<std::string_view, 1> kExtensions{"csv"};
        return kExtensions;
    }
    // CSV is also the route files' extension: only a MeshBuilder tells an object.
    Sniff sniff(std::string_view firstBytes) const override
    {
        if (csvHoldsAnObject(firstBytes))
            return {Sniff::Verdict::Object, {}};
        return {Sniff::Verdict::NotAnObject, "not an object file (no MeshBuilder in its first 100 lines)"};
    }
    ObjectFile read(std::string_view bytes, const ReferencedFiles& files) const override
    {
        return readCsvObject(bytes, files);
    }
};

// What a format's own look at the first bytes says: true an object of its kind, false plainly not.
Sniff sniffBy(std::optional<bool> looks, std::string_view notOne)
{
    // "Can't tell" has to stay apart from "no": it gives no reason against the file, so a file
    // that holds only comments is not refused here.
    if (!looks)
        return {};
    if (*looks)
        return {Sniff::Verdict::Object, {}};
    return {Sniff::Verdict::NotAnObject, std::string(notOne)};
}

class XFormat final : public ObjectFormat {
public:
    std::string_view name() const override { return "X"; }
    std::span<const std::string_view> extensions() const override
    {
        static constexpr std::array<std::string_view, 1> kExtensions{"x"};
        return kExtensions;
    }
    Sniff sniff(std::string_view firstBytes) const override
    {
        return sniffBy(looksLikeX(firstBytes), "not a DirectX object file (it does not start with \"xof \")");
    }
    ObjectFile read(std::string_view bytes, const ReferencedFiles& files) const override
    {
        return readXObject(bytes, files);
    }
};

class ObjFormat final : public ObjectFormat {
public:
    std::string_view name() const override { return "OBJ"; }
    std::span<const std::string_view> extensions() const override
    {
        static constexpr std::array<std::string_view, 1> kExtensions{"obj"};
        return kExtensions;
    }
    Sniff sniff(std::string_view firstBytes) const override
    {
        return sniffBy(looksLikeObj(firstBytes), "not a Wavefront object file");
    }
    ObjectFile read(std::string_view bytes, const ReferencedFiles& files) const override
    {
        return readObjObject(bytes, files);
    }
};

// These hold no data of their own and live as long as the program, so the pointers formatOfFile
// gives out need no owner and do not expire.
const B3dFormat kB3d;
const CsvFormat kCsv;
const XFormat kX;
const ObjFormat kObj;
// A format that comes is one more entry here; its extensions then leave kUnread by themselves.
const std::array<const ObjectFormat*, 4> kFormats{&kB3d, &kCsv, &kX, &kObj};

// The simulator's other object files, which route and train folders hold: listed by the check
// as not read, never passed over in silence.
constexpr std::array<UnreadKind, 1> kUnread{{
    {"animated", "animated object", "animated objects"},
}};

// Goes by the first letter, not the sound: "animated object" gets "an". An empty noun gets "a ".
std::string withArticle(std::string_view noun)
{
    const bool vowel = !noun.empty() && std::string_view("aeiouAEIOU").find(noun.front()) != std::string_view::npos;
    return (vowel ? "an " : "a ") + std::string(noun);
}

}  // namespace

std::span<const ObjectFormat* const> objectFormats() { return kFormats; }

const ObjectFormat* formatOfFile(std::string_view fileName)
{
    const std::string extension = extensionOf(fileName);
    // The first match in list order wins. The comparison is exact, so a format must give its
    // extensions in lower case without the dot, or its files are not found.
    for (const ObjectFormat* format : kFormats)
        for (const std::string_view e : format->extensions())
            if (e == extension)
                return format;
    return nullptr;
}

std::optional<UnreadKind> unreadKindOf(std::string_view fileName)
{
    if (formatOfFile(fileName))
        return std::nullopt;
    const std::string extension = extensionOf(fileName);
    for (const UnreadKind& kind : kUnread)
        if (kind.extension == extension)
            return kind;
    return std::nullopt;
}

bool isObjectFileName(std::string_view fileName) { return formatOfFile(fileName) || unreadKindOf(fileName); }

bool isAnimatedObjectFileName(std::string_view fileName) { return extensionOf(fileName) == "animated"; }

bool isTrainFileName(std::string_view fileName)
{
    // The whole last part of the path must match: "Trains/A/Train.DAT" does, "train.dat.bak" does
    // not.
    const auto slash = fileName.find_last_of("/\\");
    std::string base(slash == std::string_view::npos ? fileName : fileName.substr(slash + 1));
    for (char& c : base)
        c = lowerAscii(c);
    return base == "train.dat" || base == "extensions.cfg" || base == "train.xml";
}

std::string whyNotRead(std::string_view fileName)
{
    // An empty answer means that a format reads the file, so callers can test for that instead of
    // asking formatOfFile first.
    if (formatOfFile(fileName))
        return {};
    if (const auto kind = unreadKindOf(fileName))
        return withArticle(kind->one) + ": not read yet";
    return "not an object file (Morvel reads " + objectFormatNames(" and ") + " objects)";
}

std::string objectFilePatterns()
{
    // Only the first pattern goes without a leading space, which gives "*.b3d *.csv *.x *.obj".
    std::string out;
    for (const ObjectFormat* format : kFormats)
        for (const std::string_view e : format->extensions())
            out += (out.empty() ? "*." : " *.") + std::string(e);
    return out;
}

std::string objectFormatNames(std::string_view lastJoin)
{
    std::string out;
    for (std::size_t i = 0; i < kFormats.size(); ++i) {
        // The last name is joined by lastJoin and the ones between by commas: with " and " the
        // result is "B3D, CSV, X and OBJ".
        if (i > 0)
            out += i + 1 == kFormats.size() ? std::string(lastJoin) : std::string(", ");
        out += kFormats[i]->name();
    }
    return out;
}

std::optional<std::string> notAnObject(std::string_view bytes)
{
    // Bytes shorter than a signature do not match it, so empty input passes all these tests and
    // comes out as not refused.
    const auto startsWith = [&](std::string_view magic) { return bytes.starts_with(magic); };
    if (startsWith("\x89PNG\r\n\x1A\n"))
        return "This is a PNG picture, not an object file";
    if (startsWith("\xFF\xD8\xFF"))
        return "This is a JPEG picture, not an object file";
    if (startsWith("GIF87a") || startsWith("GIF89a"))
        return "This is a GIF picture, not an object file";
    // "BM" and a header whose reserved bytes are zero: a text file does not hold those.
    if (bytes.size() >= 14 && startsWith("BM") && bytes.substr(6, 4) == std::string_view("\0\0\0\0", 4))
        return "This is a BMP picture, not an object file";
    // Only text with NUL bytes needs its encoding told (UTF-16 and UTF-32 hold them).
    if (bytes.find('\0') == std::string_view::npos)
        return std::nullopt;
    // In UTF-16 each plain Latin letter brings a NUL byte, "v" being 76 00 in little-endian order,
    // so NUL bytes alone can't condemn a file. Only when the encoding is none of the four wide
    // ones do they mean binary data.
    const TextEncoding encoding = detectTextEncoding(bytes);
    const bool wide = encoding == TextEncoding::Utf16Le || encoding == TextEncoding::Utf16Be ||
                      encoding == TextEncoding::Utf32Le || encoding == TextEncoding::Utf32Be;
    if (!wide)
        return "This is a binary file (it holds NUL bytes), not an object file";
    return std::nullopt;
}

}  // namespace morvel
