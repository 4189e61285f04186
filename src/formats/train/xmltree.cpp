/*
 * Turns XML text into a tree of elements, each with its name, its text and the line it starts on,
 * or into one error with its line when the text is malformed. A cursor walks the text once: the
 * prolog is passed over, the root element is read by recursion into its children, and only space,
 * comments and the like may follow it. The cursor and its line count move together in one place,
 * so an error can be placed wherever it arises. The first problem unwinds the whole recursion by
 * an exception that is caught before the result is returned.
 */
#include "formats/train/xmltree.h"

#include "core/asciicase.h"
#include <cstdint>

namespace morvel {

namespace {

// Nesting deeper than this is no train file; it ends the parse instead of the stack.
constexpr int kMaxDepth = 64;

// Expects c to be at most 0x10FFFF, which reference() checks before calling. For example, 0xE9
// takes the two-byte branch and gives C3 A9, and 0x20AC takes the three-byte one and gives E2 82
// AC.
void appendUtf8(std::string& out, std::uint32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Thrown by fail() from any depth and caught in parse(), so it never reaches a caller of parseXml.
struct Failure {
    std::string reason;
    int line;
};

class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    XmlDocument parse()
    {
        XmlDocument doc;
        try {
            skipMisc();
            if (pos_ >= text_.size() || text_[pos_] != '<')
                fail("The file holds no XML element");
            doc.root = element(0);
            skipMisc();
            if (pos_ < text_.size())
                fail("Text after the root element");
        } catch (const Failure& f) {
            // The root may already be set here: "<a/>x" fails only after its element was read.
            // Resetting it keeps an error from coming with a tree.
            doc.root.reset();
            doc.error = f.reason;
            doc.errorLine = f.line;
        }
        return doc;
    }

private:
    [[noreturn]] void fail(std::string reason) const { throw Failure{std::move(reason), line_}; }

    bool startsWith(std::string_view s) const { return text_.substr(pos_, s.size()) == s; }

    // Every move of pos_ goes through here, so that line_ counts each newline passed, and pos_
    // stops at the end of the text, where substr(pos_) is still valid.
    void advance(std::size_t n)
    {
        for (std::size_t i = 0; i < n && pos_ < text_.size(); ++i, ++pos_)
            if (text_[pos_] == '\n')
                ++line_;
    }

    void skipUntil(std::string_view end, const char* what)
    {
        // The search comes before the move, so an unterminated construct is reported at the line
        // where the cursor stood, not at the end of the file.
        const std::size_t at = text_.find(end, pos_);
        if (at == std::string_view::npos)
            fail(std::string("Unterminated ") + what);
        advance(at + end.size() - pos_);
    }

    void skipSpace()
    {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\r' ||
                                       text_[pos_] == '\n'))
            advance(1);
    }

    // Space, comments, the declaration and a document type before or after the root.
    void skipMisc()
    {
        // A UTF-8 byte order mark is not space to skipSpace() and would otherwise stand where the
        // root's '<' is expected.
        if (startsWith("\xEF\xBB\xBF"))
            advance(3);
        for (;;) {
            skipSpace();
            if (startsWith("<?"))
                skipUntil("?>", "processing instruction");
            else if (startsWith("<!--"))
                skipUntil("-->", "comment");
            else if (startsWith("<!DOCTYPE"))
                skipUntil(">", "document type");
            else
                return;
        }
    }

