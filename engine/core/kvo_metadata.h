// The X3D metadata nodes (MetadataDouble, MetadataFloat, MetadataInteger,
// MetadataSet, MetadataString): named values attached to other nodes through
// their metadata field. They store name, reference and value and raise the
// matching _changed events on every store; they take no part in rendering.
// The base's record is what a node's metadata setter tests against.
#pragma once

#include "engine/core/kvo_array.h"
#include "engine/nodes/kvo_node.h"

class KVO_API CKvoMetadataNode : public CKvoNode {
    KVO_DECLARE_CLASS(CKvoMetadataNode)

public:
    ~CKvoMetadataNode() override;

    static CKvoClassMember m_fieldname;
    static CKvoClassMember m_fieldreference;
    static CKvoClassMember m_methodset_name;
    static CKvoClassMember m_methodset_reference;
    static CKvoClassMember m_callbackname_changed;
    static CKvoClassMember m_callbackreference_changed;

    // The metadata name is the node's name. Each store references the new
    // string first (a null one stores an empty string) and raises the event,
    // also when the text is unchanged.
    void SetName(CKvoString* name) override;
    CKvoString* GetName() override;
    virtual void SetReference(CKvoString* reference);
    virtual CKvoString* GetReference();

protected:
    CKvoMetadataNode();

    // Both referenced, never null.
    CKvoString* m_metadataName;
    CKvoString* m_reference;
    CKvoCallbackList m_nameChanged;
    CKvoCallbackList m_referenceChanged;
};

// The value part of the concrete metadata classes: one referenced array of
// the element type, shared with the sender and never copied.
template <class E>
class CKvoMetadataValueNode : public CKvoMetadataNode {
public:
    using array_type = CKvoArray<E>;
    using CKvoObject::GetValue;
    using CKvoObject::SetValue;

    ~CKvoMetadataValueNode() override { m_value->UnRef(); }

    // References the new array before releasing the held one, so storing the
    // array already held keeps it alive; a null array stores an empty one.
    virtual void SetValue(array_type* value)
    {
        KvoHoldArray(m_value, value);
        m_valueChanged.CallCallbacks(&m_value);
    }
    virtual array_type* GetValue() { return m_value; }

protected:
    CKvoMetadataValueNode() : m_value(new array_type) {}

    array_type* m_value;
    CKvoCallbackList m_valueChanged;
};

#define KVO_METADATA_CLASS(cls, element)                                                          \
    class KVO_API cls : public CKvoMetadataValueNode<element> {                                    \
        KVO_DECLARE_CLASS(cls)                                                                     \
    public:                                                                                        \
        cls();                                                                                     \
        ~cls() override;                                                                           \
        static CKvoClassMember m_fieldvalue;                                                       \
        static CKvoClassMember m_methodset_value;                                                  \
        static CKvoClassMember m_callbackvalue_changed;                                            \
    };

KVO_METADATA_CLASS(CKvoMetadataDouble, double)
KVO_METADATA_CLASS(CKvoMetadataFloat, float)
KVO_METADATA_CLASS(CKvoMetadataInteger, int)
// The listed nodes get no parent link from the set.
KVO_METADATA_CLASS(CKvoMetadataSet, CKvoNode*)
KVO_METADATA_CLASS(CKvoMetadataString, CKvoString*)

#undef KVO_METADATA_CLASS
