// Binary X data as the simulator's reader takes it (xblock.h).
#include "formats/x/xblock.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace morvel::xfile {

namespace {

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

// A view, not a copy: the bytes have to outlive every block made from them.
struct BinaryData {
    std::string_view bytes;
    // In bits: 64 reads eight-byte floats, and other values are read as four-byte ones.
    int floatSize = 32;
};

// The constructor reads the block's own values into queues and stops at the first nested block,
// with `cur_` on its name. readInt, readFloat and readString then serve from the queues, while
// readSubBlock goes on from `cur_`, making one child per call.
class BinaryBlock final : public Block {
public:
    // The top level: [begin, end) of the data after the header. Tokens before the first known
    // block are passed over (their integer lists read as 16-bit, as the simulator reads them).
    BinaryBlock(BinaryData data, std::size_t begin, std::size_t end, std::optional<Tid> token, int depth)
        : d_(data), begin_(begin), end_(end), cur_(begin), depth_(depth)
    {
        // No token marks the top level, which reads its integer lists as 16-bit and passes over
        // Header names.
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
                // This takes every token that is not a list, including braces, empty texts and the
                // name of the nested block that ends the loop.
                strings_.push_back(name);
                const auto id = templateNamed(name);
                if (id && !(top && *id == Tid::Header)) {
                    // Steps back to the name, because readSubBlock has to read it again to know
                    // the block's kind.
                    cur_ = start;
                    return;
                }
            }
        }
    }

    bool binary() const override { return true; }
    std::size_t position() const override { return cur_ - begin_; }
    std::size_t length() const override { return end_ - begin_; }
    // An offset in the file: `cur_` counts from the end of the 16-byte header.
    std::size_t where() const override { return 16 + cur_; }

    int readInt() override
    {
        if (nextInt_ >= ints_.size())
            fail(where(), "an integer is missing in " + std::string(templateName(token)));
        return ints_[nextInt_++];
    }
    double readFloat() override
    {
        if (nextFloat_ >= floats_.size())
            fail(where(), "a number is missing in " + std::string(templateName(token)));
        return floats_[nextFloat_++];
    }
    // Unlike the numbers, a missing string is no error and gives empty text.
    std::string readString() override { return nextString_ < strings_.size() ? strings_[nextString_++] : std::string(); }

    // Finds the extent of the next block by matching braces, then builds a block over that range,
    // which reads its values in its constructor. `only` lists the kinds accepted, and an empty
    // list accepts any.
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
                // Only the outermost brace sets the start. For "{ { } }" the level goes 1, 2, 1,
                // 0, and the block ends at the last brace, which is part of its range.
                if (level_ == 0)
                    blockStart = cur_;
                ++level_;
            } else if (tokenText == "}") {
                --level_;
                if (level_ == 0) {
                    auto block = std::make_unique<BinaryBlock>(d_, blockStart, cur_, *id, depth_ + 1);
                    block->label = label;
                    if (only.size() != 0 && std::find(only.begin(), only.end(), *id) == only.end())
                        fail(16 + at, "expected another block than " + std::string(templateName(*id)));
                    return block;
                }
            } else if (tokenText == "int_list" || tokenText == "float_list") {
                // List contents are jumped over; read as tokens, their raw numbers could pass for
                // braces.
                const std::int64_t count = readI32();
                const std::int64_t size = tokenText == "int_list" ? 4 : d_.floatSize / 8;
                // A negative length would step back and read the same list forever.
                if (count < 0)
                    fail(16 + at, "a list with a negative length");
                // Worked out in 64 bits, as a large count times 8 does not fit in 32. A list
                // running past the end stops at `end_`, so the loop ends and the missing
                // terminator is reported.
                const std::int64_t next = static_cast<std::int64_t>(cur_) + count * size;
                cur_ = static_cast<std::size_t>(std::min<std::int64_t>(next, static_cast<std::int64_t>(end_)));
            } else if (level_ == 0 && *id == Tid::Material) {
                // Text between a material's name and its opening brace is its label; if there are
                // several tokens, the last one counts.
                label = tokenText;
            }
        }
        fail(16 + at, "Reached the end of the binary block, but did not find the block terminator.");
    }

private:
    // Call before taking `n` bytes. `cur_` must not pass `end_`, or the unsigned subtraction would
    // wrap.
    void need(std::size_t n)
    {
        if (end_ - cur_ < n)
            fail(16 + cur_, "the data ends inside " + std::string(templateName(token)));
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
            // Doubles are narrowed to float precision. One beyond float's range, such as 1e300,
            // becomes 0, as do infinities and NaN.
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
        // A name that runs past the end is cut short there instead of failing.
        const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(count), end_ - cur_);
        std::string out(d_.bytes.substr(cur_, n));
        cur_ += n;
        // Replaced byte by byte, so a two-byte UTF-8 character becomes two question marks.
        for (char& c : out)
            if (static_cast<unsigned char>(c) > 0x7F)
                c = '?';  // read as ASCII
        return out;
    }

    // The text of the next token; lists come back as "int_list"/"float_list" with their count
    // still to read.
    std::string nextToken()
    {
        // Signed, so ids from 0x8000 up turn negative and end in the default case.
        const int id = static_cast<std::int16_t>(readU16());
        switch (id) {
        // Id 0 takes the four bytes after it along.
        case 0: readI32(); return {};
        case kName:
            // With no room for a length, the name is empty and the leftover bytes are read as
            // further tokens.
            if (end_ - cur_ < 4)
                return {};
            return readBytes(readI32());
        case kString: {
            if (end_ - cur_ < 4)
                return {};
            const std::int32_t count = readI32();
            // At least four bytes must follow the text: with 10 left, a count of 6 is read, but 7
            // gives empty text and leaves its bytes to be read as tokens. A negative count goes on
            // to readBytes, which fails.
            if (count >= 0 && static_cast<std::int64_t>(end_ - cur_) - count < 4)
                return {};
            return readBytes(count);
        }
        case kInt: need(4); cur_ += 4; return {};
        case kGuid: need(16); cur_ += 16; return {};
        // The count stays unread, because the constructor and readSubBlock each read it
        // themselves.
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
        // An unknown id gives empty text and uses up just its own two bytes.
        default: return {};
        }
    }

    BinaryData d_;
    // `begin_`, `end_` and `cur_` are offsets into the whole data, also in nested blocks, so error
    // positions need no adjusting.
    std::size_t begin_;
    std::size_t end_;
    std::size_t cur_;
    int depth_;
    // How many braces are open while readSubBlock looks for the end of a block.
    int level_ = 0;
    // Integers and floats queue apart, each with its own read position, so their order relative to
    // each other in the data is not kept.
    std::vector<int> ints_;
    std::vector<double> floats_;
    std::vector<std::string> strings_;
    std::size_t nextInt_ = 0;
    std::size_t nextFloat_ = 0;
    std::size_t nextString_ = 0;
};

}  // namespace

// `data` starts after the file header and has to stay alive as long as the returned block and its
// children.
std::unique_ptr<Block> binaryTopBlock(std::string_view data, int floatSize)
{
    return std::make_unique<BinaryBlock>(BinaryData{data, floatSize}, 0, data.size(), std::nullopt, 0);
}

}  // namespace morvel::xfile
