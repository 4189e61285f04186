/*
 * Compiles short infix and postfix scripts and checks the value, the error text, the postfix form
 * or the list of variables that comes back. The two helpers carry most cases: one compiles and
 * evaluates a script once against a fixed set of inputs, the other compiles a script that must be
 * refused and hands back the message. Tests that depend on state between evaluations keep a script
 * object of their own and call it repeatedly, because each helper call starts from a newly
 * compiled script.
 */
#include "functionscript/functionscript.h"

#include "core/error.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>

namespace morvel {
namespace {

// A train at 10 m/s with its left doors half open, at one o'clock, where pluginState[i] is 2i and
// an indexed read of anything else is 100 plus its index.
class Inputs : public FunctionInputs {
public:
    double read(FunctionVariable v) const override
    {
        switch (v) {
        case FunctionVariable::Speed: return 10;
        case FunctionVariable::Time: return 3600;
        case FunctionVariable::LeftDoors: return 0.5;
        case FunctionVariable::Cars: return 6;
        case FunctionVariable::Section: return nan ? std::numeric_limits<double>::quiet_NaN() : 2;
        default: return 0;
        }
    }
    // Keeps plain and indexed reads apart by value: speed is 10 but speed[-1] is 100 - 1 = 99, so
    // a script that used the wrong kind of read would give a visibly different number.
    double readIndexed(FunctionVariable v, double index) const override
    {
        return v == FunctionVariable::PluginState ? 2 * index : 100 + index;
    }
    // When set, Section reads as NaN instead of 2. It stays off by default so that the value
    // tables work with finite inputs.
    bool nan = false;
};

// The fixed arguments are what the scripts see as delta (0.25) and currentState (2), so "delta *
// 4" must give 1. The script is new on each call, so value starts at 0 and "value ++" gives 1.
double run(const std::string& text, FunctionNotation notation = FunctionNotation::Infix)
{
    FunctionScript script = FunctionScript::compile(text, notation);
    return script.evaluate(Inputs{}, 0.25, 2);
}

// A script that compiles returns a marker rather than an empty string, so the searches for a
// reason fail and can print what happened. Only Error is caught; another exception type ends the
// calling test as a failure.
std::string failure(const std::string& text, FunctionNotation notation = FunctionNotation::Infix)
{
    try {
        FunctionScript::compile(text, notation);
    } catch (const Error& e) {
        return e.what();
    }
    return "(compiled)";
}

// Several rows are chosen so that the wrong grouping gives another number. "8/4*2" is (8/4)*2 = 4,
// where 8/(4*2) would be 1. "1 ^ 1 | 1" is (1^1)|1 = 1, where 1^(1|1) would be 0. "power[2, 3, 2]"
// is 2^(3^2) = 512, where (2^3)^2 would be 64. The rows for 1/0, log[-1] and exp[1000] pin that an
// undefined or overflowing result is 0, and round takes halves to the even neighbour.
TEST(FunctionScript, InfixFollowsTheSimulatorsPrecedenceAndArithmetic)
{
    const struct {
        const char* text;
        double value;
    } cases[] = {
        {"1+2*3", 7},
        {"8/4/2", 4},  // 8 / (4 / 2): the simulator splits at the first '/'
        {"8/4*2", 4},
        {"2-3-4", -5},
        {"-2*3", -6},
        {"-speed+1", -9},
        {"speed > -1", 1},
        {"1 < 2 == 1", 1},
        {"!0 == 2", 1},  // Not[0 == 2], not (!0) == 2
        {"!0 & 1", 1},
        {"1 | 0 & 0", 1},
        {"0 ^ 1 & 0", 0},
        {"1 ^ 1 | 1", 1},
        {"(1 + 2) * 3", 9},
        {"mod[-1, 3]", 2},
        {"mod[5, 0]", 0},
        {"quotient[7, 2]", 3},
        {"round[2.5]", 2},
        {"round[3.5]", 4},
        {"power[2, 3]", 8},
        {"power[2, 3, 2]", 512},
        {"power[-2, 2]", 0},
        {"power[0, 5]", 1},
        {"reciprocal[0]", 0},
        {"1/0", 0},
        {"log[-1]", 0},
        {"sqrt[-4]", 0},
        {"exp[1000]", 0},
        {"floor[-1.5]", -2},
        {"ceiling[1.2]", 2},
        {"sign[-3]", -1},
        {"abs[-2]", 2},
        {"min[3, 1, 2]", 1},
        {"max[3, 1, 2]", 3},
        {"plus[]", 0},
        {"times[]", 1},
        {"and[1, 1, 0]", 0},
        {"If[speed > 5, 1, 2]", 1},
        {"if[speed < 5, 1, if[leftDoors > 0, 3, 4]]", 3},
        {"SPEED * 2", 20},
        {"pluginState[3]", 6},
        {"speed[-1]", 99},
        {"pluginState[speed / 5] + 1", 5},
        {"time > 0:30", 1},
        {"time == 1:00:00", 1},
        {"1e3", 1000},
        {".5 + 5.", 5.5},
        {"currentState", 2},
        {"delta * 4", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_DOUBLE_EQ(run(c.text), c.value);
    }
    // The expected value has only eight decimals and is about 4e-9 away from pi, so the near-exact
    // comparison used for the table would reject it.
    EXPECT_NEAR(run("pi"), 3.14159265, 1e-8);
}

TEST(FunctionScript, AFaultySciptSaysWhyAndQuotesItself)
{
    const struct {
        const char* text;
        const char* reason;
    } cases[] = {
        {"speed*-1", "'-' cannot follow '*'"},
        {"speed+-1", "'-' cannot follow '+'"},
        {"--speed", "'--'"},
        {"mod[value, 1, 2]", "Mod takes 2 arguments, not 3"},
        {"if[1, 2]", "If takes 3 arguments, not 2"},
        {"min[1]", "Min takes at least 2 arguments, not 1"},
        {"spede", "Unknown variable spede"},
        {"foo[1]", "Unknown function foo"},
        {"sin", "sin is a function"},
        {"pluginState", "pluginState needs an index"},
        {"cars[0]", "cars takes no index"},
        {"speed[1, 2]", "takes one index, not 2"},
        {"(1 + 2", "Missing ')'"},
        {"1 + 2)", "Unexpected ')'"},
        {"if[1, 2, 3", "Missing ']'"},
        {"if[1, , 3]", "An empty argument"},
        {"1 2", "An operator is missing before 2"},
        {"", "empty"},
        {"speed = 1", "'=' alone is no operator"},
        {"1e-3", "Unknown variable 1e"},
        {"12:00 < time", "may only follow time"},
        {"speed ==", "ends too early"},
        {"speed # 2", "Invalid character '#'"},
        {"speed_2", "Invalid character '_'"},
        {"1 == !0", "'!' cannot follow '=='"},
        {"()", "Empty parentheses"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string message = failure(c.text);
        EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        // The script is quoted unchanged at the very end of the message. For the empty script this
        // means the message still ends in " in ".
        EXPECT_TRUE(message.ends_with(std::string(" in ") + c.text)) << message;
    }
}

// The length limit and the nesting limit are separate, and each needs its own input. The later
// scripts have at most 25001 characters, so they must pass the length check to reach the nesting
// one.
TEST(FunctionScript, HostileScriptsFailWithoutOverflowingTheStack)
{
    EXPECT_NE(failure(std::string(100000, '(') + "1" + std::string(100000, ')')).find("longer than"), std::string::npos);
    EXPECT_NE(failure(std::string(5000, '(') + "1" + std::string(5000, ')')).find("nested too deeply"),
              std::string::npos);
    // Prefix operators and function arguments nest without any parentheses, so each way of going
    // deeper has to count towards the limit.
    EXPECT_NE(failure(std::string(5000, '!') + "1").find("nested too deeply"), std::string::npos);
    std::string calls;
    for (int i = 0; i < 5000; ++i)
        calls += "abs[";
    EXPECT_NE(failure(calls + "1" + std::string(5000, ']')).find("nested too deeply"), std::string::npos);
}

TEST(FunctionScript, ValueAndDeltaCarryFromOneEvaluationToTheNext)
{
    FunctionScript sum = FunctionScript::compile("value + delta", FunctionNotation::Infix);
    Inputs inputs;
    // The previous result is the next value: 0 + 0.5 = 0.5, then 0.5 + 0.5 = 1.0, then 1.0 + 0.25
    // = 1.25.
    EXPECT_DOUBLE_EQ(sum.evaluate(inputs, 0.5, 0), 0.5);
    EXPECT_DOUBLE_EQ(sum.evaluate(inputs, 0.5, 0), 1.0);
    EXPECT_DOUBLE_EQ(sum.evaluate(inputs, 0.25, 0), 1.25);

    FunctionScript cycle = FunctionScript::compile("mod[value + 1, 3]", FunctionNotation::Infix);
    std::string seen;
    for (int i = 0; i < 5; ++i)
        seen += std::to_string(static_cast<int>(cycle.evaluate(inputs, 0.1, 0)));
    EXPECT_EQ(seen, "12012");
    // The script reads no input, yet its result changes from call to call through value, so it
    // must not count as constant.
    EXPECT_FALSE(cycle.isConstant());
}

TEST(FunctionScript, NonFiniteInputsAndResultsBecomeZero)
{
    Inputs inputs;
    inputs.nan = true;
    FunctionScript script = FunctionScript::compile("section + 1", FunctionNotation::Infix);
    // The NaN from Section is taken as 0 before the addition, giving 0 + 1. Clearing only the
    // final result would give 0 instead.
    EXPECT_DOUBLE_EQ(script.evaluate(inputs, 0, 0), 1);
    // Each operation's infinite result is 0 before the next one uses it.
    EXPECT_DOUBLE_EQ(FunctionScript::compile("1e300 * 1e300 + 1", FunctionNotation::Infix).evaluate(inputs, 0, 0), 1);
}

// The stack operators show in the results: "<>" swaps, so "1 2 <> -" is 2 - 1 = 1; "~" duplicates,
// so "3 ~ *" is 9; and fma takes three values, 2 * 3 + 4 = 10.
TEST(FunctionScript, PostfixIsReadAsTheRpnKeysWriteIt)
{
    const struct {
        const char* text;
        double value;
    } cases[] = {
        {"speed 2 *", 20}, {"1 2 <> -", 1},      {"3 ~ *", 9},   {"2 3 4 fma", 10},       {"3 pluginstate", 6},
        {"1 speedindex", 101}, {"1 0 !&", 1},    {"0 0 !|", 1},  {"speed 5 > 1 0 ?", 1},  {"value ++", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_DOUBLE_EQ(run(c.text, FunctionNotation::Postfix), c.value);
    }
    // Stack use is checked at compile time: an operator must find its operands, and exactly one
    // value must remain at the end.
    EXPECT_NE(failure("+", FunctionNotation::Postfix).find("+ needs 2 values on the stack"), std::string::npos);
    EXPECT_NE(failure("1 2", FunctionNotation::Postfix).find("2 values are left on the stack"), std::string::npos);
    EXPECT_NE(failure("1 halt", FunctionNotation::Postfix).find("halt"), std::string::npos);
    EXPECT_NE(failure("foo", FunctionNotation::Postfix).find("Unknown command foo"), std::string::npos);
    EXPECT_NE(failure("1 carsindex", FunctionNotation::Postfix).find("cars takes no index"), std::string::npos);
}

TEST(FunctionScript, InfixCompilesToThePostfixProgramTheSimulatorWouldRun)
{
    EXPECT_EQ(FunctionScript::compile("if[speed > 5, 1, 0]", FunctionNotation::Infix).postfix(), "speed 5 > 1 0 ?");
    // The leading minus is applied to speed before the multiplication and has its own word, since
    // "-" in postfix takes two values.
    EXPECT_EQ(FunctionScript::compile("-speed*2", FunctionNotation::Infix).postfix(), "speed minus 2 *");
    EXPECT_EQ(FunctionScript::compile("pluginState[271] == 3", FunctionNotation::Infix).postfix(),
              "271 pluginstateindex 3 ==");
}

TEST(FunctionScript, ItKnowsWhatItReads)
{
    const FunctionScript constant = FunctionScript::compile("1 + 2 * pi", FunctionNotation::Infix);
    EXPECT_TRUE(constant.isConstant());
    EXPECT_TRUE(constant.variablesRead().empty());
    const FunctionScript reads =
        FunctionScript::compile("speed + leftDoors + speed[0] + horn + klaxon", FunctionNotation::Infix);
    EXPECT_FALSE(reads.isConstant());
    // Speed is listed once although it is read both plainly and by index, and horn and klaxon
    // share one entry.
    EXPECT_EQ(reads.variablesRead(),
              (std::vector{FunctionVariable::Speed, FunctionVariable::LeftDoors, FunctionVariable::Klaxon}));
    // Random numbers read no variable but still differ between evaluations.
    EXPECT_FALSE(FunctionScript::compile("random[0, 1]", FunctionNotation::Infix).isConstant());
}

TEST(FunctionScript, RandomNumbersStayWithinTheirBounds)
{
    // randomInt includes both bounds, while random excludes the upper one. With 300 draws, a
    // uniform choice among three numbers practically cannot miss one, so comparing the whole set
    // checks both the range and that each number occurs.
    FunctionScript whole = FunctionScript::compile("randomInt[1, 3]", FunctionNotation::Infix);
    FunctionScript real = FunctionScript::compile("random[2, 4]", FunctionNotation::Infix);
    Inputs inputs;
    std::set<double> wholes;
    for (int i = 0; i < 300; ++i) {
        wholes.insert(whole.evaluate(inputs, 0, 0));
        const double r = real.evaluate(inputs, 0, 0);
        EXPECT_GE(r, 2);
        EXPECT_LT(r, 4);
    }
    EXPECT_EQ(wholes, (std::set<double>{1, 2, 3}));
}

}  // namespace
}  // namespace morvel
