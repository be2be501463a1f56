// Field objects (built-in kind 1 over an engine field) and the conversions
// between engine fields and script values.
#pragma once

#include "engine/core/color.h"
#include "engine/core/kvo_class.h"
#include "engine/core/kvo_image.h"
#include "engine/core/point3.h"
#include "engine/core/rotation.h"
#include "engine/core/vertex_records.h"
#include "engine/script/es_object.h"

class CKvoField;
class CKvoNode;
template <class T>
class CKvoArray;

// The generic field object: no members of its own; array writes are ignored
// and array reads answer undefined. The typed field classes derive from it.
class KVO_API CKvoESFieldObject : public CKvoESBuiltinObject {
public:
    // Takes one reference on the field.
    CKvoESFieldObject(CKvoESContext* context, CKvoField* field);
    ~CKvoESFieldObject() override;

    void PutArrayProperty(const sKvoESValue& index, const sKvoESValue& value) override;
    sKvoESValue GetArrayProperty(const sKvoESValue& index) override;

    CKvoField* GetField() const;
};

// Makes the script object of a field of one type (the typed field classes
// and the node objects register theirs).
using KvoESFieldWrapper = CKvoESObject* (*)(CKvoESContext* context, CKvoField* field);
KVO_API void KvoESRegisterFieldWrapper(eValueType type, KvoESFieldWrapper wrapper);

// Field to value: SFBool a boolean; SFDouble, SFFloat, SFInt32 and SFTime a
// number; SFString a new string; SFImage null; the value type 24 null; every
// other type the registered field object of its type (null while none is
// registered, and for an SFNode field that holds no node).
KVO_API sKvoESValue KvoESFieldToValue(CKvoESContext* context, CKvoField* field);
// The same from a value of the type at an address (a new field holds a copy).
KVO_API sKvoESValue KvoESFieldValueToValue(CKvoESContext* context, eValueType type, void* value);

// The field of a value that holds a built-in field object; null otherwise.
KVO_API CKvoField* KvoESGetFieldOfValue(const sKvoESValue& value);

// Typed reads: the field object's value when its type matches, the type's
// zero value when the value holds no field object, otherwise a thrown
// "Can't convert variable to <type> value".
KVO_API color3 KvoESGetSFColor(const sKvoESValue& value);
KVO_API sKvoImage KvoESGetSFImage(const sKvoESValue& value);
KVO_API sKvoRotation KvoESGetSFRotation(const sKvoESValue& value);
KVO_API sKvoPoint2 KvoESGetSFVec2f(const sKvoESValue& value);
KVO_API point3 KvoESGetSFVec3f(const sKvoESValue& value);
// The array of an MFString field object (no reference taken), null for no field object.
KVO_API CKvoArray<CKvoString*>* KvoESGetMFString(const sKvoESValue& value);
// The field object itself (null when the value holds none).
KVO_API CKvoESFieldObject* KvoESGetSFRotationObject(const sKvoESValue& value);
KVO_API CKvoESFieldObject* KvoESGetSFVec3fObject(const sKvoESValue& value);
