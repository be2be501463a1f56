// The network thread: serves the file manager's queued load requests and
// then waits; the application wakes it after a frame when requests are
// pending. A wake that comes while the thread is still busy is kept, so a
// request queued just before the thread waits is never left lying (a plain
// resume of a thread that has not suspended yet would be lost).
#pragma once

#include <condition_variable>
#include <mutex>

#include "engine/core/kvo_thread.h"

class cApplication;

class KVO_API CKvoNetworkThread : public cThread {
public:
    explicit CKvoNetworkThread(cApplication* app) : m_app(app) {}
    using cThread::Begin;
    // Starts the thread suspended, at normal priority.
    virtual void Begin();
    // Lets the thread look at the queue again (and releases a held start).
    void Wake();
    void End(bool wait = true) override;
    unsigned long ThreadProc() override;

private:
    cApplication* m_app;
    std::mutex m_wakeMutex;
    std::condition_variable m_wakeSignal;
    bool m_woken = false;
};
