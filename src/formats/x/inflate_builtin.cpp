// Raw deflate as RFC 1951 describes it: stored, fixed-code and dynamic-code blocks. Codes are
// decoded one bit at a time through the canonical code's counts: slow next to zlib, but MSZIP X
// files are small, and this only serves builds that have no zlib.
#include "formats/x/inflate.h"

#include <array>
#include <cstdint>

namespace morvel::xfile {

namespace {

// Thrown by the decoding helpers and caught in inflateRaw, which turns it into the returned error
// text. It holds a bare pointer, so `why` has to be a string literal.
struct Failed {
    const char* why;
};

// Reads the block from the lowest bit of each byte upwards: 0x05 gives 1, 0, 1, then zeros. `bit_`
// stays within 0 to 7 between calls, and running out of data throws.
class Bits {
public:
    explicit Bits(std::string_view data) : data_(data) {}
    unsigned bit()
    {
        if (byte_ >= data_.size())
            throw Failed{"the compressed block ends early"};
        const unsigned b = (static_cast<unsigned char>(data_[byte_]) >> bit_) & 1u;
        if (++bit_ == 8) {
            bit_ = 0;
            ++byte_;
        }
        return b;
    }
    // Asking for 0 bits gives 0 and consumes nothing, which the length and distance symbols
    // without extra bits rely on. The bits 1, 1, 0 give 3.
    unsigned bits(int n)  // least significant bit first
    {
        unsigned v = 0;
        for (int i = 0; i < n; ++i)
            v |= bit() << i;
        return v;
    }
    // Drops what is left of a partly read byte. On a byte boundary it does nothing, so that no
    // whole byte is lost.
    void toByte()
    {
        if (bit_ != 0) {
            bit_ = 0;
            ++byte_;
        }
    }
    // Takes the byte at `byte_` whatever `bit_` says, so toByte has to come first.
    unsigned char byte()
    {
        if (byte_ >= data_.size())
            throw Failed{"the compressed block ends early"};
        return static_cast<unsigned char>(data_[byte_++]);
    }

private:
    std::string_view data_;
    std::size_t byte_ = 0;
    int bit_ = 0;
};

// A canonical Huffman code: how many codes have each length, and the symbols in code order.
struct Code {
    // Indexed by code length; entry 0 is cleared in build, because length 0 means that the symbol
    // has no code.
    std::array<std::uint16_t, 16> count{};
    std::array<std::uint16_t, 320> symbol{};

    // As zlib (and so the simulator's decompressor) takes codes: none over-subscribed, and none
    // incomplete unless it is a single one-bit code or empty; `lengthCode` (the code of the code
    // lengths) must be complete. The fixed codes are exempt.
    enum class Kind { Fixed, Lengths, Data };

    // Every length must be below 16, since it indexes `count`. Throws if the lengths break the
    // rules above for `kind`.
    void build(const std::uint8_t* lengths, int n, Kind kind)
    {
        count.fill(0);
        for (int i = 0; i < n; ++i)
            ++count[lengths[i]];
        count[0] = 0;
        int longest = 0;
        int left = 1;
        for (int len = 1; len < 16; ++len) {
            // `left` is how many codes of this length are still free. Lengths 1, 2, 2 take it from
            // 1 to 1 and then to 0, a complete code; three codes of length 1 would make it -1.
            left = left * 2 - count[len];
            if (left < 0)
                throw Failed{"an over-subscribed code"};
            if (count[len] != 0)
                longest = len;
        }
        // `longest` is 0 when no symbol has a code. That passes here, and decode throws if such a
        // code is then used.
        if (kind != Kind::Fixed && longest != 0 && left > 0 && (kind == Kind::Lengths || longest != 1))
            throw Failed{"an incomplete code"};
        // A counting sort by length, then by symbol. Lengths 2, 1, 2 for symbols 0, 1, 2 put
        // length 1 at offset 0 and length 2 at offset 1, so `symbol` starts 1, 0, 2.
        std::array<std::uint16_t, 16> offset{};
        for (int len = 1; len < 15; ++len)
            offset[len + 1] = static_cast<std::uint16_t>(offset[len] + count[len]);
        for (int i = 0; i < n; ++i)
            if (lengths[i] != 0)
                symbol[offset[lengths[i]]++] = static_cast<std::uint16_t>(i);
    }

