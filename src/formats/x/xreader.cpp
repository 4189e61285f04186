#include "formats/x/xreader.h"

#include "formats/x/mszip.h"

#include "core/textencoding.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace morvel {

namespace {

// ---- the templates the simulator's reader knows -------------------------------------------------
// A block whose name is none of these ends the simulator's reading of the file.

enum class Tid {
    Mesh, Vector, MeshFace, MeshMaterialList, Material, ColorRGB, ColorRGBA, TextureFilename,
    MeshTextureCoords, Coords2d, MeshVertexColors, MeshNormal, MeshNormals, VertexColor, FrameRoot,
    Frame, FrameTransformMatrix, Matrix4x4, Header, IndexedColor, Boolean, Boolean2d, MaterialWrap,
    MeshFaceWraps, Template, FVFData, ObjectMatrixComment, SkinWeights, XSkinMeshHeader,
    AnimTicksPerSecond, AnimationSet, VertexDuplicationIndices, TextureKey, DeclData,
    Number,  // a name of digits: .NET's enum parsing takes it as a template id, which is passed over
};

constexpr std::array<std::pair<std::string_view, Tid>, 34> kTemplates{{
    {"mesh", Tid::Mesh}, {"vector", Tid::Vector}, {"meshface", Tid::MeshFace},
    {"meshmateriallist", Tid::MeshMaterialList}, {"material", Tid::Material}, {"colorrgb", Tid::ColorRGB},
    {"colorrgba", Tid::ColorRGBA}, {"texturefilename", Tid::TextureFilename},
    {"meshtexturecoords", Tid::MeshTextureCoords}, {"coords2d", Tid::Coords2d},
    {"meshvertexcolors", Tid::MeshVertexColors}, {"meshnormal", Tid::MeshNormal},
    {"meshnormals", Tid::MeshNormals}, {"vertexcolor", Tid::VertexColor}, {"frameroot", Tid::FrameRoot},
    {"frame", Tid::Frame}, {"frametransformmatrix", Tid::FrameTransformMatrix}, {"matrix4x4", Tid::Matrix4x4},
    {"header", Tid::Header}, {"indexedcolor", Tid::IndexedColor}, {"boolean", Tid::Boolean},
    {"boolean2d", Tid::Boolean2d}, {"materialwrap", Tid::MaterialWrap}, {"meshfacewraps", Tid::MeshFaceWraps},
    {"template", Tid::Template}, {"fvfdata", Tid::FVFData}, {"objectmatrixcomment", Tid::ObjectMatrixComment},
    {"skinweights", Tid::SkinWeights}, {"xskinmeshheader", Tid::XSkinMeshHeader},
    {"animtickspersecond", Tid::AnimTicksPerSecond}, {"animationset", Tid::AnimationSet},
    {"vertexduplicationindices", Tid::VertexDuplicationIndices}, {"texturekey", Tid::TextureKey},
    {"decldata", Tid::DeclData},
}};

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::optional<Tid> templateNamed(std::string_view name)
{
    if (name.empty() || name.size() > 32)
        return std::nullopt;
    char lower[32];
    for (std::size_t i = 0; i < name.size(); ++i)
        lower[i] = lowerAscii(name[i]);
    const std::string_view key(lower, name.size());
    for (const auto& [text, id] : kTemplates)
        if (text == key)
            return id;
    const std::string_view digits = key.front() == '+' ? key.substr(1) : key;
    if (!digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return Tid::Number;
    return std::nullopt;
}

// Text from the file as it appears in a message: control characters as "?", cut after 60 bytes.
std::string shown(std::string_view text)
{
    std::string out;
    for (char c : text.substr(0, 60))
        out += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
    if (text.size() > 60)
        out += "...";
    return out;
}

// Why the simulator's reader gives up on the file, and where (a text line, or a byte offset in
// binary data).
struct Failure {
    std::size_t at = 0;
    std::string reason;
};

[[noreturn]] void fail(std::size_t at, std::string reason) { throw Failure{at, std::move(reason)}; }

// Blocks nested deeper than this are refused (real files nest a handful).
constexpr int kMaxDepth = 64;
// Compressed files may not grow beyond this.
constexpr std::size_t kMaxInflated = std::size_t{64} << 20;

// ---- numbers as the simulator's text reader takes them ---------------------------------------------
// A value is the run of digits, '.', '+' and '-' at the cursor. Integers: a sign before or after
// the digits, and a fraction of zeros ("3", "-3", "3-", "3.00"). Floats: a sign, digits with at
// most one '.', read at single precision ("0.5", "-.5", "2."). No exponents: "1e-3" stops at "e".

std::optional<int> parseInt(std::string_view s)
{
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    } else if (!s.empty() && (s.back() == '-' || s.back() == '+')) {
        negative = s.back() == '-';
        s.remove_suffix(1);
    }
    const auto dot = s.find('.');
    std::string_view digits = s.substr(0, dot);
    if (dot != std::string_view::npos) {
        const std::string_view fraction = s.substr(dot + 1);
        if (!std::all_of(fraction.begin(), fraction.end(), [](char c) { return c == '0'; }))
            return std::nullopt;
        if (digits.empty() && fraction.empty())
            return std::nullopt;
    }
    if (digits.empty())
        return dot != std::string_view::npos ? std::optional<int>(0) : std::nullopt;
    std::int64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > (std::int64_t{1} << 31))
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value > INT32_MAX || value < INT32_MIN)
        return std::nullopt;
    return static_cast<int>(value);
}

std::optional<double> parseFloat(std::string_view s)
{
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    } else if (!s.empty() && (s.back() == '-' || s.back() == '+')) {
        negative = s.back() == '-';
        s.remove_suffix(1);
    }
    std::size_t digits = 0;
    std::size_t dots = 0;
    for (char c : s) {
        if (c == '.')
            ++dots;
        else if (c >= '0' && c <= '9')
            ++digits;
        else
            return std::nullopt;
    }
    if (digits == 0 || dots > 1)
        return std::nullopt;
    double value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    const float single = static_cast<float>(negative ? -value : value);
    if (!std::isfinite(single))
        return std::nullopt;
    return single;
}

// ---- blocks ------------------------------------------------------------------------------------------
// Either syntax is read through one Block interface, as the simulator's parser does, so that the
// meaning (ParseSubBlock below) is written once.

class Block {
public:
    virtual ~Block() = default;
    Tid token = Tid::Template;
    std::string label;
    virtual bool binary() const = 0;
    virtual int readInt() = 0;
    virtual double readFloat() = 0;
    virtual std::string readString() = 0;
    // Any known block; one of `only` when given (a name that is no template then counts as a
    // reference when TextureKey is allowed).
    virtual std::unique_ptr<Block> readSubBlock(std::initializer_list<Tid> only = {}) = 0;
    virtual std::size_t position() const = 0;
    virtual std::size_t length() const = 0;
    // Where the cursor is, for messages: a line in text, a byte offset in binary data.
    virtual std::size_t where() const = 0;
    bool moreBlocks() const { return position() + 5 < length(); }
};

// The text of the whole file after the simulator's clean-up (comments out, white space runs as one
// space), with the line each stretch of it came from.
struct XText {
    std::string text;
    std::vector<std::pair<std::size_t, int>> lineStarts;  // (offset in text, line), ascending

