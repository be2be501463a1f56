// The engine's one lock type: re-entrant for the thread that holds it (as a
// Win32 critical section), every Lock paired with one Unlock. Embedded in every
// engine object, in every thread object, and the base of the application's
// world lock.
#pragma once

#include <mutex>

#include "engine/core/kvo_export.h"

class KVO_API CKvoCriticalSection {
public:
    CKvoCriticalSection() = default;
    virtual ~CKvoCriticalSection();

    CKvoCriticalSection(const CKvoCriticalSection&) = delete;
    CKvoCriticalSection& operator=(const CKvoCriticalSection&) = delete;

    void Lock() { m_section.lock(); }
    void Unlock() { m_section.unlock(); }
    // Takes the lock only when no other thread holds it.
    bool TryLock() { return m_section.try_lock(); }

private:
    std::recursive_mutex m_section;
};
