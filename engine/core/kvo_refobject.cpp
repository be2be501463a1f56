#include "engine/core/kvo_refobject.h"

CKvoRefObject::~CKvoRefObject() = default;

void CKvoRefObject::Ref()
{
    m_refCount.fetch_add(1, std::memory_order_relaxed);
}

void CKvoRefObject::UnRef()
{
    // Release ordering makes every write to the object happen before the
    // deleting thread's destructor runs.
    if (m_refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}
