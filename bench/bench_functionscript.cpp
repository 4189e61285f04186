// One frame's worth of function scripts for a six-car train: each car with the scripts that real
// exterior and cab objects carry (wheels, doors, pantograph, lamps, a plugin-driven needle),
// compiled once and then evaluated as each frame does.
#include "functionscript/functionscript.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using morvel::FunctionInputs;
using morvel::FunctionNotation;
using morvel::FunctionScript;
using morvel::FunctionVariable;

class TrainState : public FunctionInputs {
public:
    double read(FunctionVariable v) const override { return static_cast<double>(v) * 0.5; }
    double readIndexed(FunctionVariable v, double index) const override { return static_cast<double>(v) + index; }
};

const char* const kScripts[] = {
    "value + delta * speedometer / 0.43",
    "if[leftDoors > 0, leftDoors * 0.6, 0]",
    "if[rightDoors > 0, -rightDoors * 0.6, 0]",
    "if[pluginState[271] == 0, 0, if[pluginState[271] == 12, 1, 2]]",
    "mod[time, 1] < 0.5",
    "min[abs[speed] * 3.6 / 120, 1] * 4.71",
    "if[reverserNotch == 1, 0, if[reverserNotch == -1, 2, 1]]",
    "powerNotch / powerNotches * 1.57",
    "if[trackDistance > 100 | section == 0, 0, min[value + 0.5 * delta / 3, 1]]",
    "brakeCylinder / 440000 * 4.2",
};

void FunctionScriptsOfASixCarTrain(benchmark::State& state)
{
    std::vector<FunctionScript> scripts;
    for (int car = 0; car < 6; ++car)
        for (const char* text : kScripts)
            scripts.push_back(FunctionScript::compile(text, FunctionNotation::Infix));
    const TrainState train;
    for (auto _ : state) {
        double sum = 0;
        for (FunctionScript& s : scripts)
            sum += s.evaluate(train, 1.0 / 60, 0);
        benchmark::DoNotOptimize(sum);
    }
    state.counters["scripts"] = static_cast<double>(scripts.size());
}
BENCHMARK(FunctionScriptsOfASixCarTrain);

void CompileAScript(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(FunctionScript::compile(kScripts[8], FunctionNotation::Infix));
}
BENCHMARK(CompileAScript);

}  // namespace
