// The single-value field objects (SFColor, SFVec2f, SFVec3f, SFRotation,
// SFNode and the generic SFTime object) and the twelve multi-value field
// objects, with their constructors and the field conversions that make them.
#include "engine/script/es_field_objects.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/core/hsv_color.h"
#include "engine/core/kvo_error.h"
#include "engine/core/kvo_field_mf.h"
#include "engine/core/kvo_field_sf.h"
#include "engine/core/kvo_string.h"
#include "engine/core/matrix4.h"
#include "engine/core/quaternion.h"
#include "engine/host/kvo_sai.h"
#include "engine/nodes/kvo_node.h"
#include "engine/script/es_context.h"
#include "engine/script/es_global_scope.h"
#include "engine/script/es_node_object.h"
#include "engine/script/es_script_context.h"
#include "engine/script/es_string.h"

// Number conversion shared by the component setters, indexes, method arguments and constructors.
// Strings convert by their leading number, so "12abc" gives 12 and "abc" gives 0. An object gives
// its serial number in the context, or 0 without a context, and remaining types such as undefined
// give 0. The result can be NaN, so callers that convert to an integer have to test for it.
double KvoESNumberArg(CKvoESContext* context, const sKvoESValue& v)
{
    switch (v.type) {
    case eESNumber:
        return v.payload.number;
    case eESBoolean:
        return v.payload.boolean ? 1.0 : 0.0;
    case eESString:
        return std::strtod(KvoESToText(v).c_str(), nullptr);
    case eESObject:
        return v.payload.object && context ? static_cast<double>(context->GetObjectSerial(v.payload.object)) : 0.0;
    default:
        return 0.0;
    }
}

