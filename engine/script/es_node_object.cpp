/*
 * Lets a script read and write a scene node's fields through a node handle, looking each name up
 * in the class record of the node. A read turns the handle's field into a script value. A write
 * converts the script value to a field of the member's type, then either sets the handle's field
 * from it or, for an input event of the context's own Script node, calls the node at once. Static
 * initialization registers the wrapper that turns node-valued fields into node objects.
 */
#include "engine/script/es_node_object.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/core/kvo_bounding_box.h"
#include "engine/core/kvo_error.h"
#include "engine/core/kvo_field.h"
#include "engine/core/kvo_field_sf.h"
#include "engine/core/kvo_string.h"
#include "engine/host/kvo_sai.h"
#include "engine/nodes/kvo_node.h"
#include "engine/script/es_context.h"
#include "engine/script/es_field_object.h"
#include "engine/script/es_script_context.h"
#include "engine/script/es_string.h"
#include "engine/script/kvo_script.h"

namespace {

// The format must hold exactly one %s. A long name is cut so that the message fits the 512 bytes
// with its terminating zero.
[[noreturn]] void Throw(const char* format, const char* name)
{
    char text[512];
    std::snprintf(text, sizeof text, format, name ? name : "");
    throw CKvoError(text);
}

// The number of a value as node fields take it: numbers as they are,
// booleans 0 or 1, strings parsed, null 0, another object a number naming it.
double FieldNumberOf(CKvoESContext* context, const sKvoESValue& v)
{
    switch (v.type) {
    case eESNumber:
        return v.payload.number;
    case eESBoolean:
        return v.payload.boolean ? 1.0 : 0.0;
    case eESString:
        // Parsing stops at the first character that fits no number: "12abc" gives 12 and "abc"
        // gives 0.
        return std::strtod(KvoESToText(v).c_str(), nullptr);
    case eESObject:
        return v.payload.object && context ? static_cast<double>(context->GetObjectSerial(v.payload.object)) : 0.0;
    default:
        return 0.0;
    }
}

// The value converted to a new field of the member's type.
CKvoField* ConvertedField(CKvoESContext* context, eValueType type, const sKvoESValue& value)
{
    // Each branch hands the caller one reference to release, whether the field is new or the
    // script's own.
    switch (type) {
    case eSFBool: {
        bool b = FieldNumberOf(context, value) != 0.0;
        return CKvoField::CreateField(type, &b);
    }
    case eSFFloat: {
        float f = static_cast<float>(FieldNumberOf(context, value));
        return CKvoField::CreateField(type, &f);
    }
    case eSFInt32: {
        const double d = FieldNumberOf(context, value);
        // The cast is undefined outside the int range, so NaN and larger values become 0. The
        // lower bound is one below the smallest int because -2147483648.5 still truncates to a
        // valid one.
        int i = d == d && d < 2147483648.0 && d > -2147483649.0 ? static_cast<int>(d) : 0;
        return CKvoField::CreateField(type, &i);
    }
    case eSFTime:
    case eSFDouble: {
        double d = FieldNumberOf(context, value);
        return CKvoField::CreateField(type, &d);
    }
    case eSFNode: {
        CKvoESNodeObject* o = KvoESGetNodeObject(value);
        // A value that is no node object gives a null node, so assigning null to a node field
        // clears it.
        CKvoNode* n = o ? o->GetNode() : nullptr;
        return CKvoField::CreateField(type, &n);
    }
    case eSFString: {
        // Only strings carry their text over. A number or any other value gives the empty string.
        auto* s = new CKvoString(value.type == eESString ? KvoESToText(value).c_str() : "");
        CKvoField* f = CKvoField::CreateField(type, &s);
        s->UnRef();
        return f;
    }
    default: {
        CKvoField* f = KvoESGetFieldOfValue(value);
        if (!f)
            throw CKvoError("Expected field object");
        if (f->GetType() != type)
            throw CKvoError("Incompatible field types");
        // The script's own field is passed on, not a copy. The extra reference balances the
        // caller's release.
        f->Ref();
        return f;
    }
    }
}

// A null node has no wrapper object. Under a Script node the handle comes from its context;
// without one a fresh handle is made, and the local reference is dropped once the node object has
// taken its own.
CKvoESObject* WrapNodeField(CKvoESContext* context, CKvoField* field)
{
    CKvoNode* node = *static_cast<CKvoNode**>(field->GetData());
    if (!node)
        return nullptr;
    if (CKvoScriptContext* sc = CKvoScriptContext::Of(context))
        return KvoESNewNodeObject(sc->GetNodeHandle(node), context);
    auto* handle = new CKvoSAINode(node);
    CKvoESNodeObject* o = KvoESNewNodeObject(handle, context);
    handle->UnRef();
    return o;
}

struct RegisterNodeWrapper {
    RegisterNodeWrapper() { KvoESRegisterFieldWrapper(eSFNode, &WrapNodeField); }
} g_registerNodeWrapper;

} // namespace

