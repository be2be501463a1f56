// User objects, built-in objects by class record, and the collection of
// script objects after each call.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "engine/core/kvo_field_sf.h"
#include "engine/script/es_field_object.h"
#include "engine/script/es_string.h"
#include "script_test_util.h"

TEST(ScriptObjects, UserObjectProperties)
{
    struct Case {
        const char* body;
        const char* result;
    } cases[] = {
        {"var o = new Object(); return o.missing;", "(null)"},
        {"var o = new Object(); o[''] = 5; return '' + o[''] + o.length;", "00"},
        {"var o = new Object(); o.a = 1; o[1] = 2; o.length = 9; return o.length;", "2"},
        {"var o = new Object(); o[1] = 'x'; return o['1'];", "x"},
        {"var o = new Object(); o[1.5] = 'y'; return o['1.5'];", "y"},
        {"var o = new Object(); o[2] = 'c'; o[0] = 'a'; o[1] = 'b'; return o.length + o[0] + o[1] + o[2];", "3abc"},
        {"var o = {}; o[1234567] = 1; o[1234568] = 2; return o.length;", "2"},
        {"var o = new Object(); return o.toString() + o.other();", "(Object)0"},
        {"var a = [1, 'two', {x: 3}]; return a.length + a[1] + a[2].x;", "3two3"},
        {"var s = new String('abc'); var e = new String(5); return s.length + e.length;", "3"},
        // Few, more and many names (kept inside, in a spill array, hashed).
        {"var o = {}; var t = ''; for (var n = 1; n <= 40; n++) { o['p' + n] = n; var s = 0; "
         "for (var i = 1; i <= n; i++) s += o['p' + i]; t += (s == n * (n + 1) / 2) ? '' : n; } return t + o.length;",
         "40"},
        // Names past the inline ones: enumerated in order, and numbered ones
        // dropped by a shorter array length.
        {"var o = {}; for (var i = 5; i >= 0; i--) o['k' + i] = i; var s = ''; for (var k in o) s += k; return s;",
         "k0k1k2k3k4k5"},
        {"var a = []; for (var i = 2; i <= 6; i++) a[i * 10] = i; a.length = 35; "
         "return a.length + ':' + a[20] + a[30] + a[40] + a[60];",
         "35:23(unknown)(unknown)"},
    };
    for (const Case& c : cases) {
        ScriptRun run;
        ASSERT_EQ(run.Compile(std::string("function f() { ") + c.body + " }"), 0) << c.body;
        EXPECT_EQ(run.Call("f"), c.result) << c.body;
        EXPECT_TRUE(run.host.console.empty()) << run.host.console[0];
    }
}

TEST(ScriptObjects, CollectionKeepsWhatGlobalsReach)
{
    ScriptRun run;
    ASSERT_EQ(run.Compile("var keep; function make() { var tmp = {a: {b: 1}}; keep = {inner: {deep: 'v'}}; "
                          "return 0; }"
                          "function read() { return keep.inner.deep; }"
                          "function drop() { keep = 0; }"),
              0);
    run.Call("make");
    std::size_t afterMake = run.context->GetObjectCount();
    // Objects only a local referred to are gone; the global's chain stays
    // (its string, inner object and outer object, beyond the kept constants).
    run.Call("read");
    EXPECT_EQ(run.Call("read"), "v");
    run.Call("drop");
    EXPECT_LT(run.context->GetObjectCount(), afterMake);
    EXPECT_TRUE(run.host.console.empty());
}

