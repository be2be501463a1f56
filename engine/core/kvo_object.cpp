/*
 * Turns operations on a member record into calls on the object: each resolves the record, checks
 * its kind and runs the accessor stored there. A null member, a wrong kind or a missing accessor
 * is ignored silently, or answered with null. The object's lock is created on first use and
 * destroyed with the object.
 */
#include "engine/core/kvo_object.h"

#include <new>

constinit CKvoClass CKvoObject::m_class("CKvoObject", &KvoCreate<CKvoObject>, nullptr, 0);
constinit CKvoClass* CKvoObject::m_classdata = &CKvoObject::m_class;

CKvoObject::~CKvoObject()
{
    if (CKvoCriticalSection* lock = m_lock.load(std::memory_order_acquire)) {
        // The lock was built by placement new in KvoAllocate memory, so it is destroyed and freed
        // in two steps; a plain delete would not match.
        lock->~CKvoCriticalSection();
        KvoFree(lock);
    }
}

CKvoCriticalSection* CKvoObject::MakeLock()
{
    void* place = KvoAllocate(sizeof(CKvoCriticalSection));
    auto* made = new (place) CKvoCriticalSection;
    // Two threads may lock a new object at once: the first lock stored wins
    // and the other thread drops its own.
    CKvoCriticalSection* expected = nullptr;
    if (m_lock.compare_exchange_strong(expected, made, std::memory_order_acq_rel, std::memory_order_acquire))
        return made;
    made->~CKvoCriticalSection();
    KvoFree(place);
    // The failed exchange has written the winner's lock into expected, so both threads end up
    // using the same one.
    return expected;
}

CKvoClass* CKvoObject::GetClass()
{
    return m_classdata;
}

CKvoCallbackList* CKvoObject::getCallbackList(CKvoClassMember* member)
{
    if (!member)
        return nullptr;
    // The kind is tested before the accessor is used, because m_accessor1 serves as a list
    // function for events out but as a getter or method elsewhere.
    const CKvoClassMember* m = member->Resolved();
    if (m->m_kind != eKvoEventOut || !m->m_accessor1.list)
        return nullptr;
    return m->m_accessor1.list(this);
}

CKvoCallback* CKvoObject::AddCallback(CKvoClassMember* member, KvoCallbackFunction function, void* userData)
{
    CKvoCallbackList* list = getCallbackList(member);
    if (!list || !function)
        return nullptr;
    auto* cb = new CKvoCallback(function, this, member, userData);
    try {
        list->AddCallback(cb);
    } catch (...) {
        // The list did not take the entry, so nobody else would free it.
        delete cb;
        throw;
    }
    return cb;
}

void CKvoObject::RemoveCallback(CKvoClassMember* member, CKvoCallback* callback)
{
    if (!callback)
        return;
    CKvoCallbackList* list = getCallbackList(member);
    if (!list)
        return;
    // The entry leaves the list before it is deleted. Pass the member it was registered with: the
    // delete follows whichever event's list was searched.
    list->RemoveCallback(callback);
    delete callback;
}

void CKvoObject::CallCallbacks(CKvoClassMember* member, void* value)
{
    if (CKvoCallbackList* list = getCallbackList(member))
        list->CallCallbacks(value);
}

void CKvoObject::SetValue(CKvoClassMember* member, void* value)
{
    if (!member)
        return;
    const CKvoClassMember* m = member->Resolved();
    // An initializeOnly member can be set here, although GetValue will not read it back.
    if ((m->m_kind == eKvoInitializeOnly || m->m_kind == eKvoField) && m->m_accessor2.function)
        m->m_accessor2.function(this, value);
}

void CKvoObject::GetValue(CKvoClassMember* member, void* value)
{
    if (!member)
        return;
    const CKvoClassMember* m = member->Resolved();
    if (m->m_kind == eKvoField && m->m_accessor1.function)
        m->m_accessor1.function(this, value);
}

void CKvoObject::CallMethod(CKvoClassMember* member, void* value)
{
    if (!member)
        return;
    const CKvoClassMember* m = member->Resolved();
    if (m->m_kind == eKvoEventIn && m->m_accessor1.function)
        m->m_accessor1.function(this, value);
}
