// The base of the X3D bindable nodes (Viewpoint, NavigationInfo, Background,
// Fog): the binding interface set_bind, bindTime and isBound, the node's bound
// state, and the calls into its layer's per-class binding stacks. Realizing
// the first node of a class in a layer binds it.
#pragma once

#include "engine/nodes/kvo_node.h"

class KVO_API CKvoBindableNode : public CKvoNode {
    KVO_DECLARE_CLASS(CKvoBindableNode)

public:
    ~CKvoBindableNode() override;

    static CKvoClassMember m_methodset_bind;
    static CKvoClassMember m_callbackbindTime;
    static CKvoClassMember m_callbackisBound;

    // Binds the node when its layer has no bound node of its class yet.
    void Realize() override;

    // Changes the bound state without touching the layer; the layer calls it
    // on the nodes whose binding its stack changes.
    virtual void SetIsBound(bool value);
    // The set_bind event: pushes on or pops from the layer's stack.
    virtual void SetBind(bool value);

    bool IsBound() const { return m_bound; }

    // The layer whose stack holds the node, kept by that layer: it is set
    // when the layer pushes the node and cleared when the layer lets go of
    // the node or is destroyed, so the node can leave the stack on
    // destruction even after it has lost the parents that led to the layer.
    CKvoLayer* GetStackLayer() const { return m_stackLayer; }
    void SetStackLayer(CKvoLayer* layer) { m_stackLayer = layer; }

protected:
    CKvoBindableNode() = default;

    bool m_bound = false;
    CKvoCallbackList m_bindTimeChanged;
    CKvoCallbackList m_isBoundChanged;
    CKvoLayer* m_stackLayer = nullptr;
};
