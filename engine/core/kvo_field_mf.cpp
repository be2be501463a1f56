/*
 * Defines the class records, constructors and destructors of the multiple-valued fields; their
 * behaviour comes from the CKvoMFieldOf template.
 */
#include "engine/core/kvo_field_mf.h"

// Each class passes an empty member table, so its only event is the one inherited through
// CKvoMField from CKvoField.
#define KVO_MF_FIELD_DEFINE(cls)                                                                   \
    KVO_IMPLEMENT_CLASS(cls, CKvoMField, &KvoCreate<cls>, nullptr, 0)                              \
    cls::cls() = default;                                                                          \
    cls::~cls() = default;

KVO_MF_FIELD_DEFINE(CKvoMFBool)
KVO_MF_FIELD_DEFINE(CKvoMFColor)
KVO_MF_FIELD_DEFINE(CKvoMFDouble)
KVO_MF_FIELD_DEFINE(CKvoMFFloat)
KVO_MF_FIELD_DEFINE(CKvoMFImage)
KVO_MF_FIELD_DEFINE(CKvoMFInt32)
KVO_MF_FIELD_DEFINE(CKvoMFNode)
KVO_MF_FIELD_DEFINE(CKvoMFRotation)
KVO_MF_FIELD_DEFINE(CKvoMFString)
KVO_MF_FIELD_DEFINE(CKvoMFTime)
KVO_MF_FIELD_DEFINE(CKvoMFVec2f)
KVO_MF_FIELD_DEFINE(CKvoMFVec3f)