namespace {

// Maps a script index to an int, with -1 for NaN, negative or too large values; the range test
// comes before the cast because casting an out-of-range double is undefined. Fractions are cut
// off, so 2.9 gives 2, while -0.5 gives -1.
int IndexOf(CKvoESContext* context, const sKvoESValue& v)
{
    const double d = KvoESNumberArg(context, v);
    if (!(d == d) || d < 0 || d >= 2147483647.0)
        return -1;
    return static_cast<int>(d);
}

// T must be the C++ type that a field of the given type stores, because the value travels on as an
// untyped address and nothing checks the match.
template <class T>
sKvoESValue NewValue(CKvoESContext* context, eValueType type, T value)
{
    return KvoESFieldValueToValue(context, type, &value);
}

// Joins the values with commas and six decimals: 1, 0.5 and 0 give "1.000000,0.500000,0.000000".
// The comma is left out while the output is still empty.
std::string Fixed(std::initializer_list<float> values)
{
    std::string out;
    // Large enough for the longest float: 39 digits, the point, six decimals, a sign and the comma
    // come to 48 characters.
    char text[64];
    for (float v : values) {
        std::snprintf(text, sizeof text, out.empty() ? "%f" : ",%f", static_cast<double>(v));
        out += text;
    }
    return out;
}

// ---- the three-float objects (SFColor, SFVec3f) ----

template <class T>
T& ValueOf(CKvoESObject* self)
{
    // This is a reference into the field's own storage, not a copy. Both casts are unchecked, so T
    // has to match the field type of the class whose member table names the caller.
    return *static_cast<T*>(static_cast<CKvoESFieldObject*>(self)->GetField()->GetData());
}

// Writes go through the field's SetData instead of straight into its storage. The local copy
// supplies a writable address and keeps the source separate from the storage being replaced.
template <class T>
void SetWhole(CKvoESObject* self, const T& value)
{
    T copy = value;
    static_cast<CKvoESFieldObject*>(self)->GetField()->SetData(&copy);
}

template <class T, int I>
sKvoESValue GetComponent(CKvoESObject* self)
{
    return sKvoESValue::Number(reinterpret_cast<float*>(&ValueOf<T>(self))[I]);
}

// Changes one float in a copy and stores the whole value, which leaves the other components as
// they were.
template <class T, int I>
void SetComponent(CKvoESObject* self, const sKvoESValue& v)
{
    T copy = ValueOf<T>(self);
    reinterpret_cast<float*>(&copy)[I] = static_cast<float>(KvoESNumberArg(self->GetContext(), v));
    SetWhole(self, copy);
}

// A missing argument and an argument that holds no field object both count as the zero vector; a
// field object of another type throws from the typed getter.
point3 Vec3Arg(int argc, sKvoESValue* argv, int i)
{
    return i < argc ? KvoESGetSFVec3f(argv[i]) : point3(0, 0, 0);
}
sKvoPoint2 Vec2Arg(int argc, sKvoESValue* argv, int i)
{
    return i < argc ? KvoESGetSFVec2f(argv[i]) : sKvoPoint2(0, 0);
}
// The caller picks the value for a missing argument: the scale methods pass 1, so calling them
// without arguments yields an unchanged copy, while the HSV setter passes 0.
double NumArg(CKvoESObject* self, int argc, sKvoESValue* argv, int i, double absent)
{
    return i < argc ? KvoESNumberArg(self->GetContext(), argv[i]) : absent;
}

// SFColor
sKvoESValue ColorSetHSV(CKvoESObject* self, int argc, sKvoESValue* argv)
{
    SetWhole(self, HsvToRgb(static_cast<float>(NumArg(self, argc, argv, 0, 0)),
                            static_cast<float>(NumArg(self, argc, argv, 1, 0)),
                            static_cast<float>(NumArg(self, argc, argv, 2, 0))));
    return sKvoESValue::Undefined();
}
sKvoESValue ColorGetHSV(CKvoESObject* self, int, sKvoESValue*)
{
    const sKvoHsvColor hsv = RgbToHsv(ValueOf<color3>(self));
    // The array is handed to the scope before the first push, so it is already held while the
    // three numbers are added.
    CKvoESNativeScope scope(self->GetContext());
    CKvoESUserObject* array = KvoESNewArrayObject(self->GetContext(), 0, nullptr);
    scope.Hold(sKvoESValue::Object(array));
    for (float v : {hsv.h, hsv.s, hsv.v})
        array->Push(sKvoESValue::Number(v));
    return sKvoESValue::Object(array);
}
sKvoESValue ColorToString(CKvoESObject* self, int, sKvoESValue*)
{
    const color3& c = ValueOf<color3>(self);
    return KvoESNewString(self->GetContext(), Fixed({c.r, c.g, c.b}));
}

// SFVec3f
sKvoESValue NewVec3(CKvoESObject* self, point3 v)
{
    // Vector results go into a new field with its own object, so the arithmetic methods leave both
    // operands unchanged and scripts can chain calls.
    return NewValue(self->GetContext(), eSFVec3f, v);
}
sKvoESValue Vec3Add(CKvoESObject* self, int argc, sKvoESValue* argv)
{
    const point3 a = ValueOf<point3>(self), b = Vec3Arg(argc, argv, 0);
    return NewVec3(self, point3(a.x + b.x, a.y + b.y, a.z + b.z));
}
sKvoESValue Vec3Subtract(CKvoESObject* self, int argc, sKvoESValue* argv)
{
    const point3 a = ValueOf<point3>(self), b = Vec3Arg(argc, argv, 0);
    return NewVec3(self, point3(a.x - b.x, a.y - b.y, a.z - b.z));
}
sKvoESValue Vec3Cross(CKvoESObject* self, int argc, sKvoESValue* argv)
{
    // Right-handed order, this vector first: (1,0,0) cross (0,1,0) gives (0,0,1), and swapping the
    // operands flips the sign.
    const point3 a = ValueOf<point3>(self), b = Vec3Arg(argc, argv, 0);
    return NewVec3(self, point3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x));
}
sKvoESValue Vec3Dot(CKvoESObject* self, int argc, sKvoESValue* argv)
{
    const point3 a = ValueOf<point3>(self), b = Vec3Arg(argc, argv, 0);
    return sKvoESValue::Number(a.x * b.x + a.y * b.y + a.z * b.z);
}
sKvoESValue Vec3Divide(CKvoESObject* self, int argc, sKvoESValue* argv)
{
    const point3 a = ValueOf<point3>(self);
    // The reciprocal is computed in double and narrowed once, then used for the three components:
    // dividing (2,4,8) by 4 uses 0.25 and gives (0.5,1,2).
    const float k = static_cast<float>(1.0 / NumArg(self, argc, argv, 0, 1));
    return NewVec3(self, point3(a.x * k, a.y * k, a.z * k));
}
sKvoESValue Vec3Multiply(CKvoESObject* self, int argc, sKvoESValue* argv)
{
    const point3 a = ValueOf<point3>(self);
    const float k = static_cast<float>(NumArg(self, argc, argv, 0, 1));
    return NewVec3(self, point3(a.x * k, a.y * k, a.z * k));
}
sKvoESValue Vec3Length(CKvoESObject* self, int, sKvoESValue*)
{
    // For (2,3,6) the squares add up to 49 and the length is 7.
    const point3 a = ValueOf<point3>(self);
    return sKvoESValue::Number(std::sqrt(a.x * a.x + a.z * a.z + a.y * a.y));
}
sKvoESValue Vec3Normalize(CKvoESObject* self, int, sKvoESValue*)
{
    const point3 a = ValueOf<point3>(self);
    const float k = 1.0f / std::sqrt(a.x * a.x + a.z * a.z + a.y * a.y);
    return NewVec3(self, point3(a.x * k, a.y * k, a.z * k));
}
sKvoESValue Vec3Negate(CKvoESObject* self, int, sKvoESValue*)
{
    const point3 a = ValueOf<point3>(self);
    return NewVec3(self, point3(-a.x, -a.y, -a.z));
}
sKvoESValue Vec3ToString(CKvoESObject* self, int, sKvoESValue*)
{
    const point3& a = ValueOf<point3>(self);
    return KvoESNewString(self->GetContext(), Fixed({a.x, a.y, a.z}));
}

// SFVec2f
sKvoESValue NewVec2(CKvoESObject* self, sKvoPoint2 v)
{
    return NewValue(self->GetContext(), eSFVec2f, v);
}
sKvoESValue Vec2Add(CKvoESObject* self, int argc, sKvoESValue* argv)
{
    const sKvoPoint2 a = ValueOf<sKvoPoint2>(self), b = Vec2Arg(argc, argv, 0);
    return NewVec2(self, sKvoPoint2(a.x + b.x, a.y + b.y));
}
sKvoESValue Vec2Subtract(CKvoESObject* self, int argc, sKvoESValue* argv)
{
    const sKvoPoint2 a = ValueOf<sKvoPoint2>(self), b = Vec2Arg(argc, argv, 0);
    return NewVec2(self, sKvoPoint2(a.x - b.x, a.y - b.y));
}
sKvoESValue Vec2Divide(CKvoESObject* self, int argc, sKvoESValue* argv)
{
    const sKvoPoint2 a = ValueOf<sKvoPoint2>(self);
    // Unlike the three-float version, each component is divided in double precision and narrowed
    // afterwards, so the last digits of the two can differ.
    const double n = NumArg(self, argc, argv, 0, 1);
    return NewVec2(self, sKvoPoint2(static_cast<float>(a.x / n), static_cast<float>(a.y / n)));
}
sKvoESValue Vec2Multiply(CKvoESObject* self, int argc, sKvoESValue* argv)
{
    const sKvoPoint2 a = ValueOf<sKvoPoint2>(self);
    const double n = NumArg(self, argc, argv, 0, 1);
    return NewVec2(self, sKvoPoint2(static_cast<float>(a.x * n), static_cast<float>(a.y * n)));
}
sKvoESValue Vec2Dot(CKvoESObject* self, int argc, sKvoESValue* argv)
{
    const sKvoPoint2 a = ValueOf<sKvoPoint2>(self), b = Vec2Arg(argc, argv, 0);
    return sKvoESValue::Number(a.x * b.x + a.y * b.y);
}
sKvoESValue Vec2Length(CKvoESObject* self, int, sKvoESValue*)
{
    const sKvoPoint2 a = ValueOf<sKvoPoint2>(self);
    return sKvoESValue::Number(std::sqrt(a.x * a.x + a.y * a.y));
}
sKvoESValue Vec2Normalize(CKvoESObject* self, int, sKvoESValue*)
{
    const sKvoPoint2 a = ValueOf<sKvoPoint2>(self);
    const float k = 1.0f / std::sqrt(a.x * a.x + a.y * a.y);
    return NewVec2(self, sKvoPoint2(a.x * k, a.y * k));
}
sKvoESValue Vec2ToString(CKvoESObject* self, int, sKvoESValue*)
{
    const sKvoPoint2& a = ValueOf<sKvoPoint2>(self);
    return KvoESNewString(self->GetContext(), Fixed({a.x, a.y}));
}