TEST(ScriptObjects, Arrays)
{
    struct Case {
        const char* body;
        const char* result;
    } cases[] = {
        {"var a = [1, 2, 3]; a[10] = 4; return a.length + ':' + a[5] + ':' + a[10];", "11:(unknown):4"},
        {"var a = [1, 2, 3]; a.length = 2; return a.length + ':' + a.join() + ':' + a[2];", "2:1,2:(unknown)"},
        {"var a = [1, 2, 3]; a[10] = 4; a.length = 5; a.length = 11; return a[10] + ':' + a.join('');", "(unknown):123"},
        {"return new Array(5).length + ':' + new Array().length + ':' + new Array(7, 8).join('-');", "5:0:7-8"},
        {"var a = new Array('x'); return a.length + a[0];", "1x"},
        {"return [3, 1, 2].sort().join();", "1,2,3"},
        {"return [10, 9, 1, undefined, 'b', 'a'].sort().join();", "1,10,9,a,b,"},
        {"var a = [1, 2]; var n = a.push(3, 4); return n + ':' + a.join() + ':' + a.pop() + ':' + a.length;",
         "4:1,2,3,4:4:3"},
        {"return typeof [].pop();", "undefined"},
        {"return [1, 2, 3, 4, 5].slice(1, -1).join() + ':' + [1, 2, 3].slice(-2).join();", "2,3,4:2,3"},
        {"return [1].concat([2, 3], 4, [[5]]).join() + ':' + [1].concat([2, 3], 4).length;", "1,2,3,4,5:4"},
        {"var a = [1, 2, 3]; var r = a.reverse(); return a.join() + (r == a);", "3,2,1true"},
        {"var a = [1, 2, 3, 4, 5]; var r = a.splice(1, 2, 'x', 'y', 'z'); return a.join() + ':' + r.join();",
         "1,x,y,z,4,5:2,3"},
        {"var a = [1, 2, 3]; var r = a.splice(-1); return a.join() + ':' + r.join();", "1,2:3"},
        {"var a = [1, [2, 3], null, undefined]; return a.toString() + ':' + a.join('|');", "1,2,3,,:1|2,3||"},
        {"var a = []; a[2] = 'c'; a[0] = 'a'; a[1] = 'b'; return a.length + a.join('');", "3abc"},
        {"var a = [1]; a.x = 5; return a.length + ':' + a.x;", "1:5"},
        // Entries stored ahead of the dense part join it when the gap closes,
        // also past the few kept inside the object.
        {"var a = []; for (var i = 9; i >= 0; i--) a[i] = i; return a.length + ':' + a.join('');", "10:0123456789"},
        // A cycle joins as the empty text where it closes.
        {"var a = [1]; var b = [a, 2]; a[1] = b; return a.join('|') + ':' + b.join('|');", "1|,2:1,|2"},
    };
    for (const Case& c : cases) {
        ScriptRun run;
        ASSERT_EQ(run.Compile(std::string("function f() { ") + c.body + " }"), 0) << c.body;
        EXPECT_EQ(run.Call("f"), c.result) << c.body;
        EXPECT_TRUE(run.host.console.empty()) << c.body << ": " << run.host.console[0];
    }

    struct Failure {
        const char* body;
        const char* message;
    } failures[] = {
        {"var a = new Array(-1);", "Invalid array length"},
        {"var a = []; a.length = 1.5;", "Invalid array length"},
        {"var a = []; a.indexOf(1);", "Unknown method call: indexOf"},
        {"var a = []; for (var i = 0; i < 300; i++) a = [a]; a.join();", "Array nesting too deep"},
    };
    for (const Failure& c : failures) {
        ScriptRun run;
        ASSERT_EQ(run.Compile(std::string("function f() { ") + c.body + " }"), 0) << c.body;
        run.Call("f");
        ASSERT_EQ(run.host.console.size(), 1u) << c.body;
        EXPECT_EQ(run.host.console[0], c.message);
    }
}

