/*
 * Defines the class records of the single-valued fields and the value each starts with, which its
 * constructor hands to the CKvoSFieldOf base. The string class is written out by hand because its
 * default is an allocated object.
 */
#include "engine/core/kvo_field_sf.h"

#define KVO_SF_FIELD_DEFINE(cls, initial)                                                          \
    KVO_IMPLEMENT_CLASS(cls, CKvoField, &KvoCreate<cls>, nullptr, 0)                               \
    cls::cls() : CKvoSFieldOf(initial) {}                                                          \
    cls::~cls() = default;

// Types with the same C++ value can start differently: CKvoSFDouble at 0.0, CKvoSFTime at -1.0.
KVO_SF_FIELD_DEFINE(CKvoSFBool, false)
KVO_SF_FIELD_DEFINE(CKvoSFColor, color3(0.0f, 0.0f, 0.0f))
KVO_SF_FIELD_DEFINE(CKvoSFDouble, 0.0)
KVO_SF_FIELD_DEFINE(CKvoSFFloat, 0.0f)
KVO_SF_FIELD_DEFINE(CKvoSFImage, sKvoImage())
KVO_SF_FIELD_DEFINE(CKvoSFInt32, 0)
KVO_SF_FIELD_DEFINE(CKvoSFNode, nullptr)
KVO_SF_FIELD_DEFINE(CKvoSFRotation, sKvoRotation(0.0f, 0.0f, 1.0f, 0.0f))
KVO_SF_FIELD_DEFINE(CKvoSFTime, -1.0)
KVO_SF_FIELD_DEFINE(CKvoSFVec2f, sKvoPoint2(0.0f, 0.0f))
KVO_SF_FIELD_DEFINE(CKvoSFVec3f, point3(0.0f, 0.0f, 0.0f))

// The default string is a new string holding "", owned by the field.
KVO_IMPLEMENT_CLASS(CKvoSFString, CKvoField, &KvoCreate<CKvoSFString>, nullptr, 0)
CKvoSFString::CKvoSFString() : CKvoSFieldOf(nullptr)
{
    // Replaces the null given to the base, so a default field holds a string object.
    m_value = new CKvoString("");
}
CKvoSFString::~CKvoSFString() = default;