// SFRotation
sKvoESValue NewRotation(CKvoESObject* self, sKvoRotation r)
{
    return NewValue(self->GetContext(), eSFRotation, r);
}
sKvoESValue RotGetAxis(CKvoESObject* self, int, sKvoESValue*)
{
    const sKvoRotation& r = ValueOf<sKvoRotation>(self);
    return NewVec3(self, point3(r.x, r.y, r.z));
}
sKvoESValue RotInverse(CKvoESObject* self, int, sKvoESValue*)
{
    const sKvoRotation& r = ValueOf<sKvoRotation>(self);
    // Keeping the axis and negating the angle undoes the turn.
    return NewRotation(self, sKvoRotation(r.x, r.y, r.z, -r.angle));
}
sKvoESValue RotMultiply(CKvoESObject* self, int argc, sKvoESValue* argv)
{
    const sKvoRotation a = ValueOf<sKvoRotation>(self);
    const sKvoRotation b = argc > 0 ? KvoESGetSFRotation(argv[0]) : sKvoRotation(0, 0, 1, 0);
    // This rotation followed by the other one.
    sKvoQuaternion qa, qb;
    QuaternionFromAxisAngle(qa, a.x, a.y, a.z, a.angle);
    QuaternionFromAxisAngle(qb, b.x, b.y, b.z, b.angle);
    matrix4 ma, mb, m;
    ma.ToAxisAngle(point3(a.x, a.y, a.z), a.angle);
    mb.ToAxisAngle(point3(b.x, b.y, b.z), b.angle);
    matrix4::MatMult(ma, mb, m);
    // The combined matrix has no axis and angle to read directly, so it goes through a quaternion
    // to get back to the form the field stores.
    sKvoQuaternion q;
    QuaternionFromMatrix(q, m);
    return NewRotation(self, QuaternionToRotation(q));
}
sKvoESValue RotMultVec(CKvoESObject* self, int argc, sKvoESValue* argv)
{
    const sKvoRotation& r = ValueOf<sKvoRotation>(self);
    const point3 v = Vec3Arg(argc, argv, 0);
    matrix4 m;
    m.ToAxisAngle(point3(r.x, r.y, r.z), r.angle);
    // The vector is treated as a row multiplied from the left, so each result component takes
    // every fourth element: x uses 0, 4 and 8, plus element 12 from the translation row. Switching
    // to column order would apply the inverse rotation.
    const float* e = m.m;
    return NewVec3(self, point3(v.x * e[0] + v.y * e[4] + v.z * e[8] + e[12], v.x * e[1] + v.y * e[5] + v.z * e[9] + e[13],
                                v.x * e[2] + v.y * e[6] + v.z * e[10] + e[14]));
}
sKvoESValue RotSetAxis(CKvoESObject* self, int argc, sKvoESValue* argv)
{
    // The argument is converted before anything is written, so a throw for a wrong field type
    // leaves the rotation as it was. The current angle is carried over into the new value.
    const point3 v = Vec3Arg(argc, argv, 0);
    SetWhole(self, sKvoRotation(v.x, v.y, v.z, ValueOf<sKvoRotation>(self).angle));
    return sKvoESValue::Undefined();
}
sKvoESValue RotSlerp(CKvoESObject* self, int argc, sKvoESValue* argv)
{
    // The first argument is the rotation to move towards, with a zero turn about z when it is
    // missing; the second is the interpolation parameter, 0 when missing. Both rotations are
    // copied, so the object itself doesn't change.
    const sKvoRotation a = ValueOf<sKvoRotation>(self);
    const sKvoRotation b = argc > 0 ? KvoESGetSFRotation(argv[0]) : sKvoRotation(0, 0, 1, 0);
    const float t = static_cast<float>(NumArg(self, argc, argv, 1, 0));
    sKvoQuaternion qa, qb, q;
    QuaternionFromAxisAngle(qa, a.x, a.y, a.z, a.angle);
    QuaternionFromAxisAngle(qb, b.x, b.y, b.z, b.angle);
    SlerpQuaternion(t, qa, qb, q);
    return NewRotation(self, QuaternionToRotation(q));
}
sKvoESValue RotToString(CKvoESObject* self, int, sKvoESValue*)
{
    const sKvoRotation& r = ValueOf<sKvoRotation>(self);
    return KvoESNewString(self->GetContext(), Fixed({r.x, r.y, r.z, r.angle}));
}

