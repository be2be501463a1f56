#include "engine/host/kvo_network_thread.h"

#include "engine/core/kvo_error.h"
#include "engine/host/application.h"
#include "engine/host/kvo_file_manager.h"

void CKvoNetworkThread::Begin()
{
    cThread::Begin(eKvoThreadPriorityNormal, 1);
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
            Suspend();
        }
    } catch (const CKvoError& e) {
        // An engine error ends the thread; the text stays for the owner.
        SetError(e.GetText());
    }
    return 0;
}
