// Compiles the benchmark script once and times its two functions; the same
// text runs under the duktape command for comparison (see zorv_es_runner).
#include <benchmark/benchmark.h>

#include "engine/script/es_context.h"
#include "engine/script/es_host.h"

namespace {
const char* kScript = R"(
function run() {
  var acc = { x: 0, y: 0, z: 0 };
  for (var i = 0; i < 1000000; i++) {
    acc.x = acc.x + i * 0.5;
    acc.y = acc.y - (i % 7);
    acc.z = (acc.x + acc.y) * 0.25;
  }
  return acc.z;
}
function objects() {
  var list = [];
  for (var i = 0; i < 100000; i++) { list[i] = { a: i, b: i * 2 }; }
  return list.length;
}
)";

class QuietHost : public iKvoESHost {
public:
    void WriteToConsole(const char*) override {}
    void SetStatusText(const char*) override {}
};

void RunFunction(benchmark::State& state, const char* name)
{
    QuietHost host;
    auto* context = new CKvoESContext(&host, nullptr);
    if (context->CompileText(kScript)) {
        state.SkipWithError("compile failed");
        context->UnRef();
        return;
    }
    for (auto _ : state)
        context->CallFunction(name, eNoValueType, nullptr, 0);
    context->UnRef();
}

void BM_ArithmeticAndProperties(benchmark::State& state) { RunFunction(state, "run"); }
void BM_ObjectConstruction(benchmark::State& state) { RunFunction(state, "objects"); }
} // namespace

BENCHMARK(BM_ArithmeticAndProperties)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ObjectConstruction)->Unit(benchmark::kMillisecond);