    int lineAt(std::size_t offset) const
    {
        auto it = std::upper_bound(lineStarts.begin(), lineStarts.end(), std::make_pair(offset, INT32_MAX));
        return it == lineStarts.begin() ? 1 : std::prev(it)->second;
    }
};

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

class TextBlock final : public Block {
public:
    // The top level: the whole text.
    TextBlock(const XText& text, int depth) : t_(text), begin_(0), end_(text.text.size()), cur_(0), depth_(depth) {}

    // A block of [begin, end) (the name, its braces and what they hold); the cursor goes after the
    // opening brace.
    TextBlock(const XText& text, std::size_t begin, std::size_t end, Tid token, int depth)
        : t_(text), begin_(begin), end_(end), cur_(begin), depth_(depth)
    {
        this->token = token;
        const std::string_view s(t_.text);
        const std::size_t brace = s.find('{', begin_);
        if (token == Tid::TextureKey) {
            // "{Name}": a reference to a material defined outside the mesh.
            const std::size_t close = s.find('}', brace + 1);
            std::string_view inside = s.substr(brace + 1, std::min(close, end_) - brace - 1);
            while (!inside.empty() && isSpace(inside.front()))
                inside.remove_prefix(1);
            while (!inside.empty() && isSpace(inside.back()))
                inside.remove_suffix(1);
            label = std::string(inside);
            cur_ = close;
        } else {
            std::string_view head = s.substr(begin_, brace - begin_);
            const auto space = head.find(' ');
            if (space != std::string_view::npos) {
                std::string_view name = head.substr(space);
                while (!name.empty() && isSpace(name.front()))
                    name.remove_prefix(1);
                while (!name.empty() && isSpace(name.back()))
                    name.remove_suffix(1);
                label = std::string(name);
            }
            cur_ = brace;
        }
        ++cur_;
    }

    bool binary() const override { return false; }
    std::size_t position() const override { return cur_ - begin_; }
    std::size_t length() const override { return end_ - begin_; }
    // The line of the next value (separators passed over), or of the block's end.
    std::size_t where() const override
    {
        std::size_t at = cur_;
        while (at < end_ && (isSpace(t_.text[at]) || t_.text[at] == ';' || t_.text[at] == ','))
            ++at;
        return static_cast<std::size_t>(t_.lineAt(std::min(at, end_ > begin_ ? end_ - 1 : begin_)));
    }

    int readInt() override
    {
        const std::size_t at = cur_;
        const std::string_view s = nextValue();
        while (cur_ < end_ && isSpace(t_.text[cur_]))
            ++cur_;
        if (cur_ >= end_)
            fail(lineOf(at), "the data ends inside " + tokenName());
        if (auto value = parseInt(s))
            return *value;
        fail(lineOf(at), "Unable to parse " + shown(s) + " to a valid integer in block " + tokenName());
    }

    double readFloat() override
    {
        const std::size_t at = cur_;
        const std::string_view s = nextValue();
        ++cur_;  // the separator after a float, whatever it is
        if (auto value = parseFloat(s))
            return *value;
        fail(lineOf(at), "Unable to parse " + shown(s) + " to a valid float in block " + tokenName());
    }

    std::string readString() override
    {
        while (cur_ < end_ && isSpace(t_.text[cur_]))
            ++cur_;
        return std::string(nextValue());
    }

    std::unique_ptr<Block> readSubBlock(std::initializer_list<Tid> only) override
    {
        if (depth_ >= kMaxDepth)
            fail(where(), "blocks are nested more than " + std::to_string(kMaxDepth) + " deep");
        const std::string_view s(t_.text);
        if (cur_ >= end_)
            fail(where(), "the data ends inside " + tokenName());
        std::size_t start = cur_;
        while (start < end_ && s[start] == ';')
            ++start;
        cur_ = start;
        std::string_view head;
        bool found = false;
        for (; cur_ < end_; ++cur_) {
            if (s[cur_] == '{') {
                head = s.substr(start, cur_ - start);
                ++cur_;
                found = true;
                break;
            }
            if (s[cur_] == '}')
                start = cur_ + 1;  // a block closed once too often before
        }
        while (!head.empty() && isSpace(head.front()))
            head.remove_prefix(1);
        while (!head.empty() && isSpace(head.back()))
            head.remove_suffix(1);
        const bool allowKey = std::find(only.begin(), only.end(), Tid::TextureKey) != only.end();
        if (head.empty() && !(found && allowKey))
            fail(lineOf(std::min(start, end_ ? end_ - 1 : 0)),
                 found ? "a block without a name in " + tokenName() : "data that is no block in " + tokenName());
        while (start < end_ && isSpace(s[start]))
            ++start;
        const std::string_view name = head.substr(0, head.find(' '));
        std::optional<Tid> id = templateNamed(name);
        if (!id) {
            if (!allowKey)
                fail(lineOf(start), "Unrecognised token " + shown(name));
            id = Tid::TextureKey;
        }
        if (only.size() != 0 && std::find(only.begin(), only.end(), *id) == only.end())
            fail(lineOf(start), "expected " + std::string(only.size() == 1 ? nameOf(*only.begin()) : "a Material") +
                                    " in " + tokenName() + ", found " + std::string(nameOf(*id)));
        while (start < end_ && isSpace(s[start]))
            ++start;
        int level = 0;
        for (; cur_ < end_; ++cur_) {
            if (s[cur_] == '{')
                ++level;
            else if (s[cur_] == '}') {
                if (level == 0) {
                    ++cur_;
                    return std::make_unique<TextBlock>(t_, start, cur_, *id, depth_ + 1);
                }
                --level;
            }
        }
        fail(lineOf(start), "the block " + std::string(name) + " is not closed (Unexpected end of block in " +
                                tokenName() + ")");
    }

    static std::string_view nameOf(Tid id)
    {
        static constexpr std::array<std::string_view, 35> names{
            "Mesh", "Vector", "MeshFace", "MeshMaterialList", "Material", "ColorRGB", "ColorRGBA",
            "TextureFilename", "MeshTextureCoords", "Coords2d", "MeshVertexColors", "MeshNormal",
            "MeshNormals", "VertexColor", "FrameRoot", "Frame", "FrameTransformMatrix", "Matrix4x4",
            "Header", "IndexedColor", "Boolean", "Boolean2d", "MaterialWrap", "MeshFaceWraps", "Template",
            "FVFData", "ObjectMatrixComment", "SkinWeights", "XSkinMeshHeader", "AnimTicksPerSecond",
            "AnimationSet", "VertexDuplicationIndices", "TextureKey", "DeclData", "a numbered block"};
        return names[static_cast<std::size_t>(id)];
    }

private:
    std::size_t lineOf(std::size_t at) const { return static_cast<std::size_t>(t_.lineAt(at)); }
    std::string tokenName() const { return depth_ == 0 ? "the file" : std::string(nameOf(token)); }

