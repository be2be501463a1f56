// The operator table, values and conversions, calls and the limits that keep
// hostile scripts from crashing or hanging the engine.
#include <gtest/gtest.h>

#include <string>

#include "engine/script/es_code.h"
#include "engine/script/es_string.h"
#include "script_test_util.h"

TEST(ScriptInterpreter, OperatorTable)
{
    struct Case {
        const char* expression;
        const char* result;
    } cases[] = {
        {"v * 2 + 42", "42"},  // v is the event value 0
        {"'1' + 2", "12"},     {"1 + '2'", "12"},     {"true + 1", "2"},
        {"1 << 31", "2147483648"}, {"-1 >> 28", "-1"}, {"-1 >>> 28", "15"}, {"~5", "-6"},
        {"7 / 0", "0"},        {"7 % 0", "0"},        {"-7 % 3", "-1"},      {"v / 0 + 1", "1"},
        {"null == 0", "true"}, {"'10' == 10", "true"}, {"'10.0' == 10", "false"}, {"true == 1", "true"},
        {"undefined == null", "true"}, {"null == undefined", "true"}, {"'a' < 'b'", "false"},
        {"'abc' - 1", "-1"},   {"' 12x' * 1", "12"},  {"'0x10' * 1", "16"},
        {"'' + undefined", "(unknown)"}, {"'' + null", "(null)"}, {"'' + 0.1", "0.1"},
        {"'' + 1234567", "1234567"}, {"'' + 1/3", "0.333333"}, {"'abc'.length", "3"},
        {"'abc'[1]", "b"},     {"'abc'[5].length", "0"}, {"'abc'.toString()", "abc"},
        {"!0.5", "false"},     {"-(1)", "-1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScriptRun::Eval(c.expression), c.result) << c.expression;
}

TEST(ScriptInterpreter, RunTimeErrorsAreReportedAndEndTheCall)
{
    struct Case {
        const char* body;
        const char* message;
    } cases[] = {
        {"'abc'.foo;", "Unknown property: foo"},
        {"'abc'.foo = 1;", "Unknown property: foo"},
        {"'abc'.bar();", "Unknown method call: bar"},
        {"var n = 5; n.x;", "ECMAScript intepreter: invalid object in GetPropV call (property 'x') "},
        {"var n = null; n.x = 1;", "ECMAScript intepreter: invalid object in PutPropV call (property 'x') "},
        {"var n = 1; n[0];", "ECMAScript intepreter: invalid object in GetArrayPropV call"},
        {"var n = 1; n[0] = 2;", "ECMAScript intepreter: invalid object in PutArrayPropV call"},
        {"var n = 1; n.m();", "ECMAScript intepreter: invalid object in CallMethodNV call"},
        {"var v = new SFVec3f(1, 2, 3);", "ECMAScript intepreter: invalid type code in NewOpNV call"},
    };
    for (const Case& c : cases) {
        ScriptRun run;
        ASSERT_EQ(run.Compile(std::string("function f() { output = 1; ") + c.body + " output = 2; }"), 0);
        run.Call("f");
        ASSERT_EQ(run.host.console.size(), 1u) << c.body;
        EXPECT_EQ(run.host.console[0], c.message) << c.body;
        EXPECT_EQ(run.host.status, "Zorv: ECMAScript error");
        // What ran before the error stays done.
        EXPECT_EQ(KvoESToText(run.node->GetProperty("output")), "1");
        // The machine is ready for the next call.
        EXPECT_EQ(run.context->GetCode()->GetStackWords(), 2u);
    }
}

TEST(ScriptInterpreter, DeepRecursionStopsAtTheDepthLimit)
{
    ScriptRun run;
    ASSERT_EQ(run.Compile("function r(n) { return r(n + 1); } function ok(n) { return n < 1 ? 0 : 1 + ok(n - 1); }"), 0);
    run.Call("r");
    ASSERT_EQ(run.host.console.size(), 1u);
    EXPECT_EQ(run.host.console[0], "Script method call stack overflow");
    EXPECT_EQ(run.context->GetCode()->GetCallDepth(), 0);
    EXPECT_EQ(run.Call("ok", 500), "500");
}

TEST(ScriptInterpreter, StepBudgetStopsRunawayLoops)
{
    ScriptRun run;
    run.context->SetStepBudget(100000);
    ASSERT_EQ(run.Compile("function spin() { while (true) { } } function count(n) { var s = 0; "
                          "for (var i = 0; i < n; i++) s += i; return s; }"),
              0);
    run.Call("spin");
    ASSERT_EQ(run.host.console.size(), 1u);
    EXPECT_EQ(run.host.console[0], "Script step budget exceeded");
    // The budget is per call: a later call that stays within it runs.
    EXPECT_EQ(run.Call("count", 1000), "499500");

    ScriptRun top; // top-level code is held to the budget too
    top.context->SetStepBudget(1000);
    EXPECT_EQ(top.Compile("while (1) { }"), 0);
    EXPECT_EQ(top.host.console.size(), 1u);
}

TEST(ScriptInterpreter, ParametersMatchTheirDeclaration)
{
    ScriptRun run;
    // Locals after the parameters start as 0 even when the host passes more
    // values than the function declares; a missing argument is undefined.
    ASSERT_EQ(run.Compile("function one(v) { var x; return '' + v + x; }"
                          "function two(a, b) { return '' + b; }"
                          "function f() { return two(1); }"),
              0);
    EXPECT_EQ(run.Call("one", 3), "30");
    EXPECT_EQ(run.Call("f"), "(unknown)");
}
