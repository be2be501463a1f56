// Globals and constructors that later parts of the engine register enter
// every new global scope.
#include <gtest/gtest.h>

#include "engine/script/es_global_scope.h"
#include "engine/script/es_string.h"
#include "script_test_util.h"

namespace {
CKvoESObject* MakeTimes(CKvoESContext* context, int argc, sKvoESValue* argv)
{
    auto* o = KvoESNewUserObject(context);
    o->PutProperty("count", sKvoESValue::Number(argc));
    return o;
}
CKvoESObject* MakeMath(CKvoESContext* context) { return new CKvoESString(context, "math"); }
} // namespace

TEST(ScriptRegistration, ConstructorsAndGlobalObjects)
{
    // The engine's own registrations come back afterwards.
    const KvoESConstructor engineTime = CKvoESGlobalScope::FindConstructor("MFTime");
    const KvoESGlobalFactory engineMath = CKvoESGlobalScope::FindGlobalObject("Math");
    CKvoESGlobalScope::RegisterConstructor("MFTime", MakeTimes);
    CKvoESGlobalScope::RegisterGlobalObject("Math", MakeMath);
    ScriptRun run;
    ASSERT_EQ(run.Compile("function f() { var t = new MFTime(1, 2, 3); return t.count + Math.length; }"), 0);
    EXPECT_EQ(run.Call("f"), "7");
    // The Math object lives as long as the context: collections keep it.
    EXPECT_EQ(run.Call("f"), "7");
    CKvoESGlobalScope::RegisterGlobalObject("Math", engineMath);
    CKvoESGlobalScope::RegisterConstructor("MFTime", engineTime);
}
