// The base of the engine's worker threads (the render and network threads).
// The owner starts one with Begin and stops it with End and never deletes it:
// the object is freed once its procedure has returned and End has been
// called, by whichever of the two comes last.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/core/kvo_allocator.h"
#include "engine/core/kvo_critical_section.h"

// Thread priority levels, as the platform numbers them (0 is normal, the
// level both engine threads use).
enum eKvoThreadPriority : int {
    eKvoThreadPriorityIdle = -15,
    eKvoThreadPriorityLowest = -2,
    eKvoThreadPriorityBelowNormal = -1,
    eKvoThreadPriorityNormal = 0,
    eKvoThreadPriorityAboveNormal = 1,
    eKvoThreadPriorityHighest = 2,
    eKvoThreadPriorityTimeCritical = 15
};

// The done event of a thread: signalled once, when the thread procedure has
// returned, and signalled from then on (no waiter can take the signal away
// from another).
class KVO_API CKvoThreadEvent {
public:
    void Set();
    bool IsSet();
    // True when the event was signalled within the time.
    bool Wait(unsigned long milliseconds);

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_set = false;
};

class KVO_API cThread : public CKvoAllocated {
public:
    // How long End waits for the procedure to return.
    static constexpr unsigned long kEndTimeout = 60000;
    // An End timeout (and event wait) without a limit.
    static constexpr unsigned long kWaitForever = ~0ul;

    cThread();
    virtual ~cThread();

    cThread(const cThread&) = delete;
    cThread& operator=(const cThread&) = delete;

    // Sets running and starts ThreadProc on a new thread, held before it
    // begins when startSuspended is non-zero until Resume (or End).
    virtual void Begin(eKvoThreadPriority priority, int startSuspended);
    // Clears running, wakes the thread and waits for its procedure to return,
    // at most the end timeout; returns either way. The argument is not used.
    virtual void End(bool wait = true);
    // The running flag, read under the thread's lock.
    virtual bool IsRunning();
    // The work of the thread; derived classes loop while IsRunning answers
    // true. The base returns 0 at once.
    virtual unsigned long ThreadProc();

    // Suspension counts as on the platform: every Suspend needs one Resume.
    // The thread is held at the points where it cooperates: before its
    // procedure starts, and inside Suspend when it suspends itself. End always
    // releases a held thread.
    void Suspend();
    void Resume();

    void SetPriority(eKvoThreadPriority priority) { m_priority.store(priority); }
    eKvoThreadPriority GetPriority() const { return static_cast<eKvoThreadPriority>(m_priority.load()); }

    // Stores the text ("Unspecified." for null), cut to 999 characters.
    void SetError(const char* text);
    const char* Error() const { return m_error; }

    // The done event (null before Begin).
    CKvoThreadEvent* GetSyncHandle() { return m_shared ? &m_shared->done : nullptr; }

    void Lock() { m_lock.Lock(); }
    void Unlock() { m_lock.Unlock(); }

    // Replaces the wait of End (kEndTimeout by default).
    void SetEndTimeout(unsigned long milliseconds) { m_endTimeout.store(milliseconds); }

private:
    // State shared by the object, its worker and every End in progress; it
    // outlives the object while any of them still needs it.
    struct Shared {
        std::mutex mutex;
        std::condition_variable wake;
        int suspendCount = 0;
        bool stopping = false;
        std::thread::id worker;
        CKvoThreadEvent done;
    };

    static void Entry(cThread* self, std::shared_ptr<Shared> shared);
    static void Park(Shared& shared, std::unique_lock<std::mutex>& lock);
    // The owner and the worker each hold the started object once; the last
    // to let go frees it.
    void ReleaseHold();

    std::shared_ptr<Shared> m_shared;
    bool m_running = false;
    char m_error[1000];
    CKvoCriticalSection m_lock;
    std::atomic<int> m_priority{eKvoThreadPriorityNormal};
    std::atomic<unsigned long> m_endTimeout{kEndTimeout};
    std::atomic<int> m_holds{0};
    std::atomic<bool> m_ownerReleased{false};
    std::atomic<bool> m_destroying{false};
};
