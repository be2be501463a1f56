// The browser of outside clients: the browser services, plus a buffer of
// the clients' changes to node handles, which the frame's event step
// commits on the render thread (beginUpdate holds them back until
// endUpdate).
#pragma once

#include "engine/host/kvo_browser.h"
#include "engine/host/kvo_external_sources.h"
#include "engine/host/kvo_sai.h"

class KVO_API CKvoExternalBrowser : public CKvoBrowser, public CKvoSAINodeEventSink, public CKvoExternalEventSource {
    KVO_DECLARE_CLASS(CKvoExternalBrowser)

public:
    // Registers itself as an event source of the application.
    explicit CKvoExternalBrowser(cApplication* app);
    ~CKvoExternalBrowser() override;

    // A scene context of the world's scene whose handles report here; null
    // without a world.
    CKvoExecutionContext* getExecutionContext() override;
    CKvoSAINodeEventSink* GetEventSink() override { return this; }
    virtual void beginUpdate();
    virtual void endUpdate();

    void NotifyNodeChanged(CKvoSAINode* handle) override;
    // Commits the queued handles unless an update is open.
    void ProcessEvents() override;

    bool IsBuffering();
    std::size_t GetQueuedCount();
};