    // The next value: white space, ';' and ',' skipped, then a quoted string, a <GUID>, or a run
    // of number characters (possibly empty).
    std::string_view nextValue()
    {
        const std::string_view s(t_.text);
        while (cur_ < end_ && (isSpace(s[cur_]) || s[cur_] == ';' || s[cur_] == ','))
            ++cur_;
        if (cur_ >= end_)
            fail(where(), "the data ends inside " + tokenName());
        std::size_t start = cur_;
        if (s[cur_] == '"' || s[cur_] == '<') {
            const char close = s[cur_] == '"' ? '"' : '>';
            ++cur_;
            ++start;
            while (cur_ < end_ && s[cur_] != close)
                ++cur_;
            if (cur_ >= end_)
                fail(lineOf(start), std::string("a ") + (close == '"' ? "quoted text" : "GUID") + " that is not closed");
            std::string_view value = s.substr(start, cur_ - start);
            ++cur_;
            while (!value.empty() && isSpace(value.front()))
                value.remove_prefix(1);
            while (!value.empty() && isSpace(value.back()))
                value.remove_suffix(1);
            return value;
        }
        while (cur_ < end_ && ((s[cur_] >= '0' && s[cur_] <= '9') || s[cur_] == '.' || s[cur_] == '+' || s[cur_] == '-'))
            ++cur_;
        return s.substr(start, cur_ - start);
    }

    const XText& t_;
    std::size_t begin_;
    std::size_t end_;
    std::size_t cur_;
    int depth_;
};

// ---- binary blocks -------------------------------------------------------------------------------
// Tokens (16-bit little-endian ids) as the binary X format has them. A block's numbers are the
// integer and float lists up to its first nested block, taken in order; its strings are every
// other token's text.

enum : int {
    kName = 1, kString = 2, kInt = 3, kGuid = 5, kIntList = 6, kFloatList = 7, kOBrace = 10, kCBrace = 11,
    kOParen = 12, kCParen = 13, kOBracket = 14, kCBracket = 15, kOAngle = 16, kCAngle = 17, kDot = 18,
    kComma = 19, kSemicolon = 20, kTemplate = 31, kWord = 40, kDword = 41, kFloat = 42, kDouble = 43,
    kChar = 44, kUchar = 45, kSword = 46, kSdword = 47, kVoid = 48, kLpstr = 49, kUnicode = 50,
    kCstring = 51, kArray = 52,
};

struct BinaryData {
    std::string_view bytes;
    int floatSize = 32;
};

class BinaryBlock final : public Block {
public:
    // The top level: [begin, end) of the data after the header. Tokens before the first known
    // block are passed over (their integer lists read as 16-bit, as the simulator reads them).
    BinaryBlock(const BinaryData& data, std::size_t begin, std::size_t end, std::optional<Tid> token, int depth)
        : d_(data), begin_(begin), end_(end), cur_(begin), depth_(depth)
    {
        const bool top = !token;
        if (token)
            this->token = *token;
        while (cur_ < end_) {
            const std::size_t start = cur_;
            const std::string name = nextToken();
            if (name == "int_list") {
                const std::int32_t count = readI32();
                for (std::int32_t i = 0; i < count; ++i)
                    ints_.push_back(top ? static_cast<std::int16_t>(readU16()) : readI32());
            } else if (name == "float_list") {
                const std::int32_t count = readI32();
                for (std::int32_t i = 0; i < count; ++i)
                    floats_.push_back(readFloatBytes());
            } else {
                strings_.push_back(name);
                const auto id = templateNamed(name);
                if (id && !(top && *id == Tid::Header)) {
                    cur_ = start;
                    return;
                }
            }
        }
    }

    bool binary() const override { return true; }
    std::size_t position() const override { return cur_ - begin_; }
    std::size_t length() const override { return end_ - begin_; }
    std::size_t where() const override { return 16 + cur_; }

    int readInt() override
    {
        if (nextInt_ >= ints_.size())
            fail(where(), "an integer is missing in " + std::string(TextBlock::nameOf(token)));
        return ints_[nextInt_++];
    }
    double readFloat() override
    {
        if (nextFloat_ >= floats_.size())
            fail(where(), "a number is missing in " + std::string(TextBlock::nameOf(token)));
        return floats_[nextFloat_++];
    }
    std::string readString() override { return nextString_ < strings_.size() ? strings_[nextString_++] : std::string(); }

    std::unique_ptr<Block> readSubBlock(std::initializer_list<Tid> only) override
    {
        if (depth_ >= kMaxDepth)
            fail(where(), "blocks are nested more than " + std::to_string(kMaxDepth) + " deep");
        const std::size_t at = cur_;
        const std::string name = nextToken();
        const auto id = templateNamed(name);
        if (!id)
            fail(16 + at, "Unable to parse " + shown(name) + " into a valid token.");
        std::size_t blockStart = 0;
        while (cur_ < end_) {
            const std::string tokenText = nextToken();
            if (tokenText == "{") {
                if (level_ == 0)
                    blockStart = cur_;
                ++level_;
            } else if (tokenText == "}") {
                --level_;
                if (level_ == 0) {
                    auto block = std::make_unique<BinaryBlock>(d_, blockStart, cur_, *id, depth_ + 1);
                    block->label = label;
                    if (only.size() != 0 && std::find(only.begin(), only.end(), *id) == only.end())
                        fail(16 + at, "expected another block than " + std::string(TextBlock::nameOf(*id)));
                    return block;
                }
            } else if (tokenText == "int_list" || tokenText == "float_list") {
                const std::int64_t count = readI32();
                const std::int64_t size = tokenText == "int_list" ? 4 : d_.floatSize / 8;
                // A negative length would step back and read the same list forever.
                if (count < 0)
                    fail(16 + at, "a list with a negative length");
                const std::int64_t next = static_cast<std::int64_t>(cur_) + count * size;
                cur_ = static_cast<std::size_t>(std::min<std::int64_t>(next, static_cast<std::int64_t>(end_)));
            } else if (level_ == 0 && *id == Tid::Material) {
                label = tokenText;
            }
        }
        fail(16 + at, "Reached the end of the binary block, but did not find the block terminator.");
    }

private:
    void need(std::size_t n)
    {
        if (end_ - cur_ < n)
            fail(16 + cur_, "the data ends inside " + std::string(TextBlock::nameOf(token)));
    }
    unsigned readU16()
    {
        need(2);
        const auto* p = reinterpret_cast<const unsigned char*>(d_.bytes.data() + cur_);
        cur_ += 2;
        return p[0] | static_cast<unsigned>(p[1]) << 8;
    }
    std::int32_t readI32()
    {
        need(4);
        std::uint32_t v = 0;
        std::memcpy(&v, d_.bytes.data() + cur_, 4);  // little-endian on every system Morvel runs on
        cur_ += 4;
        return static_cast<std::int32_t>(v);
    }
    double readFloatBytes()
    {
        if (d_.floatSize == 64) {
            need(8);
            double v = 0;
            std::memcpy(&v, d_.bytes.data() + cur_, 8);
            cur_ += 8;
            return std::isfinite(static_cast<float>(v)) ? static_cast<float>(v) : 0.0;
        }
        need(4);
        float v = 0;
        std::memcpy(&v, d_.bytes.data() + cur_, 4);
        cur_ += 4;
        return std::isfinite(v) ? v : 0.0;
    }
    std::string readBytes(std::int32_t count)
    {
        if (count < 0)
            fail(16 + cur_, "a name with a negative length");
        const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(count), end_ - cur_);
        std::string out(d_.bytes.substr(cur_, n));
        cur_ += n;
        for (char& c : out)
            if (static_cast<unsigned char>(c) > 0x7F)
                c = '?';  // read as ASCII
        return out;
    }

    // The text of the next token; lists come back as "int_list"/"float_list" with their count
    // still to read.
    std::string nextToken()
    {
        const int id = static_cast<std::int16_t>(readU16());
        switch (id) {
        case 0: readI32(); return {};
        case kName:
            if (end_ - cur_ < 4)
                return {};
            return readBytes(readI32());
        case kString: {
            if (end_ - cur_ < 4)
                return {};
            const std::int32_t count = readI32();
            if (count >= 0 && static_cast<std::int64_t>(end_ - cur_) - count < 4)
                return {};
            return readBytes(count);
        }
        case kInt: need(4); cur_ += 4; return {};
        case kGuid: need(16); cur_ += 16; return {};
        case kIntList: return end_ - cur_ < 4 ? std::string() : std::string("int_list");
        case kFloatList: return end_ - cur_ < 4 ? std::string() : std::string("float_list");
        case kOBrace: return "{";
        case kCBrace: return "}";
        case kOParen: return "(";
        case kCParen: return ")";
        case kOBracket: return "[";
        case kCBracket: return "]";
        case kOAngle: return "<";
        case kCAngle: return ">";
        case kDot: return ".";
        case kComma: return ",";
        case kSemicolon: return ";";
        case kTemplate: return "template";
        case kWord: return "WORD";
        case kDword: return "DWORD";
        case kFloat: return "FLOAT";
        case kDouble: return "DOUBLE";
        case kChar: return "CHAR";
        case kUchar: return "UCHAR";
        case kSword: return "SWORD";
        case kSdword: return "SDWORD";
        case kVoid: return "void";
        case kLpstr: return "string";
        case kUnicode: return "unicode";
        case kCstring: return "cstring";
        case kArray: return "array";
        default: return {};
        }
    }

    const BinaryData& d_;
    std::size_t begin_;
    std::size_t end_;
    std::size_t cur_;
    int depth_;
    int level_ = 0;
    std::vector<int> ints_;
    std::vector<double> floats_;
    std::vector<std::string> strings_;
    std::size_t nextInt_ = 0;
    std::size_t nextFloat_ = 0;
    std::size_t nextString_ = 0;
};

