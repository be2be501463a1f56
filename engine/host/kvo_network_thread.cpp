#include "engine/host/kvo_network_thread.h"

#include <chrono>

#include "engine/core/kvo_error.h"
#include "engine/host/application.h"
#include "engine/host/kvo_file_manager.h"

void CKvoNetworkThread::Begin()
{
    cThread::Begin(eKvoThreadPriorityNormal, 1);
}

void CKvoNetworkThread::Wake()
{
    {
        std::lock_guard<std::mutex> lock(m_wakeMutex);
        m_woken = true;
    }
    m_wakeSignal.notify_all();
    Resume();
}

void CKvoNetworkThread::End(bool wait)
{
    Wake();
    cThread::End(wait);
}

unsigned long CKvoNetworkThread::ThreadProc()
{
    CKvoFileManager* manager = m_app ? m_app->GetFileManager() : nullptr;
    try {
        while (IsRunning()) {
            if (manager && manager->LoadRequestsPending())
                manager->ProcessLoadRequests();
            if (!IsRunning())
                break;
            // Waits to be woken; the time limit is only a safety net.
            std::unique_lock<std::mutex> lock(m_wakeMutex);
            m_wakeSignal.wait_for(lock, std::chrono::milliseconds(500), [this] { return m_woken; });
            m_woken = false;
        }
    } catch (const CKvoError& e) {
        // An engine error ends the thread; the text stays for the owner.
        SetError(e.GetText());
    }
    return 0;
}
