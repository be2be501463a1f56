// The twelve single-valued field classes. Scalars, vectors and images are
// copied in and out by value; SFNode and SFString hold one reference on the
// object they point to.
#pragma once

#include "engine/core/color.h"
#include "engine/core/kvo_array.h"
#include "engine/core/kvo_field.h"
#include "engine/core/kvo_image.h"
#include "engine/core/kvo_string.h"
#include "engine/core/point3.h"
#include "engine/core/rotation.h"
#include "engine/core/vertex_records.h"

template <class T, eValueType Code>
class CKvoSFieldOf : public CKvoField {
    using Element = KvoArrayElement<T>;
    static constexpr bool kRef = Element::holdsReference;

public:
    using value_type = T;

    ~CKvoSFieldOf() override
    {
        if constexpr (kRef)
            Element::UnRef(m_value);
    }

    void SetData(void* value) override { SetValue(*static_cast<T*>(value)); }
    void* GetData() override { return GetValue(); }
    // Pointers are copied without a reference; images share their pixels.
    void Copy(void* out) override { *static_cast<T*>(out) = m_value; }

    void UpdateFromNode() override
    {
        CKvoObject* node = MirroredNode();
        if (!node)
            return;
        T fetched = m_value;
        node->GetValue(m_member, &fetched);
        if constexpr (kRef) {
            Element::Ref(fetched);
            Element::UnRef(m_value);
        }
        m_value = fetched;
    }

    // Stores the value (a new object is referenced before the old one is
    // released) and raises value_changed, also when the value is unchanged.
    virtual void SetValue(const T& value)
    {
        if constexpr (kRef) {
            T fresh = value;
            Element::Ref(fresh);
            Element::UnRef(m_value);
            m_value = fresh;
        } else {
            m_value = value;
        }
        CallValueChanged();
    }
    // The stored value (for SFNode and SFString the stored pointer).
    virtual T* GetValue() { return &m_value; }

    using CKvoObject::GetValue;
    using CKvoObject::SetValue;

protected:
    explicit CKvoSFieldOf(const T& initial) : CKvoField(Code), m_value(initial) {}

    T m_value;
};

#define KVO_SF_FIELD_CLASS(cls, type, code)                                                        \
    class KVO_API cls : public CKvoSFieldOf<type, code> {                                          \
        KVO_DECLARE_CLASS(cls)                                                                     \
    public:                                                                                        \
        cls();                                                                                     \
        ~cls() override;                                                                           \
    };

KVO_SF_FIELD_CLASS(CKvoSFBool, bool, eSFBool)
KVO_SF_FIELD_CLASS(CKvoSFColor, color3, eSFColor)
KVO_SF_FIELD_CLASS(CKvoSFDouble, double, eSFDouble)
KVO_SF_FIELD_CLASS(CKvoSFFloat, float, eSFFloat)
KVO_SF_FIELD_CLASS(CKvoSFImage, sKvoImage, eSFImage)
KVO_SF_FIELD_CLASS(CKvoSFInt32, int, eSFInt32)
KVO_SF_FIELD_CLASS(CKvoSFNode, CKvoNode*, eSFNode)
KVO_SF_FIELD_CLASS(CKvoSFRotation, sKvoRotation, eSFRotation)
KVO_SF_FIELD_CLASS(CKvoSFString, CKvoString*, eSFString)
KVO_SF_FIELD_CLASS(CKvoSFTime, double, eSFTime)
KVO_SF_FIELD_CLASS(CKvoSFVec2f, sKvoPoint2, eSFVec2f)
KVO_SF_FIELD_CLASS(CKvoSFVec3f, point3, eSFVec3f)

#undef KVO_SF_FIELD_CLASS
