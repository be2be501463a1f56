// What the object model needs of the engine node base before the node
// classes exist: CKvoNode is declared by the node subsystem and derives from
// CKvoObject as its first base, so a node pointer addresses its CKvoObject part.
#pragma once

#include "engine/core/kvo_object.h"

class CKvoNode;

// The CKvoObject part of a node (null for null), for reference counting and
// generic member access from code that sees CKvoNode only as declared.
inline CKvoObject* KvoNodeObject(CKvoNode* node)
{
    return reinterpret_cast<CKvoObject*>(node);
}
