#include "engine/core/kvo_callback.h"

#include <algorithm>

CKvoCallback::~CKvoCallback() = default;

CKvoCallbackList::~CKvoCallbackList()
{
    // An entry listed twice is deleted once.
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        CKvoCallback* cb = m_entries[i];
        if (!cb)
            continue;
        for (std::size_t j = i + 1; j < m_entries.size(); ++j) {
            if (m_entries[j] == cb)
                m_entries[j] = nullptr;
        }
        delete cb;
    }
}

int CKvoCallbackList::AddCallback(CKvoCallback* callback)
{
    if (!callback)
        return m_count;
    m_entries.push_back(callback);
    return ++m_count;
}

void CKvoCallbackList::RemoveCallback(CKvoCallback* callback)
{
    if (!callback)
        return;
    if (m_delivering > 0) {
        for (CKvoCallback*& slot : m_entries) {
            if (slot == callback) {
                slot = nullptr;
                --m_count;
                m_hasHoles = true;
            }
        }
        return;
    }
    auto before = m_entries.size();
    m_entries.erase(std::remove(m_entries.begin(), m_entries.end(), callback), m_entries.end());
    m_count -= static_cast<std::int32_t>(before - m_entries.size());
}

void CKvoCallbackList::CallCallbacks(void* value)
{
    // Only the entries present when delivery starts are called; indices stay
    // valid because removals during delivery only empty their slots.
    // A listener that throws ends the delivery; the list stays consistent.
    struct Delivery {
        CKvoCallbackList& list;
        explicit Delivery(CKvoCallbackList& l) : list(l) { ++list.m_delivering; }
        ~Delivery()
        {
            if (--list.m_delivering == 0 && list.m_hasHoles)
                list.Compact();
        }
    } delivery(*this);
    const std::size_t n = m_entries.size();
    for (std::size_t i = 0; i < n; ++i) {
        CKvoCallback* cb = m_entries[i];
        if (cb)
            cb->m_function(cb->m_object, cb->m_member, value, cb->m_userData);
    }
}

void CKvoCallbackList::Compact()
{
    m_entries.erase(std::remove(m_entries.begin(), m_entries.end(), nullptr), m_entries.end());
    m_hasHoles = false;
}
