/*
 * Connects an event out of one object to an event in of a node. The constructor registers Deliver
 * as a callback on the source; Deliver then either calls the target's method directly or puts the
 * value in the target's queue, after dropping repeats within one cascade. Teardown runs the other
 * way: callback and queued events first, then the receiver entry, and the references on both ends
 * last.
 */
#include "engine/behaviour/kvo_route.h"

#include "engine/core/kvo_field.h"
#include "engine/host/application.h"
#include "engine/nodes/kvo_node.h"

CKvoNodeEvent::CKvoNodeEvent(CKvoNode* target, CKvoClassMember* member)
    : m_target(target), m_member(member),
      m_value(member ? CKvoField::CreateField(member->Resolved()->m_type, nullptr) : nullptr)
{
}

CKvoNodeEvent::~CKvoNodeEvent()
{
    if (m_value)
        m_value->UnRef();
}

void CKvoNodeEvent::SetData(const void* value)
{
    // A null value leaves the held one as it was.
    if (m_value && value)
        m_value->SetData(const_cast<void*>(value));
}

void* CKvoNodeEvent::GetData()
{
    return m_value ? m_value->GetData() : nullptr;
}

CKvoRoute::CKvoRoute(cApplication* app, CKvoObject* source, CKvoClassMember* eventOut, CKvoNode* target,
                     CKvoClassMember* eventIn, int queued)
    : m_app(app), m_source(source), m_eventOut(eventOut), m_target(target), m_eventIn(eventIn)
{
    // With an end missing, both pointers are cleared before any reference is taken. The destructor
    // then finds no callback, event or reference to undo.
    if (!m_source || !m_eventOut || !m_target || !m_eventIn) {
        m_source = nullptr;
        m_target = nullptr;
        return;
    }
    m_source->Ref();
    m_target->Ref();
    if (queued && m_app) {
        m_event = new CKvoNodeEvent(m_target, m_eventIn);
        if (!m_event->GetField()) {
            // An event in without a field type cannot hold a value: such a
            // route delivers at once.
            delete m_event;
            m_event = nullptr;
        } else {
            m_lent = new sKvoEvent;
            m_lent->target = m_target;
            m_lent->member = m_eventIn;
            m_lent->value = m_event->GetField();
            m_lent->value->Ref();
            m_lent->origin = this;
            m_lent->lent = eKvoLentIdle;
        }
    }
    m_callback = m_source->AddCallback(m_eventOut, &CKvoRoute::Deliver, this);
}

CKvoRoute::~CKvoRoute()
{
    // Must come first: it uses both ends, which are released at the bottom.
    Disconnect();
    if (m_event) {
        // The entry is removed only from the list it was added to. After a generation change it is
        // gone, and removing the target could strike another route's entry.
        if (m_receiverGeneration == m_app->GetReceiverGeneration())
            m_app->RemoveEventReceiver(m_target);
        delete m_event;
        m_event = nullptr;
        // A record being handled right now is freed by the queue after.
        if (m_lent->lent == eKvoLentQueued) {
            m_lent->lent = eKvoLentOrphan;
        } else {
            m_lent->value->UnRef();
            delete m_lent;
        }
        m_lent = nullptr;
    }
    if (m_target)
        m_target->UnRef();
    if (m_source)
        m_source->UnRef();
}

void CKvoRoute::Disconnect()
{
    // Clearing the pointer makes a second call harmless, as when the destructor follows an
    // explicit Disconnect.
    if (m_callback) {
        m_source->RemoveCallback(m_eventOut, m_callback);
        m_callback = nullptr;
    }
    if (m_event)
        m_target->DiscardQueuedEvents(this);
}

void CKvoRoute::Deliver(CKvoObject*, CKvoClassMember*, void* value, void* userData)
{
    auto* route = static_cast<CKvoRoute*>(userData);
    if (route->m_app) {
        if (const unsigned cascade = route->m_app->GetEventCascade()) {
            // For example, in cascade 7 the first send stores 7 and passes, a second one returns
            // here, and a send in cascade 8 passes again.
            if (route->m_cascade == cascade)
                return;
            route->m_cascade = cascade;
        }
    }
    if (!route->m_event) {
        route->m_target->CallMethod(route->m_eventIn, value);
        return;
    }
    // The value is copied now; the target's queue keeps a copy of its own,
    // so two sends before the delivery arrive as two values, in order.
    if (route->m_receiverGeneration == -1) {
        // m_app is not null here, since m_event is created only with an application.
        route->m_receiverGeneration = route->m_app->GetReceiverGeneration();
        route->m_app->AddEventReceiver(route->m_target);
    }
    route->m_event->SetData(value);
    sKvoEvent event;
    event.target = route->m_target;
    event.member = route->m_eventIn;
    event.value = route->m_event->GetField();
    event.origin = route;
    route->m_target->QueueEvent(&event);
}
