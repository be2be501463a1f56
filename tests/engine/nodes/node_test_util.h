// Nodes that count the hooks the traversal calls, and one update pass over a
// scene root into a render graph.
#pragma once

#include "engine/nodes/kvo_group.h"
#include "engine/render/kvo_render_graph.h"
#include "engine/render/kvo_update_visitor.h"

class CCountingNode : public CKvoNode {
public:
    void PreTraverse() override
    {
        ++preTraversals;
        CKvoNode::PreTraverse();
    }
    void Traverse(CKvoUpdateVisitor* v) override
    {
        ++traversals;
        CKvoNode::Traverse(v);
    }
    void PostTraverse() override
    {
        ++postTraversals;
        CKvoNode::PostTraverse();
    }
    void Update() override
    {
        ++updates;
        CKvoNode::Update();
    }
    int preTraversals = 0, traversals = 0, postTraversals = 0, updates = 0;
};

class CCountingGroup : public CKvoGroup {
public:
    void SetChildrenDirty() override
    {
        ++childrenDirty;
        CKvoGroup::SetChildrenDirty();
    }
    int childrenDirty = 0;
};

// Pre-traversal, a traversal with a fresh visitor, post-traversal.
inline void RunPass(CKvoNode* root, CKvoRenderGraph* graph)
{
    root->PreTraverse();
    CKvoUpdateVisitor visitor;
    visitor.Init(graph, nullptr);
    root->Traverse(&visitor);
    root->PostTraverse();
}

// Drops the test's own reference.
inline void Release(CKvoNode* node)
{
    KvoNodeObject(node)->UnRef();
}
