/*
 * Compiles a one-line formula, written infix or postfix, into a list of stack instructions and
 * evaluates it on demand. compile() lets a FunctionCompiler check the text and write code,
 * constants and the variables used straight into the FunctionScript, then sizes the stack that
 * evaluate() works on. Errors in the text are thrown while compiling, so evaluate() runs without
 * checking the stack and turns non-finite results into 0. Each result is kept in value_ and can be
 * read by the next run, which makes the order of evaluations matter. postfix() writes the
 * instructions back as text.
 */
#include "functionscript/functionscript.h"

#include "core/asciicase.h"
#include "core/error.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <optional>

namespace morvel {

// The order is tied to the table of names in postfix(), which is indexed by the value of Op. A new
// operation also needs its place in evaluate() and, unless it takes two values and leaves one, a
// case in the stack count of compile().
enum class FunctionScript::Op : std::uint8_t {
    Constant, Variable, IndexedVariable, Value, Delta, CurrentState, Pi,
    Plus, Subtract, Times, Divide, Minus, Reciprocal, Power, Increment, Decrement, MultiplyAdd,
    Quotient, Mod, Min, Max, Random, RandomInt, Floor, Ceiling, Round, Abs, Sign, Exp, Log, Sqrt,
    Sin, Cos, Tan, ArcTan,
    Equal, Unequal, Less, Greater, LessEqual, GreaterEqual, If, Not, And, Or, Nand, Nor, Xor,
    Copy, Swap,
};

namespace {

using Op = FunctionScript::Op;

// Longest a script may be, and deepest its nesting: real scripts stay far below both, and a
// hostile one neither overflows the stack nor takes long to compile.
constexpr std::size_t kMaxScriptLength = 64 * 1024;
// An infix parenthesis uses up two levels, one in quotient() and one in primary(), and the value
// inside takes two more: 127 parentheses around a number need 2 * 127 + 2 = 256 and pass, 128 do
// not.
constexpr int kMaxNesting = 256;

// Takes unsigned char because a signed char would be negative for bytes from 0x80 on. Those bytes
// join words so that the tokeniser does not cut a UTF-8 character apart; operand() refuses them
// afterwards. '.' and ':' are included for "0.5" and "7:30".
bool isWordCharacter(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == ':' ||
           c == '_' || c >= 0x80;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// digits, an optional decimal point with digits on either side, an optional exponent whose
// sign, if any, the tokeniser has already split off.
std::optional<double> parseNumber(std::string_view word)
{
    // The test of the first character keeps out "inf" and "nan", which from_chars would take, and
    // a leading '-'. "1e3" gives 1000. In infix "1e-3" the tokeniser stops at '-', and the "1e"
    // before it is refused because from_chars leaves the 'e' unread; a postfix token holds the
    // whole "1e-3" and gives 0.001.
    if (word.empty() || !(isDigit(word[0]) || word[0] == '.'))
        return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error != std::errc() || end != word.data() + word.size())
        return std::nullopt;
    return value;
}

// h:mm or h:mm:ss, as seconds since midnight.
std::optional<double> parseTimeOfDay(std::string_view word)
{
    double seconds = 0;
    int parts = 0;
    std::size_t start = 0;
    // The <= lets a trailing ':' be noticed: for "7:" a last round starts at the end, finds an
    // empty part and refuses the word.
    while (start <= word.size()) {
        const std::size_t colon = std::min(word.find(':', start), word.size());
        const std::string_view part = word.substr(start, colon - start);
        if (part.empty() || !std::all_of(part.begin(), part.end(), isDigit) || part.size() > 9)
            return std::nullopt;
        const double number = std::stod(std::string(part));
        // Each part moves the ones before it up by a factor of 60. "7:30" gives 7, then 7 * 60 +
        // 30 = 450, which the return multiplies by 60 once more to 27000 seconds; "7:30:15" gets
        // to 27015 without that last step.
        seconds = seconds * 60 + number;
        ++parts;
        start = colon + 1;
        if (colon == word.size())
            break;
    }
    if (parts < 2 || parts > 3)
        return std::nullopt;
    return parts == 2 ? seconds * 60 : seconds;
}

enum class Token { End, Word, Plus, Minus, Times, Divide, Open, Close, OpenBracket, CloseBracket, Comma,
                   Equal, Unequal, Less, Greater, LessEqual, GreaterEqual, Not, And, Or, Xor };

// noSignAfter() cuts the bare operator out of this text as its second character, so operators must
// keep the quote in front.
std::string_view tokenText(Token t)
{
    switch (t) {
    case Token::End: return "the end";
    case Token::Word: return "a name";
    case Token::Plus: return "'+'";
    case Token::Minus: return "'-'";
    case Token::Times: return "'*'";
    case Token::Divide: return "'/'";
    case Token::Open: return "'('";
    case Token::Close: return "')'";
    case Token::OpenBracket: return "'['";
    case Token::CloseBracket: return "']'";
    case Token::Comma: return "','";
    case Token::Equal: return "'=='";
    case Token::Unequal: return "'!='";
    case Token::Less: return "'<'";
    case Token::Greater: return "'>'";
    case Token::LessEqual: return "'<='";
    case Token::GreaterEqual: return "'>='";
    case Token::Not: return "'!'";
    case Token::And: return "'&'";
    case Token::Or: return "'|'";
    case Token::Xor: return "'^'";
    }
    return "";
}

struct FunctionInfo {
    std::string_view name;
    int minArguments;
    int maxArguments;  // -1: any number
};

// The functions of infix scripts. Each name here needs its counterpart in function(), as a chain
// or in the table there; without one the arguments would be compiled and no instruction for them
// emitted.
constexpr FunctionInfo kFunctions[] = {
    {"Plus", 0, -1},      {"Subtract", 2, 2},    {"Times", 0, -1},   {"Divide", 2, 2},      {"Power", 0, -1},
    {"Quotient", 2, 2},   {"Mod", 2, 2},         {"Min", 2, -1},     {"Max", 2, -1},        {"Minus", 1, 1},
    {"Reciprocal", 1, 1}, {"Floor", 1, 1},       {"Ceiling", 1, 1},  {"Round", 1, 1},       {"Abs", 1, 1},
    {"Sign", 1, 1},       {"Exp", 1, 1},         {"Log", 1, 1},      {"Sqrt", 1, 1},        {"Sin", 1, 1},
    {"Cos", 1, 1},        {"Tan", 1, 1},         {"ArcTan", 1, 1},   {"Random", 2, 2},      {"RandomInt", 2, 2},
    {"If", 3, 3},         {"Not", 1, 1},         {"And", 0, -1},     {"Or", 0, -1},         {"Xor", 0, -1},
    {"Equal", 2, 2},      {"Unequal", 2, 2},     {"Less", 2, 2},     {"Greater", 2, 2},     {"LessEqual", 2, 2},
    {"GreaterEqual", 2, 2},
};

const FunctionInfo* findFunction(std::string_view name)
{
    const std::string wanted = lowered(name);
    for (const FunctionInfo& f : kFunctions) {
        if (lowered(f.name) == wanted)
            return &f;
    }
    return nullptr;
}

std::string argumentCount(int n)
{
    return std::to_string(n) + (n == 1 ? " argument" : " arguments");
}

}  // namespace

// Turns a script's text into its program. Infix is parsed by recursive descent, emitting the
// postfix program as it goes; postfix is checked token by token for what the stack holds.
class FunctionCompiler {
public:
    FunctionCompiler(std::string_view text, FunctionScript& script) : text_(text), script_(script) {}