// SFNode
sKvoESValue NodeToString(CKvoESObject* self, int, sKvoESValue*)
{
    // Three outcomes: "(null)" for an empty field, "(unknown node type)" when the class or its
    // name is missing, and otherwise the type name followed by an empty pair of braces.
    CKvoNode* node = ValueOf<CKvoNode*>(self);
    if (!node)
        return KvoESNewString(self->GetContext(), "(null)");
    const char* type = node->GetClass() ? node->GetClass()->GetName() : nullptr;
    if (!type || !*type)
        return KvoESNewString(self->GetContext(), "(unknown node type)");
    return KvoESNewString(self->GetContext(), std::string(type) + " {\n}");
}

// The template index ties each name to a float position, so r, g and b have to follow the order of
// the floats in color3. The same rule holds for the three tables below that list components.
CKvoClassMember g_colorMembers[] = {
    KvoESPropertyMember("r", GetComponent<color3, 0>, SetComponent<color3, 0>),
    KvoESPropertyMember("g", GetComponent<color3, 1>, SetComponent<color3, 1>),
    KvoESPropertyMember("b", GetComponent<color3, 2>, SetComponent<color3, 2>),
    KvoESMethodMember("setHSV", ColorSetHSV),
    KvoESMethodMember("getHSV", ColorGetHSV),
    KvoESMethodMember("toString", ColorToString),
};
CKvoClassMember g_vec3Members[] = {
    KvoESPropertyMember("x", GetComponent<point3, 0>, SetComponent<point3, 0>),
    KvoESPropertyMember("y", GetComponent<point3, 1>, SetComponent<point3, 1>),
    KvoESPropertyMember("z", GetComponent<point3, 2>, SetComponent<point3, 2>),
    KvoESMethodMember("add", Vec3Add),
    KvoESMethodMember("cross", Vec3Cross),
    KvoESMethodMember("divide", Vec3Divide),
    KvoESMethodMember("dot", Vec3Dot),
    KvoESMethodMember("length", Vec3Length),
    KvoESMethodMember("multiply", Vec3Multiply),
    KvoESMethodMember("negate", Vec3Negate),
    KvoESMethodMember("normalize", Vec3Normalize),
    KvoESMethodMember("subtract", Vec3Subtract),
    KvoESMethodMember("toString", Vec3ToString),
};
CKvoClassMember g_vec2Members[] = {
    KvoESPropertyMember("x", GetComponent<sKvoPoint2, 0>, SetComponent<sKvoPoint2, 0>),
    KvoESPropertyMember("y", GetComponent<sKvoPoint2, 1>, SetComponent<sKvoPoint2, 1>),
    KvoESMethodMember("add", Vec2Add),
    KvoESMethodMember("divide", Vec2Divide),
    KvoESMethodMember("dot", Vec2Dot),
    KvoESMethodMember("length", Vec2Length),
    KvoESMethodMember("multiply", Vec2Multiply),
    KvoESMethodMember("normalize", Vec2Normalize),
    KvoESMethodMember("subtract", Vec2Subtract),
    KvoESMethodMember("toString", Vec2ToString),
};
CKvoClassMember g_rotationMembers[] = {
    KvoESPropertyMember("x", GetComponent<sKvoRotation, 0>, SetComponent<sKvoRotation, 0>),
    KvoESPropertyMember("y", GetComponent<sKvoRotation, 1>, SetComponent<sKvoRotation, 1>),
    KvoESPropertyMember("z", GetComponent<sKvoRotation, 2>, SetComponent<sKvoRotation, 2>),
    KvoESPropertyMember("angle", GetComponent<sKvoRotation, 3>, SetComponent<sKvoRotation, 3>),
    KvoESMethodMember("getAxis", RotGetAxis),
    KvoESMethodMember("inverse", RotInverse),
    KvoESMethodMember("multiply", RotMultiply),
    KvoESMethodMember("multVec", RotMultVec),
    KvoESMethodMember("setAxis", RotSetAxis),
    KvoESMethodMember("slerp", RotSlerp),
    KvoESMethodMember("toString", RotToString),
};
CKvoClassMember g_nodeMembers[] = {KvoESMethodMember("toString", NodeToString)};

// Builds the array of member pointers that a class description needs from a plain member array,
// whose length is deduced. The pointers refer into that array, so it must have static storage and
// outlive the table.
template <std::size_t N>
struct MemberTable {
    explicit MemberTable(CKvoClassMember (&members)[N])
    {
        for (std::size_t i = 0; i < N; ++i)
            table[i] = &members[i];
    }
    CKvoClassMember* table[N];
};
MemberTable g_colorTable(g_colorMembers);
MemberTable g_vec3Table(g_vec3Members);
MemberTable g_vec2Table(g_vec2Members);
MemberTable g_rotationTable(g_rotationMembers);
MemberTable g_nodeTable(g_nodeMembers);

} // namespace

// The class object is constant-initialized and takes just the address and size of the pointer
// table. The pointers themselves are filled in later, when the MemberTable constructors run during
// dynamic initialization, so member lookups before that would meet null entries.
#define KVO_SF_CLASS(cls, tbl)                                                                     \
    constinit CKvoClass cls::m_class(#cls, nullptr, tbl.table,                                     \
                                     static_cast<std::int32_t>(std::size(tbl.table)),              \
                                     &CKvoESBuiltinObject::m_class);
KVO_SF_CLASS(CKvoESSFColor, g_colorTable)
KVO_SF_CLASS(CKvoESSFVec3f, g_vec3Table)
KVO_SF_CLASS(CKvoESSFVec2f, g_vec2Table)
KVO_SF_CLASS(CKvoESSFRotation, g_rotationTable)
KVO_SF_CLASS(CKvoESSFNode, g_nodeTable)
#undef KVO_SF_CLASS

