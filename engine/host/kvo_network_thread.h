// The network thread: serves the file manager's queued load requests and
// suspends itself; the application resumes it after a frame when requests
// are pending.
#pragma once

#include "engine/core/kvo_thread.h"

class cApplication;

class KVO_API CKvoNetworkThread : public cThread {
public:
    explicit CKvoNetworkThread(cApplication* app) : m_app(app) {}
    using cThread::Begin;
    // Starts the thread suspended, at normal priority.
    virtual void Begin();
    unsigned long ThreadProc() override;

private:
    cApplication* m_app;
};
