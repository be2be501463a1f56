/*
 * Collects the node handles that outside clients have changed and commits them later in one go. A
 * report passes through NotifyNodeChanged into m_changedNodes, and ProcessEvents empties that list
 * unless an update is open. The browser's lock guards both the list and the buffering flag.
 */
#include "engine/host/kvo_external_browser.h"

#include "engine/core/kvo_world.h"
#include "engine/host/application.h"
#include "engine/nodes/kvo_scene.h"

KVO_IMPLEMENT_CLASS(CKvoExternalBrowser, CKvoBrowser, nullptr, nullptr, 0)

CKvoExternalBrowser::CKvoExternalBrowser(cApplication* app) : CKvoBrowser(app)
{
    m_eventBuffering = false;
    if (app)
        app->AddExternalEventSource(this);
}

CKvoExternalBrowser::~CKvoExternalBrowser()
{
    if (cApplication* app = GetApplication())
        app->RemoveExternalEventSource(this);
}

CKvoExecutionContext* CKvoExternalBrowser::getExecutionContext()
{
    cApplication* app = GetApplication();
    CKvoWorld* world = app ? app->GetWorld() : nullptr;
    CKvoScene* scene = world ? world->GetScene() : nullptr;
    return scene ? new CKvoSAIScene(app, scene, this) : nullptr;
}

void CKvoExternalBrowser::beginUpdate()
{
    Lock();
    // A flag and not a count: two beginUpdate calls followed by one endUpdate leave buffering off.
    m_eventBuffering = true;
    Unlock();
}

void CKvoExternalBrowser::endUpdate()
{
    Lock();
    m_eventBuffering = false;
    Unlock();
}

bool CKvoExternalBrowser::IsBuffering()
{
    Lock();
    const bool buffering = m_eventBuffering;
    Unlock();
    return buffering;
}

std::size_t CKvoExternalBrowser::GetQueuedCount()
{
    Lock();
    const std::size_t n = m_changedNodes.size();
    Unlock();
    return n;
}

void CKvoExternalBrowser::NotifyNodeChanged(CKvoSAINode* handle)
{
    Lock();
    CKvoSAINodeEventSink::NotifyNodeChanged(handle);
    Unlock();
}

void CKvoExternalBrowser::ProcessEvents()
{
    // The queue is taken out under the browser's lock and committed after
    // it is let go: a client changing a handle holds that handle's lock
    // while it reports here, so no thread waits for the other's lock.
    std::vector<CKvoSAINode*> queued;
    Lock();
    if (!m_eventBuffering)
        queued.swap(m_changedNodes);
    Unlock();
    for (std::size_t i = 0; i < queued.size(); ++i) {
        try {
            queued[i]->CommitChanges(true);
        } catch (...) {
            // The failing handle and those after it are released uncommitted: with five queued and
            // a throw at index 2, handles 2, 3 and 4 lose their reference here, as 0 and 1 already
            // did.
            for (std::size_t j = i; j < queued.size(); ++j)
                queued[j]->UnRef();
            throw;
        }
        queued[i]->UnRef();
    }
}
