// zorv_es_runner [--time] [--budget steps] <script file> <function> [number]
// Compiles the script in a context whose Script node has the field "value"
// (SFDouble) and the output "output" (SFDouble), runs its top-level code,
// calls "initialize" when it has one, then calls the function with the
// number (0 when none is given) and prints what it returns. Writes to the
// Script node's fields are printed as "name = value".
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "engine/core/kvo_class.h"
#include "engine/core/kvo_error.h"
#include "engine/script/es_code.h"
#include "engine/script/es_context.h"
#include "engine/script/es_host.h"
#include "engine/script/es_object.h"
#include "engine/script/es_string.h"

namespace {
class ConsoleHost : public iKvoESHost {
public:
    void WriteToConsole(const char* text) override { std::fprintf(stderr, "%s\n", text); }
    void SetStatusText(const char* text) override { std::fprintf(stderr, "[status] %s\n", text); }
};

// Stands in for the Script node: its fields are properties of this.
class TestNode : public CKvoESUserObject {
public:
    explicit TestNode(CKvoESContext* c) : CKvoESUserObject(c) {}
    void PutProperty(const char* name, const sKvoESValue& value) override
    {
        std::printf("%s = %s\n", name, KvoESToText(value).c_str());
        CKvoESUserObject::PutProperty(name, value);
    }
};

CKvoClassMember g_value = KvoFieldMember("value", eSFDouble, nullptr, nullptr);
CKvoClassMember g_output = KvoCallbackMember("output", eSFDouble, nullptr);
CKvoClassMember* g_members[] = {&g_value, &g_output};
CKvoClass g_testScript("TestScript", nullptr, g_members, 2, nullptr);

int Usage()
{
    std::fprintf(stderr, "usage: zorv_es_runner [--time] [--budget steps] <script file> <function> [number]\n");
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    bool time = false;
    std::uint64_t budget = 0;
    int i = 1;
    for (; i < argc && argv[i][0] == '-' && argv[i][1] == '-'; ++i) {
        if (std::strcmp(argv[i], "--time") == 0)
            time = true;
        else if (std::strcmp(argv[i], "--budget") == 0 && i + 1 < argc)
            budget = std::strtoull(argv[++i], nullptr, 10);
        else
            return Usage();
    }
    if (argc - i < 2)
        return Usage();
    const char* path = argv[i];
    const char* function = argv[i + 1];
    double number = argc - i > 2 ? std::strtod(argv[i + 2], nullptr) : 0;

    ConsoleHost host;
    auto* context = new CKvoESContext(&host, &g_testScript);
    context->SetThisObject(new TestNode(context));
    context->SetStepBudget(budget);
    auto t0 = std::chrono::steady_clock::now();
    if (context->CompileFile(path)) {
        context->UnRef();
        return 1;
    }
    context->CallFunction("initialize", eNoValueType, nullptr, 0);
    auto t1 = std::chrono::steady_clock::now();
    context->CallFunction(function, eSFDouble, &number, 0);
    auto t2 = std::chrono::steady_clock::now();
    std::printf("%s\n", KvoESToText(context->GetResult()).c_str());
    if (time) {
        using ms = std::chrono::duration<double, std::milli>;
        std::fprintf(stderr, "compile %.1f ms, %s %.1f ms\n", ms(t1 - t0).count(), function, ms(t2 - t1).count());
    }
    context->UnRef();
    return 0;
}
