// The operator table, values and conversions, calls and the limits that keep
// hostile scripts from crashing or hanging the engine.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/kvo_error.h"
#include "engine/script/es_code.h"
#include "engine/script/es_global_scope.h"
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
        {"7 / 0", "0"},        {"7 % 0", "0"},        {"-7 % 3", "-1"},      {"v / 0 + 1", "1"},
        {"'' + undefined", "(unknown)"}, {"'' + null", "(null)"}, {"'' + 0.1", "0.1"},
        {"'' + 1234567", "1234567"}, {"'' + 1/3", "0.333333"}, {"'abc'.length", "3"},
        {"'abc'[1]", "b"},     {"'abc'[5].length", "0"}, {"'abc'.toString()", "abc"},
        {"!0.5", "false"},     {"-(1)", "-1"},
        // Relational operators compare two strings by code units, anything
        // else as numbers; a NaN operand makes every comparison false.
        {"'a' < 'b'", "true"}, {"'b' > 'a'", "true"}, {"'abc' <= 'abd'", "true"}, {"'B' >= 'a'", "false"},
        {"'10' < '9'", "true"}, {"'10' < 9", "false"}, {"'' < 'a'", "true"},
        {"NaN < 1", "false"},  {"NaN >= 1", "false"}, {"1 <= NaN", "false"}, {"undefined > 0", "false"},
        // Unary + and - convert with ToNumber.
        {"+'3' + 1", "4"},     {"-'3' + 1", "-2"},    {"+''", "0"},          {"+' 12 '", "12"},
        {"+'12x'", "NaN"},     {"+'0x10'", "16"},     {"+'-Infinity'", "-Infinity"}, {"+true", "1"},
        {"'abc' - 1", "NaN"},  {"+undefined", "NaN"}, {"+null", "0"},
        // An object is no number: NaN for arithmetic, comparison and the
        // natives' number arguments, never a number that tells its address;
        // as a condition it is still true.
        {"+new Object()", "NaN"}, {"-new Object()", "NaN"}, {"new Object() * 2", "NaN"}, {"+[]", "NaN"},
        {"+[5]", "NaN"},       {"new Object() - new Object()", "NaN"}, {"new Object() < 1", "false"},
        {"new Object() >= 0", "false"}, {"isNaN(new Object())", "true"}, {"new Object() | 0", "0"},
        {"new Object() ? 1 : 2", "1"}, {"new Object() == 0", "false"}, {"[1, 2].slice(new Object()).length", "2"},
        // Abstract equality: symmetric; null and undefined equal only each other.
        {"'' == 0", "true"},   {"0 == ''", "true"},   {"0 == undefined", "false"}, {"undefined == 0", "false"},
        {"null == 0", "false"}, {"0 == null", "false"}, {"null == undefined", "true"},
        {"undefined == null", "true"}, {"null == false", "false"}, {"'10' == 10", "true"},
        {"10 == '10.0'", "true"}, {"'abc' == 0", "false"}, {"true == 1", "true"}, {"1 == true", "true"},
        {"'1' == true", "true"}, {"NaN == NaN", "false"}, {"NaN != NaN", "true"}, {"'a' == 'a'", "true"},
        {"1 === 1", "true"},   {"1 === '1'", "false"}, {"null === undefined", "false"},
        // Bit operators and shifts work on ToInt32 and ToUint32.
        {"1e300 | 0", "0"},    {"4294967297 | 0", "1"}, {"2147483648 | 0", "-2147483648"},
        {"1 << 31", "-2147483648"}, {"1 << 32", "1"}, {"-1 >> 28", "-1"}, {"-1 >>> 28", "15"},
        {"-1 >>> 0", "4294967295"}, {"~5", "-6"}, {"~-1", "0"}, {"5 & 3", "1"}, {"5 ^ 3", "6"},
        {"NaN | 0", "0"},      {"3.7 | 0", "3"},      {"-3.7 | 0", "-3"},
        // The global numbers and functions.
        {"typeof NaN", "number"}, {"isNaN(NaN)", "true"}, {"isNaN('abc')", "true"}, {"isNaN('12')", "false"},
        {"isFinite(1/3)", "true"}, {"isFinite(Infinity)", "false"}, {"isFinite(NaN)", "false"},
        {"parseInt('42px')", "42"}, {"parseInt('  -17')", "-17"}, {"parseInt('0x1F')", "31"},
        {"parseInt('ff', 16)", "255"}, {"parseInt('abc')", "NaN"}, {"parseInt('12', 1)", "NaN"},
        {"parseFloat('3.25e2x')", "325"}, {"parseFloat('.5')", "0.5"}, {"parseFloat('-Infinityx')", "-Infinity"},
        {"parseFloat('e5')", "NaN"}, {"parseFloat('7.')", "7"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScriptRun::Eval(c.expression), c.result) << c.expression;
}

TEST(ScriptInterpreter, VariablesStartUndefined)
{
    ScriptRun run;
    ASSERT_EQ(run.Compile("var g; function f() { var u; return typeof u + typeof g + (u == undefined) + "
                          "(u == 0) + typeof w; }"),
              0);
    EXPECT_EQ(run.Call("f"), "undefinedundefinedtruefalseundefined");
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
    {
        // The machine raises the method error; callers that catch the
        // engine's error catch it too, and the context reports it as it is.
        ScriptRun run;
        ASSERT_EQ(run.Compile("function r(n) { return r(n + 1); }"), 0);
        CKvoESSymbol* s = run.context->GetGlobalScope()->Lookup("r");
        std::uint32_t address = static_cast<CKvoESFunctionSymbol*>(s)->GetAddress();
        sKvoESValue args[2] = {run.context->GetThisValue(), sKvoESValue::Number(0)};
        EXPECT_THROW(run.context->GetCode()->CallFunction(address, 2, args), CKvoScriptMethodError);
        try {
            run.context->GetCode()->CallFunction(address, 2, args);
            ADD_FAILURE() << "no error";
        } catch (const CKvoError& e) {
            EXPECT_STREQ(e.GetText(), "Script method call stack overflow");
        }
        EXPECT_EQ(run.context->GetCode()->GetStackWords(), 2u);
    }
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
    // Locals after the parameters start undefined even when the host passes
    // more values than the function declares; a missing argument is undefined.
    ASSERT_EQ(run.Compile("function one(v) { var x; return '' + v + x; }"
                          "function two(a, b) { return '' + b; }"
                          "function f() { return two(1); }"),
              0);
    EXPECT_EQ(run.Call("one", 3), "3(unknown)");
    EXPECT_EQ(run.Call("f"), "(unknown)");
}