CKvoESNodeObject::CKvoESNodeObject(CKvoESContext* context, CKvoSAINode* handle)
    : CKvoESBuiltinObject(context, handle, eESNodeObject)
{
}

CKvoESNodeObject::~CKvoESNodeObject() = default;

CKvoSAINode* CKvoESNodeObject::GetHandle() const
{
    return static_cast<CKvoSAINode*>(GetObject());
}

// Null either without a handle or when the handle has no node, so callers need one test for both.
CKvoNode* CKvoESNodeObject::GetNode() const
{
    CKvoSAINode* h = GetHandle();
    return h ? h->GetNode() : nullptr;
}

sKvoESValue CKvoESNodeObject::GetProperty(const char* name)
{
    CKvoNode* node = GetNode();
    if (!node)
        throw CKvoError("Attempt to get property of NULL node");
    CKvoClassMember* member = node->GetClass()->FindClassMember(name);
    if (!member)
        Throw("Attempt to get value of unknown property '%s'", name);
    // The class may list a member for which the handle gives no field. The script sees the same
    // error as for an unknown name.
    CKvoField* field = GetHandle()->GetField(member);
    if (!field)
        Throw("Attempt to get value of unknown property '%s'", name);
    return KvoESFieldToValue(GetContext(), field);
}

void CKvoESNodeObject::PutProperty(const char* name, const sKvoESValue& value)
{
    CKvoNode* node = GetNode();
    if (!node)
        throw CKvoError("Attempt to set property of NULL node");
    CKvoClassMember* member = node->GetClass()->FindClassMember(name);
    if (!member)
        Throw("Attempt to set value of unknown property '%s'", name);
    // Type and kind come from the resolved record, but the calls below are given the member as it
    // was found.
    const CKvoClassMember* resolved = member->Resolved();
    CKvoField* converted = ConvertedField(GetContext(), resolved->m_type, value);
    if (!converted)
        return;
    // Releases the converted field on every way out, including an exception from the nested call.
    struct Release {
        CKvoField* f;
        ~Release() { f->UnRef(); }
    } release{converted};
    CKvoScriptContext* sc = CKvoScriptContext::Of(GetContext());
    CKvoScript* owner = sc ? sc->GetScriptNode() : nullptr;
    if (resolved->m_kind == eKvoEventIn && owner && node == static_cast<CKvoNode*>(owner)) {
        // An event to the script's own node is delivered now, as a nested
        // call. What the script changed so far stays buffered: the
        // outermost call commits it, or drops it when a nested call fails.
        node->CallMethod(member, converted->GetData());
        return;
    }
    // Without a field for this member the write is dropped silently.
    CKvoField* field = GetHandle()->GetField(member);
    if (field)
        field->SetData(converted->GetData());
}

// A call with an argument is a write, so node.set_x(v) acts like node.set_x = v. Further arguments
// are ignored.
sKvoESValue CKvoESNodeObject::CallMethod(const char* name, int argc, sKvoESValue* argv)
{
    if (argc > 0) {
        PutProperty(name, argv[0]);
        return sKvoESValue::Undefined();
    }
    const bool center = name && std::string(name) == "getBoundingBoxCenter";
    const bool size = name && std::string(name) == "getBoundingBoxSize";
    if (!center && !size)
        return sKvoESValue::Undefined();
    CKvoNode* node = GetNode();
    if (!node)
        throw CKvoError("Attempt to get property of NULL node");
    CKvoBoundingBox box;
    box.SetEmpty();
    node->GetBoundingBox(&box);
    point3 lo, hi;
    box.GetMinMax(lo, hi);
    // Corners (0, 0, 0) and (2, 4, 6) give the center (1, 2, 3) and the size (2, 4, 6).
    point3 v = center ? point3((lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f)
                      : point3(hi.x - lo.x, hi.y - lo.y, hi.z - lo.z);
    return KvoESFieldValueToValue(GetContext(), eSFVec3f, &v);
}

CKvoESNodeObject* KvoESNewNodeObject(CKvoSAINode* handle, CKvoESContext* context)
{
    return new CKvoESNodeObject(context, handle);
}

CKvoESNodeObject* KvoESGetNodeObject(const sKvoESValue& v)
{
    // User objects must be ruled out before the cast, because only built-in ones have a kind to
    // ask for.
    if (v.type != eESObject || !v.payload.object || v.payload.object->IsUser())
        return nullptr;
    auto* b = static_cast<CKvoESBuiltinObject*>(v.payload.object);
    return b->GetBuiltinKind() == eESNodeObject ? static_cast<CKvoESNodeObject*>(b) : nullptr;
}