// ---- meshes --------------------------------------------------------------------------------------

using Matrix = std::array<double, 16>;  // row-major, points as row vectors: p' = p * M
constexpr Matrix kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

Matrix multiplied(const Matrix& a, const Matrix& b)
{
    Matrix r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k)
                r[i * 4 + j] += a[i * 4 + k] * b[k * 4 + j];
    return r;
}

// As the simulator transforms X vertices: divided by w.
Point3 transformed(const Point3& p, const Matrix& m)
{
    double x = p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12];
    double y = p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13];
    double z = p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14];
    const double w = p.x * m[3] + p.y * m[7] + p.z * m[11] + m[15];
    if (w != 0 && w != 1) {
        x /= w;
        y /= w;
        z /= w;
    }
    // w of 0 leaves the point where the simulator would put it at infinity: nothing draws it.
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z) || w == 0)
        return p;
    return {x, y, z};
}

struct XMaterial {
    ObjectColor color{255, 255, 255, 255};
    ObjectColor emissive{0, 0, 0, 255};
    std::string textureName;
    std::string texturePath;
    int textureLine = 0;
    bool missing = false;  // a {Name} reference to a material that was never defined
};

struct XFace {
    std::vector<int> indices;
    std::vector<Point3> normals;
    int material = 0;
    int line = 0;
};

struct Builder {
    std::vector<Point3> vertices;
    std::vector<std::optional<TextureCoord>> texCoords;
    std::vector<XFace> faces;
    std::vector<XMaterial> materials{XMaterial{}};
    Matrix transform = kIdentity;
    int line = 0;
};

// A mesh builder applied to the object: its vertices sit in the object's list from `firstVertex`.
struct Applied {
    std::size_t firstVertex = 0;
    std::size_t vertexCount = 0;
    std::vector<XFace> faces;
    std::vector<XMaterial> materials;
    int line = 0;
};

int colorByte(double v)
{
    const double scaled = 255 * v;
    if (!(scaled > 0))
        return 0;
    return scaled >= 255 ? 255 : static_cast<int>(scaled);
}

class Reader {
public:
    Reader(const ReferencedFiles& files, std::string folderPrefix, bool binary)
        : files_(files), prefix_(std::move(folderPrefix)), binary_(binary)
    {
    }

    ObjectFile& object() { return object_; }

    void readTop(Block& top, bool textual)
    {
        while (textual ? top.moreBlocks() : top.position() < top.length()) {
            auto sub = top.readSubBlock();
            parse(*sub);
        }
        apply();
        // The last frame's matrix moves every vertex applied since it was read.
        if (rootMatrix_ != kIdentity)
            for (std::size_t i = transformStart_; i < vertices_.size(); ++i)
                vertices_[i] = transformed(vertices_[i], rootMatrix_);
        checkFaces();
    }

    void problem(std::size_t line, std::string message, ProblemSeverity severity)
    {
        const int at = binary_ ? 0 : static_cast<int>(line);
        if (object_.problems.size() < kMaxListedProblems)
            object_.problems.push_back({at, std::move(message), severity});
        else if (severity == ProblemSeverity::Error)
            ++unlistedErrors_;
        else
            ++unlistedWarnings_;
    }
    std::string where(std::size_t at) const { return binary_ ? " (at byte " + std::to_string(at) + ")" : ""; }

    void finish()
    {
        buildMeshes();
        std::stable_sort(object_.problems.begin(), object_.problems.end(),
                         [](const ObjectProblem& a, const ObjectProblem& b) { return a.line < b.line; });
        if (unlistedErrors_ + unlistedWarnings_ > 0)
            object_.problems.push_back({object_.problems.empty() ? 0 : object_.problems.back().line,
                                        std::to_string(unlistedErrors_) + " more errors and " +
                                            std::to_string(unlistedWarnings_) + " more warnings are not listed",
                                        unlistedErrors_ > 0 ? ProblemSeverity::Error : ProblemSeverity::Warning});
    }

