// A ROUTE: a listener on an event out of the source that passes every value
// it sends to an event in of the target node, either at once or through the
// target's event queue, which the application empties in its event step.
#pragma once

#include "engine/core/kvo_object.h"

class cApplication;
class CKvoField;
class CKvoNode;
struct sKvoEvent;

// The event record of a queued route: the target, its event in and a field
// of the event in's type that holds the value last sent.
class KVO_API CKvoNodeEvent : public CKvoAllocated {
public:
    // The value holder starts at the type's default; no reference is held on
    // the target.
    CKvoNodeEvent(CKvoNode* target, CKvoClassMember* member);
    virtual ~CKvoNodeEvent();
    CKvoNodeEvent(const CKvoNodeEvent&) = delete;
    CKvoNodeEvent& operator=(const CKvoNodeEvent&) = delete;

    // Copies a value (in the layout of the member's type) into the holder.
    virtual void SetData(const void* value);
    // The address of the held value; null when the member has no field type.
    virtual void* GetData();

    CKvoNode* GetTarget() const { return m_target; }
    CKvoClassMember* GetMember() const { return m_member; }
    CKvoField* GetField() const { return m_value; }

private:
    CKvoNode* m_target;
    CKvoClassMember* m_member;
    CKvoField* m_value;
};

// Loop breaking: while the application delivers queued events (one
// cascade, cApplication::GetEventCascade), a route passes on the first
// event its source sends and drops any later one of the same cascade, so a
// cycle of routes stops once round, with the first values delivered. Sends
// outside a cascade (sensors, the host, scripts' callers) always pass.
class KVO_API CKvoRoute : public CKvoObject {
public:
    // Registers the route on the source's event out and holds a reference
    // on both ends. A queued route lists the target as one of the
    // application's event receivers (one entry per route) when it first
    // queues an event: a world's routes are made while it loads, before the
    // application lets go of the previous world's receivers. Without an
    // application the route delivers at once.
    CKvoRoute(cApplication* app, CKvoObject* source, CKvoClassMember* eventOut, CKvoNode* target,
              CKvoClassMember* eventIn, int queued);
    // Disconnects, takes back the events it queued that were not delivered
    // yet and its receiver entry, and releases both ends.
    ~CKvoRoute() override;

    // Removes the callback from the source; the route delivers nothing
    // after, and its queued events are taken back.
    void Disconnect();

    CKvoObject* GetSource() const { return m_source; }
    CKvoNode* GetTarget() const { return m_target; }
    CKvoClassMember* GetEventOut() const { return m_eventOut; }
    CKvoClassMember* GetEventIn() const { return m_eventIn; }
    bool IsQueued() const { return m_event != nullptr; }

private:
    static void Deliver(CKvoObject* object, CKvoClassMember* member, void* value, void* userData);

    cApplication* m_app;
    CKvoObject* m_source;
    CKvoClassMember* m_eventOut;
    CKvoNode* m_target;
    CKvoClassMember* m_eventIn;
    CKvoCallback* m_callback = nullptr;
    CKvoNodeEvent* m_event = nullptr;
    // The record lent to the target's queue for the event's value; a send
    // while it is still queued queues a copy instead, so every value sent
    // arrives, in order.
    sKvoEvent* m_lent = nullptr;
    // The receiver list's generation when the route listed its target; -1
    // while it has not.
    int m_receiverGeneration = -1;
    // The event cascade in which the route last passed an event on (0:
    // none); a second event of the same cascade closes a loop and is
    // dropped.
    unsigned m_cascade = 0;
};
