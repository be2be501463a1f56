// User objects, built-in objects by class record, and the collection of
// script objects after each call.
#include <gtest/gtest.h>

#include <string>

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