    // Reads element, attribute and closing names alike, up to a delimiter that it leaves unread;
    // stopping at '/' lets "<a/>" give "a".
    std::string name()
    {
        const std::size_t start = pos_;
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '>' || c == '/' || c == '=')
                break;
            advance(1);
        }
        if (pos_ == start)
            fail("An element without a name");
        return std::string(text_.substr(start, pos_ - start));
    }

    // Starts at the '&' and ends after the ';'. The distance limit keeps a stray '&' from pairing
    // with a semicolon far off in the text.
    void reference(std::string& out)
    {
        const std::size_t end = text_.find(';', pos_);
        if (end == std::string_view::npos || end - pos_ > 12)
            fail("An '&' that starts no character reference");
        const std::string_view ref = text_.substr(pos_ + 1, end - pos_ - 1);
        if (ref == "amp") out += '&';
        else if (ref == "lt") out += '<';
        else if (ref == "gt") out += '>';
        else if (ref == "quot") out += '"';
        else if (ref == "apos") out += '\'';
        else if (!ref.empty() && ref[0] == '#') {
            std::uint32_t c = 0;
            const bool hex = ref.size() > 1 && (ref[1] == 'x' || ref[1] == 'X');
            for (char d : ref.substr(hex ? 2 : 1)) {
                const int v = d >= '0' && d <= '9' ? d - '0'
                              : hex && d >= 'a' && d <= 'f' ? d - 'a' + 10
                              : hex && d >= 'A' && d <= 'F' ? d - 'A' + 10
                                                            : -1;
                // Testing c before each multiplication keeps it from wrapping: the largest value
                // that can result is 0x10FFFF * 16 + 15, which fits 32 bits.
                if (v < 0 || c > 0x10FFFF)
                    fail("A character reference that is not a number: &" + std::string(ref) + ";");
                c = c * (hex ? 16 : 10) + static_cast<std::uint32_t>(v);
            }
            // Zero also covers a reference with no digits, such as "&#;", since the loop then
            // never runs.
            if (c == 0 || c > 0x10FFFF)
                fail("A character reference out of range: &" + std::string(ref) + ";");
            appendUtf8(out, c);
        } else {
            fail("Unknown entity &" + std::string(ref) + ";");
        }
        advance(end + 1 - pos_);
    }

    XmlElement element(int depth)
    {
        // The root has depth 0, so 65 levels are accepted and the next one fails.
        if (depth > kMaxDepth)
            fail("Elements nested too deeply");
        XmlElement e;
        e.line = line_;
        advance(1);  // '<'
        e.name = name();
        // Attributes are passed over: train.xml keeps everything in elements.
        for (;;) {
            skipSpace();
            if (pos_ >= text_.size())
                fail("Unterminated start tag <" + e.name + ">");
            if (startsWith("/>")) {
                advance(2);
                return e;
            }
            if (text_[pos_] == '>') {
                advance(1);
                break;
            }
            name();
            skipSpace();
            if (pos_ >= text_.size() || text_[pos_] != '=')
                fail("An attribute without a value in <" + e.name + ">");
            advance(1);
            skipSpace();
            if (pos_ >= text_.size() || (text_[pos_] != '"' && text_[pos_] != '\''))
                fail("An attribute value without quotes in <" + e.name + ">");
            const char quote = text_[pos_];
            advance(1);
            // Searching for the same quote that opened the value lets it hold '>' or the other
            // kind of quote without ending the tag.
            skipUntil(std::string_view(&quote, 1), "attribute value");
        }
        for (;;) {
            if (pos_ >= text_.size())
                fail("<" + e.name + "> is not closed");
            // The longer openings are tested before the plain '<', which would otherwise take a
            // closing tag or a comment for a child element.
            if (startsWith("</")) {
                advance(2);
                const std::string closing = name();
                // Names must match exactly here, case included, though child() ignores case.
                if (closing != e.name)
                    fail("</" + closing + "> closes <" + e.name + ">");
                skipSpace();
                if (pos_ >= text_.size() || text_[pos_] != '>')
                    fail("Unterminated end tag </" + closing + ">");
                advance(1);
                return e;
            }
            if (startsWith("<!--")) {
                skipUntil("-->", "comment");
            } else if (startsWith("<![CDATA[")) {
                advance(9);
                const std::size_t end = text_.find("]]>", pos_);
                if (end == std::string_view::npos)
                    fail("Unterminated CDATA section");
                // Taken as it stands: '&' and '<' inside the section are plain characters.
                e.text += text_.substr(pos_, end - pos_);
                advance(end + 3 - pos_);
            } else if (startsWith("<?")) {
                skipUntil("?>", "processing instruction");
            } else if (text_[pos_] == '<') {
                e.children.push_back(element(depth + 1));
                // An element's text includes that of its descendants, in document order:
                // "<a>x<b>y</b>z</a>" gives "xyz" for a and "y" for b.
                e.text += e.children.back().text;
            } else if (text_[pos_] == '&') {
                reference(e.text);
            } else {
                // Line breaks and indentation are kept, so the text is not trimmed.
                e.text += text_[pos_];
                advance(1);
            }
        }
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    int line_ = 1;
};

}  // namespace

// Looks at direct children only and gives the first match in document order, or null. The pointer
// leads into this element's children and lasts only as long as they do.
const XmlElement* XmlElement::child(std::string_view wanted) const
{
    const std::string w = lowered(wanted);
    for (const XmlElement& c : children) {
        if (lowered(c.name) == w)
            return &c;
    }
    return nullptr;
}

XmlDocument parseXml(std::string_view text)
{
    return Parser(text).parse();
}

}  // namespace morvel
