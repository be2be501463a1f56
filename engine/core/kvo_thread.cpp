/*
 * Runs a procedure on a detached thread and settles who frees the object. Begin makes the Shared
 * block and starts Entry, which parks while suspended, runs ThreadProc, sets the done event and
 * drops the worker's hold. End clears the running flag, releases a parked worker, waits for the
 * event and drops the owner's hold; the last hold dropped deletes the object. Suspend and Resume
 * change a count that the worker checks only in Park.
 */
#include "engine/core/kvo_thread.h"

#include <chrono>
#include <cstring>

void CKvoThreadEvent::Set()
{
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_set = true;
    }
    m_changed.notify_all();
}

bool CKvoThreadEvent::IsSet()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_set;
}

bool CKvoThreadEvent::Wait(unsigned long milliseconds)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (milliseconds == cThread::kWaitForever) {
        // The predicate lets a Set that came before the wait count, and sends spurious wake-ups
        // back to waiting.
        m_changed.wait(lock, [this] { return m_set; });
        return true;
    }
    return m_changed.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return m_set; });
}

cThread::cThread()
{
    m_error[0] = '\0';
}

cThread::~cThread()
{
    // Set before End, so that a hold dropped from here on cannot delete the object a second time.
    m_destroying.store(true);
    End(true);
}

void cThread::Begin(eKvoThreadPriority priority, int startSuspended)
{
    if (m_shared)
        return;
    Lock();
    m_running = true;
    Unlock();
    m_priority.store(priority);

    // The done event exists before the new thread can reach its end.
    auto shared = std::make_shared<Shared>();
    shared->suspendCount = startSuspended ? 1 : 0;
    m_shared = shared;
    // Both holds are counted before the thread starts, since a short procedure may drop the
    // worker's at once.
    m_holds.store(2);
    try {
        std::thread(&cThread::Entry, this, shared).detach();
    } catch (...) {
        // No thread: nothing will run, so End returns at once.
        m_holds.store(1);
        shared->done.Set();
    }
}

void cThread::Park(Shared& shared, std::unique_lock<std::mutex>& lock)
{
    // Once stopping is set the count no longer matters: after two Suspends, End lowers it to 1 and
    // the worker still goes on.
    shared.wake.wait(lock, [&] { return shared.suspendCount <= 0 || shared.stopping; });
}

void cThread::Entry(cThread* self, std::shared_ptr<Shared> shared)
{
    {
        std::unique_lock<std::mutex> lock(shared->mutex);
        shared->worker = std::this_thread::get_id();
        Park(*shared, lock);
    }
    self->ThreadProc();
    shared->done.Set();
    // The object may be gone after this; nothing of it is touched again.
    self->ReleaseHold();
}

void cThread::End(bool)
{
    Lock();
    m_running = false;
    Unlock();

    std::shared_ptr<Shared> shared = m_shared;
    if (!shared)
        return;
    bool onWorker;
    {
        std::lock_guard<std::mutex> guard(shared->mutex);
        shared->stopping = true;
        if (shared->suspendCount > 0)
            --shared->suspendCount;
        onWorker = shared->worker == std::this_thread::get_id();
    }
    shared->wake.notify_all();
    // On its own thread (the object freeing itself, or the procedure ending
    // itself) there is nothing to wait for, and the owner's hold stays.
    if (onWorker)
        return;
    shared->done.Wait(m_endTimeout.load());
    // The exchange drops the owner's hold once, also when the destructor runs End again.
    if (!m_ownerReleased.exchange(true))
        ReleaseHold();
}

void cThread::ReleaseHold()
{
    if (m_holds.fetch_sub(1) == 1 && !m_destroying.load())
        delete this;
}

bool cThread::IsRunning()
{
    Lock();
    bool running = m_running;
    Unlock();
    return running;
}

unsigned long cThread::ThreadProc()
{
    return 0;
}

void cThread::Suspend()
{
    std::shared_ptr<Shared> shared = m_shared;
    if (!shared)
        return;
    std::unique_lock<std::mutex> lock(shared->mutex);
    ++shared->suspendCount;
    if (shared->worker == std::this_thread::get_id())
        Park(*shared, lock);
}

void cThread::Resume()
{
    std::shared_ptr<Shared> shared = m_shared;
    if (!shared)
        return;
    {
        std::lock_guard<std::mutex> guard(shared->mutex);
        if (shared->suspendCount > 0)
            --shared->suspendCount;
    }
    shared->wake.notify_all();
}

void cThread::SetError(const char* text)
{
    if (!text)
        text = "Unspecified.";
    Lock();
    std::size_t n = std::strlen(text);
    // The buffer has 1000 bytes: a text of 1200 is cut to 999, and the NUL goes to index 999.
    if (n > sizeof m_error - 1)
        n = sizeof m_error - 1;
    std::memcpy(m_error, text, n);
    m_error[n] = '\0';
    Unlock();
}
