// The Math global and the Matrix4 (VrmlMatrix) objects of scripts.
#include "engine/script/es_math_objects.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "engine/core/kvo_error.h"
#include "engine/core/kvo_field_sf.h"
#include "engine/core/kvo_string.h"
#include "engine/host/kvo_sai.h"
#include "engine/script/es_field_objects.h"
#include "engine/script/es_global_scope.h"
#include "engine/script/es_string.h"

namespace {

// An argument the script left out counts as 0, so Math.cos() answers cos(0) = 1 and Math.pow(2)
// answers 2 to the power 0 = 1.
double MathArg(CKvoESObject* self, int argc, sKvoESValue* argv, int i)
{
    return i < argc ? KvoESNumberArg(self->GetContext(), argv[i]) : 0.0;
}

// The math function is a template argument, so each instantiation is a separate plain function
// with the signature KvoESMethodMember takes, and needs no table of its own. Arguments after the
// first are ignored.
template <double (*F)(double)>
sKvoESValue Unary(CKvoESObject* self, int argc, sKvoESValue* argv)
{
    return sKvoESValue::Number(F(MathArg(self, argc, argv, 0)));
}

// The angle of the point (1, x), which is the arctangent of x, between -pi/2 and pi/2.
double Atan(double x) { return std::atan2(x, 1.0); }
// Halves go up, towards positive infinity: 2.5 becomes floor(3.0) = 3, while -2.5 becomes
// floor(-2.0) = -2.
double Round(double x) { return std::floor(x + 0.5); }
double Abs(double x) { return std::fabs(x); }
double Acos(double x) { return std::acos(x); }
double Asin(double x) { return std::asin(x); }
double Ceil(double x) { return std::ceil(x); }
double Cos(double x) { return std::cos(x); }
double Exp(double x) { return std::exp(x); }
double Floor(double x) { return std::floor(x); }
double Log(double x) { return std::log(x); }
double Sin(double x) { return std::sin(x); }
double Sqrt(double x) { return std::sqrt(x); }
double Tan(double x) { return std::tan(x); }

sKvoESValue Pow(CKvoESObject* self, int argc, sKvoESValue* argv)
{
    return sKvoESValue::Number(std::pow(MathArg(self, argc, argv, 0), MathArg(self, argc, argv, 1)));
}

// Both ends can occur: a remainder of 0 gives 0.0 and 32767 gives exactly 1.0. The script's
// arguments are ignored.
sKvoESValue Random(CKvoESObject*, int, sKvoESValue*)
{
    // 0 to 32767 whatever the C library's own range.
    return sKvoESValue::Number(static_cast<double>(std::rand() % 32768) / 32767.0);
}

// Which is a position in the table below and must stay within 0 to 4. The order of the values has
// to match the numbers used in g_mathMembers, where Constant<2> is LN2.
template <int Which>
sKvoESValue Constant(CKvoESObject*)
{
    constexpr double values[] = {2.718281828459045, 2.302585092994046, 0.6931471805599453, 0.7071067811865476,
                                 1.4142135623730951};
    return sKvoESValue::Number(values[Which]);
}

// The null setters make the constants read-only: a script's write to Math.E is ignored without an
// error. PI, max and min are absent because the class answers them in its own overrides.
CKvoClassMember g_mathMembers[] = {
    KvoESPropertyMember("E", Constant<0>, nullptr),
    KvoESPropertyMember("LN10", Constant<1>, nullptr),
    KvoESPropertyMember("LN2", Constant<2>, nullptr),
    KvoESPropertyMember("SQRT1_2", Constant<3>, nullptr),
    KvoESPropertyMember("SQRT2", Constant<4>, nullptr),
    KvoESMethodMember("abs", Unary<Abs>),
    KvoESMethodMember("acos", Unary<Acos>),
    KvoESMethodMember("asin", Unary<Asin>),
    KvoESMethodMember("atan", Unary<Atan>),
    KvoESMethodMember("ceil", Unary<Ceil>),
    KvoESMethodMember("cos", Unary<Cos>),
    KvoESMethodMember("exp", Unary<Exp>),
    KvoESMethodMember("floor", Unary<Floor>),
    KvoESMethodMember("log", Unary<Log>),
    KvoESMethodMember("pow", Pow),
    KvoESMethodMember("random", Random),
    KvoESMethodMember("round", Unary<Round>),
    KvoESMethodMember("sin", Unary<Sin>),
    KvoESMethodMember("sqrt", Unary<Sqrt>),
    KvoESMethodMember("tan", Unary<Tan>),
};
constexpr int kMathMembers = sizeof g_mathMembers / sizeof g_mathMembers[0];
// Five constants and fifteen methods. Adding or removing a record means changing this number too.
static_assert(kMathMembers == 20);
// The class record needs an array of pointers, not of records. The entries are null until
// RegisterMath fills them during static initialization.
CKvoClassMember* g_mathTable[kMathMembers] = {};

// ---- Matrix4 ----

CKvoSAIMatrix4* MatrixOf(CKvoESObject* self)
{
    // Both casts are unchecked. They hold because these methods are listed only in the Matrix4
    // member table and the constructor accepts nothing but a CKvoSAIMatrix4.
    return static_cast<CKvoSAIMatrix4*>(static_cast<CKvoESMatrix4*>(self)->GetObject());
}

// The order of the tests matters: a user object must be ruled out before the cast to a built-in
// one, and the wrapped object must be non-null before its class is asked. The Math object has the
// same kind but wraps nothing, so it fails here. The returned pointer is borrowed and no reference
// is added.
CKvoSAIMatrix4* MatrixArg(const sKvoESValue& v)
{
    if (v.type == eESObject && v.payload.object && !v.payload.object->IsUser()) {
        auto* b = static_cast<CKvoESBuiltinObject*>(v.payload.object);
        CKvoObject* o = b->GetObject();
        if (o && b->GetBuiltinKind() == eESOtherObject && o->GetClass()->IsA(CKvoSAIMatrix4::GetClassData()))
            return static_cast<CKvoSAIMatrix4*>(o);
    }
    throw CKvoError("Can't convert variable to Matrix4 value");
}

// A new script object over the matrix (which the caller gives up), or 0.
sKvoESValue MatrixValue(CKvoESContext* context, CKvoSAIMatrix4* m)
{
    if (!m)
        return sKvoESValue::Number(0);
    // The script object takes its own reference first. Dropping the caller's reference before that
    // could destroy the matrix while it is being wrapped.
    auto* o = new CKvoESMatrix4(context, m);
    m->UnRef();
    return sKvoESValue::Object(o);
}

// An argument that is missing or holds no field falls back to a neutral value: zero vectors for
// the first and fifth, ones for the third, and a turn by angle 0 for both rotations. So
// setTransform(t) passes on t with no rotation and a third argument of (1, 1, 1).
sKvoESValue MxSetTransform(CKvoESObject* self, int argc, sKvoESValue* argv)
{
    auto vec = [&](int i, point3 d) { return i < argc && KvoESGetFieldOfValue(argv[i]) ? KvoESGetSFVec3f(argv[i]) : d; };
    auto rot = [&](int i) {
        return i < argc && KvoESGetFieldOfValue(argv[i]) ? KvoESGetSFRotation(argv[i]) : sKvoRotation(0, 0, 1, 0);
    };
    MatrixOf(self)->setTransform(vec(0, point3(0, 0, 0)), rot(1), vec(2, point3(1, 1, 1)), rot(3),
                                 vec(4, point3(0, 0, 0)));
    return sKvoESValue::Number(0);
}

// Results go out through the arguments: the caller passes field objects, and their contents are
// overwritten. An argument that is missing or of another type is skipped, so a script can ask for
// just the first part.
sKvoESValue MxGetTransform(CKvoESObject* self, int argc, sKvoESValue* argv)
{
    point3 t, s;
    sKvoRotation r;
    MatrixOf(self)->getTransform(t, r, s);
    if (argc > 0)
        if (CKvoESFieldObject* o = KvoESGetSFVec3fObject(argv[0]))
            o->GetField()->SetData(&t);
    if (argc > 1)
        if (CKvoESFieldObject* o = KvoESGetSFRotationObject(argv[1]))
            o->GetField()->SetData(&r);
    if (argc > 2)
        if (CKvoESFieldObject* o = KvoESGetSFVec3fObject(argv[2]))
            o->GetField()->SetData(&s);
    return sKvoESValue::Number(0);
}

sKvoESValue MxInverse(CKvoESObject* self, int, sKvoESValue*)
{
    return MatrixValue(self->GetContext(), MatrixOf(self)->inverse());
}

sKvoESValue MxTranspose(CKvoESObject* self, int, sKvoESValue*)
{
    return MatrixValue(self->GetContext(), MatrixOf(self)->transpose());
}

sKvoESValue MxMultLeft(CKvoESObject* self, int argc, sKvoESValue* argv)
{
    // The count is tested before argv[0] is read, since argv may hold nothing. An argument of the
    // wrong kind throws from MatrixArg instead.
    if (argc < 1)
        throw CKvoError("Wrong number of arguments to Matrix4::multLeft");
    return MatrixValue(self->GetContext(), MatrixOf(self)->multLeft(*MatrixArg(argv[0])));
}

sKvoESValue MxMultRight(CKvoESObject* self, int argc, sKvoESValue* argv)
{
    if (argc < 1)
        throw CKvoError("Wrong number of arguments to Matrix4::multRight");
    return MatrixValue(self->GetContext(), MatrixOf(self)->multRight(*MatrixArg(argv[0])));
}

sKvoESValue MxMultVecMatrix(CKvoESObject* self, int argc, sKvoESValue* argv)
{
    if (argc < 1)
        throw CKvoError("Wrong number of arguments to Matrix4::multVecMatrix");
    point3 v = MatrixOf(self)->multVecMatrix(KvoESGetSFVec3f(argv[0]));
    return KvoESFieldValueToValue(self->GetContext(), eSFVec3f, &v);
}

sKvoESValue MxMultMatrixVec(CKvoESObject* self, int argc, sKvoESValue* argv)
{
    if (argc < 1)
        throw CKvoError("Wrong number of arguments to Matrix4::multMatrixVec");
    point3 v = MatrixOf(self)->multMatrixVec(KvoESGetSFVec3f(argv[0]));
    return KvoESFieldValueToValue(self->GetContext(), eSFVec3f, &v);
}

sKvoESValue MxToString(CKvoESObject* self, int, sKvoESValue*)
{
    // The text is released only after the script string has been made from its buffer. A null
    // buffer stands for the empty text.
    CKvoString* text = MatrixOf(self)->toString();
    sKvoESValue v = KvoESNewString(self->GetContext(), text->GetBuf() ? text->GetBuf() : "");
    text->UnRef();
    return v;
}

CKvoClassMember g_matrixMembers[] = {
    KvoESMethodMember("setTransform", MxSetTransform),   KvoESMethodMember("getTransform", MxGetTransform),
    KvoESMethodMember("inverse", MxInverse),             KvoESMethodMember("transpose", MxTranspose),
    KvoESMethodMember("multLeft", MxMultLeft),           KvoESMethodMember("multRight", MxMultRight),
    KvoESMethodMember("multVecMatrix", MxMultVecMatrix), KvoESMethodMember("multMatrixVec", MxMultMatrixVec),
    KvoESMethodMember("toString", MxToString),
};
constexpr int kMatrixMembers = sizeof g_matrixMembers / sizeof g_matrixMembers[0];
CKvoClassMember* g_matrixTable[kMatrixMembers] = {};

CKvoESObject* MakeMath(CKvoESContext* context)
{
    return new CKvoESMathObject(context);
}

// Takes up to 16 numbers and ignores the rest. With fewer, the matrix constructor receives a
// shorter array and decides what that means. The local references to the array and the matrix are
// dropped as soon as the next object has been built from them.
CKvoESObject* NewMatrix(CKvoESContext* context, int argc, sKvoESValue* argv)
{
    auto* values = new CKvoArray<double>;
    for (int i = 0; i < argc && i < 16; ++i)
        values->push_back(KvoESNumberArg(context, argv[i]));
    auto* m = new CKvoSAIMatrix4(values);
    values->UnRef();
    auto* o = new CKvoESMatrix4(context, m);
    m->UnRef();
    return o;
}

// Runs during static initialization. Both names lead to the same constructor, so a script gets the
// same kind of object from either.
struct RegisterMath {
    RegisterMath()
    {
        for (int i = 0; i < kMathMembers; ++i)
            g_mathTable[i] = &g_mathMembers[i];
        for (int i = 0; i < kMatrixMembers; ++i)
            g_matrixTable[i] = &g_matrixMembers[i];
        CKvoESGlobalScope::RegisterGlobalObject("Math", &MakeMath);
        CKvoESGlobalScope::RegisterConstructor("Matrix4", &NewMatrix);
        CKvoESGlobalScope::RegisterConstructor("VrmlMatrix", &NewMatrix);
    }
} g_registerMath;

} // namespace