    void compileInfix()
    {
        // The parser methods work on a token already read, so the first one is fetched here. Each
        // method leaves token_ at the first token it could not use; after a whole script that must
        // be the end, and "a b" fails at b.
        next();
        if (token_ == Token::End)
            fail("The function script is empty");
        orExpression();
        if (token_ != Token::End)
            unexpected();
    }

    void compilePostfix()
    {
        // depth is the number of values the stack will hold at this point of the program: "1 2 +"
        // takes it to 1, 2 and back to 1.
        int depth = 0;
        std::size_t i = 0;
        bool any = false;
        while (i < text_.size()) {
            while (i < text_.size() && (text_[i] == ' ' || text_[i] == '\t'))
                ++i;
            const std::size_t start = i;
            while (i < text_.size() && text_[i] != ' ' && text_[i] != '\t')
                ++i;
            if (start == i)
                break;
            any = true;
            postfixToken(text_.substr(start, i - start), depth);
        }
        if (!any)
            fail("The function script is empty");
        if (depth != 1)
            fail(std::to_string(depth) + " values are left on the stack at the end; there must be exactly one");
    }

private:
    [[noreturn]] void fail(const std::string& reason) const
    {
        throw Error(reason + " in " + std::string(text_));
    }

    [[noreturn]] void unexpected() const
    {
        if (token_ == Token::Word)
            fail("An operator is missing before " + std::string(word_));
        if (token_ == Token::End)
            fail("The function script ends too early");
        fail("Unexpected " + std::string(tokenText(token_)));
    }

    // --- tokens ---