TEST(ScriptObjects, CollectionRunsDuringCalls)
{
    ScriptRun run;
    ASSERT_EQ(run.Compile("function build(n) { var s = ''; for (var i = 0; i < n; i++) s += 'ab'; "
                          "return s.length + ':' + s[0] + s[2 * n - 1]; }"
                          "function churn(n) { for (var i = 0; i < n; i++) { var o = {a: i, b: 'x' + i}; } return i; }"
                          "function garbage() { churn(200000); return 'g'; }"
                          "function pending() { var a = []; var k = {v: 'kept'}; "
                          "a.push({inner: 'ok'}, garbage(), k); return a[0].inner + a[1] + a[2].v + k.v; }"
                          "function operand() { return 'left' + garbage(); }"),
              0);
    const std::size_t before = run.context->GetHeapBytes();
    const std::size_t limit = std::size_t(50) << 20;

    // One call building a 200,000-character string by appending.
    run.context->ResetHeapPeak();
    EXPECT_EQ(run.Call("build", 100000), "200000:ab");
    EXPECT_LT(run.context->GetHeapPeak() - before, limit);

    // A million objects that nothing keeps.
    run.context->ResetHeapPeak();
    EXPECT_EQ(run.Call("churn", 1000000), "1000000");
    EXPECT_LT(run.context->GetHeapPeak() - before, limit);

    // Values only the stack holds live through collections made by the
    // calls they wait for: the arguments of a pending method call and the
    // left operand of an operator.
    EXPECT_EQ(run.Call("pending"), "okgkeptkept");
    EXPECT_EQ(run.Call("operand"), "leftg");
    EXPECT_TRUE(run.host.console.empty()) << run.host.console[0];
}

TEST(ScriptObjects, GarbageStaysNearTheLiveHeap)
{
    ScriptRun run;
    ASSERT_EQ(run.Compile("function build(n) { var s = ''; for (var i = 0; i < n; i++) s += 'ab'; return s.length; }"
                          "var kept = [];"
                          "function keep(n) { for (var i = 0; i < n; i++) kept.push({a: i, b: i}); return kept.length; }"
                          "function drop(n) { var t = []; for (var i = 0; i < n; i++) t.push({a: i}); return t.length; }"),
              0);
    // A text built by appending: the garbage of the steps is collected long
    // before it is larger than the text's own buffer.
    std::size_t before = run.context->GetHeapBytes();
    run.context->ResetHeapPeak();
    EXPECT_EQ(run.Call("build", 100000), "200000");
    EXPECT_LT(run.context->GetHeapPeak() - before, std::size_t(1) << 20);

    // A call that made a third of the live heap again and dropped it leaves
    // no garbage behind, though it made fewer objects than half the live
    // ones.
    EXPECT_EQ(run.Call("keep", 60000), "60000");
    const std::size_t live = run.context->GetHeapBytes();
    EXPECT_EQ(run.Call("drop", 20000), "20000");
    EXPECT_LT(run.context->GetHeapBytes(), live + (std::size_t(256) << 10));
    EXPECT_TRUE(run.host.console.empty()) << run.host.console[0];
}

TEST(ScriptObjects, HeapLimitEndsTheScriptAndTheNextOneRuns)
{
    ScriptRun run;
    run.context->SetHeapLimit(std::size_t(24) << 20);
    ASSERT_EQ(run.Compile("function hoard() { var all = []; for (var i = 0; ; i++) all.push({n: i, s: 'v' + i}); }"
                          "function small(n) { var a = [n, n]; return a.join('+'); }"),
              0);
    run.Call("hoard");
    ASSERT_EQ(run.host.console.size(), 1u);
    EXPECT_EQ(run.host.console[0], "Out of memory");
    EXPECT_EQ(run.host.status, "Zorv: ECMAScript error");
    EXPECT_EQ(run.context->GetCode()->GetStackWords(), 2u);
    // What the failed script made is garbage now; the context goes on.
    EXPECT_LT(run.context->GetHeapBytes(), std::size_t(1) << 20);
    EXPECT_EQ(run.Call("small", 2), "2+2");
    EXPECT_EQ(run.host.console.size(), 1u);
}

