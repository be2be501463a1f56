// Compile messages and the compiled shapes of statements.
#include <gtest/gtest.h>

#include <string>

#include "script_test_util.h"

namespace {
// The first console line of compiling the text ("" when it compiled quietly).
std::string Message(const std::string& text)
{
    // Each text gets a fresh run, so names defined by one case cannot cause a redefinition message
    // in another.
    ScriptRun run;
    run.Compile(text);
    // Only the first line is returned; a text that gives several messages is judged by the first.
    return run.host.console.empty() ? std::string() : run.host.console[0];
}
} // namespace

TEST(ScriptCompiler, ErrorAndWarningTexts)
{
    // Errors and warnings share the table because both arrive on the console, told apart by their
    // prefix. An empty message stands for a text that must compile quietly.
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"function f(){} function f(){}", "ECMAScript compile error: [Attempt to redefine function] at line 1"},
        {"var g = 1; function g(){}", "ECMAScript compile error: [Attempt to use variable or type name as function] at line 1"},
        {"\nx = #;", "ECMAScript compile error: [parse error] at line 2"},
        {"function f() { function g() {} }", "ECMAScript compile error: [parse error] at line 1"},
        {"x = new Object;", "ECMAScript compile error: [parse error] at line 1"},
        {"function Foo() {} function f() { x = new Foo(); }",
         "ECMAScript compile error: [Unknown object type (operator new)] at line 1"},
        {"5 = x;", "ECMAScript compile error: [Attempt to use constant on left-hand side of assignment] at line 1"},
        {"x = 5++;", "ECMAScript compile error: [Attempt to auto-increment or auto-decrement constant] at line 1"},
        {"x = value;", "ECMAScript compile error: [attempt to refer to Script member outside of function] at line 1"},
        {"x = SFVec3f;", "ECMAScript compile error: [Unknown identifier expression] at line 1"},
        {"x = 1()();", "ECMAScript compile error: [Attempt to use non-object for method call] at line 1"},
        {"while (false) { x(); }", "ECMAScript compile warning: [Unreachable code portion] at line 1"},
        {"while (a = b) { }",
         "ECMAScript compile warning: [Possible error in WHILE Expression (e.g. a=b instead of a==b)] at line 1"},
        {"with (a) { }", "ECMAScript compile warning: [Not yet implemented: with statement] at line 1"},
        {"function f() { return 1; }", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Message(c.text), c.message) << c.text;

    ScriptRun run;
    // A warning does not fail the compile: the result is 0 and the message is the single console
    // line. A real error gives 1 and also sets the host's status text.
    EXPECT_EQ(run.Compile("while (false) { x(); }"), 0);
    EXPECT_EQ(run.host.console.size(), 1u);
    ScriptRun bad;
    EXPECT_EQ(bad.Compile("x = ;"), 1);
    EXPECT_EQ(bad.host.status, "Zorv: ECMAScript error");
    EXPECT_EQ(bad.Call("f"), "(unknown)"); // no code: calls do nothing
}

TEST(ScriptCompiler, ParserStackOverflowAndDeepTrees)
{
    // An opening parenthesis stays on the parser's stack until its partner is read, so 2000 of
    // them in a row exceed its depth.
    EXPECT_EQ(Message("x = " + std::string(2000, '(') + "1" + std::string(2000, ')') + ";"),
              "ECMAScript compile error: [parser stack overflow] at line 1");
    // A long left-leaning chain keeps the parser's stack flat; the code
    // generator refuses it before its own recursion grows too deep.
    std::string chain = "function f(a) { return a";
    // Each +a is reduced with what stands before it, so the parser holds few symbols at a time,
    // while the tree grows one level deeper on its left side with each of the 100000 rounds.
    for (int i = 0; i < 100000; ++i)
        chain += "+a";
    EXPECT_EQ(Message(chain + "; }"), "ECMAScript compile error: [Expression too complex] at line 1");
}

TEST(ScriptCompiler, TooManyArgumentsAreRefused)
{
    std::string args;
    // 33 arguments, one more than the limit. Both the operator new and the method call on an
    // object must refuse them.
    for (int i = 0; i < 33; ++i)
        args += (i ? ",1" : "1");
    EXPECT_EQ(Message("function f() { x = new Object(" + args + "); }"),
              "ECMAScript compile error: [Too many arguments (at most 32)] at line 1");
    EXPECT_EQ(Message("function f(o) { o.m(" + args + "); }"),
              "ECMAScript compile error: [Too many arguments (at most 32)] at line 1");
    // Script functions take their arguments on the stack: any number is fine.
    ScriptRun run;
    // g is called with 34 arguments, 7 and the 33 ones. Its one parameter takes the first, and the
    // surplus is ignored, so f returns 7.
    ASSERT_EQ(run.Compile("function g(a) { return a; } function f() { return g(7," + args + "); }"), 0);
    EXPECT_EQ(run.Call("f"), "7");
}