    void next()
    {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t'))
            ++pos_;
        tokenStart_ = pos_;
        if (pos_ >= text_.size()) {
            token_ = Token::End;
            return;
        }
        const char c = text_[pos_];
        const char after = pos_ + 1 < text_.size() ? text_[pos_ + 1] : '\0';
        auto take = [&](Token t, std::size_t length) {
            token_ = t;
            pos_ += length;
        };
        switch (c) {
        case '+': return take(Token::Plus, 1);
        case '-': return take(Token::Minus, 1);
        case '*': return take(Token::Times, 1);
        case '/': return take(Token::Divide, 1);
        case '(': return take(Token::Open, 1);
        case ')': return take(Token::Close, 1);
        case '[': return take(Token::OpenBracket, 1);
        case ']': return take(Token::CloseBracket, 1);
        case ',': return take(Token::Comma, 1);
        case '&': return take(Token::And, 1);
        case '|': return take(Token::Or, 1);
        case '^': return take(Token::Xor, 1);
        case '!': return after == '=' ? take(Token::Unequal, 2) : take(Token::Not, 1);
        case '<': return after == '=' ? take(Token::LessEqual, 2) : take(Token::Less, 1);
        case '>': return after == '=' ? take(Token::GreaterEqual, 2) : take(Token::Greater, 1);
        case '=':
            if (after == '=')
                return take(Token::Equal, 2);
            fail("'=' alone is no operator (a comparison is '==')");
        default: break;
        }
        if (!isWordCharacter(static_cast<unsigned char>(c)))
            fail(std::string("Invalid character '") + c + "'");
        while (pos_ < text_.size() && isWordCharacter(static_cast<unsigned char>(text_[pos_])))
            ++pos_;
        token_ = Token::Word;
        word_ = text_.substr(tokenStart_, pos_ - tokenStart_);
    }

    void expect(Token t, std::string_view what)
    {
        if (token_ != t)
            fail("Missing " + std::string(what) + (token_ == Token::End ? "" : " before " + describeToken()));
        next();
    }

    std::string describeToken() const
    {
        return token_ == Token::Word ? std::string(word_) : std::string(tokenText(token_));
    }

    // Counts one level for as long as the object lives, so each way out of a parser method gives
    // the level back. When the limit is passed the constructor throws and the destructor does not
    // run, but then the whole compilation is given up.
    struct Nesting {
        explicit Nesting(FunctionCompiler& c) : compiler(c)
        {
            if (++compiler.nesting_ > kMaxNesting)
                compiler.fail("The function script is nested too deeply");
        }
        ~Nesting() { --compiler.nesting_; }
        FunctionCompiler& compiler;
    };

    // --- infix grammar, lowest precedence first ---

    void orExpression()
    {
        // The levels for '|', '^' and '&' work alike: compile the left side with the next tighter
        // level, then for each operator compile the right side and emit the operator after both.
        // "a | b | c" becomes a b | c |, grouped from the left.
        xorExpression();
        while (token_ == Token::Or) {
            next();
            xorExpression();
            emit(Op::Or);
        }
    }

    void xorExpression()
    {
        andExpression();
        while (token_ == Token::Xor) {
            next();
            andExpression();
            emit(Op::Xor);
        }
    }

    void andExpression()
    {
        notExpression();
        while (token_ == Token::And) {
            next();
            notExpression();
            emit(Op::And);
        }
    }

    void notExpression()
    {
        // '!' binds more loosely than the comparisons and so covers a whole one: "!a == b" is !(a
        // == b). The method calls itself so that "!!a" works.
        if (token_ == Token::Not) {
            Nesting nesting(*this);
            next();
            notExpression();
            emit(Op::Not);
            return;
        }
        comparison();
    }

    void comparison()
    {
        sum();
        // Comparisons chain from the left, each later one working on the 0 or 1 of the one before:
        // 3 > 2 > 1 is 1 > 1, which is 0.
        for (;;) {
            Op op;
            switch (token_) {
            case Token::Equal: op = Op::Equal; break;
            case Token::Unequal: op = Op::Unequal; break;
            case Token::Less: op = Op::Less; break;
            case Token::Greater: op = Op::Greater; break;
            case Token::LessEqual: op = Op::LessEqual; break;
            case Token::GreaterEqual: op = Op::GreaterEqual; break;
            default: return;
            }
            const Token t = token_;
            next();
            if (token_ == Token::Not)
                fail("'!' cannot follow " + std::string(tokenText(t)) +
                     ": the simulator drops what stands before it; put the negation in parentheses");
            sum();
            emit(op);
        }
    }

    void sum()
    {
        // Just the first term of a sum may carry a sign: "-a + b" compiles, "a + -b" does not.
        product(true);
        while (token_ == Token::Plus || token_ == Token::Minus) {
            const Op op = token_ == Token::Plus ? Op::Plus : Op::Subtract;
            const Token t = token_;
            next();
            noSignAfter(t);
            product(false);
            emit(op);
        }
    }

    void product(bool mayNegate)
    {
        // '*' binds more loosely than '/': "a * b / c" is a * (b / c), and "a / b * c" is (a / b)
        // * c.
        quotient(mayNegate);
        while (token_ == Token::Times) {
            next();
            noSignAfter(Token::Times);
            quotient(false);
            emit(Op::Times);
        }
    }

    // a / b / c is a / (b / c): the simulator splits at the first '/'.
    void quotient(bool mayNegate)
    {
        // Calling itself for the right side groups from the right: 8 / 4 / 2 becomes 8 4 2 / /,
        // which is 8 / 2 = 4 and not 1. The recursion goes one deeper with each '/', which is why
        // the level is counted here.
        Nesting nesting(*this);
        negation(mayNegate);
        if (token_ == Token::Divide) {
            next();
            noSignAfter(Token::Divide);
            quotient(false);
            emit(Op::Divide);
        }
    }

