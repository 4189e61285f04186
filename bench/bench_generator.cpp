// One generation run into memory: the worked-example body with a texture on every panel
// (11 mesh and 11 texture blocks, 209 lines), and the number text alone.
#include "core/bodygenerator.h"
#include "core/numbertext.h"

#include <benchmark/benchmark.h>

namespace {

void BM_WriteBody(benchmark::State& state)
{
    const morvel::FieldTexts fields = {"1,8", "1,4", "4,2", "car.b3d", "0,9", "1,2", "2",
                                       "0,8", "1,2", "1",   "0,9",     "1",   "0,3"};
    SideTable table{};
    for (tkep& t : table)
        t = {"panel.bmp", 640, 480, 10, 10, 220, 10, 220, 150, 10, 150};
    for (auto _ : state) {
        morvel::StringOutput out;
        morvel::WriteBody(out, fields, table);
        benchmark::DoNotOptimize(out.text().data());
    }
}
BENCHMARK(BM_WriteBody);

void BM_NumberText(benchmark::State& state)
{
    double value = -1234.5678;
    for (auto _ : state) {
        benchmark::DoNotOptimize(morvel::numberText(value));
        value += 0.001;
    }
}
BENCHMARK(BM_NumberText);

}  // namespace
