/*
 * Keeps the values and listeners of members declared at run time, both found through the member's
 * declaration index. Values sit in a vector indexed directly by it and are made on first write or
 * read; listeners sit in a separate list of entries that must be registered with AddFieldEntry
 * before a callback can be attached. Storing a value calls no listener: that takes a separate
 * CallCallbacks. The static tests tell callers which members belong here, and should be asked
 * first, since the value routines do not check the index themselves.
 */
#include "engine/nodes/kvo_runtime_fields.h"

#include "engine/core/kvo_field.h"
#include "engine/core/kvo_object.h"

CKvoRunTimeFields::~CKvoRunTimeFields()
{
    for (CKvoField* field : m_fields)
        if (field)
            field->UnRef();
}

void CKvoRunTimeFields::AllocFields(int n)
{
    // Each slot holds one reference, so the old fields are released before their pointers are
    // overwritten. Listener entries are left as they are.
    for (CKvoField* field : m_fields)
        if (field)
            field->UnRef();
    // A negative count gives an empty table: -2 leaves zero slots, not a huge unsigned size.
    m_fields.assign(static_cast<std::size_t>(n > 0 ? n : 0), nullptr);
    m_members.assign(m_fields.size(), nullptr);
}

void CKvoRunTimeFields::AddFieldEntry(CKvoClassMember* member)
{
    if (!member || FindFieldEntry(member))
        return;
    // The list keeps entries in place as it grows, so a pointer from FindFieldEntry stays good
    // when more are added.
    m_entries.emplace_back();
    m_entries.back().index = member->m_accessor1.index;
}

CKvoRunTimeFields::Entry* CKvoRunTimeFields::FindFieldEntry(const CKvoClassMember* member)
{
    if (!member)
        return nullptr;
    for (Entry& entry : m_entries)
        if (entry.index == member->m_accessor1.index)
            return &entry;
    return nullptr;
}

namespace {
// Compares record addresses, not names, and looks at this class's own table without its bases.
bool InTable(CKvoClass* cls, const CKvoClassMember* member)
{
    CKvoClassMember** table = cls->GetMemberTable();
    for (std::int32_t i = 0; i < cls->GetNumMembers(); ++i)
        if (table[i] == member)
            return true;
    return false;
}
} // namespace

bool CKvoRunTimeFields::IsStatic(CKvoClass* staticClass, const CKvoClassMember* member)
{
    for (CKvoClass* c = staticClass; c; c = c->GetSuperClass())
        if (InTable(c, member))
            return true;
    return false;
}

bool CKvoRunTimeFields::IsDeclared(CKvoClass* staticClass, CKvoClass* runTimeClass, const CKvoClassMember* member)
{
    if (!member || !runTimeClass || !InTable(runTimeClass, member) || IsStatic(staticClass, member))
        return false;
    // A negative index would turn into a huge slot number when Slot casts it to unsigned.
    return member->m_accessor1.index >= 0;
}

// Grows both vectors together, so one index fits either. With 3 slots, index 5 resizes to 6 and
// leaves slots 3 to 5 null.
std::size_t CKvoRunTimeFields::Slot(const CKvoClassMember* member)
{
    auto index = static_cast<std::size_t>(member->m_accessor1.index);
    // A class completed after the node was made may declare more fields.
    if (index >= m_fields.size()) {
        m_fields.resize(index + 1, nullptr);
        m_members.resize(index + 1, nullptr);
    }
    return index;
}

void CKvoRunTimeFields::SetValue(CKvoClassMember* member, void* value)
{
    if (!member || !value)
        return;
    std::size_t i = Slot(member);
    // An existing field is updated in place, so a pointer got from GetField still refers to the
    // member's field after a write.
    if (m_fields[i]) {
        m_fields[i]->SetData(value);
        return;
    }
    m_fields[i] = CKvoField::CreateField(member->m_type, value);
    m_members[i] = member;
}

void CKvoRunTimeFields::GetValue(CKvoClassMember* member, void* out)
{
    if (!member || !out)
        return;
    std::size_t i = Slot(member);
    if (!m_fields[i]) {
        m_fields[i] = CKvoField::CreateField(member->m_type, nullptr);
        m_members[i] = member;
    }
    // When no field could be made, out is left untouched.
    if (!m_fields[i])
        return;
    m_fields[i]->Copy(out);
    // A multiple-valued field hands its array out with a reference; the
    // member getter lends it, as every member getter does (the field keeps
    // its own).
    if (m_fields[i]->GetType() % 2 == 1)
        if (auto* array = *static_cast<CKvoRefObject**>(out))
            array->UnRef();
}

CKvoField* CKvoRunTimeFields::GetField(const CKvoClassMember* member) const
{
    if (!member)
        return nullptr;
    auto index = static_cast<std::size_t>(member->m_accessor1.index);
    return index < m_fields.size() ? m_fields[index] : nullptr;
}

CKvoCallback* CKvoRunTimeFields::AddCallback(CKvoObject* owner, CKvoClassMember* member, KvoCallbackFunction function,
                                             void* userData)
{
    Entry* entry = FindFieldEntry(member);
    if (!entry)
        return nullptr;
    auto* callback = new CKvoCallback(function, owner, member, userData);
    entry->callbacks.AddCallback(callback);
    return callback;
}

bool CKvoRunTimeFields::RemoveCallback(CKvoClassMember* member, CKvoCallback* callback)
{
    Entry* entry = FindFieldEntry(member);
    if (!entry)
        return false;
    if (callback) {
        // Unlinked before it is deleted, so the list never holds a dead pointer. The result tells
        // whether the member has an entry, even for a null callback.
        entry->callbacks.RemoveCallback(callback);
        delete callback;
    }
    return true;
}

bool CKvoRunTimeFields::CallCallbacks(CKvoClassMember* member, void* value)
{
    Entry* entry = FindFieldEntry(member);
    if (!entry)
        return false;
    entry->callbacks.CallCallbacks(value);
    return true;
}