// Constant initialization makes the record usable by the static initializers of other files,
// whatever their order. It stores only the address of the table, so the entries may be filled
// later.
constinit CKvoClass CKvoESMathObject::m_class("CKvoESMathObject", nullptr, g_mathTable, kMathMembers,
                                              &CKvoESBuiltinObject::m_class);
constinit CKvoClass CKvoESMatrix4::m_class("CKvoESMatrix4", nullptr, g_matrixTable, kMatrixMembers,
                                           &CKvoESBuiltinObject::m_class);

// The C generator has one state for the process, so creating another Math object restarts the
// sequence for every user of std::rand.
CKvoESMathObject::CKvoESMathObject(CKvoESContext* context) : CKvoESBuiltinObject(context, nullptr, eESOtherObject)
{
    std::srand(static_cast<unsigned>(std::time(nullptr)));
}

// PI is no table member, so only reading is handled here. A write to it reaches the base class and
// throws "Unknown property: PI", while a write to E is silently ignored.
sKvoESValue CKvoESMathObject::GetProperty(const char* name)
{
    if (name && std::strcmp(name, "PI") == 0)
        return sKvoESValue::Number(3.141592653589793);
    return CKvoESBuiltinObject::GetProperty(name);
}

sKvoESValue CKvoESMathObject::CallMethod(const char* name, int argc, sKvoESValue* argv)
{
    const bool max = name && std::strcmp(name, "max") == 0;
    const bool min = name && std::strcmp(name, "min") == 0;
    if (!max && !min)
        return CKvoESBuiltinObject::CallMethod(name, argc, argv);
    // The start value is the largest finite double of the opposite sign, so a call without
    // arguments answers that and not an infinity. For max(3, 7, 5), r goes from there to 3, then
    // 7, and stays.
    double r = max ? -1.7976931348623157e308 : 1.7976931348623157e308;
    for (int i = 0; i < argc; ++i) {
        const double v = KvoESNumberArg(GetContext(), argv[i]);
        // A NaN compares false both ways: max passes over it, while the negated test of min takes
        // it and lets the next argument replace it.
        if (max ? v > r : !(v >= r))
            r = v;
    }
    return sKvoESValue::Number(r);
}

