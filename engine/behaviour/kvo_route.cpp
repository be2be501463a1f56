#include "engine/behaviour/kvo_route.h"

#include "engine/core/kvo_field.h"
#include "engine/nodes/kvo_node.h"

// The route does not hold its nodes: the scope that owns the route owns them
// too and deletes its routes first.
CKvoRoute::CKvoRoute(cApplication* app, CKvoNode* source, CKvoClassMember* eventOut, CKvoNode* target,
                     CKvoClassMember* eventIn, int deferred)
    : m_app(app), m_source(source), m_eventOut(eventOut), m_target(target), m_eventIn(eventIn), m_deferred(deferred)
{
    if (m_source && m_eventOut && m_target && m_eventIn)
        m_callback = m_source->AddCallback(m_eventOut, &CKvoRoute::Deliver, this);
}

CKvoRoute::~CKvoRoute()
{
    Disconnect();
}

void CKvoRoute::Disconnect()
{
    if (m_callback) {
        m_source->RemoveCallback(m_eventOut, m_callback);
        m_callback = nullptr;
    }
}

void CKvoRoute::Deliver(CKvoObject*, CKvoClassMember*, void* value, void* userData)
{
    auto* route = static_cast<CKvoRoute*>(userData);
    if (!route->m_deferred) {
        route->m_target->CallMethod(route->m_eventIn, value);
        return;
    }
    sKvoEvent event;
    event.target = route->m_target;
    event.member = route->m_eventIn;
    event.value = CKvoField::CreateField(route->m_eventIn->Resolved()->m_type, value);
    if (!event.value) {
        route->m_target->CallMethod(route->m_eventIn, value);
        return;
    }
    route->m_target->QueueEvent(&event);
    event.value->UnRef();
}
