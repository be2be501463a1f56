// The field objects of scripts: SFColor, SFVec2f, SFVec3f, SFRotation and
// SFNode with their components and methods, and the twelve multi-value
// objects, indexed like arrays. Each wraps one engine field; an object made
// from a node's field writes through to that node's SAI handle.
#pragma once

#include "engine/core/color.h"
#include "engine/core/kvo_image.h"
#include "engine/core/point3.h"
#include "engine/core/rotation.h"
#include "engine/core/vertex_records.h"
#include "engine/script/es_field_object.h"

class CKvoNode;
class CKvoString;

// A value as a number, as fields take it: numbers unchanged, booleans 0 or
// 1, strings parsed, null 0, another object a number naming it.
KVO_API double KvoESNumberArg(CKvoESContext* context, const sKvoESValue& value);

// Objects of N float components, indexed 0 to N-1 (other indices read 0
// and ignore writes).
template <class T, int N>
class KVO_API CKvoESSFloats : public CKvoESFieldObject {
public:
    using CKvoESFieldObject::CKvoESFieldObject;
    void PutArrayProperty(const sKvoESValue& index, const sKvoESValue& value) override;
    sKvoESValue GetArrayProperty(const sKvoESValue& index) override;
};

#define KVO_ES_SF_CLASS(cls, base)                                                                 \
    class KVO_API cls : public base {                                                              \
    public:                                                                                        \
        using base::base;                                                                          \
        CKvoClass* GetClass() override { return &m_class; }                                        \
        static CKvoClass m_class;                                                                  \
    };
using CKvoESThreeFloats = CKvoESSFloats<color3, 3>;
using CKvoESVectorFloats = CKvoESSFloats<point3, 3>;
using CKvoESTwoFloats = CKvoESSFloats<sKvoPoint2, 2>;
using CKvoESFourFloats = CKvoESSFloats<sKvoRotation, 4>;
KVO_ES_SF_CLASS(CKvoESSFColor, CKvoESThreeFloats)
KVO_ES_SF_CLASS(CKvoESSFVec3f, CKvoESVectorFloats)
KVO_ES_SF_CLASS(CKvoESSFVec2f, CKvoESTwoFloats)
KVO_ES_SF_CLASS(CKvoESSFRotation, CKvoESFourFloats)
KVO_ES_SF_CLASS(CKvoESSFNode, CKvoESFieldObject)
#undef KVO_ES_SF_CLASS

// The base of the multi-value objects: length (writes ignored) and toString.
class KVO_API CKvoESMFieldObject : public CKvoESFieldObject {
public:
    using CKvoESFieldObject::CKvoESFieldObject;
    CKvoClass* GetClass() override { return &m_class; }
    static CKvoClass m_class;
};

// Elements by index: a read past the end answers the filler's value, a
// write past it appends fillers up to the index.
template <class E, eValueType Type>
class KVO_API CKvoESMFieldOf : public CKvoESMFieldObject {
public:
    using CKvoESMFieldObject::CKvoESMFieldObject;
    void PutArrayProperty(const sKvoESValue& index, const sKvoESValue& value) override;
    sKvoESValue GetArrayProperty(const sKvoESValue& index) override;
};

using CKvoESMFBool = CKvoESMFieldOf<bool, eMFBool>;
using CKvoESMFColor = CKvoESMFieldOf<color3, eMFColor>;
using CKvoESMFDouble = CKvoESMFieldOf<double, eMFDouble>;
using CKvoESMFFloat = CKvoESMFieldOf<float, eMFFloat>;
using CKvoESMFImage = CKvoESMFieldOf<sKvoImage, eMFImage>;
using CKvoESMFInt32 = CKvoESMFieldOf<int, eMFInt32>;
using CKvoESMFNode = CKvoESMFieldOf<CKvoNode*, eMFNode>;
using CKvoESMFRotation = CKvoESMFieldOf<sKvoRotation, eMFRotation>;
using CKvoESMFString = CKvoESMFieldOf<CKvoString*, eMFString>;
using CKvoESMFTime = CKvoESMFieldOf<double, eMFTime>;
using CKvoESMFVec2f = CKvoESMFieldOf<sKvoPoint2, eMFVec2f>;
using CKvoESMFVec3f = CKvoESMFieldOf<point3, eMFVec3f>;
