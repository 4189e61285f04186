// Arbitrary bytes as a function script in both notations. A morvel::Error is the answer to a bad
// script; a compiled one is evaluated a few times and must give a finite number.
#include "functionscript/functionscript.h"

#include "core/error.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

class Inputs : public morvel::FunctionInputs {
public:
    double read(morvel::FunctionVariable v) const override { return static_cast<double>(v) - 20; }
    double readIndexed(morvel::FunctionVariable, double index) const override { return index * 1e300; }
};

void tryScript(std::string_view text, morvel::FunctionNotation notation)
{
    try {
        morvel::FunctionScript script = morvel::FunctionScript::compile(text, notation);
        const Inputs inputs;
        for (int i = 0; i < 3; ++i) {
            if (!std::isfinite(script.evaluate(inputs, 0.5, i)))
                __builtin_trap();
        }
    } catch (const morvel::Error&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    tryScript(text, morvel::FunctionNotation::Infix);
    tryScript(text, morvel::FunctionNotation::Postfix);
    return 0;
}
