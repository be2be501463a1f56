// Compiles any input as a script with a small step budget, so that the
// lexer, the parser, the compiler and the interpreter's top-level run meet
// hostile text without crashing or hanging.
#include <cstddef>
#include <cstdint>

#include "engine/script/es_context.h"
#include "engine/script/es_host.h"

namespace {
class QuietHost : public iKvoESHost {
public:
    void WriteToConsole(const char*) override {}
    void SetStatusText(const char*) override {}
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QuietHost host;
    auto* context = new CKvoESContext(&host, nullptr);
    context->SetStepBudget(10000);
    // Collections run during calls; the heap stays small.
    context->SetHeapLimit(std::size_t(64) << 20);
    if (context->Compile(reinterpret_cast<const char*>(data), size, false) == 0)
        context->CallFunction("initialize", eNoValueType, nullptr, 0);
    context->UnRef();
    return 0;
}
