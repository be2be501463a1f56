// The LoadSensor node: watches the loads of url-bearing nodes (those that
// answer the url-object interface, as the Inline) and reports their mean
// progress, and once, when all have loaded, isLoaded TRUE with loadTime.
// The url objects tell it on the network thread; it sends its events when
// the application polls it.
#pragma once

#include <vector>

#include "engine/core/kvo_array.h"
#include "engine/core/kvo_callback.h"
#include "engine/core/kvo_sensor.h"

class CKvoUrlObject;

class KVO_API CKvoLoadSensor : public CKvoSensor {
    KVO_DECLARE_CLASS(CKvoLoadSensor)

public:
    using NodeArray = CKvoArray<CKvoNode*>;

    CKvoLoadSensor();
    ~CKvoLoadSensor() override;

    static CKvoClassMember m_fieldtimeOut;
    static CKvoClassMember m_fieldwatchList;
    static CKvoClassMember m_methodset_timeOut;
    static CKvoClassMember m_methodset_watchList;
    static CKvoClassMember m_callbacktimeOut_changed;
    static CKvoClassMember m_callbackwatchList_changed;
    static CKvoClassMember m_callbackisLoaded;
    static CKvoClassMember m_callbackloadTime;
    static CKvoClassMember m_callbackprogress;

    void Realize() override;
    // Restarts the watch after a change (under the node's lock).
    void Update() override;
    void Poll() override;

    virtual void SetIsActive(bool value);
    // TRUE also sends loadTime with the frame's time.
    virtual void SetIsLoaded(bool value);
    virtual void SetProgress(float value);
    // isActive and isLoaded FALSE.
    virtual void Reset();
    // From the url objects watched (any thread); others are ignored.
    virtual void NotifyLoadStarted(CKvoUrlObject* url);
    virtual void NotifyLoaded(CKvoUrlObject* url);
    virtual void NotifyProgress(CKvoUrlObject* url, float fraction);
    virtual void NotifyLoadFailed(CKvoUrlObject* url);
    virtual void NotifyLoadAborted(CKvoUrlObject* url);
    // The index of the first watched node whose url object it is, or -1.
    virtual int FindWatchIndex(CKvoUrlObject* url);
    // The node's url-object part, or null.
    virtual CKvoUrlObject* GetUrlObject(CKvoNode* node);
    virtual void SetTimeOut(float value);
    virtual void GetTimeOut(float* out) { *out = m_timeOut; }
    virtual float GetTimeOut() { return m_timeOut; }
    virtual void SetWatchList(NodeArray* nodes);
    virtual void GetWatchList(NodeArray** out) { *out = m_watchList; }
    virtual NodeArray* GetWatchList() { return m_watchList; }

protected:
    // Registers with (true) or leaves (false) every watched url object.
    void Watch(NodeArray* nodes, bool on);
    // Update's work; the node's lock is held.
    void Restart();

    float m_timeOut = 0.0f;
    NodeArray* m_watchList;
    std::vector<int> m_marks;
    std::vector<float> m_progress;
    bool m_started = false;
    bool m_sentStarted = false;
    bool m_loaded = false;
    bool m_sentLoaded = false;
    bool m_failed = false;
    bool m_aborted = false;
    float m_sentProgress = 0.0f;
    CKvoCallbackList m_timeOutChanged;
    CKvoCallbackList m_watchListChanged;
    CKvoCallbackList m_isLoaded;
    CKvoCallbackList m_loadTime;
    CKvoCallbackList m_progressOut;
};
