#include "engine/core/kvo_bindable_node.h"

#include "engine/behaviour/kvo_layer.h"
#include "engine/behaviour/kvo_time.h"
#include "engine/core/kvo_world.h"
#include "engine/host/application.h"

constinit CKvoClassMember CKvoBindableNode::m_methodset_bind =
    KvoMethodMember("set_bind", eSFBool, &KvoSetterOf<&CKvoBindableNode::SetBind>);
constinit CKvoClassMember CKvoBindableNode::m_callbackbindTime =
    KvoCallbackMember("bindTime", eSFTime, &KvoCallbackListOf<&CKvoBindableNode::m_bindTimeChanged>);
constinit CKvoClassMember CKvoBindableNode::m_callbackisBound =
    KvoCallbackMember("isBound", eSFBool, &KvoCallbackListOf<&CKvoBindableNode::m_isBoundChanged>);

namespace {
CKvoClassMember* bindableMembers[] = {&CKvoBindableNode::m_methodset_bind, &CKvoBindableNode::m_callbackbindTime,
                                      &CKvoBindableNode::m_callbackisBound};
}

KVO_IMPLEMENT_CLASS(CKvoBindableNode, CKvoNode, nullptr, bindableMembers, 3)

CKvoBindableNode::~CKvoBindableNode()
{
    // The node leaves the stack of the layer that pushed it wherever it sits
    // (when it was the top, the node below is bound), so that no stack keeps
    // a pointer to a destroyed node. The layer is the remembered one: by now
    // the parents that led to it may be gone, and the class record that
    // keys the stacks is no longer the node's own.
    if (CKvoLayer* layer = m_stackLayer) {
        m_stackLayer = nullptr;
        layer->RemoveBindable(this);
    }
    if (m_bound)
        SetIsBound(false);
}

void CKvoBindableNode::Realize()
{
    CKvoLayer* layer = GetLayer();
    if (layer && !layer->GetBindableTop(GetClass()))
        SetBind(true);
    CKvoNode::Realize();
}

void CKvoBindableNode::SetBind(bool value)
{
    if (value == m_bound)
        return;
    if (value) {
        if (CKvoLayer* layer = GetLayer())
            layer->PushBindable(this, GetClass());
    } else {
        // The layer that stacked the node, also once the node has left it.
        CKvoLayer* layer = m_stackLayer ? m_stackLayer : GetLayer();
        if (layer)
            layer->PopBindable(this, GetClass());
    }
    if (value == m_bound)
        return;
    SetIsBound(value);
}

void CKvoBindableNode::SetIsBound(bool value)
{
    if (value == m_bound)
        return;
    m_bound = value;
    m_isBoundChanged.CallCallbacks(&m_bound);
    if (m_bound) {
        CKvoWorld* world = GetWorld();
        if (!world)
            return;
        cApplication* app = world->GetApp();
        if (CKvoTime* clock = app ? app->GetClock() : nullptr) {
            double now = clock->GetCurrentTime();
            m_bindTimeChanged.CallCallbacks(&now);
        }
    }
    SetChanged();
}