    void noSignAfter(Token op)
    {
        if (token_ == Token::Minus)
            fail("'-' cannot follow " + std::string(tokenText(op)) + " (the simulator refuses it): put the negated term in "
                 "parentheses, as in a" + std::string(tokenText(op)).substr(1, 1) + "(-b)");
        if (token_ == Token::End)
            fail("Nothing follows " + std::string(tokenText(op)));
    }

    void negation(bool mayNegate)
    {
        if (token_ == Token::Minus) {
            if (!mayNegate)
                fail("'-' cannot stand here (the simulator refuses it): put the negated term in parentheses");
            // The sign applies to the one primary after it and is emitted before any '*' or '/'
            // that follows: "-a / b" is (-a) / b.
            next();
            if (token_ == Token::Minus)
                fail("'--' is refused by the simulator: write -(-a)");
            primary();
            emit(Op::Minus);
            return;
        }
        primary();
    }

    void primary()
    {
        Nesting nesting(*this);
        switch (token_) {
        case Token::Open:
            next();
            if (token_ == Token::Close)
                fail("Empty parentheses");
            // Starting again at the loosest level gives the inside of parentheses all that a whole
            // script may have, so a leading '-' or '!' is allowed there, as in a * (-b).
            orExpression();
            expect(Token::Close, "')'");
            return;
        case Token::Word: {
            // The name is saved first because next() overwrites word_ when another word follows.
            // It takes the token after the name to tell a call, name[...], from a plain operand.
            const std::string_view word = word_;
            next();
            if (token_ == Token::OpenBracket) {
                call(word);
                return;
            }
            operand(word);
            return;
        }
        case Token::End:
            fail("The function script ends too early");
        case Token::Close:
            fail("Unexpected ')'");
        case Token::CloseBracket:
            fail("Unexpected ']'");
        case Token::Comma:
            fail("An empty argument");
        default:
            fail("A value is missing before " + describeToken());
        }
    }

    void operand(std::string_view word)
    {
        if (const std::optional<double> number = parseNumber(word)) {
            constant(*number);
            return;
        }
        if (word.find(':') != std::string_view::npos) {
            const std::optional<double> time = parseTimeOfDay(word);
            if (!time)
                fail("Invalid character ':' in " + std::string(word));
            // The right side of a comparison is compiled before the operator is emitted, so in
            // "time > 7:30" the last instruction at this point is still the variable. The same
            // holds for the postfix "time 7:30 >", which comes here through postfixToken().
            if (script_.code_.empty() || script_.code_.back().op != Op::Variable ||
                script_.code_.back().operand != static_cast<int>(FunctionVariable::Time))
                fail("A time of day (" + std::string(word) + ") may only follow time, as in time > " + std::string(word));
            constant(*time);
            return;
        }
        for (char c : word) {
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
                fail("Invalid character '" + std::string(1, c) + "' in " + std::string(word));
        }
        const std::string name = lowered(word);
        // Names are compared without regard to case. Value, Delta and CurrentState clear constant_
        // because they can differ from one evaluation to the next; pi leaves it alone.
        if (name == "value") {
            emit(Op::Value);
            script_.constant_ = false;
            return;
        }
        if (name == "delta") {
            emit(Op::Delta);
            script_.constant_ = false;
            return;
        }
        if (name == "currentstate") {
            emit(Op::CurrentState);
            script_.constant_ = false;
            return;
        }
        if (name == "pi") {
            emit(Op::Pi);
            return;
        }
        const std::optional<FunctionVariableInfo> info = findFunctionVariable(word);
        if (!info) {
            if (findFunction(word))
                fail(std::string(word) + " is a function: it takes its arguments in brackets, " + std::string(word) + "[...]");
            fail("Unknown variable " + std::string(word));
        }
        if (!info->plain)
            fail(std::string(info->name) + " needs an index, as in " + std::string(info->name) + "[0]");
        variable(Op::Variable, info->variable);
    }

    // Compiles name[a, b, ...]. The arguments are compiled before the name is looked up, so their
    // values lie on the stack in order when the function's own instruction comes. Nothing is taken
    // back on an unknown name, since the error ends the compilation.
    void call(std::string_view name)
    {
        next();  // past '['
        int arguments = 0;
        if (token_ == Token::CloseBracket) {
            next();
        } else {
            for (;;) {
                // Tested at the start of each round, this catches "f[,1]" as well as "f[1,]".
                if (token_ == Token::Comma || token_ == Token::CloseBracket)
                    fail("An empty argument in " + std::string(name));
                orExpression();
                ++arguments;
                if (token_ == Token::Comma) {
                    next();
                    continue;
                }
                if (token_ == Token::CloseBracket) {
                    next();
                    break;
                }
                if (token_ == Token::End)
                    fail("Missing ']' after the arguments of " + std::string(name));
                unexpected();
            }
        }
        if (const FunctionInfo* f = findFunction(name)) {
            if (arguments < f->minArguments || (f->maxArguments >= 0 && arguments > f->maxArguments)) {
                const std::string wanted = f->maxArguments < 0 ? "at least " + argumentCount(f->minArguments)
                                           : f->minArguments == f->maxArguments
                                               ? argumentCount(f->minArguments)
                                               : std::to_string(f->minArguments) + " to " + argumentCount(f->maxArguments);
                fail(std::string(f->name) + " takes " + wanted + ", not " + std::to_string(arguments));
            }
            function(*f, arguments);
            return;
        }
        const std::optional<FunctionVariableInfo> info = findFunctionVariable(name);
        if (!info)
            fail("Unknown function " + std::string(name));
        if (!info->indexed)
            fail(std::string(info->name) + " takes no index");
        if (arguments != 1)
            fail(std::string(info->name) + "[...] takes one index, not " + std::to_string(arguments));
        variable(Op::IndexedVariable, info->variable);
    }