// Three floats: 0 to 2; SFVec2f 0 and 1; SFRotation 0 to 3 (the angle last).
template <class T, int N>
void CKvoESSFloats<T, N>::PutArrayProperty(const sKvoESValue& index, const sKvoESValue& value)
{
    // Indexes outside 0 to N-1 are dropped silently. A valid one changes a copy and stores it
    // whole, like the named component setters, so v[1] = 5 and v.y = 5 have the same effect on an
    // SFVec3f.
    const int i = IndexOf(GetContext(), index);
    if (i < 0 || i >= N)
        return;
    T copy = *static_cast<T*>(GetField()->GetData());
    reinterpret_cast<float*>(&copy)[i] = static_cast<float>(KvoESNumberArg(GetContext(), value));
    GetField()->SetData(&copy);
}

template <class T, int N>
sKvoESValue CKvoESSFloats<T, N>::GetArrayProperty(const sKvoESValue& index)
{
    const int i = IndexOf(GetContext(), index);
    // Out-of-range reads give the number 0, not undefined as in the base class.
    if (i < 0 || i >= N)
        return sKvoESValue::Number(0);
    return sKvoESValue::Number(reinterpret_cast<float*>(GetField()->GetData())[i]);
}

// The template bodies live in this source file, so each combination used elsewhere has to be
// instantiated here. The count must equal the number of floats in the type, because it is the sole
// bound on the raw float access.
template class CKvoESSFloats<color3, 3>;
template class CKvoESSFloats<point3, 3>;
template class CKvoESSFloats<sKvoPoint2, 2>;
template class CKvoESSFloats<sKvoRotation, 4>;

// ---- multi-value objects ----

namespace {

sKvoESValue MFLength(CKvoESObject* self)
{
    // The cast relies on this member table serving just the multi-value classes, whose fields are
    // multi-value fields.
    return sKvoESValue::Number(static_cast<CKvoMField*>(static_cast<CKvoESFieldObject*>(self)->GetField())->GetSize());
}
void MFSetLength(CKvoESObject*, const sKvoESValue&) {}
sKvoESValue MFToString(CKvoESObject* self, int, sKvoESValue*)
{
    return KvoESNewString(self->GetContext(), "");
}
CKvoClassMember g_mfMembers[] = {KvoESPropertyMember("length", MFLength, MFSetLength),
                                 KvoESMethodMember("toString", MFToString)};
MemberTable g_mfTable(g_mfMembers);

// Element conversions of each array type.
template <class E>
struct Element;

// Each specialization offers the same three functions: From converts a script value to an element,
// To converts an element to a script value, and Filler gives the element used for gaps and missing
// entries. For pointer elements, From and the string Filler hand a reference to the caller, who
// must release it after storing.
template <>
struct Element<bool> {
    static bool From(CKvoESContext* c, const sKvoESValue& v)
    {
        // NaN counts as false, and the fraction is cut before the test, so 0.5 is false while 1
        // and -1 are true.
        const double d = KvoESNumberArg(c, v);
        return d == d && static_cast<long long>(d) != 0;
    }
    static sKvoESValue To(CKvoESContext*, bool e) { return sKvoESValue::Boolean(e); }
    static bool Filler() { return false; }
};
template <>
struct Element<int> {
    static int From(CKvoESContext* c, const sKvoESValue& v)
    {
        // Values that don't fit an int after truncation, and NaN, become 0. The lower bound is one
        // below the smallest int because -2147483648.5 still truncates to a valid -2147483648.
        const double d = KvoESNumberArg(c, v);
        return d == d && d < 2147483648.0 && d > -2147483649.0 ? static_cast<int>(d) : 0;
    }
    static sKvoESValue To(CKvoESContext*, int e) { return sKvoESValue::Number(e); }
    static int Filler() { return 0; }
};
template <>
struct Element<float> {
    static float From(CKvoESContext* c, const sKvoESValue& v) { return static_cast<float>(KvoESNumberArg(c, v)); }
    static sKvoESValue To(CKvoESContext*, float e) { return sKvoESValue::Number(e); }
    static float Filler() { return 0; }
};
template <>
struct Element<double> {
    static double From(CKvoESContext* c, const sKvoESValue& v) { return KvoESNumberArg(c, v); }
    static sKvoESValue To(CKvoESContext*, double e) { return sKvoESValue::Number(e); }
    static double Filler() { return 0; }
};
template <>
struct Element<CKvoString*> {
    // A new string: the array takes it over.
    static CKvoString* From(CKvoESContext*, const sKvoESValue& v) { return new CKvoString(KvoESToText(v).c_str()); }
    static sKvoESValue To(CKvoESContext* c, CKvoString* e)
    {
        return KvoESNewString(c, e && e->GetBuf() ? e->GetBuf() : "");
    }
    static CKvoString* Filler() { return new CKvoString(""); }
};
template <>
struct Element<CKvoNode*> {
    static CKvoNode* From(CKvoESContext*, const sKvoESValue& v)
    {
        CKvoESNodeObject* o = KvoESGetNodeObject(v);
        CKvoNode* n = o ? o->GetNode() : nullptr;
        // The added reference balances the release in StoreElement; without it, storing a node
        // would take away a reference that belongs to someone else. A value that holds no node
        // gives a null element.
        if (n)
            n->Ref();
        return n;
    }
    static sKvoESValue To(CKvoESContext* c, CKvoNode* e)
    {
        if (!e)
            return sKvoESValue::Null();
        // With a script context the handle comes from that context; the branch below, for contexts
        // without one, creates a handle of its own.
        if (CKvoScriptContext* sc = CKvoScriptContext::Of(c))
            return sKvoESValue::Object(KvoESNewNodeObject(sc->GetNodeHandle(e), c));
        auto* h = new CKvoSAINode(e);
        CKvoESNodeObject* o = KvoESNewNodeObject(h, c);
        // Drops the creation reference once the node object exists, so from here on the handle
        // lives by the references others hold on it.
        h->UnRef();
        return sKvoESValue::Object(o);
    }
    static CKvoNode* Filler() { return nullptr; }
};
template <>
struct Element<color3> {
    static color3 From(CKvoESContext*, const sKvoESValue& v) { return KvoESGetSFColor(v); }
    // The element comes back as a copy in a new field. Changing a component of the result, as in
    // colors[0].r = 1, therefore doesn't reach the array; the script has to assign the whole
    // element back. The vector and rotation elements behave the same way.
    static sKvoESValue To(CKvoESContext* c, color3 e) { return NewValue(c, eSFColor, e); }
    static color3 Filler() { return color3(0, 0, 0); }
};
template <>
struct Element<sKvoPoint2> {
    static sKvoPoint2 From(CKvoESContext*, const sKvoESValue& v) { return KvoESGetSFVec2f(v); }
    static sKvoESValue To(CKvoESContext* c, sKvoPoint2 e) { return NewValue(c, eSFVec2f, e); }
    static sKvoPoint2 Filler() { return sKvoPoint2(0, 0); }
};
template <>
struct Element<point3> {
    static point3 From(CKvoESContext*, const sKvoESValue& v) { return KvoESGetSFVec3f(v); }
    static sKvoESValue To(CKvoESContext* c, point3 e) { return NewValue(c, eSFVec3f, e); }
    static point3 Filler() { return point3(0, 0, 0); }
};
template <>
struct Element<sKvoRotation> {
    static sKvoRotation From(CKvoESContext*, const sKvoESValue& v)
    {
        return KvoESGetSFRotation(v);
    }
    static sKvoESValue To(CKvoESContext* c, sKvoRotation e) { return NewValue(c, eSFRotation, e); }
    static sKvoRotation Filler() { return sKvoRotation(0, 1, 0, 0); }
};
template <>
struct Element<sKvoImage> {
    static sKvoImage From(CKvoESContext*, const sKvoESValue& v) { return KvoESGetSFImage(v); }
    static sKvoESValue To(CKvoESContext*, const sKvoImage&) { return sKvoESValue::Null(); }
    static sKvoImage Filler() { return sKvoImage(); }
};

// Stores a converted element in the array (the array takes over the
// reference an element maker gives).
template <class E>
void StoreElement(CKvoArray<E>* array, std::size_t i, E e)
{
    // Pointer elements go in through Set or push_back, and then the reference that came with the
    // element is released, leaving the array's own. An index at or past the end appends at the
    // end, not at that index, so the caller must first pad the array up to it.
    if constexpr (std::is_same_v<E, CKvoString*> || std::is_same_v<E, CKvoNode*>) {
        if (i < array->size())
            array->Set(i, e);
        else
            array->push_back(e);
        if (e)
            e->UnRef();
    } else {
        if (i < array->size())
            (*array)[i] = e;
        else
            array->push_back(e);
    }
}

template <class E>
void AppendFiller(CKvoArray<E>* array)
{
    E filler = Element<E>::Filler();
    array->push_back(filler);
    // A string filler is newly made and its creation reference has to be given up after the push.
    // The node filler is null, so it needs no release.
    if constexpr (std::is_same_v<E, CKvoString*>)
        filler->UnRef();
}

} // namespace