    // The simulator gave up: nothing of the file is loaded.
    void dropAll(const Failure& failure)
    {
        applied_.clear();
        vertices_.clear();
        texCoords_.clear();
        builder_ = Builder{};
        problem(failure.at,
                "The simulator does not load this object: " + failure.reason + where(failure.at), ProblemSeverity::Error);
    }

private:
    // ---- the simulator's ParseSubBlock ----
    void parse(Block& block)
    {
        switch (block.token) {
        default:
            return;
        case Tid::Template:
            block.readString();
            return;
        case Tid::Header: {
            block.readInt();
            block.readInt();
            const int flags = block.readInt();
            if ((flags == 0) != block.binary())
                fail(block.where(), "Mixed-mode text and binary objects are not supported by this parser.");
            return;
        }
        case Tid::Frame:
            ++level_;
            if (!builder_.vertices.empty()) {
                apply();
                if (rootMatrix_ != kIdentity)
                    for (std::size_t i = transformStart_; i < vertices_.size(); ++i)
                        vertices_[i] = transformed(vertices_[i], rootMatrix_);
                transformStart_ = vertices_.size();
                rootMatrix_ = kIdentity;
                builder_ = Builder{};
            }
            while (block.moreBlocks()) {
                auto sub = block.readSubBlock();
                parse(*sub);
            }
            --level_;
            if (builder_.vertices.empty())
                builder_.transform = kIdentity;
            return;
        case Tid::FrameTransformMatrix: {
            Matrix m{};
            for (double& v : m)
                v = block.readFloat();
            if (level_ > 1) {
                builder_.transform = multiplied(m, builder_.transform);
            } else {
                transformStart_ = vertices_.size();
                rootMatrix_ = m;
            }
            return;
        }
        case Tid::Mesh:
            readMesh(block);
            return;
        case Tid::MeshMaterialList:
            readMaterialList(block);
            return;
        case Tid::Material:
            readMaterial(block);
            return;
        case Tid::TextureFilename:
            readTextureName(block, *currentMaterial_);
            return;
        case Tid::MeshTextureCoords: {
            const int count = block.readInt();
            for (int i = 0; i < count; ++i) {
                const double u = block.readFloat();
                const double v = block.readFloat();
                if (static_cast<std::size_t>(i) >= builder_.vertices.size())
                    fail(block.where(), "MeshTextureCoords names more vertices (" + std::to_string(count) +
                                            ") than the mesh has (" + std::to_string(builder_.vertices.size()) + ")");
                builder_.texCoords[static_cast<std::size_t>(i)] = TextureCoord{u, v};
            }
            return;
        }
        case Tid::MeshNormals:
            readNormals(block);
            return;
        case Tid::MeshVertexColors: {
            const int count = block.readInt();
            for (int i = 0; i < count; ++i) {
                const std::size_t at = block.where();
                const int index = block.readInt();
                if (index >= 0 && static_cast<std::size_t>(index) >= builder_.vertices.size()) {
                    // The simulator goes on without reading that vertex's colour.
                    problem(at, "MeshVertexColors index " + std::to_string(index) + " should be less than nVertices in Mesh " + block.label + where(at), ProblemSeverity::Warning);
                    continue;
                }
                if (index < 0)
                    fail(at, "MeshVertexColors index " + std::to_string(index) + " is negative");
                for (int c = 0; c < 4; ++c)
                    block.readFloat();
            }
            return;
        }
        case Tid::MeshFaceWraps: {
            const int count = block.readInt();
            if (count < 0 || static_cast<std::size_t>(count) != builder_.faces.size())
                fail(block.where(), "nMeshFaceWraps must match the number of faces in the mesh");
            return;
        }
        case Tid::TextureKey: {
            if (block.label.empty())
                return;
            const auto it = rootMaterials_.find(block.label);
            if (it != rootMaterials_.end()) {
                builder_.materials.push_back(it->second);
            } else {
                XMaterial missing;
                missing.missing = true;
                missing.textureName = block.label;
                missing.textureLine = static_cast<int>(block.where());
                builder_.materials.push_back(missing);
            }
            return;
        }
        }
    }

    void readMesh(Block& block)
    {
        ++level_;
        if (!builder_.vertices.empty()) {
            apply();
            builder_ = Builder{};
        }
        builder_.line = static_cast<int>(block.where());
        const int nVertices = block.readInt();
        if (nVertices == 0)
            problem(block.where(), "nVertices should be greater than zero in Mesh " + block.label + where(block.where()), ProblemSeverity::Warning);
        for (int i = 0; i < nVertices; ++i) {
            if (vertices_.size() + builder_.vertices.size() >= kMaxObjectVertices)
                fail(block.where(), "more than " + std::to_string(kMaxObjectVertices) + " vertices in the object");
            const double x = block.readFloat();
            const double y = block.readFloat();
            const double z = block.readFloat();
            builder_.vertices.push_back({x, y, z});
        }
        builder_.texCoords.assign(builder_.vertices.size(), std::nullopt);
        const int nFaces = block.readInt();
        if (nFaces == 0) {
            try {
                block.readString();
                if (block.moreBlocks()) {
                    auto sub = block.readSubBlock();
                    parse(*sub);
                }
            } catch (const Failure& failure) {
                fail(failure.at, "nFaces was declared as zero, but unrecognised data remains in the block");
            }
        }
        for (int i = 0; i < nFaces; ++i) {
            const std::size_t at = block.where();
            const int corners = block.readInt();
            if (corners == 0) {
                problem(at, "fVerts was declared as zero" + where(at), ProblemSeverity::Warning);
                break;
            }
            if (corners < 0)
                fail(at, "a face with " + std::to_string(corners) + " vertices");
            XFace face;
            face.line = static_cast<int>(at);
            for (int j = 0; j < corners; ++j) {
                if (++corners_ > kMaxObjectFaceCorners)
                    fail(at, "more than " + std::to_string(kMaxObjectFaceCorners) + " face corners in the object");
                face.indices.push_back(block.readInt());
            }
            face.normals.assign(face.indices.size(), Point3{});
            builder_.faces.push_back(std::move(face));
        }
        while (block.moreBlocks()) {
            auto sub = block.readSubBlock();
            parse(*sub);
        }
        --level_;
    }

    void readMaterialList(Block& block)
    {
        const int nMaterials = block.readInt();
        if (nMaterials < 0 || static_cast<std::size_t>(nMaterials) > block.length())
            fail(block.where(), "a list of " + std::to_string(nMaterials) + " materials");
        std::vector<bool> used(static_cast<std::size_t>(nMaterials));
        const int nIndexes = block.readInt();
        const auto use = [&](int index, std::size_t at) {
            if (index < 0 || index >= nMaterials)
                fail(at, "material index " + std::to_string(index) + " is outside the " + std::to_string(nMaterials) + " materials of the list");
            used[static_cast<std::size_t>(index)] = true;
        };
        if (nIndexes == 1 && builder_.faces.size() > 1) {
            const std::size_t at = block.where();
            const int global = block.readInt();
            use(global, at);
            for (XFace& face : builder_.faces)
                face.material = global + 1;
        } else if (nIndexes >= 0 && static_cast<std::size_t>(nIndexes) == builder_.faces.size()) {
            for (XFace& face : builder_.faces) {
                const std::size_t at = block.where();
                const int index = block.readInt();
                use(index, at);
                face.material = index + 1;
            }
        } else {
            fail(block.where(), "nFaceIndices must match the number of faces in the mesh (" + std::to_string(nIndexes) +
                                    " indexes for " + std::to_string(builder_.faces.size()) + " faces)");
        }
        if (block.binary() && block.readString() == "{") {
            // Materials by reference: "{" name "}" for each.
            builder_.materials.resize(static_cast<std::size_t>(nMaterials) + 1);
            for (int i = 0; i < nMaterials; ++i) {
                const std::string name = block.readString();
                const auto it = rootMaterials_.find(name);
                builder_.materials[static_cast<std::size_t>(i) + 1] = it != rootMaterials_.end() ? it->second : XMaterial{};
                block.readString();
                if (i < nMaterials - 1)
                    block.readString();
            }
            return;
        }
        for (int i = 0; i < nMaterials; ++i) {
            materialUsed_ = used[static_cast<std::size_t>(i)];
            // The simulator stops at the first material it cannot read and keeps the others.
            std::unique_ptr<Block> sub;
            try {
                sub = block.readSubBlock({Tid::Material, Tid::TextureKey});
            } catch (const Failure&) {
                break;
            }
            try {
                parse(*sub);
            } catch (const Failure&) {
                break;
            }
        }
    }

