// Text X data as the simulator's reader takes it (xblock.h).
#include "formats/x/xblock.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace morvel::xfile {

namespace {

// ---- numbers as the simulator's text reader takes them ---------------------------------------------
// A value is the run of digits, '.', '+' and '-' at the cursor. Integers: a sign before or after
// the digits, and a fraction of zeros ("3", "-3", "3-", "3.00"). Floats: a sign, digits with at
// most one '.', read at single precision ("0.5", "-.5", "2."). No exponents: "1e-3" stops at "e".

// Takes off the sign before the digits, or else the one after them; whether it was a minus.
bool takeSign(std::string_view& s)
{
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        const bool negative = s.front() == '-';
        s.remove_prefix(1);
        return negative;
    }
    if (!s.empty() && (s.back() == '-' || s.back() == '+')) {
        const bool negative = s.back() == '-';
        s.remove_suffix(1);
        return negative;
    }
    return false;
}

// Splits at the first '.': what stands before it is the number, and what follows may hold zeros
// alone. "3.00" gives 3 and ".0" gives 0, while "3.5", "." and an empty run give nothing, which
// readInt turns into an error.
std::optional<int> parseInt(std::string_view s)
{
    const bool negative = takeSign(s);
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
        // The test in each round stops value just past 2^31, long before 64 bits could overflow on
        // a very long row of digits. 2^31 itself passes here because "-2147483648" is a valid int;
        // the range test after the sign refuses the positive 2147483648.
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
    const bool negative = takeSign(s);
    std::size_t digits = 0;
    std::size_t dots = 0;
    // Letting through digits and dots alone keeps from_chars from seeing an exponent, "inf" or
    // "nan", which it would otherwise accept.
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

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view withoutSpace(std::string_view s)
{
    while (!s.empty() && isSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

// A stretch of the cleaned text with a cursor. readSubBlock cuts a child out of its parent's
// stretch and at once puts the parent's cursor behind it, so reading or dropping the child leaves
// the parent ready for the next block. Children share the same XText by reference, so it must
// outlive them.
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
            inside = withoutSpace(inside);
            label = std::string(inside);
            cur_ = close;
        } else {
            // cleanedText leaves ' ' as the one kind of white space, so looking for it is enough:
            // "Material Red {" gives the label "Red", while "Mesh{" has no space and leaves label
            // as it was.
            std::string_view head = s.substr(begin_, brace - begin_);
            const auto space = head.find(' ');
            if (space != std::string_view::npos) {
                std::string_view name = head.substr(space);
                name = withoutSpace(name);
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

    // Reads one value and passes the white space after it, leaving the ';' or ',' for the next
    // read to skip. Something must follow the number: an integer at the very end of the range is
    // an error even when well formed.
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

    // The cursor moves over exactly one character after the number, which can put it one past end_
    // when the text stops there; the tests for the end use >= and not == for that reason.
    double readFloat() override
    {
        const std::size_t at = cur_;
        const std::string_view s = nextValue();
        ++cur_;  // the separator after a float, whatever it is
        if (auto value = parseFloat(s))
            return *value;
        fail(lineOf(at), "Unable to parse " + shown(s) + " to a valid float in block " + tokenName());
    }

    // An unquoted word comes back empty, since nextValue takes number characters alone outside
    // quotes and angle brackets, and the cursor stays on the word.
    std::string readString() override
    {
        while (cur_ < end_ && isSpace(t_.text[cur_]))
            ++cur_;
        return std::string(nextValue());
    }

    // Finds the next "name label {", checks the name, then runs to the matching '}' and hands out
    // that stretch as a child block. An empty list in only allows every known template;
    // Tid::TextureKey in the list also allows "{Name}" references.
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
            // Dropping what stood before a stray '}' makes "} Frame A {" read as "Frame A".
            if (s[cur_] == '}')
                start = cur_ + 1;  // a block closed once too often before
        }
        head = withoutSpace(head);
        const bool allowKey = std::find(only.begin(), only.end(), Tid::TextureKey) != only.end();
        // A missing name is right in one case, "{Red}" where references are allowed. When no '{'
        // turned up at all, what is left is no block, and the search has already moved the cursor
        // to the end.
        if (head.empty() && !(found && allowKey))
            fail(lineOf(std::min(start, end_ ? end_ - 1 : 0)),
                 found ? "a block without a name in " + tokenName() : "data that is no block in " + tokenName());
        // From here start is the first character of the name; both the error lines and the child's
        // begin_ depend on it.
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
            fail(lineOf(start), "expected " + std::string(only.size() == 1 ? templateName(*only.begin()) : "a Material") +
                                    " in " + tokenName() + ", found " + std::string(templateName(*id)));
        while (start < end_ && isSpace(s[start]))
            ++start;
        // The cursor stands behind the opening '{', so the first '}' met at level 0 is the block's
        // own. In "Mesh { 3; Material { 1; } }" the inner pair takes level to 1 and back to 0
        // before the last '}' ends the search.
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

private:
    std::size_t lineOf(std::size_t at) const { return static_cast<std::size_t>(t_.lineAt(at)); }
    std::string tokenName() const { return depth_ == 0 ? "the file" : std::string(templateName(token)); }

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
            value = withoutSpace(value);
            return value;
        }
        // A run that takes nothing is returned as an empty view. That is how reading past the last
        // value of a block shows: the cursor then stands on the '}', and both parsers refuse an
        // empty text.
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

}  // namespace

XText cleanedText(std::string_view source, std::size_t from, bool stripComments)
{
    XText out;
    out.text.reserve(source.size());
    int line = 1;
    for (std::size_t i = 0; i < std::min(from, source.size()); ++i)
        if (source[i] == '\n')
            ++line;
    // Pairs of an offset in the cleaned text and the source line starting there. This first pair
    // keeps back() valid below.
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
            // A line end closes an open quote too, so a missing '"' does not hide the comments of
            // later lines.
            comment = false;
            quote = false;
            separator();
            // After a blank or comment line nothing was added since the last pair, so that pair
            // takes the new line number. "a\n\nb" gives "a b" with the pairs (0,1) and (2,3), and
            // the offsets stay strictly increasing.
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

// The block keeps a reference to text, so the caller must keep text alive as long as this block
// and its children.
std::unique_ptr<Block> textTopBlock(const XText& text) { return std::make_unique<TextBlock>(text, 0); }

}  // namespace morvel::xfile
