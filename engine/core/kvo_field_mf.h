// The twelve multiple-valued field classes. Each holds one CKvoArray of its
// element type with one reference on it; arrays are shared with whoever sets
// or copies them, never copied element by element.
#pragma once

#include "engine/core/color.h"
#include "engine/core/kvo_array.h"
#include "engine/core/kvo_field.h"
#include "engine/core/kvo_image.h"
#include "engine/core/kvo_string.h"
#include "engine/core/point3.h"
#include "engine/core/rotation.h"
#include "engine/core/vertex_records.h"

template <class E, eValueType Code>
class CKvoMFieldOf : public CKvoMField {
public:
    using element_type = E;
    using array_type = CKvoArray<E>;

    ~CKvoMFieldOf() override { m_value->UnRef(); }

    void SetData(void* value) override { SetValue(*static_cast<array_type**>(value)); }
    void* GetData() override { return GetValue(); }
    // Hands out the array with a reference for the receiver.
    void Copy(void* out) override
    {
        m_value->Ref();
        *static_cast<array_type**>(out) = m_value;
    }

    void UpdateFromNode() override
    {
        CKvoObject* node = MirroredNode();
        if (!node)
            return;
        array_type* fetched = m_value;
        node->GetValue(m_member, &fetched);
        Hold(fetched);
    }

    int GetSize() override { return static_cast<int>(m_value->size()); }

    // Shares the given array (or a new empty one for null) and raises
    // value_changed.
    virtual void SetValue(array_type* value)
    {
        Hold(value);
        CallValueChanged();
    }
    // The address of the stored array pointer.
    virtual array_type** GetValue() { return &m_value; }

    using CKvoObject::GetValue;
    using CKvoObject::SetValue;

protected:
    CKvoMFieldOf() : CKvoMField(Code), m_value(new array_type) {}

    // References the new array before releasing the old one, so storing the
    // array the field already holds keeps it alive.
    void Hold(array_type* value) { KvoHoldArray(m_value, value); }

    array_type* m_value;
};

#define KVO_MF_FIELD_CLASS(cls, type, code)                                                        \
    class KVO_API cls : public CKvoMFieldOf<type, code> {                                          \
        KVO_DECLARE_CLASS(cls)                                                                     \
    public:                                                                                        \
        cls();                                                                                     \
        ~cls() override;                                                                           \
    };

KVO_MF_FIELD_CLASS(CKvoMFBool, bool, eMFBool)
KVO_MF_FIELD_CLASS(CKvoMFColor, color3, eMFColor)
KVO_MF_FIELD_CLASS(CKvoMFDouble, double, eMFDouble)
KVO_MF_FIELD_CLASS(CKvoMFFloat, float, eMFFloat)
KVO_MF_FIELD_CLASS(CKvoMFImage, sKvoImage, eMFImage)
KVO_MF_FIELD_CLASS(CKvoMFInt32, int, eMFInt32)
KVO_MF_FIELD_CLASS(CKvoMFNode, CKvoNode*, eMFNode)
KVO_MF_FIELD_CLASS(CKvoMFRotation, sKvoRotation, eMFRotation)
KVO_MF_FIELD_CLASS(CKvoMFString, CKvoString*, eMFString)
KVO_MF_FIELD_CLASS(CKvoMFTime, double, eMFTime)
KVO_MF_FIELD_CLASS(CKvoMFVec2f, sKvoPoint2, eMFVec2f)
KVO_MF_FIELD_CLASS(CKvoMFVec3f, point3, eMFVec3f)

#undef KVO_MF_FIELD_CLASS
