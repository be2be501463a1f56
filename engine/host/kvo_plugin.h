// The host's callback object: the engine's only way back to the control
// that hosts it. Calls come from the host's, the render and the network
// threads alike; texts passed in are valid during the call only.
#pragma once

#include "engine/core/kvo_export.h"

class CKvoViewpoint;
struct sKvoCameraChange;

// A call that the engine wants run on the host's thread
// (engine/host/kvo_threaded_callback.h).
struct sKvoThreadedCallback;

class KVO_API CKvoPlugin {
public:
    virtual ~CKvoPlugin() = default;

    virtual void SetStatusText(const char* text) = 0;
    virtual void WriteToConsole(const char* text) = 0;
    // The host runs it later on its own thread with KvoRunThreadedCallback
    // (or drops it with KvoDiscardThreadedCallback).
    virtual void PostAppMsgCall(sKvoThreadedCallback* callback) = 0;
    virtual void AdviseViewpointBound(CKvoViewpoint* viewpoint) = 0;
    virtual void AdviseNavigationModeChange(int mode) = 0;
    virtual void AdviseCameraChange(sKvoCameraChange* change) = 0;
    virtual void AdviseUndoRedo(bool canUndo, bool canRedo) = 0;
    virtual void ShowConsole() = 0;
    virtual void ShowUserGuide() = 0;
    // Writes the terminated base URL of the host's page into the buffer of
    // the given capacity (empty before the call).
    virtual void GetBaseUrl(char* buffer, int capacity) = 0;
    virtual void LinkToUrl(const char* url, const char* target) = 0;
};
