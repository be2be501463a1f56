#include "engine/core/kvo_class.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "engine/core/kvo_object.h"

namespace {

// Fix-ups of all records are serialised: they rewrite static data that other
// threads may start reading once the record is marked resolved.
std::mutex& FixupMutex()
{
    static std::mutex m;
    return m;
}

struct RegisteredClass {
    const char* name;
    CKvoClass* cls;
};

std::mutex& RegistryMutex()
{
    static std::mutex m;
    return m;
}

std::vector<RegisteredClass>& Registry()
{
    static std::vector<RegisteredClass> list;
    return list;
}

} // namespace

KvoClassRegistrar::KvoClassRegistrar(const char* cppName, CKvoClass* cls)
{
    std::lock_guard<std::mutex> guard(RegistryMutex());
    Registry().push_back({cppName, cls});
    cls->m_registered.store(true, std::memory_order_relaxed);
}

CKvoClass* KvoFindRegisteredClass(const char* cppName)
{
    if (!cppName)
        return nullptr;
    std::lock_guard<std::mutex> guard(RegistryMutex());
    for (const RegisteredClass& entry : Registry())
        if (std::strcmp(entry.name, cppName) == 0)
            return entry.cls;
    return nullptr;
}

CKvoObject* CKvoClass::Create()
{
    if (!m_createObject)
        return nullptr;
    CKvoObject* object = m_createObject();
    if (object && m_ownerSymbol) {
        // A replay that fails part way leaves no half-built object behind.
        try {
            KvoInstantiateOwned(m_ownerSymbol, object);
        } catch (...) {
            object->UnRef();
            throw;
        }
    }
    return object;
}

CKvoClassMember* CKvoClass::FindClassMember(const char* name)
{
    if (!name)
        return nullptr;
    EnsureResolved();
    for (CKvoClass* c = this; c; c = c->m_superClass) {
        for (std::int32_t i = 0; i < c->m_numMembers; ++i) {
            CKvoClassMember* m = c->m_members[i];
            if (m->m_name && std::strcmp(m->m_name, name) == 0)
                return m;
        }
    }
    return nullptr;
}

CKvoClassMember* CKvoClass::FindClassMember(const char* name, eKvoClassMemberType kind)
{
    if (!name)
        return nullptr;
    EnsureResolved();
    for (CKvoClass* c = this; c; c = c->m_superClass) {
        for (std::int32_t i = 0; i < c->m_numMembers; ++i) {
            CKvoClassMember* m = c->m_members[i];
            if (m->m_kind == kind && m->m_name && std::strcmp(m->m_name, name) == 0)
                return m;
        }
    }
    return nullptr;
}

void CKvoClass::FixupInherited()
{
    std::lock_guard<std::mutex> guard(FixupMutex());
    FixupLocked();
}

void CKvoClass::FixupLocked()
{
    if (!m_fixupPending.load(std::memory_order_relaxed))
        return;
    if (m_superClass)
        m_superClass->FixupLocked();
    for (std::int32_t i = 0; i < m_numMembers; ++i) {
        CKvoClassMember* m = m_members[i];
        if (m->m_kind == eKvoInherited && m->m_accessor1.inherited)
            *m = *m->m_accessor1.inherited->Resolved();
    }
    m_fixupPending.store(false, std::memory_order_release);
}

CKvoClassMember** CKvoClass::GetMemberTable()
{
    EnsureResolved();
    return m_members;
}

namespace {
// The memo slots handed out so far, to the registered records first used as
// targets of IsA; records past the last slot walk every time.
std::atomic<unsigned> nextIsAMemoSlot{0};
} // namespace

unsigned CKvoClass::MemoSlot() const
{
    std::uint8_t slot = m_memoSlot.load(std::memory_order_relaxed);
    if (slot != kSlotUnassigned)
        return slot < kMemoSlots ? slot : kNoMemoSlot;
    if (!m_registered.load(std::memory_order_relaxed))
        return kNoMemoSlot;
    unsigned next = nextIsAMemoSlot.load(std::memory_order_relaxed);
    while (next < kMemoSlots && !nextIsAMemoSlot.compare_exchange_weak(next, next + 1, std::memory_order_relaxed)) {
    }
    // Past the last slot the record is marked as having none (any value
    // from kMemoSlots to below kSlotUnassigned).
    const std::uint8_t mine = static_cast<std::uint8_t>(next < kMemoSlots ? next : kMemoSlots);
    // Two threads may both take a slot for the record; the first one stored
    // is the record's, the other slot stays unused.
    if (!m_memoSlot.compare_exchange_strong(slot, mine, std::memory_order_relaxed))
        return slot < kMemoSlots ? slot : kNoMemoSlot;
    return mine < kMemoSlots ? mine : kNoMemoSlot;
}

int CKvoClass::IsAUnknown(const CKvoClass* other) const
{
    const unsigned slot = other->MemoSlot();
    const int answer = WalkIsA(other);
    if (slot == kNoMemoSlot)
        return answer;
    // Each slot's two bits are set together in one operation, so a known
    // bit always comes with its answer.
    const unsigned shift = (slot % 32) * 2;
    m_isAMemo[slot / 32].fetch_or((std::uint64_t{1} | (answer ? std::uint64_t{2} : 0)) << shift,
                                  std::memory_order_relaxed);
    return answer;
}

int CKvoClass::WalkIsA(const CKvoClass* other) const
{
    for (const CKvoClass* c = this; c; c = c->m_superClass) {
        if (c == other)
            return 1;
        if (c->m_createObject && c->m_createObject == other->m_createObject)
            return 1;
    }
    return 0;
}
