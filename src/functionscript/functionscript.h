#pragma once
// The train simulator's function scripts, the little language of animated objects
// ("StateFunction = if[speed > 5, 1, 0]"), compiled once into a stack program and evaluated as
// often as the picture is drawn. Plain C++: no Qt.
//
// Infix notation, from the lowest precedence to the highest (names in any letter case):
//   a | b            Or          a ^ b    Xor          a & b    And        !a   Not
//   a == b, a != b, a < b, a > b, a <= b, a >= b       (left to right)
//   a + b, a - b     (left to right)
//   a * b            a / b       (a / b / c is a / (b / c), as the simulator reads it)
//   -a               only at the start of a sum ("-a*b", "x > -1"); "a*-b" and "a+-b" are
//                    refused, as by the simulator: write a*(-b)
//   f[a, b, ...]     a function (Plus, Subtract, Times, Divide, Power, Quotient, Mod, Min, Max,
//                    Minus, Reciprocal, Floor, Ceiling, Round, Abs, Sign, Exp, Log, Sqrt, Sin,
//                    Cos, Tan, ArcTan, Random, RandomInt, If, Not, And, Or, Xor, Equal, Unequal,
//                    Less, Greater, LessEqual, GreaterEqual), or an indexed variable
//                    (speed[0], pluginState[271]); (a) groups
//   numbers          1, 0.5, .5, 1e3 (no sign in the exponent: "1e-3" is 1e minus 3, as there)
//   12:30:00         a time of day, only right after "time" (time > 12:30:00)
// Postfix (RPN) notation, the "...FunctionRPN" keys: tokens separated by spaces, each a number, a
// variable, "<variable>index" for an indexed one (it takes the index from the stack), or one of
//   + - * / minus reciprocal power ++ -- fma quotient mod min max random randomint floor
//   ceiling round abs sign exp log sqrt sin cos tan arctan pi == != < > <= >= ? ! & | !& !| ^
//   ~ (copy the top) <> (swap the top two)
// and exactly one value must be left on the stack.
//
// Evaluation: every operation whose result would be infinite or not a number gives 0 (so a
// division by zero gives 0), comparisons and logic give 1 or 0 (0 is false, anything else
// true), Round rounds halves to even, and Power of a negative base is 0, of 0 is 1. value is the
// script's previous result (0 at first) and delta the seconds since the previous evaluation.

#include "functionscript/functionvariables.h"

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace morvel {

enum class FunctionNotation { Infix, Postfix };

// What a script reads: the state of the train and the route, and the time.
class FunctionInputs {
public:
    virtual ~FunctionInputs() = default;
    virtual double read(FunctionVariable variable) const = 0;
    // index as the script computed it: a car (0 the first from the front, -1 the last), a
    // plugin variable, a station.
    virtual double readIndexed(FunctionVariable variable, double index) const = 0;
};

class FunctionScript {
public:
    // Fails with an Error whose message says what is wrong and where ("Mod takes 2 arguments,
    // not 3, in mod[value, 1, 2]").
    static FunctionScript compile(std::string_view text, FunctionNotation notation);

    // Runs the program once and keeps its result as the next evaluation's value.
    double evaluate(const FunctionInputs& inputs, double delta, int currentState);

    double value() const { return value_; }
    void setValue(double value) { value_ = value; }

    // The variables the script reads, each once, in the order first read.
    const std::vector<FunctionVariable>& variablesRead() const { return variables_; }
    // Whether every evaluation gives the same result (no variable, no value, delta, random).
    bool isConstant() const { return constant_; }

    // The program in postfix notation, one token per instruction (for messages and tests).
    std::string postfix() const;

    enum class Op : std::uint8_t;
    struct Instruction {
        Op op;
        std::int32_t operand = 0;  // the constant's or variable's number
    };

private:
    std::vector<Instruction> code_;
    std::vector<double> constants_;
    std::vector<double> stack_;
    std::vector<FunctionVariable> variables_;
    bool constant_ = true;
    double value_ = 0;
    std::minstd_rand random_{20260102};
    friend class FunctionCompiler;
};

}  // namespace morvel
