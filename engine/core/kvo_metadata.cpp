/*
 * Connects the metadata nodes to the generic member access of CKvoObject. A store by member record
 * reaches an accessor function, which casts the untyped pointer and calls the typed setter; the
 * setter swaps the reference and then raises the matching event. Name and reference are handled
 * once in the base, and a macro produces the records of the five concrete classes, which differ
 * only in element type and type code.
 */
#include "engine/core/kvo_metadata.h"

// The records are constinit, so they are complete before any dynamic initialisation runs and other
// static objects may use them during start-up.
constinit CKvoClassMember CKvoMetadataNode::m_fieldname = KvoFieldMember(
    "name", eSFString, &KvoGetterOf<&CKvoMetadataNode::GetName>, &KvoSetterOf<&CKvoMetadataNode::SetName>);
constinit CKvoClassMember CKvoMetadataNode::m_fieldreference =
    KvoFieldMember("reference", eSFString, &KvoGetterOf<&CKvoMetadataNode::GetReference>,
                   &KvoSetterOf<&CKvoMetadataNode::SetReference>);
// The event in uses the same setter as the field, so a value arriving by either route is stored
// alike and raises name_changed.
constinit CKvoClassMember CKvoMetadataNode::m_methodset_name =
    KvoMethodMember("set_name", eSFString, &KvoSetterOf<&CKvoMetadataNode::SetName>);
constinit CKvoClassMember CKvoMetadataNode::m_methodset_reference =
    KvoMethodMember("set_reference", eSFString, &KvoSetterOf<&CKvoMetadataNode::SetReference>);
// The accessor finds the list inside whichever object it is given, so one static record serves
// every node. StoreString raises that same list directly, which is how listeners added through
// this record hear of a store.
constinit CKvoClassMember CKvoMetadataNode::m_callbackname_changed =
    KvoCallbackMember("name_changed", eSFString, &KvoCallbackListOf<&CKvoMetadataNode::m_nameChanged>);
constinit CKvoClassMember CKvoMetadataNode::m_callbackreference_changed = KvoCallbackMember(
    "reference_changed", eSFString, &KvoCallbackListOf<&CKvoMetadataNode::m_referenceChanged>);

namespace {
// The count in the class record below must match this list, here 6. The concrete classes list
// these six records again, with three for metadata and three for the value: 3 + 6 + 3 = 12.
CKvoClassMember* metadataMembers[] = {&CKvoMetadataNode::m_fieldname,
                                      &CKvoMetadataNode::m_fieldreference,
                                      &CKvoMetadataNode::m_methodset_name,
                                      &CKvoMetadataNode::m_methodset_reference,
                                      &CKvoMetadataNode::m_callbackname_changed,
                                      &CKvoMetadataNode::m_callbackreference_changed};

// The value accessors of the class records: the array pointer that the
// value pointer addresses.
template <class C>
void GetArrayValue(CKvoObject* object, void* value)
{
    *static_cast<typename C::array_type**>(value) = static_cast<C*>(object)->GetValue();
}

// The value pointer must not be null, as it is read unchecked, but the array pointer it addresses
// may be: SetValue then stores an empty array. The object must really be a C, since the cast is
// not tested.
template <class C>
void SetArrayValue(CKvoObject* object, void* value)
{
    static_cast<C*>(object)->SetValue(*static_cast<typename C::array_type**>(value));
}

// Stores the string (an empty one for null), referencing it before the held
// one is released, and raises the event with the address of the pointer.
void StoreString(CKvoString*& slot, CKvoString* value, CKvoCallbackList& changed)
{
    // The new string is referenced before the old one is released, so storing the string already
    // held cannot destroy it. The empty replacement for null gets no further Ref: it already
    // carries the reference from its creation, and a second one would never be released.
    if (value)
        value->Ref();
    else
        value = new CKvoString("");
    slot->UnRef();
    slot = value;
    // Raised after the slot is updated, so a listener that calls the getter already sees the new
    // string.
    changed.CallCallbacks(&slot);
}
} // namespace

// Abstract: the concrete metadata classes derive their records from this one.
KVO_IMPLEMENT_CLASS(CKvoMetadataNode, CKvoNode, nullptr, metadataMembers, 6)

CKvoMetadataNode::CKvoMetadataNode() : m_metadataName(new CKvoString("")), m_reference(new CKvoString("")) {}

CKvoMetadataNode::~CKvoMetadataNode()
{
    m_metadataName->UnRef();
    m_reference->UnRef();
}

void CKvoMetadataNode::SetName(CKvoString* name)
{
    StoreString(m_metadataName, name, m_nameChanged);
}

// Hands out no reference: a caller that needs the string beyond the next SetName or the node's
// life must take its own.
CKvoString* CKvoMetadataNode::GetName()
{
    return m_metadataName;
}

void CKvoMetadataNode::SetReference(CKvoString* reference)
{
    StoreString(m_reference, reference, m_referenceChanged);
}

CKvoString* CKvoMetadataNode::GetReference()
{
    return m_reference;
}

// Each record: the node base's metadata members (whose metadata_changed is
// the one list that CKvoNode::SetMetadata raises), the base's name and
// reference members and the class's own value members, in the X3D order.
#define KVO_METADATA_DEFINE(cls, code)                                                             \
    constinit CKvoClassMember cls::m_fieldvalue =                                                  \
        KvoFieldMember("value", code, &GetArrayValue<cls>, &SetArrayValue<cls>);                   \
    constinit CKvoClassMember cls::m_methodset_value =                                             \
        KvoMethodMember("set_value", code, &SetArrayValue<cls>);                                   \
    constinit CKvoClassMember cls::m_callbackvalue_changed =                                       \
        KvoCallbackMember("value_changed", code, &KvoCallbackListOf<&cls::m_valueChanged>);        \
    namespace {                                                                                    \
    CKvoClassMember* cls##Members[] = {&CKvoNode::m_fieldmetadata,                                 \
                                       &CKvoNode::m_methodset_metadata,                            \
                                       &CKvoNode::m_callbackmetadata_changed,                      \
                                       &CKvoMetadataNode::m_fieldname,                             \
                                       &CKvoMetadataNode::m_fieldreference,                        \
                                       &cls::m_fieldvalue,                                         \
                                       &CKvoMetadataNode::m_methodset_name,                        \
                                       &CKvoMetadataNode::m_methodset_reference,                   \
                                       &cls::m_methodset_value,                                    \
                                       &CKvoMetadataNode::m_callbackname_changed,                  \
                                       &CKvoMetadataNode::m_callbackreference_changed,             \
                                       &cls::m_callbackvalue_changed};                             \
    }                                                                                              \
    KVO_IMPLEMENT_CLASS(cls, CKvoMetadataNode, &KvoCreate<cls>, cls##Members, 12)                  \
    cls::cls() = default;                                                                          \
    cls::~cls() = default;

// The type code must agree with the element type that the header gives the class, such as
// eMFDouble with double: the accessors pass arrays through untyped pointers, so the compiler
// cannot notice a mismatch. A member added to the macro's list also needs its count of 12 raised.
KVO_METADATA_DEFINE(CKvoMetadataDouble, eMFDouble)
KVO_METADATA_DEFINE(CKvoMetadataFloat, eMFFloat)
KVO_METADATA_DEFINE(CKvoMetadataInteger, eMFInt32)
KVO_METADATA_DEFINE(CKvoMetadataSet, eMFNode)
KVO_METADATA_DEFINE(CKvoMetadataString, eMFString)