    void function(const FunctionInfo& f, int n)
    {
        const std::string name = lowered(f.name);
        // Emits n - 1 operators after all n arguments, so they fold from the right: Plus[1, 2, 3]
        // becomes 1 2 3 + +. With one argument nothing is emitted and its value is the result;
        // with none, the constant given for the empty case is.
        auto chain = [&](Op op, double none) {
            if (n == 0)
                constant(none);
            for (int i = 1; i < n; ++i)
                emit(op);
        };
        if (name == "plus") return chain(Op::Plus, 0);
        if (name == "times") return chain(Op::Times, 1);
        if (name == "and") return chain(Op::And, 1);
        if (name == "or") return chain(Op::Or, 0);
        if (name == "xor") return chain(Op::Xor, 0);
        if (name == "min") return chain(Op::Min, 0);
        if (name == "max") return chain(Op::Max, 0);
        if (name == "power") return chain(Op::Power, 1);  // a b c power power: a to the (b to the c)
        static constexpr struct {
            std::string_view name;
            Op op;
        } simple[] = {
            {"subtract", Op::Subtract}, {"divide", Op::Divide},       {"quotient", Op::Quotient},
            {"mod", Op::Mod},           {"minus", Op::Minus},         {"reciprocal", Op::Reciprocal},
            {"floor", Op::Floor},       {"ceiling", Op::Ceiling},     {"round", Op::Round},
            {"abs", Op::Abs},           {"sign", Op::Sign},           {"exp", Op::Exp},
            {"log", Op::Log},           {"sqrt", Op::Sqrt},           {"sin", Op::Sin},
            {"cos", Op::Cos},           {"tan", Op::Tan},             {"arctan", Op::ArcTan},
            {"random", Op::Random},     {"randomint", Op::RandomInt}, {"if", Op::If},
            {"not", Op::Not},           {"equal", Op::Equal},         {"unequal", Op::Unequal},
            {"less", Op::Less},         {"greater", Op::Greater},     {"lessequal", Op::LessEqual},
            {"greaterequal", Op::GreaterEqual},
        };
        for (const auto& s : simple) {
            if (s.name == name) {
                emit(s.op);
                if (s.op == Op::Random || s.op == Op::RandomInt)
                    script_.constant_ = false;
                return;
            }
        }
    }

    // --- postfix ---

