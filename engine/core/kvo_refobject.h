// The reference-counted base of every engine object, array, string and image.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/core/kvo_allocator.h"

// Every object starts with count 1, owned by its creator. Whoever stores a
// pointer to an object it did not create calls Ref and later UnRef; the UnRef
// that brings the count to 0 deletes the object through its virtual destructor.
// The count is atomic, so the render and network threads may share objects.
class KVO_API CKvoRefObject : public CKvoAllocated {
public:
    CKvoRefObject() : m_refCount(1) {}
    // A copy is a new object: it starts with its own count of 1.
    CKvoRefObject(const CKvoRefObject&) : m_refCount(1) {}
    // Assigning copies the value, never the count.
    CKvoRefObject& operator=(const CKvoRefObject&) { return *this; }
    virtual ~CKvoRefObject();

    // Inline and not virtual: no engine class counts differently, and a
    // world of many nodes takes and drops several references on each while
    // it is built.
    void Ref() { m_refCount.fetch_add(1, std::memory_order_relaxed); }
    // A reference on an object that no other thread can reach yet (one just
    // made, before it is handed on): the count is read and written with no
    // atomic operation on it.
    void RefUnshared() { m_refCount.store(m_refCount.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed); }
    void UnRef()
    {
        // Release ordering makes every write to the object happen before the
        // deleting thread's destructor runs.
        if (m_refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }

    std::int32_t GetRefCount() const { return m_refCount.load(std::memory_order_relaxed); }

private:
    std::atomic<std::int32_t> m_refCount;
};
