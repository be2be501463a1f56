/*
 * Holds pending key and mouse events in two bounded lists behind one mutex: pushes append, and a
 * take swaps the whole list out, so the reader can replay it without holding the lock.
 */
#include "engine/host/kvo_host_input.h"

namespace {

template <typename T>
void PushBounded(std::vector<T>& list, const T& event)
{
    if (list.size() >= CKvoHostInputQueue::kCapacity)
        list.erase(list.begin());
    list.push_back(event);
}

} // namespace

CKvoHostInputQueue& CKvoHostInputQueue::Instance()
{
    static CKvoHostInputQueue queue;
    return queue;
}

void CKvoHostInputQueue::PushKey(const sKvoHostKeyEvent& event)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    PushBounded(m_keys, event);
}

void CKvoHostInputQueue::PushMouse(const sKvoHostMouseEvent& event)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    PushBounded(m_mouse, event);
    // Tracked at push time, so dropping or taking events does not change it: down 1 and down 4
    // give 5, then up 1 leaves 4.
    if (event.kind == eKvoHostMouseDown)
        m_liveButtons.fetch_or(event.button);
    else if (event.kind == eKvoHostMouseUp)
        m_liveButtons.fetch_and(~event.button);
}

std::vector<sKvoHostKeyEvent> CKvoHostInputQueue::TakeKeys()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<sKvoHostKeyEvent> taken;
    taken.swap(m_keys);
    return taken;
}

std::vector<sKvoHostMouseEvent> CKvoHostInputQueue::TakeMouse()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<sKvoHostMouseEvent> taken;
    taken.swap(m_mouse);
    return taken;
}

void CKvoHostInputQueue::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_keys.clear();
    m_mouse.clear();
    m_liveButtons.store(0);
}
