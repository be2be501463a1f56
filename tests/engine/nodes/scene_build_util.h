// Building small scenes in node tests: a new node added to a group (which
// keeps the only reference), and a Shape with a Box.
#pragma once

#include "engine/nodes/kvo_group.h"
#include "engine/nodes/kvo_primitive_geometry.h"
#include "engine/nodes/kvo_shape.h"

template <class T>
T* AddTo(CKvoGroup* parent)
{
    auto* node = new T;
    parent->AddChild(node);
    node->UnRef();
    return node;
}

inline CKvoShape* AddBox(CKvoGroup* parent)
{
    auto* shape = AddTo<CKvoShape>(parent);
    auto* box = new CKvoBox;
    shape->SetGeometry(box);
    box->UnRef();
    return shape;
}