    void readMaterial(Block& block)
    {
        XMaterial material;
        const double r = block.readFloat();
        const double g = block.readFloat();
        const double b = block.readFloat();
        const double a = block.readFloat();
        material.color = {colorByte(r), colorByte(g), colorByte(b), colorByte(a)};
        block.readFloat();  // power: the simulator has no use for it
        try {
            for (int i = 0; i < 3; ++i)
                block.readFloat();  // specular: kept by the simulator, but not drawn differently here
        } catch (const Failure&) {
        }
        try {
            const double er = block.readFloat();
            const double eg = block.readFloat();
            const double eb = block.readFloat();
            material.emissive = {colorByte(er), colorByte(eg), colorByte(eb), 255};
        } catch (const Failure&) {
            material.emissive = {0, 0, 0, 255};
        }
        if (block.moreBlocks()) {
            auto sub = block.readSubBlock({Tid::TextureFilename});
            XMaterial* outer = currentMaterial_;
            currentMaterial_ = &material;
            parse(*sub);
            currentMaterial_ = outer;
        }
        if (level_ == 0) {
            if (!block.label.empty())
                rootMaterials_[block.label] = material;
        } else {
            builder_.materials.push_back(std::move(material));
        }
    }

    void readTextureName(Block& block, XMaterial& material)
    {
        const std::size_t at = block.where();
        // Names in text files are UTF-8, or Windows-1250 where they are not (as in B3D files).
        const std::string name = block.binary() ? block.readString() : utf8Line(block.readString());
        if (name.empty())
            return;  // the simulator only notes it
        material.textureName = name;
        material.textureLine = static_cast<int>(at);
        const std::string used = materialUsed_ ? "" : "Referenced, but unused ";
        const ProblemSeverity severity = materialUsed_ ? ProblemSeverity::Error : ProblemSeverity::Warning;
        // The simulator's compatibility settings (on by default) keep only the file name of an
        // absolute path, "\tex\a.bmp" included.
        std::string_view relative = name;
        const bool absolute = relative.front() == '/' || relative.front() == '\\' ||
                              (relative.size() >= 3 && relative[1] == ':' && (relative[2] == '/' || relative[2] == '\\'));
        if (absolute)
            relative = relative.substr(relative.find_last_of("/\\") + 1);
        // "a ?? b" names a, or b when a is missing; the seam resolves it.
        std::string unalternated(relative);
        for (std::size_t q; (q = unalternated.find("??")) != std::string::npos;)
            unalternated.erase(q, 2);
        std::string reason;
        if (unalternated.find_first_of(":*?\"<>|") != std::string::npos)
            reason = "The relative path contains invalid characters.";
        // Separators in runs count once ("tex\\\\a.bmp" is tex/a.bmp); a name of nothing but
        // separators, or ending in a part of periods, names no file.
        std::string lookup;
        for (char c : relative) {
            const bool separator = c == '/' || c == '\\';
            if (!separator)
                lookup += c;
            else if (!lookup.empty() && lookup.back() != '/')
                lookup += '/';
        }
        if (!lookup.empty() && lookup.back() == '/')
            lookup.pop_back();
        const std::string lastPart = lookup.substr(lookup.find_last_of('/') + 1);
        if (reason.empty() && lastPart.empty())
            reason = "The reference to the file is malformed.";
        else if (reason.empty() && lastPart.find_first_not_of('.') == std::string::npos)
            reason = "The relative path is malformed.";
        if (!reason.empty()) {
            problem(at, used + "Texture file path " + shown(name) + " has the problem: " + reason + where(at), severity);
            return;
        }
        const std::optional<std::string> path = files_.find(prefix_ + lookup);
        if (!path) {
            problem(at, used + "Texture " + shown(name) + " was not found" + where(at), severity);
            return;
        }
        material.texturePath = *path;
    }

    void readNormals(Block& block)
    {
        const int nNormals = block.readInt();
        std::vector<Point3> normals;
        for (int i = 0; i < nNormals; ++i) {
            Point3 n{block.readFloat(), block.readFloat(), block.readFloat()};
            const double length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
            if (length > 0 && std::isfinite(length))
                n = {n.x / length, n.y / length, n.z / length};
            else
                n = {};
            normals.push_back(n);
        }
        const int nFaceNormals = block.readInt();
        if (nFaceNormals < 0 || static_cast<std::size_t>(nFaceNormals) != builder_.faces.size())
            fail(block.where(), "nFaceNormals must match the number of faces in the mesh (" + std::to_string(nFaceNormals) +
                                    " for " + std::to_string(builder_.faces.size()) + " faces)");
        for (XFace& face : builder_.faces) {
            const std::size_t at = block.where();
            const int count = block.readInt();
            if (count < 0 || static_cast<std::size_t>(count) != face.indices.size())
                fail(at, "nVertexNormals must match the number of vertices in the face");
            for (int j = 0; j < count; ++j) {
                const int index = block.readInt();
                if (index < 0)
                    fail(at, "normal index " + std::to_string(index) + " is negative");
                if (static_cast<std::size_t>(index) < normals.size())
                    face.normals[static_cast<std::size_t>(j)] = normals[static_cast<std::size_t>(index)];
            }
        }
    }

    // The simulator's MeshBuilder.Apply: the builder's matrix moves its vertices, and a builder
    // with faces adds its vertices, faces and materials to the object.
    void apply()
    {
        if (builder_.vertices.empty())
            return;
        if (builder_.transform != kIdentity)
            for (Point3& p : builder_.vertices)
                p = transformed(p, builder_.transform);
        if (builder_.faces.empty())
            return;
        Applied applied;
        applied.firstVertex = vertices_.size();
        applied.vertexCount = builder_.vertices.size();
        applied.line = builder_.line;
        vertices_.insert(vertices_.end(), builder_.vertices.begin(), builder_.vertices.end());
        texCoords_.insert(texCoords_.end(), builder_.texCoords.begin(), builder_.texCoords.end());
        applied.faces = std::move(builder_.faces);
        applied.materials = std::move(builder_.materials);
        builder_.faces.clear();
        builder_.materials = {XMaterial{}};
        applied_.push_back(std::move(applied));
    }