    void postfixToken(std::string_view token, int& depth)
    {
        // Called before an instruction is emitted: evaluate() does not test for an empty stack and
        // relies on this check for postfix scripts.
        auto need = [&](int n) {
            if (depth < n)
                fail(std::string(token) + " needs " + std::to_string(n) + (n == 1 ? " value" : " values") +
                     " on the stack");
        };
        if (const std::optional<double> number = parseNumber(token)) {
            constant(*number);
            ++depth;
            return;
        }
        if (token.find(':') != std::string_view::npos) {
            operand(token);  // a time of day, checked there
            ++depth;
            return;
        }
        // pops and pushes must agree with what evaluate() does and with the stack count in
        // compile(). '?' takes three values and leaves one, a change of -2; '~' takes one and
        // leaves two; '<>' needs two but leaves the depth alone. '-' is always the subtraction
        // here, negation is "minus".
        static constexpr struct {
            std::string_view name;
            Op op;
            int pops;
            int pushes;
        } ops[] = {
            {"+", Op::Plus, 2, 1},           {"-", Op::Subtract, 2, 1},        {"*", Op::Times, 2, 1},
            {"/", Op::Divide, 2, 1},         {"minus", Op::Minus, 1, 1},       {"reciprocal", Op::Reciprocal, 1, 1},
            {"power", Op::Power, 2, 1},      {"++", Op::Increment, 1, 1},      {"--", Op::Decrement, 1, 1},
            {"fma", Op::MultiplyAdd, 3, 1},  {"quotient", Op::Quotient, 2, 1}, {"mod", Op::Mod, 2, 1},
            {"min", Op::Min, 2, 1},          {"max", Op::Max, 2, 1},           {"random", Op::Random, 2, 1},
            {"randomint", Op::RandomInt, 2, 1}, {"floor", Op::Floor, 1, 1},    {"ceiling", Op::Ceiling, 1, 1},
            {"round", Op::Round, 1, 1},      {"abs", Op::Abs, 1, 1},           {"sign", Op::Sign, 1, 1},
            {"exp", Op::Exp, 1, 1},          {"log", Op::Log, 1, 1},           {"sqrt", Op::Sqrt, 1, 1},
            {"sin", Op::Sin, 1, 1},          {"cos", Op::Cos, 1, 1},           {"tan", Op::Tan, 1, 1},
            {"arctan", Op::ArcTan, 1, 1},    {"==", Op::Equal, 2, 1},          {"!=", Op::Unequal, 2, 1},
            {"<", Op::Less, 2, 1},           {">", Op::Greater, 2, 1},         {"<=", Op::LessEqual, 2, 1},
            {">=", Op::GreaterEqual, 2, 1},  {"?", Op::If, 3, 1},              {"!", Op::Not, 1, 1},
            {"&", Op::And, 2, 1},            {"|", Op::Or, 2, 1},              {"!&", Op::Nand, 2, 1},
            {"!|", Op::Nor, 2, 1},           {"^", Op::Xor, 2, 1},             {"~", Op::Copy, 1, 2},
            {"<>", Op::Swap, 2, 2},          {"pi", Op::Pi, 0, 1},             {"value", Op::Value, 0, 1},
            {"delta", Op::Delta, 0, 1},      {"currentstate", Op::CurrentState, 0, 1},
        };
        const std::string name = lowered(token);
        if (name == "halt")
            fail("The halt instruction stops the script");
        for (const auto& o : ops) {
            if (o.name == name) {
                need(o.pops);
                emit(o.op);
                if (o.op == Op::Value || o.op == Op::Delta || o.op == Op::CurrentState || o.op == Op::Random ||
                    o.op == Op::RandomInt)
                    script_.constant_ = false;
                depth += o.pushes - o.pops;
                return;
            }
        }
        // A variable, or "<variable>index" taking its index from the stack; a variable that is
        // only ever indexed (pluginstate, raindrop) takes it under its bare name too.
        std::optional<FunctionVariableInfo> info = findFunctionVariable(token);
        bool indexed = info && !info->plain;
        // The size test leaves a bare "index" alone, which would have an empty name in front.
        // "pluginstateindex" is cut to its first 11 letters, "pluginstate".
        if (!info && name.size() > 5 && name.ends_with("index")) {
            info = findFunctionVariable(std::string_view(name).substr(0, name.size() - 5));
            indexed = true;
            if (info && !info->indexed)
                fail(std::string(info->name) + " takes no index");
        }
        if (!info)
            fail("Unknown command " + std::string(token));
        if (indexed) {
            need(1);
            variable(Op::IndexedVariable, info->variable);
        } else {
            variable(Op::Variable, info->variable);
            ++depth;
        }
    }

    // --- output ---

    void emit(Op op, std::int32_t operand = 0)
    {
        if (script_.code_.size() >= kMaxScriptLength)
            fail("The function script is too long");
        script_.code_.push_back({op, operand});
    }

    void constant(double value)
    {
        // The instruction has room for an integer alone, so it carries the position in constants_.
        // Equal numbers get a place each.
        script_.constants_.push_back(value);
        emit(Op::Constant, static_cast<std::int32_t>(script_.constants_.size() - 1));
    }

    void variable(Op op, FunctionVariable v)
    {
        emit(op, static_cast<std::int32_t>(v));
        script_.constant_ = false;
        if (std::find(script_.variables_.begin(), script_.variables_.end(), v) == script_.variables_.end())
            script_.variables_.push_back(v);
    }

