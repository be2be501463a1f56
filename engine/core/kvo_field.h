// Field objects: one X3D value of a known type as a stand-alone engine
// object, raising value_changed on every store. CKvoField is the base of the
// twelve single-valued classes, CKvoMField of the twelve multiple-valued ones.
#pragma once

#include <cstdint>

#include "engine/core/kvo_node_ref.h"
#include "engine/core/kvo_object.h"

class KVO_API CKvoField : public CKvoObject {
    KVO_DECLARE_CLASS(CKvoField)

public:
    ~CKvoField() override;

    // Stores a value of the field's type read from the address (an array
    // pointer for MF types, a node or string pointer for SFNode and SFString).
    virtual void SetData(void* value) = 0;
    // The address of the stored value (as GetValue answers it).
    virtual void* GetData() = 0;
    // Writes the value to the address; MF fields hand out the array with a
    // reference that the receiver releases.
    virtual void Copy(void* out) = 0;
    // Re-reads the mirrored node member into the field without raising
    // value_changed; does nothing for a free-standing field.
    virtual void UpdateFromNode() = 0;

    eValueType GetType() const { return m_type; }
    void SetType(eValueType type) { m_type = type; }
    CKvoClassMember* GetMemberID() const { return m_member; }
    CKvoNode* GetNode() const { return m_node; }

    // A new field of that type (count 1, owned by the caller) holding the
    // value at the address, or its default when the address is null; null for
    // a code that is no field type.
    static CKvoField* CreateField(eValueType type, void* value);
    // A new field of the member's type mirroring that member of the node,
    // holding the node's current value when the member is an inputOutput
    // field; null when the member has no field type.
    static CKvoField* CreateField(CKvoNode* node, CKvoClassMember* member);

    // The field's only event.
    static CKvoClassMember m_callbackvalue_changed;

    using CKvoObject::GetValue;
    using CKvoObject::SetValue;

protected:
    CKvoField() : m_type(eNoValueType) {}
    explicit CKvoField(eValueType type) : m_type(type) {}

    // Raises value_changed with a pointer to false; listeners read the new
    // value from the field.
    void CallValueChanged();
    // The CKvoObject part of the mirrored node, when the member may be read
    // into a value of the field's own type.
    CKvoObject* MirroredNode() const;

    CKvoNode* m_node = nullptr;
    CKvoClassMember* m_member = nullptr;
    eValueType m_type;
    CKvoCallbackList m_valueChanged;
};

class KVO_API CKvoMField : public CKvoField {
    KVO_DECLARE_CLASS(CKvoMField)

public:
    ~CKvoMField() override;
    // The number of elements of the held array.
    virtual int GetSize() = 0;

protected:
    CKvoMField() = default;
    explicit CKvoMField(eValueType type) : CKvoField(type) {}
};
