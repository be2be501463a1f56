/*
 * Keeps the listeners of one event and calls them in order, while letting them change the list
 * from inside a call. Storage is made by the first AddCallback and stays until the list is
 * destroyed. During a delivery removals only null their slots, and the end of the outermost
 * delivery compacts the list.
 */
#include "engine/core/kvo_callback.h"

#include <algorithm>

#include <vector>

CKvoCallback::~CKvoCallback() = default;

struct CKvoCallbackList::Storage : public CKvoAllocated {
    // Slots emptied during a delivery hold null until the delivery ends.
    std::vector<CKvoCallback*, CKvoAllocator<CKvoCallback*>> m_entries;
    // Counts the entries without the holes, so it can be below m_entries.size() during a delivery.
    std::int32_t m_count = 0;
    // A depth rather than a flag, because a listener may raise the same event again.
    std::int32_t m_delivering = 0;
    bool m_hasHoles = false;
};

CKvoCallbackList::~CKvoCallbackList()
{
    if (!m_storage)
        return;
    auto& entries = m_storage->m_entries;
    // An entry listed twice is deleted once.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        CKvoCallback* cb = entries[i];
        if (!cb)
            continue;
        for (std::size_t j = i + 1; j < entries.size(); ++j) {
            if (entries[j] == cb)
                entries[j] = nullptr;
        }
        delete cb;
    }
    delete m_storage;
}

int CKvoCallbackList::GetCount() const
{
    return m_storage ? m_storage->m_count : 0;
}

int CKvoCallbackList::AddCallback(CKvoCallback* callback)
{
    if (!callback)
        return GetCount();
    if (!m_storage)
        m_storage = new Storage;
    m_storage->m_entries.push_back(callback);
    return ++m_storage->m_count;
}

void CKvoCallbackList::RemoveCallback(CKvoCallback* callback)
{
    if (!callback || !m_storage)
        return;
    auto& entries = m_storage->m_entries;
    // Erasing now would shift the entries under the running loop. If A removes B from [A, B, C],
    // the list becomes [A, null, C] with count 2, C is still called at index 2, and compaction
    // then leaves [A, C].
    if (m_storage->m_delivering > 0) {
        for (CKvoCallback*& slot : entries) {
            if (slot == callback) {
                slot = nullptr;
                --m_storage->m_count;
                m_storage->m_hasHoles = true;
            }
        }
        return;
    }
    auto before = entries.size();
    entries.erase(std::remove(entries.begin(), entries.end(), callback), entries.end());
    m_storage->m_count -= static_cast<std::int32_t>(before - entries.size());
}

void CKvoCallbackList::Deliver(void* value)
{
    // Only the entries present when delivery starts are called; indices stay
    // valid because removals during delivery only empty their slots.
    // A listener that throws ends the delivery; the list stays consistent.
    struct Delivery {
        CKvoCallbackList& list;
        explicit Delivery(CKvoCallbackList& l) : list(l) { ++list.m_storage->m_delivering; }
        ~Delivery()
        {
            // An inner delivery must not compact, as the outer one still holds an index. The list
            // has to outlive the delivery, since this runs after the last listener returns.
            if (--list.m_storage->m_delivering == 0 && list.m_storage->m_hasHoles)
                list.Compact();
        }
    } delivery(*this);
    const std::size_t n = m_storage->m_entries.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Indexed afresh each time, because a listener that adds an entry can make the vector
        // reallocate. Nothing reads cb after its call, so the listener may remove and delete its
        // own entry.
        CKvoCallback* cb = m_storage->m_entries[i];
        if (cb)
            cb->m_function(cb->m_object, cb->m_member, value, cb->m_userData);
    }
}

void CKvoCallbackList::Compact()
{
    auto& entries = m_storage->m_entries;
    entries.erase(std::remove(entries.begin(), entries.end(), nullptr), entries.end());
    m_storage->m_hasHoles = false;
}
