/*
 * Gives tests a script context whose this object is a small node built from a static class
 * description. The constructor creates the node and installs it, so what a script writes to this
 * can be read back from node. Code has to be compiled before Call can run a function by name. Eval
 * does both on a run of its own, so expressions share no state.
 */
#include "script_test_util.h"

#include "engine/core/kvo_class.h"

namespace {
CKvoClassMember g_value = KvoFieldMember("value", eSFDouble, nullptr, nullptr);
CKvoClassMember g_output = KvoCallbackMember("output", eSFDouble, nullptr);
CKvoClassMember g_setValue = KvoMethodMember("set_value", eSFDouble, nullptr);
CKvoClassMember* g_members[] = {&g_value, &g_output, &g_setValue};
CKvoClass g_testScript("TestScript", nullptr, g_members, 3, nullptr);
} // namespace

ScriptRun::ScriptRun() : context(new CKvoESContext(&host, &g_testScript))
{
    node = KvoESNewUserObject(context);
    context->SetThisObject(node);
}

ScriptRun::~ScriptRun() { context->UnRef(); }

int ScriptRun::Compile(const std::string& text) { return context->CompileText(text.c_str()); }

std::string ScriptRun::Call(const char* function, double value)
{
    context->CallFunction(function, eSFDouble, &value, 0);
    return KvoESToText(context->GetResult());
}

std::string ScriptRun::Eval(const std::string& expression)
{
    ScriptRun run;
    if (run.Compile("function f(v) { return " + expression + "; }"))
        return "compile failed: " + (run.host.console.empty() ? std::string() : run.host.console[0]);
    std::string r = run.Call("f");
    // Any console line counts as an error here, even when a result was produced.
    if (!run.host.console.empty())
        return "error: " + run.host.console[0];
    return r;
}
