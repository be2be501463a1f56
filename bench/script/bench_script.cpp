// Compiles the benchmark script once and times its functions: the two of
// the shared script-vec.js (run: one million arithmetic and property steps;
// objects: 100,000 objects built), a 200,000-character string built by
// appending, and reads and writes of properties of a larger object. With
// duktape-dev present, each also runs under duktape. The counter "heap" is
// the most memory the engine's heap held during the run (the context's own
// counter; for duktape the bytes its allocator had handed out).
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdlib>
#include <malloc.h>

#include "engine/script/es_context.h"
#include "engine/script/es_host.h"

#if ZORV_BENCH_DUKTAPE
#include <duktape.h>
#endif

namespace {
// Both engines compile this same text, and the benchmarks find the functions by name, so renaming
// one here means changing the string passed below. The top level just declares functions; the work
// starts when one is called.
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
function strings() {
  var s = '';
  for (var i = 0; i < 100000; i++) { s += 'ab'; }
  return s.length;
}
function properties() {
  var o = { alpha: 1, beta: 2, gamma: 3, delta: 4, epsilon: 5, zeta: 6 };
  var t = 0;
  for (var i = 0; i < 1000000; i++) { t = t + o.alpha + o.delta + o.zeta; o.beta = t; }
  return o.beta;
}
)";

// Drops console and status text so that printing adds nothing to the times.
class QuietHost : public iKvoESHost {
public:
    void WriteToConsole(const char*) override {}
    void SetStatusText(const char*) override {}
};

// Compiles in a new context outside the timed loop, then calls one function repeatedly in it. The
// host sits on the stack and must outlive the context, so both ways out release the context first.
void RunZorv(benchmark::State& state, const char* name)
{
    QuietHost host;
    auto* context = new CKvoESContext(&host, nullptr);
    // A nonzero result means failure.
    if (context->CompileText(kScript)) {
        state.SkipWithError("compile failed");
        context->UnRef();
        return;
    }
    // Read after compiling, so the memory of the compiled script is left out of the counter.
    std::size_t base = context->GetHeapBytes();
    // Clears the peak reached while compiling, which could otherwise hide the peak of the calls.
    context->ResetHeapPeak();
    for (auto _ : state)
        context->CallFunction(name, eNoValueType, nullptr, 0);
    // The peak spans all the iterations, so garbage kept from one call to the next counts too.
    state.counters["heap"] = static_cast<double>(context->GetHeapPeak() - base);
    context->UnRef();
}

#if ZORV_BENCH_DUKTAPE
// duktape's allocations, counted: the live bytes and their peak.
struct DukCount {
    // Both figures use malloc_usable_size, which can exceed the size asked for. Adding and
    // subtracting by the same measure brings live back to zero once everything is freed.
    std::size_t live = 0;
    std::size_t peak = 0;
};
void* DukAlloc(void* udata, duk_size_t size)
{
    auto* c = static_cast<DukCount*>(udata);
    void* p = std::malloc(size);
    if (p) {
        c->live += malloc_usable_size(p);
        if (c->live > c->peak)
            c->peak = c->live;
    }
    return p;
}
void* DukRealloc(void* udata, void* ptr, duk_size_t size)
{
    auto* c = static_cast<DukCount*>(udata);
    // Must be read before realloc, which may free the old block.
    std::size_t old = ptr ? malloc_usable_size(ptr) : 0;
    void* p = std::realloc(ptr, size);
    // A failed realloc leaves the old block in place, so the counts stay as they were. Size zero
    // is let through because there a null result means the block was freed. Growing a block from
    // 24 to 56 usable bytes adds 32 to live.
    if (p || size == 0) {
        c->live -= old;
        if (p)
            c->live += malloc_usable_size(p);
        if (c->live > c->peak)
            c->peak = c->live;
    }
    return p;
}
void DukFree(void* udata, void* ptr)
{
    if (!ptr)
        return;
    // The size has to be read while the block still exists.
    static_cast<DukCount*>(udata)->live -= malloc_usable_size(ptr);
    std::free(ptr);
}

void RunDuktape(benchmark::State& state, const char* name)
{
    // Its address is the udata of the three allocation functions. Destroying the heap still calls
    // DukFree, so the counter has to outlive the heap.
    DukCount count;
    duk_context* ctx = duk_create_heap(DukAlloc, DukRealloc, DukFree, &count, nullptr);
    if (duk_peval_string(ctx, kScript) != 0) {
        state.SkipWithError("duktape compile failed");
        duk_destroy_heap(ctx);
        return;
    }
    // Drops the script's own result, leaving the stack empty for the loop.
    duk_pop(ctx);
    std::size_t base = count.live;
    // Starts the peak from the same point as the base, matching ResetHeapPeak in RunZorv.
    count.peak = count.live;
    for (auto _ : state) {
        duk_get_global_string(ctx, name);
        // Leaves one value on the stack, the result or the error, so the single pop keeps the
        // stack from growing across iterations.
        duk_pcall(ctx, 0);
        duk_pop(ctx);
    }
    state.counters["heap"] = static_cast<double>(count.peak - base);
    duk_destroy_heap(ctx);
}
#endif

// The library may call a benchmark several times while it settles the iteration count; every such
// call starts with a new context.
void BM_Zorv_Run(benchmark::State& state) { RunZorv(state, "run"); }
void BM_Zorv_Objects(benchmark::State& state) { RunZorv(state, "objects"); }
void BM_Zorv_Strings(benchmark::State& state) { RunZorv(state, "strings"); }
void BM_Zorv_Properties(benchmark::State& state) { RunZorv(state, "properties"); }
BENCHMARK(BM_Zorv_Run)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Zorv_Objects)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Zorv_Strings)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Zorv_Properties)->Unit(benchmark::kMillisecond);

#if ZORV_BENCH_DUKTAPE
// These pair one to one with the Zorv benchmarks, so rows with the same ending compare the same
// function.
void BM_Duktape_Run(benchmark::State& state) { RunDuktape(state, "run"); }
void BM_Duktape_Objects(benchmark::State& state) { RunDuktape(state, "objects"); }
void BM_Duktape_Strings(benchmark::State& state) { RunDuktape(state, "strings"); }
void BM_Duktape_Properties(benchmark::State& state) { RunDuktape(state, "properties"); }
BENCHMARK(BM_Duktape_Run)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Duktape_Objects)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Duktape_Strings)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Duktape_Properties)->Unit(benchmark::kMillisecond);
#endif
} // namespace