    // What makes the simulator fail after reading: a reference to a material never defined, or a
    // face whose first three vertices do not exist (its normals cannot be made). A vertex index
    // counts from the mesh's first vertex in the whole object, so an index past the mesh's own
    // vertices may still find one of a later mesh.
    void checkFaces()
    {
        for (const Applied& applied : applied_) {
            for (const XMaterial& material : applied.materials)
                if (material.missing)
                    fail(static_cast<std::size_t>(material.textureLine),
                         "the material " + shown(material.textureName) + " is referenced but never defined");
            for (const XFace& face : applied.faces) {
                if (face.indices.size() < 3)
                    continue;
                for (std::size_t j = 0; j < 3; ++j)
                    if (!existing(applied, face.indices[j]))
                        fail(static_cast<std::size_t>(face.line),
                             "the face refers to vertex " + std::to_string(face.indices[j]) + ", but the mesh has " +
                                 std::to_string(applied.vertexCount) + " vertices");
            }
        }
    }

    bool existing(const Applied& applied, int index) const
    {
        const std::int64_t global = static_cast<std::int64_t>(applied.firstVertex) + index;
        return global >= 0 && global < static_cast<std::int64_t>(vertices_.size());
    }

    // One object mesh per material of each applied builder (in the order the materials are first
    // used), holding only the vertices its faces use.
    void buildMeshes()
    {
        // stamp[v] says which mesh target[v] belongs to, so the map is never cleared.
        std::vector<std::size_t> stamp(vertices_.size(), SIZE_MAX);
        std::vector<int> target(vertices_.size(), -1);
        for (const Applied& applied : applied_) {
            std::vector<std::size_t> order(applied.faces.size());
            for (std::size_t i = 0; i < order.size(); ++i)
                order[i] = i;
            std::map<int, std::size_t> firstUse;
            for (std::size_t i = 0; i < applied.faces.size(); ++i)
                firstUse.try_emplace(applied.faces[i].material, i);
            std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
                return firstUse[applied.faces[a].material] < firstUse[applied.faces[b].material];
            });
            int currentMaterial = 0;
            std::size_t meshIndex = SIZE_MAX;
            for (std::size_t k = 0; k < order.size(); ++k) {
                const XFace& face = applied.faces[order[k]];
                const XMaterial* material = face.material >= 0 && static_cast<std::size_t>(face.material) < applied.materials.size()
                                                ? &applied.materials[static_cast<std::size_t>(face.material)]
                                                : nullptr;
                if (meshIndex == SIZE_MAX || face.material != currentMaterial) {
                    if (object_.meshes.size() >= kMaxObjectMeshes) {
                        problem(static_cast<std::size_t>(face.line),
                                "more than " + std::to_string(kMaxObjectMeshes) + " meshes: the rest is left out",
                                ProblemSeverity::Error);
                        return;
                    }
                    currentMaterial = face.material;
                    meshIndex = object_.meshes.size();
                    ObjectMesh mesh;
                    mesh.line = binary_ ? 0 : applied.line;
                    if (material) {
                        mesh.textureName = material->textureName;
                        mesh.texturePath = material->texturePath;
                        mesh.textureLine = binary_ ? 0 : material->textureLine;
                    }
                    // With the simulator's default compatibility settings black is see-through
                    // in the pictures of X files.
                    if (!mesh.texturePath.empty())
                        mesh.transparent = ObjectColor{0, 0, 0, 255};
                    object_.meshes.push_back(std::move(mesh));
                }
                ObjectMesh& mesh = object_.meshes[meshIndex];
                ObjectFace out;
                out.line = binary_ ? 0 : face.line;
                out.color = material ? material->color : ObjectColor{255, 255, 255, 255};
                out.emissive = material ? material->emissive : ObjectColor{0, 0, 0, 255};
                bool foreign = false;
                for (std::size_t j = 0; j < face.indices.size(); ++j) {
                    const int index = face.indices[j];
                    if (!existing(applied, index))
                        continue;  // only past the first three corners (checkFaces)
                    foreign = foreign || index < 0 || static_cast<std::size_t>(index) >= applied.vertexCount;
                    const auto v = static_cast<std::size_t>(static_cast<std::int64_t>(applied.firstVertex) + index);
                    if (stamp[v] != meshIndex) {
                        // A vertex shared by faces of several materials is copied into each mesh.
                        if (++outputVertices_ > kMaxObjectVertices) {
                            problem(static_cast<std::size_t>(face.line),
                                    "more than " + std::to_string(kMaxObjectVertices) + " vertices: the rest is left out",
                                    ProblemSeverity::Error);
                            return;
                        }
                        stamp[v] = meshIndex;
                        target[v] = static_cast<int>(mesh.vertices.size());
                        mesh.vertices.push_back(vertices_[v]);
                        mesh.texCoords.push_back(texCoords_[v]);
                    }
                    out.indices.push_back(target[v]);
                    out.normals.push_back(face.normals[j]);
                }
                if (foreign)
                    problem(static_cast<std::size_t>(face.line),
                            "the face refers to a vertex its mesh does not have: the simulator takes one of another mesh" +
                                where(static_cast<std::size_t>(face.line)),
                            ProblemSeverity::Warning);
                mesh.faces.push_back(std::move(out));
            }
        }
    }

    const ReferencedFiles& files_;
    std::string prefix_;
    bool binary_;
    ObjectFile object_;
    Builder builder_;
    XMaterial defaultMaterial_;
    XMaterial* currentMaterial_ = &defaultMaterial_;
    std::map<std::string, XMaterial> rootMaterials_;
    std::vector<Point3> vertices_;
    std::vector<std::optional<TextureCoord>> texCoords_;
    std::vector<Applied> applied_;
    Matrix rootMatrix_ = kIdentity;
    std::size_t transformStart_ = 0;
    int level_ = 0;
    bool materialUsed_ = false;
    std::size_t corners_ = 0;
    std::size_t outputVertices_ = 0;
    std::size_t unlistedErrors_ = 0;
    std::size_t unlistedWarnings_ = 0;
};

// The simulator's clean-up of a text file: from the 18th character on (after "xof 0303txt 0032"
// and its line end), "#" and "//" outside quotes comment out the rest of the line, and every run
// of white space becomes one space. Compressed text keeps its comments, as there.
XText cleanedText(std::string_view source, std::size_t from, bool stripComments)
{
    XText out;
    out.text.reserve(source.size());
    int line = 1;
    for (std::size_t i = 0; i < std::min(from, source.size()); ++i)
        if (source[i] == '\n')
            ++line;
    out.lineStarts.emplace_back(0, line);
    bool quote = false;
    bool comment = false;
    const auto separator = [&] {
        if (!out.text.empty() && out.text.back() != ' ')
            out.text += ' ';
    };
    for (std::size_t i = from; i < source.size(); ++i) {
        const char c = source[i];
        if (c == '\n') {
            ++line;
            comment = false;
            quote = false;
            separator();
            if (out.lineStarts.back().first == out.text.size())
                out.lineStarts.back().second = line;
            else
                out.lineStarts.emplace_back(out.text.size(), line);
            continue;
        }
        if (comment)
            continue;
        if (c == '"') {
            quote = !quote;
            out.text += c;
            continue;
        }
        if (stripComments && !quote && (c == '#' || (c == '/' && i + 1 < source.size() && source[i + 1] == '/'))) {
            comment = true;
            continue;
        }
        if (isSpace(c)) {
            separator();
            continue;
        }
        out.text += c;
    }
    return out;
}

enum class Flavour { Text, Binary, CompressedText, CompressedBinary, Unknown };

