// The small tree edits of the imported-tree normalisation: a node put in
// another's place, a node wrapped in a new plain group, and a group's
// children moved into a new inner group. Each raises CImportError
// ("InsertNode: Invalid parenting") when the node is not where its parent
// link says.
#pragma once

class CNode__;
class CGroup;

// Puts newNode where oldNode stands under parent: the entry of a grouping
// parent's children list (and the linked node of a Transform parent that
// carried oldNode), or the field of a generic parent. Other parents are
// left alone. newNode takes the parent, oldNode loses it. Returns true.
bool InsertNode(CNode__* newNode, CNode__* oldNode, CNode__* parent);
// A new plain group in the node's place under parent, holding the node as
// its only child.
CGroup* WrapInNewGroup(CNode__* node, CNode__* parent);
// A new plain group holding all former children of the group, in order,
// which becomes the group's only child and its linked node.
CGroup* InsertInnerGroup(CGroup* group);
