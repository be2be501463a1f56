/*
 * Turns engine fields into script values and reads typed values back out of field objects.
 * Outbound, plain scalar fields become numbers or booleans and strings are copied, while other
 * types go through a table of wrapper functions indexed by value type; a raw value at an address
 * first gets a temporary field and then takes the same path. Inbound, the typed getters first test
 * whether the script value holds a built-in field object, then compare the field's type with the
 * wanted one. Wrappers have to be registered before the first conversion of their type, since an
 * empty table slot converts to null.
 */
#include "engine/script/es_field_object.h"

#include <atomic>

#include "engine/core/kvo_error.h"
#include "engine/core/kvo_field_mf.h"
#include "engine/core/kvo_field_sf.h"
#include "engine/script/es_string.h"

namespace {
// One slot per value type, null until registered. The slots are constant-initialized, so
// registrations made by static constructors in other source files can't be overwritten by a later
// initialization of this table.
std::atomic<KvoESFieldWrapper> g_wrappers[eNoValueType] = {};

// The order of the tests matters: the casts are unchecked, so a user object has to be ruled out
// before the builtin cast, and the kind checked before the field cast.
CKvoESFieldObject* FieldObjectOf(const sKvoESValue& v)
{
    if (v.type != eESObject || !v.payload.object || v.payload.object->IsUser())
        return nullptr;
    auto* b = static_cast<CKvoESBuiltinObject*>(v.payload.object);
    return b->GetBuiltinKind() == eESFieldObject ? static_cast<CKvoESFieldObject*>(b) : nullptr;
}

// The result is copied out, so later changes to the field don't show in it; for a pointer type
// such as the MFString array only the pointer is copied.
template <class T>
T TypedRead(const sKvoESValue& v, eValueType type, const T& zero, const char* text)
{
    CKvoField* f = KvoESGetFieldOfValue(v);
    if (!f)
        return zero;
    if (f->GetType() != type)
        throw CKvoError(text);
    return *static_cast<T*>(f->GetData());
}
} // namespace

CKvoESFieldObject::CKvoESFieldObject(CKvoESContext* context, CKvoField* field)
    : CKvoESBuiltinObject(context, field, eESFieldObject)
{
}

CKvoESFieldObject::~CKvoESFieldObject() = default;

CKvoField* CKvoESFieldObject::GetField() const { return static_cast<CKvoField*>(GetObject()); }

void CKvoESFieldObject::PutArrayProperty(const sKvoESValue&, const sKvoESValue&) {}

sKvoESValue CKvoESFieldObject::GetArrayProperty(const sKvoESValue&) { return sKvoESValue::Undefined(); }

void KvoESRegisterFieldWrapper(eValueType type, KvoESFieldWrapper wrapper)
{
    if (type >= 0 && type < eNoValueType)
        g_wrappers[type].store(wrapper);
}

sKvoESValue KvoESFieldToValue(CKvoESContext* context, CKvoField* field)
{
    if (!field)
        return sKvoESValue::Null();
    void* data = field->GetData();
    switch (field->GetType()) {
    case eSFBool:
        return sKvoESValue::Boolean(*static_cast<bool*>(data));
    case eSFDouble:
    case eSFTime:
        return sKvoESValue::Number(*static_cast<double*>(data));
    case eSFFloat:
        return sKvoESValue::Number(*static_cast<float*>(data));
    case eSFInt32:
        return sKvoESValue::Number(*static_cast<int*>(data));
    case eSFString: {
        CKvoString* s = *static_cast<CKvoString**>(data);
        return KvoESNewString(context, s && s->GetBuf() ? s->GetBuf() : "");
    }
    case eSFImage:
        return sKvoESValue::Null();
    // An empty node field answers null here and doesn't reach the wrapper; a filled one takes the
    // table path below.
    case eSFNode:
        if (!*static_cast<CKvoNode**>(data))
            return sKvoESValue::Null();
        [[fallthrough]];
    default: {
        eValueType t = field->GetType();
        KvoESFieldWrapper wrap = (t >= 0 && t < eNoValueType) ? g_wrappers[t].load() : nullptr;
        return wrap ? sKvoESValue::Object(wrap(context, field)) : sKvoESValue::Null();
    }
    }
}

// For an SFInt32 of 5 the temporary field yields the number 5 and is then released; for an SFColor
// the wrapper keeps the field alive.
sKvoESValue KvoESFieldValueToValue(CKvoESContext* context, eValueType type, void* value)
{
    CKvoField* field = CKvoField::CreateField(type, value);
    if (!field)
        return sKvoESValue::Null();
    sKvoESValue v = KvoESFieldToValue(context, field);
    field->UnRef(); // a wrapper made over the field holds its own reference
    return v;
}

CKvoField* KvoESGetFieldOfValue(const sKvoESValue& value)
{
    CKvoESFieldObject* f = FieldObjectOf(value);
    return f ? f->GetField() : nullptr;
}

color3 KvoESGetSFColor(const sKvoESValue& v)
{
    return TypedRead(v, eSFColor, color3(0, 0, 0), "Can't convert variable to SFColor value");
}

sKvoImage KvoESGetSFImage(const sKvoESValue& v)
{
    return TypedRead(v, eSFImage, sKvoImage(), "Can't convert variable to SFImage value");
}

sKvoRotation KvoESGetSFRotation(const sKvoESValue& v)
{
    return TypedRead(v, eSFRotation, sKvoRotation(0, 0, 1, 0), "Can't convert variable to SFRotation value");
}

sKvoPoint2 KvoESGetSFVec2f(const sKvoESValue& v)
{
    return TypedRead(v, eSFVec2f, sKvoPoint2(0, 0), "Can't convert variable to SFVec2f value");
}

point3 KvoESGetSFVec3f(const sKvoESValue& v)
{
    return TypedRead(v, eSFVec3f, point3(0, 0, 0), "Can't convert variable to SFVec3f value");
}

CKvoArray<CKvoString*>* KvoESGetMFString(const sKvoESValue& v)
{
    return TypedRead<CKvoArray<CKvoString*>*>(v, eMFString, nullptr, "Can't convert variable to MFString value");
}

CKvoESFieldObject* KvoESGetSFRotationObject(const sKvoESValue& v)
{
    CKvoESFieldObject* f = FieldObjectOf(v);
    if (f && f->GetField()->GetType() != eSFRotation)
        throw CKvoError("Can't convert variable to SFRotation value");
    return f;
}

CKvoESFieldObject* KvoESGetSFVec3fObject(const sKvoESValue& v)
{
    CKvoESFieldObject* f = FieldObjectOf(v);
    if (f && f->GetField()->GetType() != eSFVec3f)
        throw CKvoError("Can't convert variable to SFVec3f value");
    return f;
}