CKvoESMatrix4::CKvoESMatrix4(CKvoESContext* context, CKvoSAIMatrix4* matrix)
    : CKvoESBuiltinObject(context, matrix, eESOtherObject)
{
}

namespace {
// The range is tested on the double, so a NaN or a huge value is refused before the cast, which
// would be undefined for it. Fractions are cut off: 3.9 selects element 3, while -0.5 and 16
// throw.
int MatrixIndex(CKvoESContext* context, const sKvoESValue& index)
{
    const double d = KvoESNumberArg(context, index);
    if (!(d == d) || d < 0 || d >= 16)
        throw CKvoError("Matrix4: index out of bounds");
    return static_cast<int>(d);
}
} // namespace

void CKvoESMatrix4::PutArrayProperty(const sKvoESValue& index, const sKvoESValue& value)
{
    // The index is checked before the value is converted, so a bad index throws first. Elements
    // are floats, so a double loses precision when stored.
    const int i = MatrixIndex(GetContext(), index);
    (*static_cast<CKvoSAIMatrix4*>(GetObject()))[i] = static_cast<float>(KvoESNumberArg(GetContext(), value));
}

sKvoESValue CKvoESMatrix4::GetArrayProperty(const sKvoESValue& index)
{
    const int i = MatrixIndex(GetContext(), index);
    return sKvoESValue::Number((*static_cast<CKvoSAIMatrix4*>(GetObject()))[i]);
}