    std::string_view text_;
    FunctionScript& script_;
    std::size_t pos_ = 0;
    std::size_t tokenStart_ = 0;
    Token token_ = Token::End;
    std::string_view word_;
    int nesting_ = 0;
};

FunctionScript FunctionScript::compile(std::string_view text, FunctionNotation notation)
{
    FunctionScript script;
    if (text.size() > kMaxScriptLength)
        throw Error("The function script is longer than " + std::to_string(kMaxScriptLength) + " characters");
    FunctionCompiler compiler(text, script);
    if (notation == FunctionNotation::Infix)
        compiler.compileInfix();
    else
        compiler.compilePostfix();
    // The deepest the stack gets, so that evaluating never allocates.
    std::size_t depth = 0, deepest = 0;
    // Replays the program counting values, because the infix parser does not track them. "1 2 + 3
    // *" goes through 1, 2, 1, 2, 1 and needs two places. The subtractions cannot pass below zero
    // because both parsers put the operands of an instruction before it.
    for (const Instruction& i : script.code_) {
        switch (i.op) {
        case Op::Constant: case Op::Variable: case Op::Value: case Op::Delta: case Op::CurrentState: case Op::Pi:
        case Op::Copy:
            ++depth;
            break;
        case Op::IndexedVariable: case Op::Minus: case Op::Reciprocal: case Op::Increment: case Op::Decrement:
        case Op::Floor: case Op::Ceiling: case Op::Round: case Op::Abs: case Op::Sign: case Op::Exp: case Op::Log:
        case Op::Sqrt: case Op::Sin: case Op::Cos: case Op::Tan: case Op::ArcTan: case Op::Not: case Op::Swap:
            break;
        case Op::MultiplyAdd: case Op::If:
            depth -= 2;
            break;
        default:
            --depth;
            break;
        }
        deepest = std::max(deepest, depth);
    }
    script.stack_.resize(std::max<std::size_t>(deepest, 1));
    return script;
}

namespace {

// Makes 0 of infinity and NaN, so that comparisons, Min and Max further on meet ordinary numbers:
// Exp[1000] overflows and gives 0.
double finite(double x)
{
    return std::isfinite(x) ? x : 0.0;
}

double truth(bool b)
{
    return b ? 1.0 : 0.0;
}

}  // namespace

// Runs the program over s, where n values are in use and s[n - 1] is the top. A binary operation
// lowers n first; s[n - 1] is then the left operand and takes the result, and s[n] the right one,
// still readable though popped. The call changes stack_, value_ and possibly random_, so one
// script must not be evaluated from two threads at once.
double FunctionScript::evaluate(const FunctionInputs& inputs, double delta, int currentState)
{
    double* s = stack_.data();
    std::size_t n = 0;
    for (const Instruction& i : code_) {
        switch (i.op) {
        case Op::Constant: s[n++] = constants_[static_cast<std::size_t>(i.operand)]; break;
        case Op::Variable: s[n++] = finite(inputs.read(static_cast<FunctionVariable>(i.operand))); break;
        case Op::IndexedVariable:
            s[n - 1] = finite(inputs.readIndexed(static_cast<FunctionVariable>(i.operand), s[n - 1]));
            break;
        case Op::Value: s[n++] = value_; break;
        case Op::Delta: s[n++] = finite(delta); break;
        case Op::CurrentState: s[n++] = currentState; break;
        case Op::Pi: s[n++] = std::numbers::pi; break;
        case Op::Plus: --n; s[n - 1] = finite(s[n - 1] + s[n]); break;
        case Op::Subtract: --n; s[n - 1] = finite(s[n - 1] - s[n]); break;
        case Op::Times: --n; s[n - 1] = finite(s[n - 1] * s[n]); break;
        // A division by zero gives 0, and Reciprocal, Quotient and Mod keep the same rule.
        case Op::Divide: --n; s[n - 1] = s[n] == 0 ? 0 : finite(s[n - 1] / s[n]); break;
        case Op::Minus: s[n - 1] = -s[n - 1]; break;
        case Op::Reciprocal: s[n - 1] = s[n - 1] == 0 ? 0 : finite(1 / s[n - 1]); break;
        case Op::Power: {
            --n;
            const double a = s[n - 1], b = s[n];
            // A negative base gives 0 whatever the exponent, and a base of 0 gives 1, so 0 to the
            // 2nd is 1 as well.
            s[n - 1] = a < 0 ? 0 : a == 0 ? 1 : finite(std::pow(a, b));
            break;
        }
        case Op::Increment: s[n - 1] = finite(s[n - 1] + 1); break;
        case Op::Decrement: s[n - 1] = finite(s[n - 1] - 1); break;
        case Op::MultiplyAdd: n -= 2; s[n - 1] = finite(s[n - 1] * s[n] + s[n + 1]); break;
        // Rounds down, not toward zero: -7 by 2 is floor(-3.5) = -4.
        case Op::Quotient: --n; s[n - 1] = s[n] == 0 ? 0 : finite(std::floor(s[n - 1] / s[n])); break;
        case Op::Mod: {
            --n;
            const double a = s[n - 1], b = s[n];
            // With floor the result takes the sign of b: -7 mod 3 is -7 - 3 * -3 = 2, and 7 mod -3
            // is 7 - -3 * -3 = -2.
            s[n - 1] = b == 0 ? 0 : finite(a - b * std::floor(a / b));
            break;
        }
        case Op::Min: --n; s[n - 1] = std::min(s[n - 1], s[n]); break;
        case Op::Max: --n; s[n - 1] = std::max(s[n - 1], s[n]); break;
        case Op::Random: {
            --n;
            const double a = s[n - 1], b = s[n];
            s[n - 1] = finite(a + (b - a) * std::uniform_real_distribution<double>(0.0, 1.0)(random_));
            break;
        }
        case Op::RandomInt: {
            --n;
            const double a = std::ceil(s[n - 1]), b = std::floor(s[n]);
            // The bounds were rounded inward, so 1.2 and 4.8 became 2 and 4. The + 1 gives the
            // upper bound the same share as the others: 2 + 3 * u for u from 0 up to 1 rounds down
            // to 2, 3 or 4. If no integer lies between the bounds, a is returned without drawing a
            // number.
            s[n - 1] = b < a ? a : finite(std::floor(a + (b - a + 1) * std::uniform_real_distribution<double>(0.0, 1.0)(random_)));
            // Guards against a sum that rounds up to b + 1.
            s[n - 1] = std::min(s[n - 1], b < a ? a : b);
            break;
        }
        case Op::Floor: s[n - 1] = std::floor(s[n - 1]); break;
        case Op::Ceiling: s[n - 1] = std::ceil(s[n - 1]); break;
        // In the default rounding mode halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4.
        case Op::Round: s[n - 1] = std::nearbyint(s[n - 1]); break;
        case Op::Abs: s[n - 1] = std::fabs(s[n - 1]); break;
        case Op::Sign: s[n - 1] = s[n - 1] > 0 ? 1 : s[n - 1] < 0 ? -1 : 0; break;
        case Op::Exp: s[n - 1] = finite(std::exp(s[n - 1])); break;
        case Op::Log: s[n - 1] = s[n - 1] <= 0 ? 0 : finite(std::log(s[n - 1])); break;
        case Op::Sqrt: s[n - 1] = s[n - 1] < 0 ? 0 : std::sqrt(s[n - 1]); break;
        case Op::Sin: s[n - 1] = std::sin(s[n - 1]); break;
        case Op::Cos: s[n - 1] = std::cos(s[n - 1]); break;
        case Op::Tan: s[n - 1] = finite(std::tan(s[n - 1])); break;
        case Op::ArcTan: s[n - 1] = std::atan(s[n - 1]); break;
        case Op::Equal: --n; s[n - 1] = truth(s[n - 1] == s[n]); break;
        case Op::Unequal: --n; s[n - 1] = truth(s[n - 1] != s[n]); break;
        case Op::Less: --n; s[n - 1] = truth(s[n - 1] < s[n]); break;
        case Op::Greater: --n; s[n - 1] = truth(s[n - 1] > s[n]); break;
        case Op::LessEqual: --n; s[n - 1] = truth(s[n - 1] <= s[n]); break;
        case Op::GreaterEqual: --n; s[n - 1] = truth(s[n - 1] >= s[n]); break;
        // Both branches have been computed before the choice, so a Random in the one not taken
        // still draws a number. Any value but 0 counts as true: 1 5 9 ? gives 5.
        case Op::If: n -= 2; s[n - 1] = s[n - 1] != 0 ? s[n] : s[n + 1]; break;
        case Op::Not: s[n - 1] = truth(s[n - 1] == 0); break;
        case Op::And: --n; s[n - 1] = truth(s[n - 1] != 0 && s[n] != 0); break;
        case Op::Or: --n; s[n - 1] = truth(s[n - 1] != 0 || s[n] != 0); break;
        case Op::Nand: --n; s[n - 1] = truth(!(s[n - 1] != 0 && s[n] != 0)); break;
        case Op::Nor: --n; s[n - 1] = truth(!(s[n - 1] != 0 || s[n] != 0)); break;
        case Op::Xor: --n; s[n - 1] = truth((s[n - 1] != 0) != (s[n] != 0)); break;
        case Op::Copy: s[n] = s[n - 1]; ++n; break;
        case Op::Swap: std::swap(s[n - 1], s[n - 2]); break;
        }
    }
    // A program without instructions gives 0. The result is stored as well as returned, for Value
    // in the next run.
    value_ = n == 0 ? 0 : finite(s[n - 1]);
    return value_;
}

// Writes the program in the notation compilePostfix() reads, with names in lower case. An infix
// script comes out translated: "2 * (3 + 4)" gives "2 3 4 + *", and a time such as 7:30 appears as
// 27000.
std::string FunctionScript::postfix() const
{
    // Indexed by Op, so the entries must stay in its order; the first three are empty because the
    // switch below writes those instructions itself.
    static constexpr std::string_view names[] = {
        "", "", "", "value", "delta", "currentstate", "pi", "+", "-", "*", "/", "minus", "reciprocal", "power", "++",
        "--", "fma", "quotient", "mod", "min", "max", "random", "randomint", "floor", "ceiling", "round", "abs", "sign",
        "exp", "log", "sqrt", "sin", "cos", "tan", "arctan", "==", "!=", "<", ">", "<=", ">=", "?", "!", "&", "|",
        "!&", "!|", "^", "~", "<>",
    };
    std::string out;
    for (const Instruction& i : code_) {
        if (!out.empty())
            out += ' ';
        switch (i.op) {
        case Op::Constant: {
            char buffer[32];
            // to_chars gives the shortest text that reads back as the same double, which fits in
            // 32 characters. It writes no terminating zero, so r.ptr marks the end.
            const auto r = std::to_chars(buffer, buffer + sizeof buffer, constants_[static_cast<std::size_t>(i.operand)]);
            out.append(buffer, r.ptr);
            break;
        }
        case Op::Variable: out += lowered(functionVariableName(static_cast<FunctionVariable>(i.operand))); break;
        case Op::IndexedVariable:
            out += lowered(functionVariableName(static_cast<FunctionVariable>(i.operand))) + "index";
            break;
        default: out += names[static_cast<std::size_t>(i.op)]; break;
        }
    }
    return out;
}

}  // namespace morvel