// The member count is written out here, unlike the single-value classes that derive it from the
// table, so it must be changed together with g_mfMembers.
constinit CKvoClass CKvoESMFieldObject::m_class("CKvoESMFieldObject", nullptr, g_mfTable.table, 2,
                                                &CKvoESBuiltinObject::m_class);

// Writes one element and grows the array when needed. An existing array is changed in place, so
// anyone else holding the same array sees the new element; a field without an array gets a new
// one.
template <class E, eValueType Type>
void CKvoESMFieldOf<E, Type>::PutArrayProperty(const sKvoESValue& index, const sKvoESValue& value)
{
    const int i = IndexOf(GetContext(), index);
    if (i < 0)
        return;
    auto** slot = static_cast<CKvoArray<E>**>(GetField()->GetData());
    CKvoArray<E>* array = *slot;
    // This extra reference puts both branches on the same footing: the function owns one reference
    // either way, and the array stays alive through SetData whatever the field does with its old
    // pointer.
    if (array)
        array->Ref();
    else
        array = new CKvoArray<E>;
    // Releases that reference on every way out, including a throw from the element conversion when
    // the value is a field object of the wrong type.
    struct Release {
        CKvoArray<E>* a;
        ~Release() { a->UnRef(); }
    } release{array};
    // Pads up to, but not including, the index: with 2 elements and a write to index 5, fillers go
    // to 2, 3 and 4, and StoreElement then appends the value as element 5, making the size 6.
    while (array->size() < static_cast<std::size_t>(i))
        AppendFiller(array);
    StoreElement(array, static_cast<std::size_t>(i), Element<E>::From(GetContext(), value));
    // The field is given the array even when it already held it, so an in-place change also passes
    // through the field's setter.
    GetField()->SetData(&array);
}

template <class E, eValueType Type>
sKvoESValue CKvoESMFieldOf<E, Type>::GetArrayProperty(const sKvoESValue& index)
{
    const int i = IndexOf(GetContext(), index);
    CKvoArray<E>* array = *static_cast<CKvoArray<E>**>(GetField()->GetData());
    // The index is tested for -1 before the unsigned comparison, where a negative number would
    // turn into a huge one. Reading past the end doesn't grow the array.
    if (i >= 0 && array && static_cast<std::size_t>(i) < array->size())
        return Element<E>::To(GetContext(), (*array)[i]);
    // Strings get their own branch because the string Filler allocates an object that To doesn't
    // release. Nodes and images answer null, and the remaining types answer with their filler
    // value.
    if constexpr (std::is_same_v<E, CKvoString*>)
        return KvoESNewString(GetContext(), "");
    else if constexpr (std::is_same_v<E, CKvoNode*> || std::is_same_v<E, sKvoImage>)
        return sKvoESValue::Null();
    else
        return Element<E>::To(GetContext(), Element<E>::Filler());
}

