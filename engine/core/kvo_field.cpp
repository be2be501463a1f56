/*
 * Makes field objects from a type code or from a node's member, and holds what the concrete
 * classes share: raising value_changed and deciding whether a mirrored member may be read. A
 * mirroring field is created with its default, bound to node and member, then filled from the
 * node.
 */
#include "engine/core/kvo_field.h"

#include "engine/core/kvo_field_mf.h"
#include "engine/core/kvo_field_sf.h"

constinit CKvoClassMember CKvoField::m_callbackvalue_changed =
    KvoCallbackMember("value_changed", eSFBool, &KvoCallbackListOf<&CKvoField::m_valueChanged>);

namespace {
CKvoClassMember* fieldMembers[] = {&CKvoField::m_callbackvalue_changed};
} // namespace

// The count must match the length of fieldMembers; subclasses with empty tables find value_changed
// by the walk through their bases.
KVO_IMPLEMENT_CLASS(CKvoField, CKvoObject, nullptr, fieldMembers, 1)
KVO_IMPLEMENT_CLASS(CKvoMField, CKvoField, nullptr, nullptr, 0)

CKvoField::~CKvoField() = default;
CKvoMField::~CKvoMField() = default;

void CKvoField::CallValueChanged()
{
    bool unused = false;
    CallCallbacks(&m_callbackvalue_changed, &unused);
}

// The type is compared on the resolved record because an alias still carries eNoValueType. A field
// of type eSFFloat (6) bound to an eMFFloat (7) member gets null here.
CKvoObject* CKvoField::MirroredNode() const
{
    if (!m_node || !m_member)
        return nullptr;
    // Reading a member of another type would write the wrong layout into the
    // field's storage.
    if (m_member->Resolved()->m_type != m_type)
        return nullptr;
    return KvoNodeObject(m_node);
}

namespace {

template <class F>
CKvoField* Make()
{
    return new F;
}

using FieldMaker = CKvoField* (*)();

// Indexed by eValueType.
constexpr FieldMaker fieldMakers[] = {
    &Make<CKvoSFBool>,     &Make<CKvoMFBool>,     &Make<CKvoSFColor>,  &Make<CKvoMFColor>,
    &Make<CKvoSFDouble>,   &Make<CKvoMFDouble>,   &Make<CKvoSFFloat>,  &Make<CKvoMFFloat>,
    &Make<CKvoSFImage>,    &Make<CKvoMFImage>,    &Make<CKvoSFInt32>,  &Make<CKvoMFInt32>,
    &Make<CKvoSFNode>,     &Make<CKvoMFNode>,     &Make<CKvoSFRotation>, &Make<CKvoMFRotation>,
    &Make<CKvoSFString>,   &Make<CKvoMFString>,   &Make<CKvoSFTime>,   &Make<CKvoMFTime>,
    &Make<CKvoSFVec2f>,    &Make<CKvoMFVec2f>,    &Make<CKvoSFVec3f>,  &Make<CKvoMFVec3f>,
};
// eNoValueType is 24, so a type added before it without a maker stops the build instead of
// shifting lookups past the table's end.
static_assert(sizeof(fieldMakers) / sizeof(fieldMakers[0]) == eNoValueType);

} // namespace

CKvoField* CKvoField::CreateField(eValueType type, void* value)
{
    if (type < 0 || type >= eNoValueType)
        return nullptr;
    CKvoField* field = fieldMakers[type]();
    if (value) {
        try {
            field->SetData(value);
        } catch (...) {
            // The caller has no pointer yet, so the new field's one reference must be dropped here
            // or it would leak.
            field->UnRef();
            throw;
        }
    }
    return field;
}

CKvoField* CKvoField::CreateField(CKvoNode* node, CKvoClassMember* member)
{
    if (!member)
        return nullptr;
    const CKvoClassMember* resolved = member->Resolved();
    CKvoField* field = CreateField(resolved->m_type, nullptr);
    if (!field)
        return nullptr;
    field->m_node = node;
    // Both must be set before UpdateFromNode, since MirroredNode answers null without them. The
    // record is stored as given, alias or not, and resolved at each check.
    field->m_member = member;
    // The node answers only inputOutput members; an initializeOnly member
    // keeps the type's default.
    if (resolved->m_kind == eKvoField || resolved->m_kind == eKvoInitializeOnly) {
        try {
            field->UpdateFromNode();
        } catch (...) {
            field->UnRef();
            throw;
        }
    }
    return field;
}