    // `first` is the lowest code of the current length and `index` the place of its symbol. With
    // the symbols 1, 0, 2 from lengths 2, 1, 2, the bits 1, 1 fail at length 1 (1 - 0 is not below
    // 1); then `index` is 1, `first` 2 and `code` 3, giving symbol[1 + 3 - 2], which is 2.
    int decode(Bits& in) const
    {
        int code = 0;
        int first = 0;
        int index = 0;
        for (int len = 1; len < 16; ++len) {
            code |= static_cast<int>(in.bit());
            const int n = count[len];
            if (code - first < n)
                return symbol[index + code - first];
            index += n;
            first = (first + n) << 1;
            code <<= 1;
        }
        throw Failed{"an invalid code"};
    }
};

// Indexed by symbol - 257, together with kLengthExtra: symbol 266 is entry 9, base 13 with one
// extra bit, so a length of 13 or 14.
constexpr std::array<std::uint16_t, 29> kLengthBase{3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27,
                                                    31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> kLengthExtra{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                   2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// Indexed by the distance symbol: symbol 4 has base 5 and one extra bit, so a distance of 5 or 6.
constexpr std::array<std::uint16_t, 30> kDistanceBase{1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129,
                                                      193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097,
                                                      6145, 8193, 12289, 16385, 24577};
constexpr std::array<std::uint8_t, 30> kDistanceExtra{0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6,
                                                     6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Output with the window before it, so that back-references reach into the previous block.
struct Output {
    std::string& text;  // window + output
    std::size_t windowSize;
    std::size_t limit;
    void put(char c)
    {
        // The window does not count towards the limit. `text` starts out as the window and only
        // grows, so the subtraction cannot wrap.
        if (text.size() - windowSize >= limit)
            throw Failed{"the decompressed object is too large"};
        text += c;
    }
};

// Decodes the body of a fixed or dynamic block up to its end symbol, 256. Symbols below that are
// literal bytes; those above start a copy of earlier output.
void codes(Bits& in, Output& out, const Code& lengths, const Code& distances)
{
    for (;;) {
        const int symbol = lengths.decode(in);
        if (symbol < 256) {
            out.put(static_cast<char>(symbol));
            continue;
        }
        if (symbol == 256)
            return;
        const int l = symbol - 257;
        // The fixed code also has codes for symbols 286 and 287, which stand for no length and
        // would index past the tables.
        if (l >= 29)
            throw Failed{"an invalid length code"};
        const std::size_t length = kLengthBase[l] + in.bits(kLengthExtra[l]);
        const int d = distances.decode(in);
        if (d >= 30)
            throw Failed{"an invalid distance code"};
        const std::size_t distance = kDistanceBase[d] + in.bits(kDistanceExtra[d]);
        if (distance > out.text.size())
            throw Failed{"a distance too far back"};
        // The copy goes byte by byte because it may overlap its own output: distance 1 with length
        // 5 repeats the last byte five times. The source moves along because `text` grows with
        // each put.
        for (std::size_t i = 0; i < length; ++i)
            out.put(out.text[out.text.size() - distance]);
    }
}

void fixedBlock(Bits& in, Output& out)
{
    static const std::pair<Code, Code> fixed = [] {
        std::array<std::uint8_t, 288> l{};
        for (int i = 0; i < 288; ++i)
            l[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
        std::array<std::uint8_t, 30> d{};
        // Thirty codes of five bits leave two of the 32 unused, which build accepts only for
        // Kind::Fixed.
        d.fill(5);
        std::pair<Code, Code> codes;
        codes.first.build(l.data(), 288, Code::Kind::Fixed);
        codes.second.build(d.data(), 30, Code::Kind::Fixed);
        return codes;
    }();
    codes(in, out, fixed.first, fixed.second);
}

void dynamicBlock(Bits& in, Output& out)
{
    static constexpr std::array<int, 19> kOrder{16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    const int nLengths = static_cast<int>(in.bits(5)) + 257;
    const int nDistances = static_cast<int>(in.bits(5)) + 1;
    const int nCodeLengths = static_cast<int>(in.bits(4)) + 4;
    // The five-bit fields can give up to 288 and 32. With these bounds the two sets take at most
    // 316 of the 320 entries.
    if (nLengths > 286 || nDistances > 30)
        throw Failed{"too many codes"};
    std::array<std::uint8_t, 320> lengths{};
    // The lengths come in the order of kOrder, and those not sent stay 0.
    for (int i = 0; i < nCodeLengths; ++i)
        lengths[kOrder[i]] = static_cast<std::uint8_t>(in.bits(3));
    Code lengthCode;
    lengthCode.build(lengths.data(), 19, Code::Kind::Lengths);
    // The array is used again for the literal and distance lengths, so the code-length lengths
    // have to go first.
    lengths.fill(0);
    // Both sets are one run of lengths, so a repeat may begin in the literal lengths and end in
    // the distance lengths.
    for (int i = 0; i < nLengths + nDistances;) {
        const int symbol = lengthCode.decode(in);
        if (symbol < 16) {
            lengths[i++] = static_cast<std::uint8_t>(symbol);
            continue;
        }
        std::uint8_t value = 0;
        int repeat = 0;
        if (symbol == 16) {
            if (i == 0)
                throw Failed{"a repeat with nothing before it"};
            value = lengths[i - 1];
            repeat = 3 + static_cast<int>(in.bits(2));
        } else if (symbol == 17) {
            repeat = 3 + static_cast<int>(in.bits(3));
        } else {
            repeat = 11 + static_cast<int>(in.bits(7));
        }
        if (i + repeat > nLengths + nDistances)
            throw Failed{"too many code lengths"};
        while (repeat-- > 0)
            lengths[i++] = value;
    }
    // Without a code for 256, codes() could end only by throwing.
    if (lengths[256] == 0)
        throw Failed{"no end-of-block code"};
    Code literal;
    literal.build(lengths.data(), nLengths, Code::Kind::Data);
    Code distance;
    distance.build(lengths.data() + nLengths, nDistances, Code::Kind::Data);
    codes(in, out, literal, distance);
}

}  // namespace

std::string inflateRaw(std::string_view data, std::string_view window, std::size_t limit, std::string& out)
{
    const std::string_view last = window.size() > 32768 ? window.substr(window.size() - 32768) : window;
    std::string text(last);
    Output output{text, text.size(), limit};
    Bits in(data);
    std::string error;
    try {
        for (bool final = false; !final;) {
            final = in.bit() != 0;
            const unsigned type = in.bits(2);
            if (type == 0) {
                // A stored block's length fields start on a byte boundary, after the three header
                // bits and padding.
                in.toByte();
                const unsigned len = in.byte() | static_cast<unsigned>(in.byte()) << 8;
                const unsigned nlen = in.byte() | static_cast<unsigned>(in.byte()) << 8;
                if ((len ^ 0xFFFFu) != nlen)
                    throw Failed{"a stored block whose length does not check"};
                for (unsigned i = 0; i < len; ++i)
                    output.put(static_cast<char>(in.byte()));
            } else if (type == 1) {
                fixedBlock(in, output);
            } else if (type == 2) {
                dynamicBlock(in, output);
            } else {
                throw Failed{"an invalid block type"};
            }
        }
    } catch (const Failed& failed) {
        error = std::string("Inflate: ") + failed.why;
    }
    // Runs after a failure too, so `out` also gets what was decoded before the error. The window
    // in front is left out.
    out.append(text, output.windowSize, std::string::npos);
    return error;
}

}  // namespace morvel::xfile
