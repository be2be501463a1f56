// A route: a listener on the source node's event out that passes every value
// to the target node's event in, at once or through the target's event queue.
#pragma once

#include "engine/core/kvo_object.h"

class cApplication;
class CKvoNode;

class KVO_API CKvoRoute : public CKvoRefObject {
public:
    // Registers the callback on the source. With deferred set the event is
    // queued on the target, otherwise delivered at once.
    CKvoRoute(cApplication* app, CKvoNode* source, CKvoClassMember* eventOut, CKvoNode* target,
              CKvoClassMember* eventIn, int deferred);
    ~CKvoRoute() override;

    // Removes the callback from the source; the route delivers nothing after.
    void Disconnect();

    CKvoNode* GetSource() const { return m_source; }
    CKvoNode* GetTarget() const { return m_target; }
    CKvoClassMember* GetEventOut() const { return m_eventOut; }
    CKvoClassMember* GetEventIn() const { return m_eventIn; }

private:
    static void Deliver(CKvoObject* object, CKvoClassMember* member, void* value, void* userData);

    cApplication* m_app;
    CKvoNode* m_source;
    CKvoClassMember* m_eventOut;
    CKvoNode* m_target;
    CKvoClassMember* m_eventIn;
    int m_deferred;
    CKvoCallback* m_callback = nullptr;
};
