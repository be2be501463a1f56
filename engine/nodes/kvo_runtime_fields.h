// The fields that a scene file declares on a Script or ShaderProgram node:
// values kept by the member's declaration index, made on first use, and one
// callback entry per declared eventOut so that routes can listen to them.
// Both node kinds share these value routines.
#pragma once

#include <list>
#include <vector>

#include "engine/core/kvo_allocator.h"
#include "engine/core/kvo_callback.h"
#include "engine/core/kvo_class.h"

class CKvoField;
class CKvoObject;

class KVO_API CKvoRunTimeFields {
public:
    struct Entry {
        std::intptr_t index;
        CKvoCallbackList callbacks;
    };

    CKvoRunTimeFields() = default;
    ~CKvoRunTimeFields();
    CKvoRunTimeFields(const CKvoRunTimeFields&) = delete;
    CKvoRunTimeFields& operator=(const CKvoRunTimeFields&) = delete;

    // Room for n declared fields, none made yet.
    void AllocFields(int n);
    void AddFieldEntry(CKvoClassMember* member);
    Entry* FindFieldEntry(const CKvoClassMember* member);
    int GetFieldCount() const { return static_cast<int>(m_fields.size()); }

    // True when the member is one of the members declared on the node's
    // run-time class, not one of the node kind's own record.
    static bool IsDeclared(CKvoClass* staticClass, CKvoClass* runTimeClass, const CKvoClassMember* member);
    // True when the member belongs to the node kind's record or its bases.
    static bool IsStatic(CKvoClass* staticClass, const CKvoClassMember* member);

    // Copies the value into the member's field, making it when needed.
    void SetValue(CKvoClassMember* member, void* value);
    // Lends the value (arrays, strings and nodes without a reference); a
    // field not made yet is made empty first.
    void GetValue(CKvoClassMember* member, void* out);
    // The field of the member, or null when none was made.
    CKvoField* GetField(const CKvoClassMember* member) const;

    CKvoCallback* AddCallback(CKvoObject* owner, CKvoClassMember* member, KvoCallbackFunction function,
                              void* userData);
    // False when the member has no entry here.
    bool RemoveCallback(CKvoClassMember* member, CKvoCallback* callback);
    bool CallCallbacks(CKvoClassMember* member, void* value);

private:
    std::size_t Slot(const CKvoClassMember* member);

    std::vector<CKvoField*, CKvoAllocator<CKvoField*>> m_fields;
    std::vector<CKvoClassMember*, CKvoAllocator<CKvoClassMember*>> m_members;
    std::list<Entry, CKvoAllocator<Entry>> m_entries;
};