// The parts of the 16-byte header: "xof ", the version "0302" or "0303", the flavour, the float
// size "0032" or "0064".
struct Header {
    bool xof = false;
    bool version = false;
    Flavour flavour = Flavour::Unknown;
    int floatSize = 0;
};

Header headerOf(std::string_view b)
{
    Header h;
    if (b.size() < 16 || b.substr(0, 4) != "xof ")
        return h;
    h.xof = true;
    h.version = b.substr(4, 3) == "030" && (b[7] == '2' || b[7] == '3');
    const std::string_view kind = b.substr(8, 4);
    h.flavour = kind == "txt " ? Flavour::Text
                : kind == "bin " ? Flavour::Binary
                : kind == "tzip" ? Flavour::CompressedText
                : kind == "bzip" ? Flavour::CompressedBinary
                                 : Flavour::Unknown;
    const std::string_view fp = b.substr(12, 4);
    h.floatSize = fp == "0032" ? 32 : fp == "0064" ? 64 : 0;
    return h;
}

// What .NET refuses in a path, as the simulator checks a file that names another.
bool invalidPathCharacter(char c)
{
    return static_cast<unsigned char>(c) < 0x20 || std::strchr(":*?\"<>|", c) != nullptr;
}

// Everything before the last separator, with one: the folder part of a name.
std::string folderOf(std::string_view name)
{
    const auto slash = name.find_last_of("/\\");
    return slash == std::string_view::npos ? std::string() : std::string(name.substr(0, slash + 1));
}

void readBody(Reader& reader, std::string_view bytes, const Header& header)
{
    if (header.flavour == Flavour::Text) {
        const XText text = cleanedText(bytes, 17, true);
        TextBlock top(text, 0);
        reader.readTop(top, true);
        return;
    }
    if (header.flavour == Flavour::Binary) {
        const BinaryData data{bytes.substr(16), header.floatSize};
        BinaryBlock top(data, 0, data.bytes.size(), std::nullopt, 0);
        reader.readTop(top, false);
        return;
    }
    const xfile::Inflated inflated = xfile::inflateMsZip(bytes, kMaxInflated);
    if (!inflated.error.empty())
        fail(header.flavour == Flavour::CompressedText ? 1 : 16, "the compressed data cannot be read: " + inflated.error);
    if (header.flavour == Flavour::CompressedText) {
        // Line ends and tabs become spaces, so every problem is on line 1.
        std::string flat = inflated.bytes;
        for (char& c : flat)
            if (c == '\n' || c == '\r')
                c = ' ';
        const XText text = cleanedText(flat, 0, false);
        TextBlock top(text, 0);
        reader.readTop(top, true);
        return;
    }
    const BinaryData data{inflated.bytes, header.floatSize};
    BinaryBlock top(data, 0, data.bytes.size(), std::nullopt, 0);
    reader.readTop(top, false);
}

ObjectFile readX(std::string_view bytes, const ReferencedFiles& files, const std::string& prefix, int redirects)
{
    constexpr std::string_view kBom = "\xEF\xBB\xBF";
    ObjectFile result;
    bool bom = false;
    if (bytes.substr(0, 3) == kBom && bytes.substr(3, 4) == "xof ") {
        bom = true;
        bytes.remove_prefix(3);
    }
    Header header = headerOf(bytes);
    if (!header.xof) {
        // A file that only names another X file, relative to its own folder.
        std::string target;
        for (char c : bytes)
            target += static_cast<unsigned char>(c) > 0x7F ? '?' : c;
        const bool path = !target.empty() && std::none_of(target.begin(), target.end(), invalidPathCharacter);
        if (!path) {
            result.problems.push_back({1, "The simulator does not load this object: it is no X file (it does not start with \"xof \")", ProblemSeverity::Error});
            return result;
        }
        if (redirects >= 2) {
            result.problems.push_back({1, "The simulator does not load this object: " + shown(target) + " names another file that names a file again", ProblemSeverity::Error});
            return result;
        }
        const std::optional<std::string> found = files.find(prefix + target);
        if (!found) {
            result.problems.push_back({1, "The simulator does not load this object: the X file " + shown(target) + " it names was not found", ProblemSeverity::Error});
            return result;
        }
        std::string content;
        try {
            content = files.read(*found);
        } catch (const std::exception& e) {
            result.problems.push_back({1, "The X file " + shown(target) + " cannot be read: " + e.what(), ProblemSeverity::Error});
            return result;
        }
        ObjectFile redirected = readX(content, files, prefix + folderOf(target), redirects + 1);
        // The problems belong to the other file: they all stand at this file's only line.
        for (ObjectProblem& p : redirected.problems) {
            p.message = shown(target) + (p.line > 0 ? ":" + std::to_string(p.line) : std::string()) + ": " + p.message;
            p.line = 1;
        }
        return redirected;
    }
    if (!header.version || header.floatSize == 0) {
        result.problems.push_back({1, "The simulator does not load this object: " +
                                          std::string(!header.version ? "the version " + shown(bytes.substr(4, 4)) + " is not 0302 or 0303"
                                                                      : "the float size " + shown(bytes.substr(12, 4)) + " is not 0032 or 0064"),
                                   ProblemSeverity::Error});
        return result;
    }
    if (header.flavour == Flavour::Unknown) {
        result.problems.push_back({1, "Unsupported X object file encountered (the format " + shown(bytes.substr(8, 4)) + " is not txt, bin, tzip or bzip)", ProblemSeverity::Error});
        return result;
    }
    const bool binary = header.flavour == Flavour::Binary || header.flavour == Flavour::CompressedBinary;
    Reader reader(files, prefix, binary);
    try {
        readBody(reader, bytes, header);
    } catch (const Failure& failure) {
        reader.dropAll(failure);
    } catch (const std::bad_alloc&) {
        reader.dropAll(Failure{1, "the object needs more memory than there is"});
    }
    reader.finish();
    result = std::move(reader.object());
    if (bom) {
        result.problems.insert(result.problems.begin(),
                               {1, "The simulator does not load this object: a byte-order mark stands before \"xof \" (No plugin found that is capable of loading object)", ProblemSeverity::Error});
        std::stable_sort(result.problems.begin(), result.problems.end(),
                         [](const ObjectProblem& a, const ObjectProblem& b) { return a.line < b.line; });
    }
    return result;
}

}  // namespace

ObjectFile readXObject(std::string_view bytes, const ReferencedFiles& files) { return readX(bytes, files, "", 0); }

std::optional<bool> looksLikeX(std::string_view firstBytes)
{
    if (firstBytes.substr(0, 3) == "\xEF\xBB\xBF")
        firstBytes.remove_prefix(3);
    const std::string_view magic = "xof ";
    if (firstBytes.substr(0, std::min(firstBytes.size(), magic.size())) == magic.substr(0, std::min(firstBytes.size(), magic.size())))
        return firstBytes.size() >= magic.size() ? std::optional<bool>(true) : std::nullopt;
    if (firstBytes.empty())
        return std::nullopt;
    // A redirect is one line of printable text.
    if (std::none_of(firstBytes.begin(), firstBytes.end(), invalidPathCharacter))
        return std::nullopt;
    return false;
}

}  // namespace morvel