TEST(ScriptCompiler, StatementsRunAsEcmaScriptDefinesThem)
{
    // The results are compared as text, so a number 10 is expected as "10" and a boolean as
    // "true".
    struct Case {
        const char* body;
        const char* result;
    } cases[] = {
        // Short-circuit: the right side runs only when needed, and the value
        // is the deciding operand.
        {"var n = 0; false && (n = 1); true || (n = 2); return n;", "0"},
        {"var n = 0; var o = {}; o.x = 1 || o.y; return o.length;", "1"},
        {"return 0 || 'x';", "x"},
        {"return 'a' && 0;", "0"},
        // for (var ...) and both for ... in forms.
        {"var s = 0; for (var i = 0; i < 5; i++) s += i; return s;", "10"},
        {"var o = {b: 1, a: 2}; var s = ''; for (var k in o) s += k; return s;", "ab"},
        {"var o = [5, 6]; var s = ''; var k; for (k in o) s += o[k]; return s;", "56"},
        // switch: the matching case, the default only when none matches,
        // breaks leave the switch, cases may share a body.
        {"var r = ''; switch (1) { default: r += 'd'; break; case 1: r += '1'; } return r;", "1"},
        {"var r = ''; switch (3) { case 1: r += '1'; break; default: r += 'd'; } return r;", "d"},
        {"var r = ''; switch (2) { case 1: case 2: r += 'x'; case 3: r += 'y'; break; case 4: r += 'z'; } return r;",
         "xy"},
        {"var n = 0; while (n < 10) { switch (n) { case 3: if (true) { break; } } n++; } return n;", "10"},
        {"var n = 0; for (var i = 0; i < 4; i++) { switch (i) { case 1: continue; } n++; } return n;", "3"},
        // Numbers: only 0, -0 and NaN are false; strings are true unless empty.
        {"return (0.5 ? 'T' : 'F') + (-0.9 ? 'T' : 'F') + (0 ? 'T' : 'F') + ('abc' ? 'T' : 'F') + ('' ? 'T' : 'F');",
         "TTFTF"},
        {"if (a) if (b) return 1; else return 2; return 3;", "3"},
        {"var i = 5; var j = i++; var k = ++i; return '' + j + k + i;", "577"},
        {"var x = 1; do { x *= 2; } while (x < 100); return x;", "128"},
        {"return typeof 1 + typeof 'a' + typeof null + typeof undefined;", "numberstringobjectundefined"},
        {"return (1, 2);", "2"},
        {"return 1 === 1 && '1' !== 1;", "true"},
        {"var o = {n: 1}; o.n += 2; o['n'] *= 3; return o.n;", "9"},
    };
    // Some results traced: in '' + j + k + i, j keeps the old 5, and k and i are both 7, hence
    // 577. Property names come back sorted, so {b: 1, a: 2} gives ab. In the while loop with a
    // switch, break leaves only the switch, so n++ still runs and n reaches 10. The continue
    // inside a switch goes to the for loop, so the round with i = 1 skips n++ and 3 remain.
    for (const Case& c : cases) {
        ScriptRun run;
        // The body becomes a function with the parameters a and b, but the call below passes none,
        // so both are undefined. That is why the dangling else case gives 3: the else belongs to
        // the inner if, and the outer condition is already false.
        ASSERT_EQ(run.Compile(std::string("function f(a, b) { ") + c.body + " }"), 0) << c.body;
        EXPECT_EQ(run.Call("f"), c.result) << c.body;
    }
}

TEST(ScriptCompiler, GlobalsLocalsAndTopLevelCode)
{
    ScriptRun run;
    // later calls g, which is defined further down in the same text, so a function may be used
    // before its definition.
    ASSERT_EQ(run.Compile("var x = 5; var calls = 0;"
                          "function initialize() { output = x; }"
                          "function bump() { calls = calls + 1; state = calls; return calls; }"
                          "function local() { var x = 1; return x; }"
                          "function later() { return g(3); }"
                          "function g(v) { return v * 2; }"
                          "function readState() { return state; }"),
              0);
    run.context->CallFunction("initialize", eNoValueType, nullptr, 0);
    // Top-level code ran once before initialize.
    EXPECT_EQ(KvoESToText(run.node->GetProperty("output")), "5");
    // calls starts at 0 and lives on in the context between calls, so two calls of bump return 1
    // and then 2.
    EXPECT_EQ(run.Call("bump"), "1");
    EXPECT_EQ(run.Call("bump"), "2");
    // An undeclared name assigned in a function is a global kept between calls.
    EXPECT_EQ(run.Call("readState"), "2");
    // The var inside local hides the global x, which is 5, so the function returns its own 1.
    EXPECT_EQ(run.Call("local"), "1");
    EXPECT_EQ(run.Call("later"), "6");
    // Calling a function the script does not define returns 0 and writes no message, which the
    // empty console below confirms.
    EXPECT_EQ(run.context->CallFunction("nothing", eNoValueType, nullptr, 0), 0); // nothing happens
    EXPECT_TRUE(run.host.console.empty());
}

TEST(ScriptCompiler, ScriptMembersAreProperties)
{
    ScriptRun run;
    // value and output are not declared here; they belong to the Script node. They can be used
    // this way inside a function, while a reference to value in top-level code is a compile error.
    ASSERT_EQ(run.Compile("function set_value(v, t) { value = v; output = v + t; return value; }"), 0);
    // The value is handed over by address together with its type, so the variable has to be a
    // double to match eSFDouble.
    double v = 4;
    // The last argument arrives as the function's second parameter t, so output becomes 4 + 10 =
    // 14.
    run.context->CallFunction("set_value", eSFDouble, &v, 10);
    EXPECT_EQ(KvoESToText(run.node->GetProperty("value")), "4");
    EXPECT_EQ(KvoESToText(run.node->GetProperty("output")), "14");
}