TEST(ScriptObjects, NativesMakeElementsAndTextsUnderTheHeapLimit)
{
    // Each body asks for far more than the limit (24 MB): elements past the
    // walked length, element lists and arrays past the heap, texts joined
    // from many references to one long string, the names of a for-in loop
    // and texts doubled by concatenation. Each call ends with "Out of memory", the context gives
    // back what it made and the next call runs.
    const char* const prelude =
        "function text(n) { var s = 'x'; for (var i = 0; i < n; i++) s += s; return s; }"  // 2^n characters
        "function refs(s, n) { var a = []; for (var i = 0; i < n; i++) a.push(s); return a; }"
        "function ok() { return [40, 2].slice(0)[0] + parseInt([2].join('')); }";
    const char* const bodies[] = {
        "new Array(4000000000).slice(0);",
        "new Array(30000000).slice(0);",
        "new Array(30000000).slice(1, -1);",
        "refs(text(22), 100).join();",
        "refs(text(22), 100).join('--');",
        "refs(text(22), 100).toString();",
        "var a = refs(text(22), 3); refs(a, 10).join();",
        "new Array(20000000).reverse();",
        "new Array(20000000).concat([1]);",
        "var a = new Array(10000000); a.concat(a, a);",
        "new Array(20000000).sort();",
        "new Array(20000000).splice(0, 1);",
        "var a = refs(1, 400000); var n = 0; for (var k in a) n++;",
        // Concatenation asks for its room before the text is made.
        "var s = 'x'; for (;;) s += s;",
        "var s = 'x'; for (;;) s = 1 + s + s;",
    };
    for (const char* body : bodies) {
        ScriptRun run;
        run.context->SetHeapLimit(std::size_t(24) << 20);
        ASSERT_EQ(run.Compile(std::string(prelude) + "function f() { " + body + " return 'done'; }"), 0) << body;
        const std::size_t before = run.context->GetHeapBytes();
        run.context->ResetHeapPeak();
        run.Call("f");
        ASSERT_EQ(run.host.console.size(), 1u) << body;
        EXPECT_EQ(run.host.console[0], "Out of memory") << body;
        EXPECT_LE(run.context->GetHeapPeak(), std::size_t(26) << 20) << body;
        EXPECT_EQ(run.Call("ok"), "42") << body;
        EXPECT_EQ(run.host.console.size(), 1u) << body;
        // Nothing the failed native took is still counted (the result
        // register no longer holds what the failed call returned last).
        run.context->Collect();
        EXPECT_LT(run.context->GetHeapBytes(), before + (std::size_t(1) << 20)) << body;
    }

    // Under the limit the same natives give their results; a collection
    // made while they run keeps what they hold.
    ScriptRun run;
    run.context->SetHeapLimit(std::size_t(24) << 20);
    ASSERT_EQ(run.Compile(std::string(prelude) +
                          "function garbage() { for (var i = 0; i < 200000; i++) { var o = {a: 'x' + i}; } }"
                          "function f() { var s = text(20); garbage(); var t = refs(s, 3).join('|'); garbage();"
                          " var u = refs([s, 'y'], 2).join(); garbage(); var c = refs('a', 300000).slice(1);"
                          " return t.length + ':' + u.length + ':' + c.length + ':' + c[299998]; }"),
              0);
    EXPECT_EQ(run.Call("f"), "3145730:2097157:299999:a");
    EXPECT_TRUE(run.host.console.empty()) << run.host.console[0];

    // Reordering in place takes room for the list of the elements only:
    // their array keeps its own.
    ScriptRun order;
    order.context->SetHeapLimit(std::size_t(24) << 20);
    ASSERT_EQ(order.Compile(std::string(prelude) +
                            "function f() { var a = refs(1, 500000); a.push(0); a.reverse();"
                            " return a.length + ':' + a[0] + a[500000]; }"),
              0);
    EXPECT_EQ(order.Call("f"), "500001:01");
    EXPECT_TRUE(order.host.console.empty()) << order.host.console[0];
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// Runs the script's initialize in a child process under the default heap
// limit, then f; the child exits 0 when initialize ended with "Out of
// memory" alone and f answered 42. Gives the child's exit status, its
// processor time in seconds and its largest resident size in KiB.
struct sChildRun {
    int status = -1;
    double seconds = 0;
    long maxResidentKiB = 0;
};
sChildRun RunInChild(const std::string& script)
{
    sChildRun r;
    rusage before {};
    getrusage(RUSAGE_CHILDREN, &before);
    pid_t child = fork();
    if (child == 0) {
        int code = 0;
        {
            ScriptRun run;
            if (run.Compile(script) != 0)
                code = 2;
            else if (run.Call("initialize"), run.host.console != std::vector<std::string>{"Out of memory"})
                code = 3;
            else if (run.Call("f") != "42")
                code = 4;
        }
        _exit(code);
    }
    int status = 0;
    waitpid(child, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    rusage after {};
    getrusage(RUSAGE_CHILDREN, &after);
    // The processor time the child took (a loaded machine stretches the
    // time on the clock far more).
    auto seconds = [](const rusage& u) {
        return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
               static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
    };
    r.seconds = seconds(after) - seconds(before);
    r.maxResidentKiB = after.ru_maxrss;
    return r;
}

TEST(ScriptObjects, NativesPastTheDefaultLimitEndQuicklyAndSmall)
{
    for (const char* work : {"new Array(4000000000).slice(0);",
                             "var s = 'x'; for (var i = 0; i < 25; i++) s += s; var a = [];"
                             " for (var i = 0; i < 100; i++) a.push(s); a.join();"}) {
        sChildRun r = RunInChild(std::string("function initialize() { ") + work +
                                 " } function f() { return 40 + 2; }");
        EXPECT_EQ(r.status, 0) << work;
        // Time and memory of the plain build (a sanitizer's own are larger).
        if (!kSanitized) {
            // Well within a second; the margin is for a loaded machine.
            EXPECT_LT(r.seconds, 2.0) << work;
            EXPECT_LT(r.maxResidentKiB, 600L * 1024) << work;
        }
    }
}

TEST(ScriptObjects, ObjectSerialsIdentifyObjectsWithoutAddresses)
{
    ScriptRun run;
    CKvoESObject* a = KvoESNewUserObject(run.context);
    CKvoESObject* b = KvoESNewUserObject(run.context);
    const std::uint64_t sa = run.context->GetObjectSerial(a);
    const std::uint64_t sb = run.context->GetObjectSerial(b);
    EXPECT_NE(sa, 0u);
    EXPECT_NE(sa, sb);
    EXPECT_EQ(run.context->GetObjectSerial(a), sa);
    EXPECT_NE(sa, reinterpret_cast<std::uintptr_t>(a));
    EXPECT_EQ(run.context->GetObjectSerial(nullptr), 0u);
    // Collected objects give their serials up; a new object never reuses one.
    run.context->Collect();
    CKvoESObject* c = KvoESNewUserObject(run.context);
    const std::uint64_t sc = run.context->GetObjectSerial(c);
    EXPECT_NE(sc, sa);
    EXPECT_NE(sc, sb);
}

TEST(ScriptObjects, FieldValuesBecomeScriptValues)
{
    ScriptRun run;
    ASSERT_EQ(run.Compile("function f(v) { return v; } function t(v) { return typeof v; }"), 0);
    bool b = true;
    run.context->CallFunction("t", eSFBool, &b, 0);
    EXPECT_EQ(KvoESToText(run.context->GetResult()), "boolean");
    int i = 7;
    run.context->CallFunction("f", eSFInt32, &i, 0);
    EXPECT_EQ(KvoESToText(run.context->GetResult()), "7");
    CKvoString* text = new CKvoString("hello");
    run.context->CallFunction("f", eSFString, &text, 0);
    text->UnRef();
    EXPECT_EQ(KvoESToText(run.context->GetResult()), "hello");
    run.context->CallFunction("t", eNoValueType, nullptr, 0);
    EXPECT_EQ(KvoESToText(run.context->GetResult()), "number");

    // Typed reads of field objects.
    auto* field = new CKvoSFVec3f();
    point3 p(1, 2, 3);
    field->SetValue(p);
    auto* object = new CKvoESFieldObject(run.context, field);
    field->UnRef();
    sKvoESValue v = sKvoESValue::Object(object);
    EXPECT_FLOAT_EQ(KvoESGetSFVec3f(v).y, 2.0f);
    EXPECT_FLOAT_EQ(KvoESGetSFColor(sKvoESValue::Number(1)).r, 0.0f);
    EXPECT_THROW(KvoESGetSFColor(v), CKvoError);
    EXPECT_EQ(object->GetArrayProperty(sKvoESValue::Number(0)).type, eESUndefined);
}