template class CKvoESMFieldOf<bool, eMFBool>;
template class CKvoESMFieldOf<color3, eMFColor>;
template class CKvoESMFieldOf<double, eMFDouble>;
template class CKvoESMFieldOf<float, eMFFloat>;
template class CKvoESMFieldOf<sKvoImage, eMFImage>;
template class CKvoESMFieldOf<int, eMFInt32>;
template class CKvoESMFieldOf<CKvoNode*, eMFNode>;
template class CKvoESMFieldOf<sKvoRotation, eMFRotation>;
template class CKvoESMFieldOf<CKvoString*, eMFString>;
// MFTime and MFDouble share the element type double, so the value type argument is what makes them
// separate classes.
template class CKvoESMFieldOf<double, eMFTime>;
template class CKvoESMFieldOf<sKvoPoint2, eMFVec2f>;
template class CKvoESMFieldOf<point3, eMFVec3f>;

// ---- wrappers and constructors ----

namespace {

// Gives every field class a plain function with the signature the wrapper table expects, since a
// constructor's address can't be stored there.
template <class Obj>
CKvoESObject* Wrap(CKvoESContext* context, CKvoField* field)
{
    return new Obj(context, field);
}

// A new field of the type holding the value, wrapped (the wrapper keeps the field).
template <class T>
CKvoESObject* MakeWrapped(CKvoESContext* context, eValueType type, T value)
{
    sKvoESValue v = KvoESFieldValueToValue(context, type, &value);
    // The result is null when the conversion produced no object, for example while the type has no
    // registered wrapper.
    return v.type == eESObject ? v.payload.object : nullptr;
}

// Constructor arguments that are missing count as 0, so a vector made from a single number has 0
// in its other components.
double Arg(CKvoESContext* c, int argc, sKvoESValue* argv, int i)
{
    return i < argc ? KvoESNumberArg(c, argv[i]) : 0.0;
}

CKvoESObject* NewSFColor(CKvoESContext* c, int argc, sKvoESValue* argv)
{
    return MakeWrapped(c, eSFColor,
                       color3(static_cast<float>(Arg(c, argc, argv, 0)), static_cast<float>(Arg(c, argc, argv, 1)),
                              static_cast<float>(Arg(c, argc, argv, 2))));
}
CKvoESObject* NewSFVec3f(CKvoESContext* c, int argc, sKvoESValue* argv)
{
    return MakeWrapped(c, eSFVec3f,
                       point3(static_cast<float>(Arg(c, argc, argv, 0)), static_cast<float>(Arg(c, argc, argv, 1)),
                              static_cast<float>(Arg(c, argc, argv, 2))));
}
CKvoESObject* NewSFVec2f(CKvoESContext* c, int argc, sKvoESValue* argv)
{
    return MakeWrapped(c, eSFVec2f,
                       sKvoPoint2(static_cast<float>(Arg(c, argc, argv, 0)), static_cast<float>(Arg(c, argc, argv, 1))));
}
CKvoESObject* NewSFTime(CKvoESContext* c, int argc, sKvoESValue* argv)
{
    return MakeWrapped(c, eSFTime, Arg(c, argc, argv, 0));
}
// MakeWrapped isn't usable here, because the general conversion answers null for an empty node
// field and otherwise uses whatever wrapper is registered for SFNode. An argument without a node
// gives an object over an empty field.
CKvoESObject* NewSFNode(CKvoESContext* c, int argc, sKvoESValue* argv)
{
    CKvoESNodeObject* o = argc > 0 ? KvoESGetNodeObject(argv[0]) : nullptr;
    CKvoNode* node = o ? o->GetNode() : nullptr;
    // The field object, never a node object: SFNode's toString says what it holds.
    CKvoField* field = CKvoField::CreateField(eSFNode, &node);
    auto* obj = new CKvoESSFNode(c, field);
    // The object took its own reference on the field, so the creation reference is dropped, and
    // this has to come after the object is made.
    field->UnRef();
    return obj;
}
// Accepts three forms: two SFVec3f objects give the rotation from the first to the second, an
// SFVec3f and a number give axis and angle, and up to four plain values give x, y, z and angle. A
// lone vector, or a first object that isn't a field object, leaves the default of a zero turn
// about z.
CKvoESObject* NewSFRotation(CKvoESContext* c, int argc, sKvoESValue* argv)
{
    sKvoRotation r(0, 0, 1, 0);
    if (argc > 0 && argv[0].type == eESObject) {
        // Noted separately because KvoESGetSFVec3f returns the zero vector for an object that
        // holds no field, which can't be told from a real zero vector. A field object of another
        // type throws on the next line, even as the sole argument.
        const bool isField = KvoESGetFieldOfValue(argv[0]) != nullptr;
        point3 a = KvoESGetSFVec3f(argv[0]);
        if (isField && argc > 1) {
            if (argv[1].type == eESObject && KvoESGetSFVec3fObject(argv[1])) {
                point3 b = KvoESGetSFVec3f(argv[1]);
                const float la = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
                const float lb = std::sqrt(b.x * b.x + b.y * b.y + b.z * b.z);
                a = point3(a.x / la, a.y / la, a.z / la);
                b = point3(b.x / lb, b.y / lb, b.z / lb);
                // For unit vectors the dot product is the cosine of the angle between them.
                // Rounding can push it slightly past 1, where acos gives NaN, hence the clamp
                // below.
                const float dot = a.x * b.x + a.y * b.y + a.z * b.z;
                // The cross product supplies the axis: from (1,0,0) to (0,1,0) it is (0,0,1), with
                // a dot product of 0 and an angle of about 1.5708.
                r = sKvoRotation(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x,
                                 std::acos(std::fmax(-1.0f, std::fmin(1.0f, dot))));
            } else if (argv[1].type == eESNumber) {
                r = sKvoRotation(a.x, a.y, a.z, static_cast<float>(argv[1].payload.number));
            }
        }
    } else if (argc > 0) {
        // Treats x, y, z and angle as four consecutive floats. Parts without an argument keep
        // their defaults, so a single argument of 1 gives (1,0,1,0), and arguments past the fourth
        // are ignored.
        float* parts = &r.x;
        for (int i = 0; i < argc && i < 4; ++i)
            parts[i] = static_cast<float>(KvoESNumberArg(c, argv[i]));
    }
    return MakeWrapped(c, eSFRotation, r);
}

// Each argument becomes one element, so a single number is an element and not a length: MFInt32
// called with 3 holds the one value 3. A conversion that throws ends the construction, and the
// guard frees the partly filled array.
template <class E, eValueType Type>
CKvoESObject* NewMF(CKvoESContext* c, int argc, sKvoESValue* argv)
{
    auto* array = new CKvoArray<E>;
    struct Release {
        CKvoArray<E>* a;
        ~Release() { a->UnRef(); }
    } release{array};
    for (int i = 0; i < argc; ++i)
        StoreElement(array, array->size(), Element<E>::From(c, argv[i]));
    // The wrapped field is built before the guard runs, so the field has its own hold on the array
    // by the time the local reference goes.
    return MakeWrapped(c, Type, array);
}

// Its one static instance fills the wrapper table and the script constructor names during static
// initialization, so scripts that start afterwards find them. A new field class needs both
// entries: without the wrapper its fields convert to null, and without the constructor scripts
// can't create it by name. The wrapper for SFNode isn't set here.
struct RegisterFieldObjects {
    RegisterFieldObjects()
    {
        KvoESRegisterFieldWrapper(eSFColor, &Wrap<CKvoESSFColor>);
        KvoESRegisterFieldWrapper(eSFVec3f, &Wrap<CKvoESSFVec3f>);
        KvoESRegisterFieldWrapper(eSFVec2f, &Wrap<CKvoESSFVec2f>);
        KvoESRegisterFieldWrapper(eSFRotation, &Wrap<CKvoESSFRotation>);
        KvoESRegisterFieldWrapper(eSFTime, &Wrap<CKvoESFieldObject>);
        KvoESRegisterFieldWrapper(eMFBool, &Wrap<CKvoESMFBool>);
        KvoESRegisterFieldWrapper(eMFColor, &Wrap<CKvoESMFColor>);
        KvoESRegisterFieldWrapper(eMFDouble, &Wrap<CKvoESMFDouble>);
        KvoESRegisterFieldWrapper(eMFFloat, &Wrap<CKvoESMFFloat>);
        KvoESRegisterFieldWrapper(eMFImage, &Wrap<CKvoESMFImage>);
        KvoESRegisterFieldWrapper(eMFInt32, &Wrap<CKvoESMFInt32>);
        KvoESRegisterFieldWrapper(eMFNode, &Wrap<CKvoESMFNode>);
        KvoESRegisterFieldWrapper(eMFRotation, &Wrap<CKvoESMFRotation>);
        KvoESRegisterFieldWrapper(eMFString, &Wrap<CKvoESMFString>);
        KvoESRegisterFieldWrapper(eMFTime, &Wrap<CKvoESMFTime>);
        KvoESRegisterFieldWrapper(eMFVec2f, &Wrap<CKvoESMFVec2f>);
        KvoESRegisterFieldWrapper(eMFVec3f, &Wrap<CKvoESMFVec3f>);
        CKvoESGlobalScope::RegisterConstructor("SFColor", &NewSFColor);
        CKvoESGlobalScope::RegisterConstructor("SFImage", &NewSFColor);
        CKvoESGlobalScope::RegisterConstructor("SFVec3f", &NewSFVec3f);
        CKvoESGlobalScope::RegisterConstructor("SFVec2f", &NewSFVec2f);
        CKvoESGlobalScope::RegisterConstructor("SFTime", &NewSFTime);
        CKvoESGlobalScope::RegisterConstructor("SFNode", &NewSFNode);
        CKvoESGlobalScope::RegisterConstructor("SFRotation", &NewSFRotation);
        CKvoESGlobalScope::RegisterConstructor("MFColor", &NewMF<color3, eMFColor>);
        CKvoESGlobalScope::RegisterConstructor("MFDouble", &NewMF<double, eMFDouble>);
        CKvoESGlobalScope::RegisterConstructor("MFFloat", &NewMF<float, eMFFloat>);
        CKvoESGlobalScope::RegisterConstructor("MFImage", &NewMF<sKvoImage, eMFImage>);
        CKvoESGlobalScope::RegisterConstructor("MFInt32", &NewMF<int, eMFInt32>);
        CKvoESGlobalScope::RegisterConstructor("MFNode", &NewMF<CKvoNode*, eMFNode>);
        CKvoESGlobalScope::RegisterConstructor("MFRotation", &NewMF<sKvoRotation, eMFRotation>);
        CKvoESGlobalScope::RegisterConstructor("MFString", &NewMF<CKvoString*, eMFString>);
        CKvoESGlobalScope::RegisterConstructor("MFTime", &NewMF<double, eMFTime>);
        CKvoESGlobalScope::RegisterConstructor("MFVec2f", &NewMF<sKvoPoint2, eMFVec2f>);
        CKvoESGlobalScope::RegisterConstructor("MFVec3f", &NewMF<point3, eMFVec3f>);
    }
} g_registerFieldObjects;

} // namespace
